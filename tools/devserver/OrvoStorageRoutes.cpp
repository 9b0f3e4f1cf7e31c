#include "OrvoPlatform.h"

#include "QueryString.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>

namespace tunora::devserver {

namespace {

using Method = QHttpServerRequest::Method;
using StatusCode = QHttpServerResponse::StatusCode;

constexpr qint64 maximumObjectBytes = 10 * 1024 * 1024;
constexpr qint64 signedLifetimeSeconds = 300;
constexpr qsizetype maximumFilenameLength = 255;

ApiError storageError(int status, const QString &message)
{
    return ApiError(status, QJsonObject{{"message", message}});
}

QHttpServerResponse json(int status, const QJsonObject &value)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json; charset=utf-8"),
                               QJsonDocument(value).toJson(QJsonDocument::Compact), static_cast<StatusCode>(status));
}

QJsonObject bodyObject(const QHttpServerRequest &request)
{
    const QByteArray type = request.value(QByteArrayLiteral("Content-Type")).split(';').first().trimmed().toLower();
    if (type != "application/json")
        throw storageError(415, QStringLiteral("Content-Type must be application/json"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw storageError(400, QStringLiteral("The body is not a JSON object"));
    return document.object();
}

bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

std::optional<qint64> optionalSize(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble() || value.toDouble() != double(qint64(value.toDouble())))
        throw storageError(400, QStringLiteral("%1 must be an integer").arg(QLatin1String(key)));
    return qint64(value.toDouble());
}

std::optional<QString> optionalBodyText(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw storageError(400, QStringLiteral("%1 must be text").arg(QLatin1String(key)));
    return value.toString();
}

} // namespace

QByteArray OrvoPlatform::signature(const QByteArray &method, const QString &id, qint64 expires) const
{
    const QByteArray message = method + '\n' + id.toUtf8() + '\n' + QByteArray::number(expires);
    return QMessageAuthenticationCode::hash(message, m_signingKey, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QUrl OrvoPlatform::signedURL(const QByteArray &method, const QString &id, qint64 expires) const
{
    QUrl url = m_origin;
    url.setPath(QStringLiteral("/orvo/storage/signed/") + id, QUrl::DecodedMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("expires"), QString::number(expires));
    query.addQueryItem(QStringLiteral("signature"), QString::fromLatin1(signature(method, id, expires)));
    url.setQuery(query);
    return url;
}

OrvoPlatform::StoredObject &OrvoPlatform::ownObject(const QString &userId, const QString &id)
{
    const auto found = m_objects.find(id);
    if (found == m_objects.end() || found->userId != userId)
        throw storageError(404, QStringLiteral("Object not found"));
    return *found;
}

namespace {

QJsonObject objectJson(const QString &id, const QString &bucket, const QString &filename, const QString &contentType,
                       qint64 sizeBytes, const QString &checksum, bool confirmed)
{
    QJsonObject object{{"id", id},
                       {"bucket", bucket},
                       {"filename", filename},
                       {"content_type", contentType},
                       {"size_bytes", double(sizeBytes)},
                       {"status", confirmed ? "ready" : "pending"}};
    if (!checksum.isEmpty())
        object.insert("checksum", checksum);
    return object;
}

} // namespace

QHttpServerResponse OrvoPlatform::storage(const QString &path, const QHttpServerRequest &request)
{
    const QString userId = requireUser(request);
    const auto describe = [](const StoredObject &object) {
        return objectJson(object.id, object.bucket, object.filename, object.contentType, object.sizeBytes,
                          object.checksum, object.confirmed);
    };
    const QStringList parts = path.split(QLatin1Char('/'));
    const bool post = request.method() == Method::Post;

    if (post && path == QLatin1String("uploads")) {
        const QJsonObject body = bodyObject(request);
        const QString bucket = body.value(QLatin1String("bucket")).toString();
        if (bucket != QLatin1String("photos") && bucket != QLatin1String("attachments"))
            throw storageError(400, QStringLiteral("The bucket must be photos or attachments"));
        const QString filename = body.value(QLatin1String("filename")).toString();
        if (filename.isEmpty() || filename.size() > maximumFilenameLength || filename.contains(QLatin1Char('/'))
            || holdsControlCharacter(filename))
            throw storageError(400, QStringLiteral("The filename is not usable"));
        const qint64 size = optionalSize(body, "sizeBytes").value_or(0);
        if (size < 0)
            throw storageError(400, QStringLiteral("sizeBytes must not be negative"));
        if (size > maximumObjectBytes)
            throw storageError(413, QStringLiteral("The object is larger than 10 MiB"));
        StoredObject object;
        object.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        object.userId = userId;
        object.bucket = bucket;
        object.filename = filename;
        object.contentType = optionalBodyText(body, "contentType").value_or(QStringLiteral("application/octet-stream"));
        object.sizeBytes = size;
        object.checksum = optionalBodyText(body, "checksum").value_or(QString());
        object.created = ++m_objectsCreated;
        m_objects.insert(object.id, object);
        // Drives a client's fresh attempt: the first instruction for such a file has expired.
        qint64 expires = now() + signedLifetimeSeconds;
        const QString staleKey = userId + QLatin1Char('/') + filename;
        if (filename.startsWith(QLatin1String("stale-signature")) && !m_staleSignaturesIssued.contains(staleKey)) {
            m_staleSignaturesIssued.insert(staleKey);
            expires = now() - 1;
        }
        const QJsonObject upload{{"method", "PUT"},
                                 {"url", signedURL("PUT", object.id, expires).toString(QUrl::FullyEncoded)},
                                 {"expires_in_seconds", double(signedLifetimeSeconds)},
                                 {"headers", QJsonObject{{"Content-Type", object.contentType}}}};
        return json(200, QJsonObject{{"object", describe(object)}, {"upload", upload}});
    }
    if (post && parts.size() == 3 && parts[0] == QLatin1String("uploads") && parts[2] == QLatin1String("confirm")) {
        const QJsonObject body = bodyObject(request);
        StoredObject &object = ownObject(userId, parts[1]);
        if (!object.bytes)
            throw storageError(409, QStringLiteral("The bytes have not been uploaded"));
        const std::optional<qint64> size = optionalSize(body, "sizeBytes");
        const std::optional<QString> checksum = optionalBodyText(body, "checksum");
        if ((size && *size != object.bytes->size()) || (checksum && *checksum != object.checksum))
            throw storageError(400, QStringLiteral("The size or checksum differs from the upload"));
        object.confirmed = true;
        return json(200, QJsonObject{{"object", describe(object)}});
    }
    if (post && path == QLatin1String("download-url")) {
        const QJsonObject body = bodyObject(request);
        const StoredObject &object = ownObject(userId, body.value(QLatin1String("objectId")).toString());
        if (!object.confirmed)
            throw storageError(404, QStringLiteral("Object not found"));
        const qint64 expires = now() + signedLifetimeSeconds;
        const QJsonObject download{{"method", "GET"},
                                   {"url", signedURL("GET", object.id, expires).toString(QUrl::FullyEncoded)},
                                   {"expires_in_seconds", double(signedLifetimeSeconds)}};
        return json(200, QJsonObject{{"object", describe(object)}, {"download", download}});
    }
    if (request.method() == Method::Get && path == QLatin1String("objects")) {
        const QUrlQuery query(request.url());
        bool ok = false;
        const qint64 limit = query.queryItemValue(QStringLiteral("limit")).toLongLong(&ok);
        if (!ok || limit < 0 || limit > 100)
            throw storageError(400, QStringLiteral("limit must be 0 to 100"));
        const QString bucket = query.queryItemValue(QStringLiteral("bucket"), QUrl::FullyDecoded);
        QList<const StoredObject *> own;
        for (const StoredObject &object : std::as_const(m_objects)) {
            if (object.userId == userId && (bucket.isEmpty() || object.bucket == bucket))
                own.append(&object);
        }
        std::sort(own.begin(), own.end(), [](const StoredObject *a, const StoredObject *b) { return a->created > b->created; });
        QJsonArray objects;
        for (const StoredObject *object : own.mid(0, limit))
            objects.append(describe(*object));
        return json(200, QJsonObject{{"objects", objects}});
    }
    if (request.method() == Method::Delete && parts.size() == 2 && parts[0] == QLatin1String("objects")) {
        const QJsonObject described = describe(ownObject(userId, parts[1]));
        m_objects.remove(parts[1]);
        return json(200, QJsonObject{{"object", described}});
    }
    throw storageError(404, QStringLiteral("Not found"));
}

QHttpServerResponse OrvoPlatform::signedTransfer(const QString &id, const QHttpServerRequest &request)
{
    const QUrlQuery query(request.url());
    bool ok = false;
    const qint64 expires = query.queryItemValue(QStringLiteral("expires")).toLongLong(&ok);
    const QByteArray method = request.method() == Method::Put ? "PUT" : request.method() == Method::Get ? "GET" : "";
    const QByteArray given = query.queryItemValue(QStringLiteral("signature")).toLatin1();
    if (method.isEmpty() || !ok || expires < now() || given != signature(method, id, expires))
        throw storageError(403, QStringLiteral("The signature is not valid"));
    const auto found = m_objects.find(id);
    if (found == m_objects.end())
        throw storageError(403, QStringLiteral("The signature is not valid"));
    StoredObject &object = *found;
    if (method == "GET") {
        if (!object.bytes || !object.confirmed)
            throw storageError(404, QStringLiteral("Object not found"));
        return QHttpServerResponse(object.contentType.toUtf8(), *object.bytes);
    }
    // A confirmed object is what its listing says: a signed address still in date cannot rewrite it.
    if (object.confirmed)
        throw storageError(409, QStringLiteral("The object is already uploaded"));
    const QByteArray type = request.value(QByteArrayLiteral("Content-Type")).trimmed();
    if (type != object.contentType.toUtf8())
        throw storageError(400, QStringLiteral("The Content-Type differs from the upload's"));
    if (request.body().size() > object.sizeBytes)
        throw storageError(413, QStringLiteral("More bytes than declared"));
    object.bytes = request.body();
    return QHttpServerResponse(StatusCode::Ok);
}

} // namespace tunora::devserver
