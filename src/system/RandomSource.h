#pragma once

#include <QRandomGenerator>
#include <QUuid>


namespace tunora {

// Randomness, injected wherever identifiers are drawn or lists are shuffled, so that tests can
// replay one sequence.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A random (version 4) UUID.
    virtual QUuid uuid() = 0;
    // Uniform in 0 ... bound - 1; 0 when bound is 0.
    virtual quint64 bounded(quint64 bound) = 0;
};

// The system's generator; the process-wide instance is what the composition root hands out.
class SystemRandomSource final : public RandomSource {
public:
    QUuid uuid() override;
    quint64 bounded(quint64 bound) override;

    static SystemRandomSource &instance();
};

// The same sequence for the same seed.
class SeededRandomSource final : public RandomSource {
public:
    explicit SeededRandomSource(quint64 seed) : m_generator(seed) {}

    QUuid uuid() override;
    quint64 bounded(quint64 bound) override;

private:
    QRandomGenerator64 m_generator;
};

} // namespace tunora
