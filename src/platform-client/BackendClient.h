#pragma once

#include "OrvoExecutor.h"
#include "OrvoProject.h"
#include "StrictJsonWriter.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tunora {

// A small JSON client of the project's own API, on OrvoProject::projectAPIURL. Requests go through
// orvoPerform without its retry; answers are read with StrictJsonReader (T::fromJson).
class BackendClient {
public:
    explicit BackendClient(OrvoURLSession session = OrvoURLSession::shared(),
                           OrvoProject project = OrvoProject::current());

    // The project URL's path and `path`, each without outer slashes, joined; `query` as its whole
    // query. Throws OrvoBackendError::invalidResponse when no URL results.
    QUrl makeURL(const QString &path, const OrvoQueryItems &query = {}) const;
    // The request every operation sends: "Accept: application/json", "Content-Type" with a body,
    // the bearer header for a token that is not blank, then `headers`, each replacing a field
    // already set.
    HttpRequest makeRequest(const QByteArray &method, const QString &path, const OrvoQueryItems &query,
                            const std::optional<QByteArray> &body, const std::optional<QString> &token,
                            const HttpHeaders &headers) const;

    template<typename T>
    QCoro::Task<T> get(QString path, OrvoQueryItems query = {}, std::optional<QString> token = std::nullopt,
                       HttpHeaders headers = {}, std::stop_token stop = {}) const
    {
        HttpRequest request = makeRequest("GET", path, query, std::nullopt, token, headers);
        const QByteArray body = co_await orvoPerform(m_session, std::move(request), false, stop);
        co_return StrictJsonReader::read<T>(body);
    }

    QCoro::Task<QByteArray> send(QString path, QByteArray method, OrvoQueryItems query = {},
                                 std::optional<QByteArray> body = std::nullopt,
                                 std::optional<QString> token = std::nullopt, HttpHeaders headers = {},
                                 std::stop_token stop = {}) const;

    // Writes a body value as JSON, as the caller chooses; what it throws ends the operation before
    // anything is built or sent.
    template<typename Body>
    using Encoder = std::function<QByteArray(const Body &)>;
    template<typename Body>
    static QByteArray strictEncoder(const Body &value)
    {
        return StrictJsonWriter::write(value);
    }

    // `value` written by `encoder` as the body (always "Content-Type: application/json"); the
    // answer's raw bytes.
    template<typename Body>
    QCoro::Task<QByteArray> sendEncoded(QString path, QByteArray method, Body value, OrvoQueryItems query = {},
                                        std::optional<QString> token = std::nullopt, HttpHeaders headers = {},
                                        Encoder<Body> encoder = &BackendClient::strictEncoder<Body>,
                                        std::stop_token stop = {}) const
    {
        QByteArray encoded = encoder(value);
        co_return co_await send(std::move(path), std::move(method), std::move(query), std::move(encoded),
                                std::move(token), std::move(headers), stop);
    }

    // The same, with the answer read as a T.
    template<typename T, typename Body>
    QCoro::Task<T> sendJson(QString path, QByteArray method, Body value, OrvoQueryItems query = {},
                            std::optional<QString> token = std::nullopt, HttpHeaders headers = {},
                            Encoder<Body> encoder = &BackendClient::strictEncoder<Body>,
                            std::stop_token stop = {}) const
    {
        const QByteArray body = co_await sendEncoded(std::move(path), std::move(method), std::move(value),
                                                     std::move(query), std::move(token), std::move(headers),
                                                     std::move(encoder), stop);
        co_return StrictJsonReader::read<T>(body);
    }

private:
    OrvoURLSession m_session;
    OrvoProject m_project;
};

} // namespace tunora
