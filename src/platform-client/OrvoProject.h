#pragma once

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

namespace tunora {

// The addresses of one backend project and what it enables, read from the process environment,
// then the bundle's information dictionary, then built-in defaults. Only an https address with a
// host counts: anything else is treated as unusable. The defaults lie under ".invalid", which the
// executor refuses without a lookup, so a build nobody configured sends nothing.
struct OrvoProject {
    enum class AuthMethod { emailPassword, emailOtp, apple, google, github };

    QUrl projectAPIURL;
    QUrl authBaseURL;
    QUrl storageBaseURL;
    // None when the configured text is unusable: the data client then fails.
    std::optional<QUrl> dataAPIURL;
    QSet<QString> enabledAuthMethods;
    // One line per configured address that was not used, naming its key and why.
    QStringList refusedSettings;

    static constexpr std::chrono::seconds requestTimeout{20};
    static QStringList storageBuckets() { return {QStringLiteral("photos"), QStringLiteral("attachments")}; }

    static QString defaultProjectURL() { return QStringLiteral("https://project.orvo.invalid"); }
    static QString defaultDataAPIURL() { return QStringLiteral("https://data.orvo.invalid/neondb/rest/v1"); }
    static QString placeholderURL() { return QStringLiteral("https://placeholder.orvo.invalid"); }

    // Pure: the project that `environment` and `dictionary` describe.
    static OrvoProject resolve(const QProcessEnvironment &environment, const QJsonObject &dictionary);
    // This process's project, resolved on first use and kept; later changes are not seen. Its
    // refused settings are printed then.
    static const OrvoProject &current();

    // The trimmed, non-blank value of `key`: the environment's, else the dictionary's text.
    static std::optional<QString> configurationValue(const QString &key, const QProcessEnvironment &environment,
                                                     const QJsonObject &dictionary);
    // An https URL with a host, or none.
    static std::optional<QUrl> secureURL(const QString &text);
    // Why `text` is no such URL; empty when it is one.
    static QString insecureReason(const QString &text);

    static QString rawValue(AuthMethod method);
    static std::optional<AuthMethod> authMethod(const QString &rawValue);
    bool isAuthMethodEnabled(AuthMethod method) const { return isAuthMethodEnabled(rawValue(method)); }
    bool isAuthMethodEnabled(const QString &name) const { return enabledAuthMethods.contains(name); }
    // Throws OrvoBackendError::authMethodUnavailable(name) when it is not enabled.
    void requireAuthMethod(AuthMethod method) const { requireAuthMethod(rawValue(method)); }
    void requireAuthMethod(const QString &name) const;

    friend bool operator==(const OrvoProject &, const OrvoProject &) = default;
};

} // namespace tunora
