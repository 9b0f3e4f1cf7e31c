/*
 * Turns a Range header into inclusive byte positions, checking the unit, the single range, the
 * digits and then the file size. Text it cannot read gives a default ByteRange, the whole file,
 * while a readable range with no byte in the file is Unsatisfiable.
 */
#include "ByteRange.h"

namespace tunora::devserver {

namespace {

bool digitsOnly(const QByteArray &text)
{
    // Eighteen digits always fit in a qint64, so the toLongLong() calls in resolve() cannot
    // overflow.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

ByteRange ByteRange::resolve(const QByteArray &header, qint64 size)
{
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes="))
        return {};
    const QByteArray rangeText = value.mid(6).trimmed();
    const qsizetype dash = rangeText.indexOf('-');
    if (rangeText.contains(',') || dash < 0)
        return {};
    const QByteArray firstText = rangeText.left(dash).trimmed();
    const QByteArray lastText = rangeText.mid(dash + 1).trimmed();

    if (firstText.isEmpty()) {
        // A suffix: the last n bytes.
        if (!digitsOnly(lastText))
            return {};
        const qint64 suffix = lastText.toLongLong();
        if (suffix == 0 || size == 0)
            return {Kind::Unsatisfiable};
        // For size 1000, a suffix of 200 gives 800 to 999, and one of 5000 gives 0 to 999.
        return {Kind::Partial, qMax<qint64>(0, size - suffix), size - 1};
    }
    if (!digitsOnly(firstText) || (!lastText.isEmpty() && !digitsOnly(lastText)))
        return {};
    const qint64 first = firstText.toLongLong();
    if (!lastText.isEmpty() && lastText.toLongLong() < first)
        return {};
    if (first >= size)
        return {Kind::Unsatisfiable};
    // An end past the file is cut: 900-5000 of 1000 bytes gives 900 to 999.
    const qint64 last = lastText.isEmpty() ? size - 1 : qMin(lastText.toLongLong(), size - 1);
    return {Kind::Partial, first, last};
}

} // namespace tunora::devserver
