#include "OrvoBackendError.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QStringDecoder>

#include <initializer_list>

namespace tunora {

namespace {

// The first value among `keys` that is text and not blank, trimmed.
std::optional<QString> firstText(const QJsonObject &body, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = body.value(QLatin1String(key));
        if (!value.isString())
            continue;
        const QString trimmed = value.toString().trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

} // namespace

QString OrvoServicePaused::userFacingText() const
{
    return QStringLiteral("Service paused with status %1: ").arg(statusCode) + message;
}

bool OrvoServicePaused::detect(qint64 statusCode, const QJsonObject &body)
{
    if (statusCode == 423)
        return true;
    const QJsonValue paused = body.value(QLatin1String("paused"));
    if (paused.isBool() && paused.toBool())
        return true;
    QStringList texts;
    for (const auto &keys : {std::initializer_list<const char *>{"code", "error_code", "errorCode"},
                             std::initializer_list<const char *>{"paused_reason", "pausedReason", "reason"},
                             std::initializer_list<const char *>{"cap_status", "capStatus"},
                             std::initializer_list<const char *>{"status"},
                             std::initializer_list<const char *>{"message", "error", "detail"}}) {
        if (const auto text = firstText(body, keys))
            texts.append(text->toLower());
    }
    const QString joined = texts.join(QLatin1Char(' '));
    for (const char *word : {"paused", "pause", "cap_reached", "spend_cap"}) {
        if (joined.contains(QLatin1String(word)))
            return true;
    }
    return statusCode == 429 && (joined.contains(QLatin1String("cap")) || joined.contains(QLatin1String("limit")));
}

OrvoBackendError OrvoBackendError::authMethodUnavailable(QString name)
{
    OrvoBackendError error(Kind::authMethodUnavailable);
    error.m_text = std::move(name);
    return error;
}

OrvoBackendError OrvoBackendError::servicePaused(OrvoServicePaused paused)
{
    OrvoBackendError error(Kind::servicePaused);
    error.m_statusCode = paused.statusCode;
    error.m_text = paused.message;
    error.m_paused = std::move(paused);
    return error;
}

OrvoBackendError OrvoBackendError::requestFailed(qint64 statusCode, QString message)
{
    OrvoBackendError error(Kind::requestFailed);
    error.m_statusCode = statusCode;
    error.m_text = std::move(message);
    return error;
}

QJsonObject OrvoBackendError::errorBody(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {};
    QJsonObject map = document.object();
    const QJsonValue detail = map.value(QLatin1String("detail"));
    if (detail.isObject()) {
        const QJsonObject nested = detail.toObject();
        for (auto it = nested.begin(); it != nested.end(); ++it)
            map.insert(it.key(), it.value());
    } else if (detail.isString() && !map.contains(QLatin1String("message"))) {
        map.insert(QStringLiteral("message"), detail);
    }
    return map;
}

OrvoBackendError OrvoBackendError::fromAnswer(qint64 statusCode, const QByteArray &body)
{
    const QJsonObject map = errorBody(body);
    QString message;
    if (const auto text = firstText(map, {"message", "error_description", "error", "detail"})) {
        message = *text;
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        message = decoder.decode(body);
        if (decoder.hasError())
            message = reasonPhrase(statusCode);
    }
    if (!OrvoServicePaused::detect(statusCode, map))
        return requestFailed(statusCode, message);
    OrvoServicePaused paused;
    paused.statusCode = statusCode;
    paused.code = firstText(map, {"code", "error_code", "errorCode"});
    paused.message = message;
    paused.reason = firstText(map, {"paused_reason", "pausedReason", "reason", "cap_status", "capStatus", "code"});
    const QJsonValue retryable = map.value(QLatin1String("retryable"));
    paused.retryable = retryable.isBool() ? retryable.toBool() : true;
    return servicePaused(std::move(paused));
}

QString OrvoBackendError::reasonPhrase(qint64 statusCode)
{
    switch (statusCode) {
    case 100: return QStringLiteral("continue");
    case 101: return QStringLiteral("switching protocols");
    case 200: return QStringLiteral("no error");
    case 201: return QStringLiteral("created");
    case 202: return QStringLiteral("accepted");
    case 204: return QStringLiteral("no content");
    case 206: return QStringLiteral("partial content");
    case 301: return QStringLiteral("moved permanently");
    case 302: return QStringLiteral("found");
    case 303: return QStringLiteral("see other");
    case 304: return QStringLiteral("not modified");
    case 307: return QStringLiteral("temporarily redirected");
    case 308: return QStringLiteral("permanent redirect");
    case 400: return QStringLiteral("bad request");
    case 401: return QStringLiteral("unauthorized");
    case 402: return QStringLiteral("payment required");
    case 403: return QStringLiteral("forbidden");
    case 404: return QStringLiteral("not found");
    case 405: return QStringLiteral("method not allowed");
    case 406: return QStringLiteral("unacceptable");
    case 408: return QStringLiteral("request timed out");
    case 409: return QStringLiteral("conflict");
    case 410: return QStringLiteral("no longer exists");
    case 411: return QStringLiteral("length required");
    case 412: return QStringLiteral("precondition failed");
    case 413: return QStringLiteral("request too large");
    case 414: return QStringLiteral("requested URL too long");
    case 415: return QStringLiteral("unsupported media type");
    case 416: return QStringLiteral("requested range not satisfiable");
    case 422: return QStringLiteral("unprocessable entity");
    case 423: return QStringLiteral("locked");
    case 429: return QStringLiteral("too many requests");
    case 500: return QStringLiteral("internal server error");
    case 501: return QStringLiteral("unimplemented");
    case 502: return QStringLiteral("bad gateway");
    case 503: return QStringLiteral("service unavailable");
    case 504: return QStringLiteral("gateway timed out");
    case 505: return QStringLiteral("unsupported version");
    }
    return QString();
}

QString OrvoBackendError::userFacingText() const
{
    switch (m_kind) {
    case Kind::authMethodUnavailable:
        return QStringLiteral("The auth method '") + m_text + QStringLiteral("' is not configured for this project.");
    case Kind::servicePaused: return m_paused ? m_paused->userFacingText() : QString();
    case Kind::requestFailed:
        return QStringLiteral("Backend request failed with status %1: ").arg(m_statusCode) + m_text;
    case Kind::missingDataAPIURL: return QStringLiteral("The Orvo data API URL is not configured for this project.");
    case Kind::invalidResponse: return QStringLiteral("The backend returned an invalid response.");
    case Kind::notSignedIn: return QStringLiteral("You're signed out. Sign in again to continue.");
    case Kind::filterRequired:
        return QStringLiteral("A change without a filter would reach every row; it was not sent.");
    }
    return {};
}

} // namespace tunora
