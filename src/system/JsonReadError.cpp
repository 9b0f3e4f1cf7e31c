/*
 * Builds the "path: reason" text once, so what() can return a stored pointer.
 */
#include "JsonReadError.h"

namespace tunora {

JsonReadError::JsonReadError(QString path, QString reason)
    : m_path(std::move(path)), m_reason(std::move(reason)), m_what((m_path + QLatin1StringView(": ") + m_reason).toStdString())
{
}

} // namespace tunora
