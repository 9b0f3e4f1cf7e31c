/*
 * Turns the storage service's JSON answers into records and writes records back as JSON. Decoding
 * runs from the outside in: a response asks the reader for its parts by key, each part's own
 * fromJson picks out its fields, and an upload takes its header map through decodeHeaderFields.
 * The functions share no state. Each name used for writing is also one that the matching fromJson
 * accepts.
 */
#include "OrvoStorageRecords.h"

#include "OrvoRecords.h"

#include <QJsonObject>

namespace tunora {

OrvoStorageObject OrvoStorageObject::fromJson(const StrictJsonReader &json)
{
    OrvoStorageObject object;
    object.id = decodeRequiredString(json, "id");
    // A bucket read from "logicalBucket" goes out as "bucket", so writing does not reproduce the
    // key it came in under.
    object.bucket = decodeOptional<QString>(json, "bucket", "logicalBucket");
    object.filename = decodeOptional<QString>(json, "filename");
    object.contentType = decodeOptional<QString>(json, "content_type", "contentType");
    // An answer with "size_bytes": 12 gives 12 here and is written as "sizeBytes": 12, which the
    // second name reads again.
    object.sizeBytes = decodeOptional<qint64>(json, "size_bytes", "sizeBytes");
    object.checksum = decodeOptional<QString>(json, "checksum");
    object.status = decodeOptional<QString>(json, "status");
    return object;
}

void OrvoStorageObject::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("bucket", bucket);
    json.field("filename", filename);
    json.field("contentType", contentType);
    json.field("sizeBytes", sizeBytes);
    json.field("checksum", checksum);
    json.field("status", status);
}

namespace {

// Absent headers give nullopt and an empty object gives an empty map; the two compare as
// different.
std::optional<OrvoHeaderFields> decodeHeaderFields(const StrictJsonReader &json)
{
    const std::optional<StrictJsonValue> value = json.value("headers");
    if (!value)
        return std::nullopt;
    const QJsonValue headers = value->toJsonValue();
    // toObject() yields an empty object for other types, so without this check a list would pass
    // as an upload with no headers.
    if (!headers.isObject())
        value->fail(QStringLiteral("expected an object"));
    OrvoHeaderFields fields;
    const QJsonObject object = headers.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // toString() yields an empty text for a number, so without this check {"X-Part": 5} would
        // become a header with an empty value.
        if (!it.value().isString())
            value->fail(QStringLiteral("expected text for header ") + it.key());
        fields.insert(it.key(), it.value().toString());
    }
    return fields;
}

} // namespace

OrvoStorageUpload OrvoStorageUpload::fromJson(const StrictJsonReader &json)
{
    OrvoStorageUpload upload;
    upload.method = decodeRequiredString(json, "method");
    upload.url = decodeRequired<QUrl>(json, "url");
    // A missing expiry becomes 0 and can no longer be told from one sent as 0.
    upload.expiresInSeconds = decodeOptional<qint64>(json, "expires_in_seconds", "expiresInSeconds").value_or(0);
    upload.headers = decodeHeaderFields(json);
    return upload;
}

void OrvoStorageUpload::writeJson(StrictJsonWriter &json) const
{
    json.field("method", method);
    json.field("url", url);
    json.field("expiresInSeconds", expiresInSeconds);
    json.field("headers", headers);
}

OrvoStorageDownload OrvoStorageDownload::fromJson(const StrictJsonReader &json)
{
    OrvoStorageDownload download;
    download.method = decodeRequiredString(json, "method");
    download.url = decodeRequired<QUrl>(json, "url");
    download.expiresInSeconds = decodeOptional<qint64>(json, "expires_in_seconds", "expiresInSeconds").value_or(0);
    return download;
}

void OrvoStorageDownload::writeJson(StrictJsonWriter &json) const
{
    json.field("method", method);
    json.field("url", url);
    json.field("expiresInSeconds", expiresInSeconds);
}

OrvoStorageUploadResponse OrvoStorageUploadResponse::fromJson(const StrictJsonReader &json)
{
    // Braces evaluate left to right: the object is decoded before the upload, so of two bad parts
    // it is met first.
    return OrvoStorageUploadResponse{json.required<OrvoStorageObject>("object"), json.required<OrvoStorageUpload>("upload")};
}

void OrvoStorageUploadResponse::writeJson(StrictJsonWriter &json) const
{
    json.field("object", object);
    json.field("upload", upload);
}

OrvoStorageDownloadResponse OrvoStorageDownloadResponse::fromJson(const StrictJsonReader &json)
{
    return OrvoStorageDownloadResponse{json.required<OrvoStorageObject>("object"),
                                       json.required<OrvoStorageDownload>("download")};
}

void OrvoStorageDownloadResponse::writeJson(StrictJsonWriter &json) const
{
    json.field("object", object);
    json.field("download", download);
}

OrvoStorageListResponse OrvoStorageListResponse::fromJson(const StrictJsonReader &json)
{
    return OrvoStorageListResponse{json.required<QList<OrvoStorageObject>>("objects")};
}

void OrvoStorageListResponse::writeJson(StrictJsonWriter &json) const
{
    json.field("objects", objects);
}

OrvoStorageObjectResponse OrvoStorageObjectResponse::fromJson(const StrictJsonReader &json)
{
    return OrvoStorageObjectResponse{json.required<OrvoStorageObject>("object")};
}

void OrvoStorageObjectResponse::writeJson(StrictJsonWriter &json) const
{
    json.field("object", object);
}

} // namespace tunora
