#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tunora::devserver {

struct LyricBlock {
    QString heading;    // the block's section heading, empty when it has none
    QStringList lines;  // its display lines
};

// Cuts plain lyrics into display lines exactly as the app does: blank lines separate blocks, a
// block's first line is dropped when it is a section heading, and "{m:ss}" marks are removed.
// The timing document numbers these lines, so the two must agree.
class LyricLayout {
public:
    static QList<LyricBlock> blocks(const QString &plainText);
    static QStringList displayLines(const QString &plainText);
    static bool isHeading(const QString &line);
};

} // namespace tunora::devserver
