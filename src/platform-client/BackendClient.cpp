#include "BackendClient.h"

#include "OrvoBackendError.h"
#include "UrlPath.h"

namespace tunora {

namespace {

QStringView withoutOuterSlashes(QStringView text)
{
    while (text.startsWith(u'/'))
        text = text.mid(1);
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

} // namespace

BackendClient::BackendClient(OrvoURLSession session, OrvoProject project)
    : m_session(std::move(session)), m_project(std::move(project))
{
}

QUrl BackendClient::makeURL(const QString &path, const OrvoQueryItems &query) const
{
    const QUrl base = m_project.projectAPIURL;
    if (!base.isValid() || base.isRelative())
        throw OrvoBackendError::invalidResponse();
    QUrl root = base;
    root.setPath(QString());
    const QString basePath = base.path();
    QUrl url = appendingPath(root, withoutOuterSlashes(basePath));
    if (url.isValid())
        url = appendingPath(url, withoutOuterSlashes(path));
    if (!url.isValid())
        throw OrvoBackendError::invalidResponse();
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    return withOrvoQuery(url, query);
}

HttpRequest BackendClient::makeRequest(const QByteArray &method, const QString &path, const OrvoQueryItems &query,
                                       const std::optional<QByteArray> &body, const std::optional<QString> &token,
                                       const HttpHeaders &headers) const
{
    HttpRequest request;
    request.url = makeURL(path, query);
    request.method = method;
    request.setHeader("Accept", "application/json");
    if (body)
        request.setHeader("Content-Type", "application/json");
    if (token && !token->trimmed().isEmpty())
        request.setHeader("Authorization", "Bearer " + token->toUtf8());
    for (const auto &[name, value] : headers)
        request.setHeader(name, value);
    request.body = body;
    return request;
}

QCoro::Task<QByteArray> BackendClient::send(QString path, QByteArray method, OrvoQueryItems query,
                                            std::optional<QByteArray> body, std::optional<QString> token,
                                            HttpHeaders headers, std::stop_token stop) const
{
    HttpRequest request = makeRequest(method, path, query, body, token, headers);
    co_return co_await orvoPerform(m_session, std::move(request), false, stop);
}

} // namespace tunora
