#pragma once

#include <QString>

namespace tunora {

// Removes blanks (tabs and space separators) from both ends, but never line breaks: the checks
// that count "typed" characters keep a trailing line break as text.
inline QString blankTrimmed(const QString &text)
{
    const auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace tunora
