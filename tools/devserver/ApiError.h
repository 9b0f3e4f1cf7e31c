#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace tunora::devserver {

// A request that the service refuses, with the status and the JSON body a real service sends.
class ApiError {
public:
    ApiError(int status, QJsonObject body) : m_status(status), m_body(std::move(body)) {}

    // The data API's error object: code, message, details and hint.
    static ApiError dataApi(int status, const QString &code, const QString &message,
                            const QString &details = {});
    // The workers' and the web API's error object: {"error": message}.
    static ApiError service(int status, const QString &message);

    int status() const { return m_status; }
    const QJsonObject &body() const { return m_body; }

private:
    int m_status;
    QJsonObject m_body;
};

} // namespace tunora::devserver
