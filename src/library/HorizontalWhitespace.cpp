/*
 * Strips horizontal blanks from both ends of a string.
 */
#include "HorizontalWhitespace.h"

namespace tunora {

namespace {

bool isHorizontalWhitespace(QChar ch)
{
    // Tab is a control character in Unicode, not a space separator, so it needs its own test.
    return ch == u'\t' || ch.category() == QChar::Separator_Space;
}

} // namespace

QString trimmingHorizontalWhitespace(const QString &text)
{
    // For blank text begin meets end, giving an empty result.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalWhitespace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalWhitespace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace tunora
