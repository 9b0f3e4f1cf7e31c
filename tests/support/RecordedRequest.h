#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace tunora::test {

// Same shape as the transport's header list, so the two compare directly.
using FixtureHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One request as the fixture server read it off the wire.
struct RecordedRequest {
    QByteArray method;
    // The request target as sent: path and query, still percent-encoded.
    QByteArray target;
    // Decoded, without the query; what routes match on.
    QString path;
    // As sent, without the "?"; empty when there is none.
    QByteArray query;
    // In the order sent, names in the client's own case.
    FixtureHeaders headers;
    QByteArray body;
    // 1 for the server's first accepted connection, 2 for the next, and so on.
    int connection = 0;

    // The first value of `name`, compared without case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

} // namespace tunora::test
