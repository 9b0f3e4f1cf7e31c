/*
 * Plain value types for what OrvoStorage learns from the storage service. An object record
 * describes a stored file, an instruction carries the method, address and lifetime of one signed
 * transfer, and the response types wrap these under the keys of each answer. Each type pairs
 * fromJson with writeJson, so a renamed key has to be considered in both.
 */
#pragma once

#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace tunora {

// The storage service's answers. The object and the two signed instructions read each field under
// its snake_case name, then its camelCase one (a bucket also as "logicalBucket"); only `id`,
// `method` and `url` are required. The envelopes are strict. Everything writes camelCase.

struct OrvoStorageObject {
    QString id;
    std::optional<QString> bucket;
    std::optional<QString> filename;
    std::optional<QString> contentType;
    // Without a size, a download falls under OrvoStorage::unknownSizeDownloadLimit, 268435456
    // bytes.
    std::optional<qint64> sizeBytes;
    std::optional<QString> checksum;
    // Kept as free text, so a status this code does not know still decodes.
    std::optional<QString> status;

    static OrvoStorageObject fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;
    // Compares all fields, not just the id: the same object with a new status is unequal.
    friend bool operator==(const OrvoStorageObject &, const OrvoStorageObject &) = default;
};

using OrvoHeaderFields = QMap<QString, QString>;

struct OrvoStorageUpload {
    // Decoding takes the text as it stands; OrvoStorage rejects a method the kind of transfer does
    // not allow when it builds the request.
    QString method;
    QUrl url;
    qint64 expiresInSeconds = 0;
    // Header names are case-sensitive map keys here, so "X-Part" and "x-part" stay two entries.
    std::optional<OrvoHeaderFields> headers;

    static OrvoStorageUpload fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;
    friend bool operator==(const OrvoStorageUpload &, const OrvoStorageUpload &) = default;
};

// Has no header map, so headers sent with a download instruction are not read.
struct OrvoStorageDownload {
    QString method;
    QUrl url;
    qint64 expiresInSeconds = 0;

    static OrvoStorageDownload fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;
    friend bool operator==(const OrvoStorageDownload &, const OrvoStorageDownload &) = default;
};

struct OrvoStorageUploadResponse {
    OrvoStorageObject object;
    OrvoStorageUpload upload;

    static OrvoStorageUploadResponse fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;
    friend bool operator==(const OrvoStorageUploadResponse &, const OrvoStorageUploadResponse &) = default;
};

struct OrvoStorageDownloadResponse {
    OrvoStorageObject object;
    OrvoStorageDownload download;

    static OrvoStorageDownloadResponse fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;
    friend bool operator==(const OrvoStorageDownloadResponse &, const OrvoStorageDownloadResponse &) = default;
};

struct OrvoStorageListResponse {
    QList<OrvoStorageObject> objects;

    static OrvoStorageListResponse fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;
    friend bool operator==(const OrvoStorageListResponse &, const OrvoStorageListResponse &) = default;
};

// The answer of a confirmation or a deletion.
struct OrvoStorageObjectResponse {
    OrvoStorageObject object;

    static OrvoStorageObjectResponse fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;
    friend bool operator==(const OrvoStorageObjectResponse &, const OrvoStorageObjectResponse &) = default;
};

} // namespace tunora
