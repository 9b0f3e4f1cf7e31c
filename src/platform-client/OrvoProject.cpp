#include "OrvoProject.h"

#include "AppConfiguration.h"
#include "OrvoBackendError.h"

#include <QJsonValue>

namespace tunora {

namespace {

// The configured address when it is usable, else the default, else the placeholder: the
// dictionary is not consulted for an environment value that does not parse.
QUrl resolveURL(const QString &key, const QString &fallback, const QProcessEnvironment &environment,
                const QJsonObject &dictionary)
{
    if (const auto configured = OrvoProject::configurationValue(key, environment, dictionary)) {
        if (const auto url = OrvoProject::secureURL(*configured))
            return *url;
    }
    if (const auto url = OrvoProject::secureURL(fallback))
        return *url;
    return QUrl(OrvoProject::placeholderURL());
}

} // namespace

std::optional<QString> OrvoProject::configurationValue(const QString &key, const QProcessEnvironment &environment,
                                                       const QJsonObject &dictionary)
{
    if (environment.contains(key)) {
        const QString trimmed = environment.value(key).trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    const QJsonValue entry = dictionary.value(key);
    if (entry.isString()) {
        const QString trimmed = entry.toString().trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

std::optional<QUrl> OrvoProject::secureURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

OrvoProject OrvoProject::resolve(const QProcessEnvironment &environment, const QJsonObject &dictionary)
{
    OrvoProject project;
    project.projectAPIURL = resolveURL(QStringLiteral("ORVO_PROJECT_API_URL"), defaultProjectURL(), environment, dictionary);
    project.authBaseURL = resolveURL(QStringLiteral("ORVO_AUTH_BASE_URL"), defaultProjectURL() + QStringLiteral("/auth"),
                                     environment, dictionary);
    project.storageBaseURL = resolveURL(QStringLiteral("ORVO_STORAGE_BASE_URL"),
                                        defaultProjectURL() + QStringLiteral("/storage"), environment, dictionary);
    project.dataAPIURL = secureURL(configurationValue(QStringLiteral("ORVO_DATA_API_URL"), environment, dictionary)
                                       .value_or(defaultDataAPIURL()));
    project.enabledAuthMethods = {rawValue(AuthMethod::emailPassword)};
    return project;
}

const OrvoProject &OrvoProject::current()
{
    static const OrvoProject project =
        resolve(QProcessEnvironment::systemEnvironment(), AppConfiguration::bundleInfoDictionary());
    return project;
}

QString OrvoProject::rawValue(AuthMethod method)
{
    switch (method) {
    case AuthMethod::emailPassword: return QStringLiteral("emailPassword");
    case AuthMethod::emailOtp: return QStringLiteral("emailOtp");
    case AuthMethod::apple: return QStringLiteral("apple");
    case AuthMethod::google: return QStringLiteral("google");
    case AuthMethod::github: return QStringLiteral("github");
    }
    return {};
}

std::optional<OrvoProject::AuthMethod> OrvoProject::authMethod(const QString &rawValue)
{
    for (const AuthMethod method : {AuthMethod::emailPassword, AuthMethod::emailOtp, AuthMethod::apple,
                                    AuthMethod::google, AuthMethod::github}) {
        if (OrvoProject::rawValue(method) == rawValue)
            return method;
    }
    return std::nullopt;
}

void OrvoProject::requireAuthMethod(const QString &name) const
{
    if (!isAuthMethodEnabled(name))
        throw OrvoBackendError::authMethodUnavailable(name);
}

} // namespace tunora
