#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace tunora::devserver {

// What the hosted services refuse before doing any work, so that one request cannot hold up the
// others (every request is answered on one thread).
inline constexpr qsizetype maximumUrlBytes = 16 * 1024;         // request target: 414
inline constexpr qsizetype maximumHeaderBytes = 32 * 1024;      // request line and headers: 431
inline constexpr qint64 maximumBodyBytes = 1024 * 1024;         // 413, before any of it is read
// The signed storage transfers carry files; nothing else needs more than the above.
inline constexpr qint64 maximumStorageBodyBytes = 10 * 1024 * 1024;
inline qint64 maximumBodyBytesFor(QByteArrayView target)
{
    return target.startsWith("/orvo/storage/signed/") ? maximumStorageBodyBytes : maximumBodyBytes;
}
inline constexpr qsizetype maximumSearchTextLength = 256;       // "q" and "p_query", in characters: 400
inline constexpr qsizetype maximumFilterTerms = 1000;           // conditions and listed values of a read: 400
// Connections that have not finished their TLS handshake count as pending; Qt's default of 30 lets
// 31 idle sockets stop every other client. A handshake not done within the timeout is dropped.
inline constexpr int maximumPendingConnections = 1024;
inline constexpr int defaultHandshakeTimeoutMs = 10000;

} // namespace tunora::devserver
