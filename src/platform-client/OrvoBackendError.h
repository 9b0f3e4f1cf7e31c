#pragma once

#include "UserFacingError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tunora {

// An answer by which the platform says the project is paused (its spending cap, for one).
class OrvoServicePaused final : public UserFacingError {
public:
    qint64 statusCode = 0;
    std::optional<QString> code;
    QString message;
    std::optional<QString> reason;
    bool retryable = true;

    // "Service paused with status <status>: <message>"
    QString userFacingText() const override;
    static bool detect(qint64 statusCode, const QJsonObject &body);

    friend bool operator==(const OrvoServicePaused &a, const OrvoServicePaused &b)
    {
        return a.statusCode == b.statusCode && a.code == b.code && a.message == b.message && a.reason == b.reason
            && a.retryable == b.retryable;
    }
};

// Every failure of the platform client that is its own; transport and JSON errors pass through
// unchanged. The texts are fixed and never carry a token.
class OrvoBackendError final : public UserFacingError {
public:
    enum class Kind {
        authMethodUnavailable,
        servicePaused,
        requestFailed,
        missingDataAPIURL,
        invalidResponse,
        notSignedIn,
        // A change of a table without a filter: it would reach every row, so it is not sent.
        filterRequired,
    };

    static OrvoBackendError authMethodUnavailable(QString name);
    static OrvoBackendError servicePaused(OrvoServicePaused paused);
    static OrvoBackendError requestFailed(qint64 statusCode, QString message);
    static OrvoBackendError missingDataAPIURL() { return OrvoBackendError(Kind::missingDataAPIURL); }
    static OrvoBackendError invalidResponse() { return OrvoBackendError(Kind::invalidResponse); }
    static OrvoBackendError notSignedIn() { return OrvoBackendError(Kind::notSignedIn); }
    static OrvoBackendError filterRequired() { return OrvoBackendError(Kind::filterRequired); }

    // The error of an answer whose status is outside 200 to 299: requestFailed or servicePaused.
    static OrvoBackendError fromAnswer(qint64 statusCode, const QByteArray &body);
    // The body as a JSON object, a "detail" object's entries lifted to the top; empty when the
    // body is not a JSON object.
    static QJsonObject errorBody(const QByteArray &body);
    // The usual English phrase of an HTTP status, "" for an unknown one.
    static QString reasonPhrase(qint64 statusCode);

    Kind kind() const { return m_kind; }
    // authMethodUnavailable: the method's name.
    const QString &name() const { return m_text; }
    // requestFailed: the status and the message.
    qint64 statusCode() const { return m_statusCode; }
    const QString &message() const { return m_text; }
    const std::optional<OrvoServicePaused> &paused() const { return m_paused; }

    QString userFacingText() const override;

    friend bool operator==(const OrvoBackendError &a, const OrvoBackendError &b)
    {
        return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_statusCode == b.m_statusCode
            && a.m_paused == b.m_paused;
    }

private:
    explicit OrvoBackendError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QString m_text;
    qint64 m_statusCode = 0;
    std::optional<OrvoServicePaused> m_paused;
};

} // namespace tunora
