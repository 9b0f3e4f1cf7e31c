#pragma once

#include "DevServerProcess.h"
#include "HTTPClient.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace tunora::test {

// One request to the devserver and what came back.
struct Exchange {
    int status = 0;
    QByteArray body;
    HttpResponse response;

    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QJsonArray array() const { return QJsonDocument::fromJson(body).array(); }
};

// A web API request as the signed-in app sends it: with the bearer `token` where there is one,
// and a JSON `body` where there is one.
inline HttpRequest webRequest(const DevServerProcess &server, const QByteArray &method, const QByteArray &target,
                              const QByteArray &token, std::optional<QByteArray> body = std::nullopt)
{
    HttpRequest request = server.request(method, target);
    if (!token.isEmpty())
        request.setHeader("Authorization", "Bearer " + token);
    if (body)
        request.setHeader("Content-Type", "application/json");
    request.body = std::move(body);
    return request;
}

// `request` sent by `client`, waited for.
inline Exchange exchange(HTTPClient &client, const HttpRequest &request)
{
    const HttpResult result = QCoro::waitFor(client.send(request));
    return {result.response.statusCode, result.body, result.response};
}

} // namespace tunora::test
