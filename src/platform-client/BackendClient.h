#pragma once

#include "OrvoExecutor.h"
#include "OrvoProject.h"
#include "StrictJsonWriter.h"

#include <QByteArray>
#include <QString>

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

    // `value` written with StrictJsonWriter as the body; the answer read as a T.
    template<typename T, typename Body>
    QCoro::Task<T> sendJson(QString path, QByteArray method, Body value, OrvoQueryItems query = {},
                            std::optional<QString> token = std::nullopt, HttpHeaders headers = {},
                            std::stop_token stop = {}) const
    {
        QByteArray encoded = StrictJsonWriter::write(value);
        const QByteArray body = co_await send(std::move(path), std::move(method), std::move(query),
                                              std::move(encoded), std::move(token), std::move(headers), stop);
        co_return StrictJsonReader::read<T>(body);
    }

private:
    OrvoURLSession m_session;
    OrvoProject m_project;
};

} // namespace tunora
