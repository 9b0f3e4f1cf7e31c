/*
 * Builds the scripted answers a test hands to the server: bodies, bare statuses, redirects, silent
 * or dropped connections, and slices cut to a client's Range header. The static functions start
 * from the struct's defaults; the const ones change and return a copy, so calls chain and a shared
 * base answer stays as it was. For ranges, parseRange turns the header into a verdict and a span,
 * and byteRange turns those into status, headers and body.
 */
#include "FixtureResponse.h"

#include <QByteArrayView>

#include <algorithm>

namespace tunora::test {

namespace {

// Zero-based offsets, both inclusive as in a Range header: first 2 and last 5 mean four bytes.
struct ByteSpan {
    qsizetype first = 0;
    qsizetype last = 0;
};

enum class RangeVerdict { Ignore, Satisfiable, Unsatisfiable };

std::optional<qsizetype> parsePosition(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The digit check comes before the conversion because toLongLong would also take a sign, so
    // "+5" is turned down here. A number too large for qlonglong fails the conversion below, and
    // its range is then ignored.
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<qsizetype>(value);
}

// One "bytes=" range; anything else is ignored, as a server may.
RangeVerdict parseRange(const QByteArray &header, qsizetype size, ByteSpan &span)
{
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes="))
        return RangeVerdict::Ignore;
    const QByteArray rangeText = value.mid(6).trimmed();
    if (rangeText.contains(','))
        return RangeVerdict::Ignore;
    const qsizetype dash = rangeText.indexOf('-');
    if (dash < 0)
        return RangeVerdict::Ignore;
    const QByteArrayView firstText = QByteArrayView(rangeText).first(dash).trimmed();
    const QByteArrayView lastText = QByteArrayView(rangeText).sliced(dash + 1).trimmed();

    // A suffix range counts from the end: of 10 bytes, "bytes=-4" gives 6 to 9 and "bytes=-50" is
    // capped to 0 to 9. A lone "-" has no number on either side and is ignored.
    if (firstText.isEmpty()) {
        const auto suffix = parsePosition(lastText);
        if (!suffix)
            return RangeVerdict::Ignore;
        if (*suffix == 0 || size == 0)
            return RangeVerdict::Unsatisfiable;
        span.first = size - std::min(*suffix, size);
        span.last = size - 1;
        return RangeVerdict::Satisfiable;
    }
    const auto first = parsePosition(firstText);
    if (!first)
        return RangeVerdict::Ignore;
    std::optional<qsizetype> last;
    if (!lastText.isEmpty()) {
        last = parsePosition(lastText);
        // A reversed range is ignored even when it starts past the end, because this check runs
        // before the size is looked at.
        if (!last || *last < *first)
            return RangeVerdict::Ignore;
    }
    // Empty content ends here for any start, so size - 1 below is never negative.
    if (*first >= size)
        return RangeVerdict::Unsatisfiable;
    span.first = *first;
    // Of 10 bytes, "bytes=4-99" and "bytes=4-" both end at 9.
    span.last = last ? std::min(*last, size - 1) : size - 1;
    return RangeVerdict::Satisfiable;
}

} // namespace

FixtureResponse FixtureResponse::ok(const QByteArray &body, const QByteArray &contentType)
{
    FixtureResponse response;
    response.body = body;
    if (!contentType.isEmpty())
        response.headers.append({"Content-Type", contentType});
    return response;
}

FixtureResponse FixtureResponse::withStatus(int status, const QByteArray &body)
{
    FixtureResponse response;
    response.status = status;
    response.body = body;
    return response;
}

FixtureResponse FixtureResponse::redirect(const QByteArray &location, int status)
{
    FixtureResponse response;
    response.status = status;
    response.headers.append({"Location", location});
    return response;
}

FixtureResponse FixtureResponse::stall()
{
    FixtureResponse response;
    response.ending = Ending::Stall;
    return response;
}

FixtureResponse FixtureResponse::closeWithoutAnswer()
{
    FixtureResponse response;
    response.ending = Ending::Close;
    return response;
}

FixtureResponse FixtureResponse::byteRange(const RecordedRequest &request, const QByteArray &content,
                                           const QByteArray &contentType)
{
    // The full 200 answer is the base the other cases edit, so 206 and 416 carry Content-Type and
    // Accept-Ranges too.
    FixtureResponse response = ok(content, contentType).withHeader("Accept-Ranges", "bytes");
    if (!request.hasHeader("Range"))
        return response;
    const qsizetype size = content.size();
    ByteSpan span;
    switch (parseRange(request.header("Range"), size, span)) {
    case RangeVerdict::Ignore:
        return response;
    case RangeVerdict::Unsatisfiable:
        response.status = 416;
        response.body.clear();
        response.headers.append({"Content-Range", "bytes */" + QByteArray::number(size)});
        return response;
    case RangeVerdict::Satisfiable:
        response.status = 206;
        // The end is inclusive, hence the + 1: 6 to 9 of 10 bytes is mid(6, 4), announced as
        // "bytes 6-9/10".
        response.body = content.mid(span.first, span.last - span.first + 1);
        response.headers.append({"Content-Range", "bytes " + QByteArray::number(span.first) + '-'
                                                      + QByteArray::number(span.last) + '/'
                                                      + QByteArray::number(size)});
        return response;
    }
    return response;
}

// Appends without replacing, so a name given twice goes out twice.
FixtureResponse FixtureResponse::withHeader(const QByteArray &name, const QByteArray &value) const
{
    FixtureResponse response = *this;
    response.headers.append({name, value});
    return response;
}

FixtureResponse FixtureResponse::after(std::chrono::milliseconds wait) const
{
    FixtureResponse response = *this;
    response.delay = wait;
    return response;
}

FixtureResponse FixtureResponse::closedAfter(qsizetype bodyBytes) const
{
    FixtureResponse response = *this;
    response.ending = Ending::Close;
    response.sentBodyBytes = bodyBytes;
    return response;
}

FixtureResponse FixtureResponse::stalledAfter(qsizetype bodyBytes) const
{
    FixtureResponse response = *this;
    response.ending = Ending::Stall;
    response.sentBodyBytes = bodyBytes;
    return response;
}

} // namespace tunora::test
