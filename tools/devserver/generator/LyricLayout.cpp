/*
 * Splits lyrics into blocks at blank lines, lifts a leading heading out of each block and cleans
 * the remaining lines. The flat list of display lines is built from those blocks, so both views
 * share the same order and text.
 */
#include "LyricLayout.h"

#include <QRegularExpression>

namespace tunora::devserver {

bool LyricLayout::isHeading(const QString &line)
{
    // The size test keeps a bare "[]" from counting as a heading.
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() > 2)
        return true;
    const QString lower = line.toLower();
    for (const char *word : {"verse", "chorus", "bridge", "hook", "outro", "intro", "pre-chorus"}) {
        if (lower.startsWith(QLatin1String(word)))
            return true;
    }
    return false;
}

QList<LyricBlock> LyricLayout::blocks(const QString &plainText)
{
    static const QRegularExpression timeMark(QStringLiteral("\\{\\d+:\\d{2}\\}"));
    QString text = plainText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    QList<LyricBlock> result;
    QStringList current;
    const auto closeBlock = [&] {
        if (current.isEmpty())
            return;
        LyricBlock block;
        // Only the first line is tested; a heading further down stays a lyric line.
        if (isHeading(current.first()))
            block.heading = current.takeFirst();
        for (QString line : current) {
            // Trimmed again because "{0:12} Hello" leaves a leading space once its mark is gone.
            line.remove(timeMark);
            block.lines.append(line.trimmed());
        }
        result.append(block);
        current.clear();
    };
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            closeBlock();
        else
            current.append(line);
    }
    // Closes the last block when no blank line follows it.
    closeBlock();
    return result;
}

QStringList LyricLayout::displayLines(const QString &plainText)
{
    QStringList lines;
    for (const LyricBlock &block : blocks(plainText))
        lines += block.lines;
    return lines;
}

} // namespace tunora::devserver
