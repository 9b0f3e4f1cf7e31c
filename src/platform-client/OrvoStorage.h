#pragma once

#include "OrvoExecutor.h"
#include "OrvoProject.h"
#include "OrvoStorageRecords.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace tunora {

// The project's object storage: the bytes travel through signed URLs the service hands out, never
// through a service call. Every service call carries the caller's token; the signed transfers
// carry none. Upload and download make one fresh attempt when a transfer is refused with 400 or
// 403. Holds no state beyond its session and project; each operation works on its own copy, so
// the value may go before the operation ends.
class OrvoStorage {
public:
    // Longest download of an object whose size the service did not give.
    static constexpr qint64 unknownSizeDownloadLimit = qint64(256) * 1024 * 1024;

    explicit OrvoStorage(OrvoURLSession session = OrvoURLSession::shared(),
                         OrvoProject project = OrvoProject::current());

    QCoro::Task<OrvoStorageUploadResponse> createUpload(QString bucket, QString filename,
                                                        std::optional<QString> contentType,
                                                        std::optional<qint64> sizeBytes,
                                                        std::optional<QString> checksum, QString accessToken,
                                                        std::stop_token stop = {}) const;
    QCoro::Task<> uploadBytes(QByteArray bytes, OrvoStorageUpload upload, std::stop_token stop = {}) const;
    // Create, transfer, confirm; the size sent is `sizeBytes`, else the byte count of `data`.
    QCoro::Task<OrvoStorageObject> upload(QByteArray data, QString bucket, QString filename,
                                          std::optional<QString> contentType, std::optional<qint64> sizeBytes,
                                          std::optional<QString> checksum, QString accessToken,
                                          std::stop_token stop = {}) const;
    QCoro::Task<OrvoStorageObject> confirmUpload(QString objectID, std::optional<qint64> sizeBytes,
                                                 std::optional<QString> checksum, QString accessToken,
                                                 std::stop_token stop = {}) const;
    QCoro::Task<OrvoStorageDownloadResponse> downloadURL(QString objectID, QString accessToken,
                                                         std::stop_token stop = {}) const;
    QCoro::Task<QByteArray> download(QString objectID, QString accessToken, std::stop_token stop = {}) const;
    QCoro::Task<QList<OrvoStorageObject>> list(std::optional<QString> bucket, qint64 limit, QString accessToken,
                                               std::stop_token stop = {}) const;
    QCoro::Task<OrvoStorageObject> deleteObject(QString objectID, QString accessToken,
                                                std::stop_token stop = {}) const;

    // Whether a failed signed transfer earns a fresh instruction: a requestFailed of 400 or 403.
    static bool shouldRetrySignedTransfer(std::exception_ptr error);

    // The requests, built without sending. Each throws OrvoBackendError::invalidResponse for an
    // address it will not send to: an object id that is not one usable path segment, a signed
    // instruction that is not https, uses another method than its kind allows, or names a header
    // that frames the message.
    HttpRequest serviceRequest(const QByteArray &method, const QStringList &segments, const OrvoQueryItems &query,
                               const std::optional<QByteArray> &body, const QString &accessToken) const;
    static HttpRequest transferRequest(const OrvoStorageUpload &upload, const QByteArray &bytes);
    static HttpRequest fetchRequest(const OrvoStorageDownload &download, std::optional<qint64> sizeBytes);

private:
    template<typename T>
    QCoro::Task<T> call(HttpRequest request, std::stop_token stop) const;
    QCoro::Task<QByteArray> fetch(OrvoStorageDownloadResponse answer, std::stop_token stop) const;

    OrvoURLSession m_session;
    OrvoProject m_project;
};

} // namespace tunora
