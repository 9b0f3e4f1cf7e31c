#include "OrvoData.h"

#include "UrlPath.h"

#include "OrvoBackendError.h"

namespace tunora {

OrvoData::OrvoData(OrvoURLSession session, OrvoProject project)
    : m_session(std::move(session)), m_project(std::move(project))
{
}

HttpRequest OrvoData::makeRequest(const QString &table, const QByteArray &method, const OrvoQueryItems &query,
                                  const std::optional<QByteArray> &body, const QString &token) const
{
    if (!m_project.dataAPIURL)
        throw OrvoBackendError::missingDataAPIURL();
    // One segment: a "/" or a dot segment would address another route than the table's.
    const QUrl url = appendingSegment(*m_project.dataAPIURL, table);
    if (url.isEmpty() || !url.isValid())
        throw OrvoBackendError::invalidResponse();
    if ((method == "PATCH" || method == "DELETE") && query.isEmpty())
        throw OrvoBackendError::filterRequired();
    HttpRequest request;
    request.url = withOrvoQuery(url, query);
    request.method = method;
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Accept", "application/json");
    if (method == "POST" || method == "PATCH")
        request.setHeader("Prefer", "return=representation");
    request.body = body;
    return request;
}

QCoro::Task<QByteArray> OrvoData::send(QString table, QByteArray method, OrvoQueryItems query,
                                       std::optional<QByteArray> body, QString token, std::stop_token stop) const
{
    HttpRequest request = makeRequest(table, method, query, body, token);
    co_return co_await orvoPerform(m_session, std::move(request), true, stop);
}

QCoro::Task<QByteArray> OrvoData::select(QString table, OrvoQueryItems query, QString token, std::stop_token stop) const
{
    return send(std::move(table), "GET", std::move(query), std::nullopt, std::move(token), stop);
}

QCoro::Task<QByteArray> OrvoData::deleteRows(QString table, OrvoQueryItems query, QString token,
                                             std::stop_token stop) const
{
    return send(std::move(table), "DELETE", std::move(query), std::nullopt, std::move(token), stop);
}

} // namespace tunora
