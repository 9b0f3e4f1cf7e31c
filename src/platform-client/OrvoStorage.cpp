#include "OrvoStorage.h"

#include "OrvoBackendError.h"
#include "TransportError.h"
#include "UrlPath.h"

#include <QSet>

#include <variant>

namespace tunora {

namespace {

// Fields that frame the message itself: set from an answer, they could smuggle a second request
// or change what the signature covers.
bool isFramingField(const QString &name)
{
    static const QSet<QString> framing{QStringLiteral("host"),    QStringLiteral("content-length"),
                                       QStringLiteral("transfer-encoding"), QStringLiteral("connection"),
                                       QStringLiteral("upgrade"), QStringLiteral("expect"),
                                       QStringLiteral("te"),      QStringLiteral("trailer")};
    return framing.contains(name.trimmed().toLower());
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

// Bytes and signature travel in the URL and the body: only TLS keeps them private.
void requireSignedAddress(const QUrl &url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || url.host().isEmpty())
        throw OrvoBackendError::invalidResponse();
}

// One member of a request body; absent arguments are simply not listed.
struct BodyMember {
    JsonKey key;
    std::variant<QString, qint64> value;
};
using BodyMembers = QList<BodyMember>;

QByteArray writeBody(const BodyMembers &members)
{
    struct Body {
        const BodyMembers &members;
        void writeJson(StrictJsonWriter &json) const
        {
            for (const BodyMember &member : members) {
                if (const auto *text = std::get_if<QString>(&member.value))
                    json.field(member.key, *text);
                else
                    json.field(member.key, std::get<qint64>(member.value));
            }
        }
    };
    return StrictJsonWriter::write(Body{members});
}

} // namespace

OrvoStorage::OrvoStorage(OrvoURLSession session, OrvoProject project)
    : m_session(std::move(session)), m_project(std::move(project))
{
}

HttpRequest OrvoStorage::serviceRequest(const QByteArray &method, const QStringList &segments,
                                        const OrvoQueryItems &query, const std::optional<QByteArray> &body,
                                        const QString &accessToken) const
{
    QUrl url = m_project.storageBaseURL;
    // Each piece is one segment, so an id from an answer cannot climb to another route.
    for (const QString &segment : segments) {
        url = appendingSegment(url, segment);
        if (url.isEmpty() || !url.isValid())
            throw OrvoBackendError::invalidResponse();
    }
    HttpRequest request;
    request.url = withOrvoQuery(url, query);
    request.method = method;
    if (body)
        request.setHeader("Content-Type", "application/json");
    request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.body = body;
    return request;
}

HttpRequest OrvoStorage::transferRequest(const OrvoStorageUpload &upload, const QByteArray &bytes)
{
    requireSignedAddress(upload.url);
    if (upload.method != QLatin1String("PUT") && upload.method != QLatin1String("POST"))
        throw OrvoBackendError::invalidResponse();
    HttpRequest request;
    request.url = upload.url;
    request.method = upload.method.toLatin1();
    if (upload.headers) {
        for (auto it = upload.headers->begin(); it != upload.headers->end(); ++it) {
            if (it.key().trimmed().isEmpty() || isFramingField(it.key()) || holdsLineBreak(it.key())
                || holdsLineBreak(it.value()))
                throw OrvoBackendError::invalidResponse();
            request.setHeader(it.key().toUtf8(), it.value().toUtf8());
        }
    }
    request.body = bytes;
    return request;
}

HttpRequest OrvoStorage::fetchRequest(const OrvoStorageDownload &download, std::optional<qint64> sizeBytes)
{
    requireSignedAddress(download.url);
    if (download.method != QLatin1String("GET"))
        throw OrvoBackendError::invalidResponse();
    HttpRequest request;
    request.url = download.url;
    request.method = "GET";
    request.maximumBodyBytes = sizeBytes && *sizeBytes >= 0 ? *sizeBytes : unknownSizeDownloadLimit;
    return request;
}

template<typename T>
QCoro::Task<T> OrvoStorage::call(HttpRequest request, std::stop_token stop) const
{
    co_return co_await orvoDecode<T>(m_session, std::move(request), stop);
}

QCoro::Task<OrvoStorageUploadResponse> OrvoStorage::createUpload(QString bucket, QString filename,
                                                                 std::optional<QString> contentType,
                                                                 std::optional<qint64> sizeBytes,
                                                                 std::optional<QString> checksum,
                                                                 QString accessToken, std::stop_token stop) const
{
    const OrvoStorage self = *this;
    BodyMembers members{BodyMember{"bucket", bucket}, BodyMember{"filename", filename}};
    if (contentType)
        members.append(BodyMember{"contentType", *contentType});
    if (sizeBytes)
        members.append(BodyMember{"sizeBytes", *sizeBytes});
    if (checksum)
        members.append(BodyMember{"checksum", *checksum});
    HttpRequest request = self.serviceRequest("POST", {QStringLiteral("uploads")}, {}, writeBody(members), accessToken);
    co_return co_await self.call<OrvoStorageUploadResponse>(std::move(request), stop);
}

QCoro::Task<> OrvoStorage::uploadBytes(QByteArray bytes, OrvoStorageUpload upload, std::stop_token stop) const
{
    const OrvoStorage self = *this;
    HttpRequest request = transferRequest(upload, bytes);
    co_await orvoPerform(self.m_session, std::move(request), false, stop);
}

QCoro::Task<OrvoStorageObject> OrvoStorage::upload(QByteArray data, QString bucket, QString filename,
                                                   std::optional<QString> contentType,
                                                   std::optional<qint64> sizeBytes, std::optional<QString> checksum,
                                                   QString accessToken, std::stop_token stop) const
{
    const OrvoStorage self = *this;
    const qint64 size = sizeBytes.value_or(data.size());
    OrvoStorageUploadResponse created
        = co_await self.createUpload(bucket, filename, contentType, size, checksum, accessToken, stop);
    std::exception_ptr refused;
    try {
        co_await self.uploadBytes(data, created.upload, stop);
    } catch (...) {
        if (!shouldRetrySignedTransfer(std::current_exception()))
            throw;
        refused = std::current_exception();
    }
    if (refused) {
        created = co_await self.createUpload(bucket, filename, contentType, size, checksum, accessToken, stop);
        co_await self.uploadBytes(data, created.upload, stop);
    }
    co_return co_await self.confirmUpload(created.object.id, size, checksum, accessToken, stop);
}

QCoro::Task<OrvoStorageObject> OrvoStorage::confirmUpload(QString objectID, std::optional<qint64> sizeBytes,
                                                          std::optional<QString> checksum, QString accessToken,
                                                          std::stop_token stop) const
{
    const OrvoStorage self = *this;
    BodyMembers members;
    if (sizeBytes)
        members.append(BodyMember{"sizeBytes", *sizeBytes});
    if (checksum)
        members.append(BodyMember{"checksum", *checksum});
    HttpRequest request = self.serviceRequest("POST", {QStringLiteral("uploads"), objectID, QStringLiteral("confirm")}, {},
                                         writeBody(members), accessToken);
    co_return (co_await self.call<OrvoStorageObjectResponse>(std::move(request), stop)).object;
}

QCoro::Task<OrvoStorageDownloadResponse> OrvoStorage::downloadURL(QString objectID, QString accessToken,
                                                                  std::stop_token stop) const
{
    const OrvoStorage self = *this;
    HttpRequest request = self.serviceRequest("POST", {QStringLiteral("download-url")}, {},
                                         writeBody({BodyMember{"objectId", objectID}}), accessToken);
    co_return co_await self.call<OrvoStorageDownloadResponse>(std::move(request), stop);
}

QCoro::Task<QByteArray> OrvoStorage::fetch(OrvoStorageDownloadResponse answer, std::stop_token stop) const
{
    const OrvoStorage self = *this;
    const std::optional<qint64> size = answer.object.sizeBytes;
    HttpRequest request = fetchRequest(answer.download, size);
    QByteArray body;
    try {
        body = co_await orvoPerform(self.m_session, std::move(request), false, stop);
    } catch (const TransportError &error) {
        // Longer than the object the service described: not what was asked for.
        if (error.kind() == TransportError::Kind::ResponseTooLarge)
            throw OrvoBackendError::invalidResponse();
        throw;
    }
    // Shorter is not what was asked for either.
    if (size && *size >= 0 && body.size() != *size)
        throw OrvoBackendError::invalidResponse();
    co_return body;
}

QCoro::Task<QByteArray> OrvoStorage::download(QString objectID, QString accessToken, std::stop_token stop) const
{
    const OrvoStorage self = *this;
    const OrvoStorageDownloadResponse first = co_await self.downloadURL(objectID, accessToken, stop);
    try {
        co_return co_await self.fetch(first, stop);
    } catch (...) {
        if (!shouldRetrySignedTransfer(std::current_exception()))
            throw;
    }
    const OrvoStorageDownloadResponse fresh = co_await self.downloadURL(objectID, accessToken, stop);
    co_return co_await self.fetch(fresh, stop);
}

QCoro::Task<QList<OrvoStorageObject>> OrvoStorage::list(std::optional<QString> bucket, qint64 limit,
                                                        QString accessToken, std::stop_token stop) const
{
    const OrvoStorage self = *this;
    OrvoQueryItems query{{QStringLiteral("limit"), QString::number(limit)}};
    if (bucket && !bucket->trimmed().isEmpty())
        query.append({QStringLiteral("bucket"), *bucket});
    HttpRequest request = self.serviceRequest("GET", {QStringLiteral("objects")}, query, std::nullopt, accessToken);
    co_return (co_await self.call<OrvoStorageListResponse>(std::move(request), stop)).objects;
}

QCoro::Task<OrvoStorageObject> OrvoStorage::deleteObject(QString objectID, QString accessToken,
                                                         std::stop_token stop) const
{
    const OrvoStorage self = *this;
    HttpRequest request = self.serviceRequest("DELETE", {QStringLiteral("objects"), objectID}, {}, std::nullopt, accessToken);
    co_return (co_await self.call<OrvoStorageObjectResponse>(std::move(request), stop)).object;
}

bool OrvoStorage::shouldRetrySignedTransfer(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const OrvoBackendError &failure) {
        return failure.kind() == OrvoBackendError::Kind::requestFailed
            && (failure.statusCode() == 400 || failure.statusCode() == 403);
    } catch (...) {
        return false;
    }
}

} // namespace tunora
