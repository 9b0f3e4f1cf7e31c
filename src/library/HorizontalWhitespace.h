#pragma once

#include <QString>

namespace tunora {

// `text` without spaces (any Unicode space separator) and tabs at either end; line breaks stay, so
// a word typed with a trailing newline is not the word. QString::trimmed() would take them too.
QString trimmingHorizontalWhitespace(const QString &text);

} // namespace tunora
