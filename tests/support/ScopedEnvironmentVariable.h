#pragma once

#include <QByteArray>

#include <optional>

namespace tunora::test {

// Sets (or with no value, removes) one environment variable until the guard goes, then puts
// back what was there.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(QByteArray name, std::optional<QByteArray> value);
    ScopedEnvironmentVariable(ScopedEnvironmentVariable &&other) noexcept;
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable &) = delete;
    ScopedEnvironmentVariable &operator=(const ScopedEnvironmentVariable &) = delete;
    ScopedEnvironmentVariable &operator=(ScopedEnvironmentVariable &&) = delete;
    ~ScopedEnvironmentVariable();

private:
    QByteArray m_name;
    std::optional<QByteArray> m_previous;
    bool m_active = true;
};

} // namespace tunora::test
