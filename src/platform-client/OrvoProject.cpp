#include "OrvoProject.h"

#include "AppConfiguration.h"
#include "OrvoBackendError.h"

#include <QDebug>
#include <QJsonValue>

namespace tunora {

namespace {

// A configured address that is not used, said plainly: a silent fallback would send the
// project's requests somewhere else than the configuration says.
QString refusal(const QString &key, const QString &value, const QString &instead)
{
    return QStringLiteral("[Orvo] %1 is not used: \"%2\" %3; %4.")
        .arg(key, value, OrvoProject::insecureReason(value), instead);
}

// The configured address when it is usable, else the default, else the placeholder: the
// dictionary is not consulted for an environment value that does not parse.
QUrl resolveURL(const QString &key, const QString &fallback, const QProcessEnvironment &environment,
                const QJsonObject &dictionary, QStringList &refused)
{
    if (const auto configured = OrvoProject::configurationValue(key, environment, dictionary)) {
        if (const auto url = OrvoProject::secureURL(*configured))
            return *url;
        refused.append(refusal(key, *configured, QStringLiteral("the built-in address is used instead")));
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

QString OrvoProject::insecureReason(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return QStringLiteral("is not an address");
    if (url.scheme() != QLatin1String("https"))
        return QStringLiteral("is not an https address, and the platform's requests carry its tokens");
    if (url.host().isEmpty())
        return QStringLiteral("has no host");
    return {};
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
    QStringList &refused = project.refusedSettings;
    project.projectAPIURL = resolveURL(QStringLiteral("ORVO_PROJECT_API_URL"), defaultProjectURL(), environment,
                                       dictionary, refused);
    project.authBaseURL = resolveURL(QStringLiteral("ORVO_AUTH_BASE_URL"), defaultProjectURL() + QStringLiteral("/auth"),
                                     environment, dictionary, refused);
    project.storageBaseURL = resolveURL(QStringLiteral("ORVO_STORAGE_BASE_URL"),
                                        defaultProjectURL() + QStringLiteral("/storage"), environment, dictionary,
                                        refused);
    const QString dataKey = QStringLiteral("ORVO_DATA_API_URL");
    const std::optional<QString> data = configurationValue(dataKey, environment, dictionary);
    project.dataAPIURL = secureURL(data.value_or(defaultDataAPIURL()));
    if (data && !project.dataAPIURL)
        refused.append(refusal(dataKey, *data, QStringLiteral("the data API stays unconfigured")));
    project.enabledAuthMethods = {rawValue(AuthMethod::emailPassword)};
    return project;
}

const OrvoProject &OrvoProject::current()
{
    static const OrvoProject project = [] {
        OrvoProject resolved = resolve(QProcessEnvironment::systemEnvironment(), AppConfiguration::bundleInfoDictionary());
        for (const QString &line : std::as_const(resolved.refusedSettings))
            qWarning().noquote() << line;
        return resolved;
    }();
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
