#pragma once

#include "RandomSource.h"

#include <random>

namespace tunora {

// A repeatable sequence: the same seed gives the same draws on every machine (the 64-bit
// Mersenne Twister is fixed by the standard).
class SeededRandomSource final : public RandomSource {
public:
    explicit SeededRandomSource(quint64 seed) : m_engine(seed) {}

    quint64 next() override { return m_engine(); }

private:
    std::mt19937_64 m_engine;
};

} // namespace tunora
