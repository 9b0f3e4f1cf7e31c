#include "ScopedEnvironmentVariable.h"

#include <QtGlobal>

namespace tunora::test {

namespace {

void put(const QByteArray &name, const std::optional<QByteArray> &value)
{
    if (value)
        qputenv(name.constData(), *value);
    else
        qunsetenv(name.constData());
}

} // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(QByteArray name, std::optional<QByteArray> value)
    : m_name(std::move(name))
{
    if (qEnvironmentVariableIsSet(m_name.constData()))
        m_previous = qgetenv(m_name.constData());
    put(m_name, value);
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(ScopedEnvironmentVariable &&other) noexcept
    : m_name(std::move(other.m_name)), m_previous(std::move(other.m_previous)), m_active(other.m_active)
{
    other.m_active = false;
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (m_active)
        put(m_name, m_previous);
}

} // namespace tunora::test
