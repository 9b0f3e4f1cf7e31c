#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace tunora::devserver {

// What a "Range" request header asks of a file of known size, read as a CDN reads it: one
// "bytes=" range is served; a header that is malformed, names another unit or asks for several
// ranges is ignored and the whole file is sent.
struct ByteRange {
    enum class Kind { WholeFile, Partial, Unsatisfiable };

    Kind kind = Kind::WholeFile;
    qint64 first = 0;
    qint64 last = 0; // inclusive

    static ByteRange resolve(const QByteArray &header, qint64 size);
    qint64 length() const { return last - first + 1; }
};

} // namespace tunora::devserver
