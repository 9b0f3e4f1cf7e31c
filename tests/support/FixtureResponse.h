#pragma once

#include "RecordedRequest.h"

#include <chrono>
#include <optional>

namespace tunora::test {

// One scripted answer of the FixtureServer. The server adds Content-Length (of the whole body)
// unless the headers set it, so an answer cut short looks short to the client.
struct FixtureResponse {
    enum class Ending {
        Complete,
        // Close the connection once `sentBodyBytes` of the answer are out.
        Close,
        // Send `sentBodyBytes` of the answer, then keep the connection open and silent.
        Stall,
    };

    int status = 200;
    FixtureHeaders headers;
    QByteArray body;
    // Waited before anything of the answer goes out; other connections are not held.
    std::chrono::milliseconds delay{0};
    Ending ending = Ending::Complete;
    // With Close or Stall: absent sends nothing at all, 0 the status line and headers only,
    // n the headers and the first n bytes of the body.
    std::optional<qsizetype> sentBodyBytes;

    static FixtureResponse ok(const QByteArray &body = {}, const QByteArray &contentType = "application/json");
    static FixtureResponse withStatus(int status, const QByteArray &body = {});
    static FixtureResponse redirect(const QByteArray &location, int status = 302);
    // Never answers; the connection stays open until the client gives up.
    static FixtureResponse stall();
    static FixtureResponse closeWithoutAnswer();
    // Serves `content` as a client's Range header asks: the whole with 200 without one (or with
    // one that is malformed or asks for several ranges), the slice with 206 and Content-Range,
    // 416 with "Content-Range: bytes */size" when the range lies past the end.
    static FixtureResponse byteRange(const RecordedRequest &request, const QByteArray &content,
                                     const QByteArray &contentType = "application/octet-stream");

    bool stalls() const { return ending == Ending::Stall; }

    FixtureResponse withHeader(const QByteArray &name, const QByteArray &value) const;
    FixtureResponse after(std::chrono::milliseconds wait) const;
    FixtureResponse closedAfter(qsizetype bodyBytes) const;
    FixtureResponse stalledAfter(qsizetype bodyBytes) const;
};

} // namespace tunora::test
