#include "RequireNameDialogModel.h"

#include "AuthClient.h"
#include "BoundTask.h"
#include "ClerkAuthSession.h"
#include "HTTPClient.h"
#include "StrictJsonWriter.h"
#include "TextTrim.h"
#include "URLSessionHTTPClient.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace tunora {

namespace {

std::optional<QUrl> defaultAPIURL;
std::shared_ptr<HTTPClient> defaultHttp;

struct NameBody {
    QString name;
    void writeJson(StrictJsonWriter &json) const { json.field("name", name); }
};

} // namespace

QString RequireNameError::userFacingText() const
{
    switch (m_kind) {
    case Kind::Server:
        return m_text;
    case Kind::MissingToken:
        return QStringLiteral("Missing auth token.");
    case Kind::InvalidConfiguration:
        return QStringLiteral("Server configuration is missing.");
    }
    return {};
}

struct RequireNameDialogModel::Services {
    std::shared_ptr<AuthClient> clerk;
    std::shared_ptr<AuthSession> auth;
    std::optional<QUrl> tunoraAPIURL;
    std::shared_ptr<HTTPClient> http;
    std::chrono::milliseconds timeout = RequireNameDialogModel::saveTimeout;
};

RequireNameDialogModel::RequireNameDialogModel(QObject *parent)
    : QObject(parent), m_services(std::make_shared<Services>())
{
}

RequireNameDialogModel::~RequireNameDialogModel() = default;

void RequireNameDialogModel::setDefaults(std::optional<QUrl> tunoraAPIURL, std::shared_ptr<HTTPClient> http)
{
    defaultAPIURL = std::move(tunoraAPIURL);
    defaultHttp = std::move(http);
}

void RequireNameDialogModel::setServices(std::shared_ptr<AuthClient> clerk, std::shared_ptr<AuthSession> auth,
                                         std::optional<QUrl> tunoraAPIURL, std::shared_ptr<HTTPClient> http)
{
    if (m_services->clerk)
        disconnect(m_services->clerk.get(), nullptr, this, nullptr);
    if (!http)
        http = std::make_shared<URLSessionHTTPClient>();
    m_services = std::make_shared<Services>(Services{std::move(clerk), std::move(auth), std::move(tunoraAPIURL), std::move(http),
                                                     m_saveTimeout});
    m_lastUserId = m_services->clerk ? m_services->clerk->userId() : QString();
    if (m_services->clerk)
        connect(m_services->clerk.get(), &AuthClient::userChanged, this, &RequireNameDialogModel::userChanged);
    Q_EMIT servicesChanged();
    Q_EMIT stateChanged();
}

void RequireNameDialogModel::setSaveTimeout(std::chrono::milliseconds timeout)
{
    m_saveTimeout = timeout;
    m_services->timeout = timeout;
}

void RequireNameDialogModel::setAuthSession(ClerkAuthSession *session)
{
    if (session == m_authSession)
        return;
    m_authSession = session;
    if (session) {
        // The session lives as long as the app; the dialog only borrows it.
        setServices(session->clerk(), std::shared_ptr<AuthSession>(std::shared_ptr<AuthSession>(), session), defaultAPIURL,
                    defaultHttp);
    }
}

void RequireNameDialogModel::userChanged()
{
    const QString id = m_services->clerk ? m_services->clerk->userId() : QString();
    if (id != m_lastUserId) {
        m_lastUserId = id;
        // Signed out: the next user without a name is asked afresh.
        if (!m_services->clerk || !m_services->clerk->isSignedIn()) {
            m_justCompleted = false;
            m_nameInput.clear();
            m_error.reset();
            m_holdingSave = false;
        }
    }
    Q_EMIT stateChanged();
}

bool RequireNameDialogModel::hasExistingName() const
{
    const auto user = m_services->clerk ? m_services->clerk->user() : std::nullopt;
    if (!user)
        return false;
    const auto present = [](const std::optional<QString> &name) { return name && !name->trimmed().isEmpty(); };
    return present(user->firstName) || present(user->lastName);
}

bool RequireNameDialogModel::isVisible() const
{
    if (!m_services->clerk || !m_services->clerk->isSignedIn())
        return false;
    if (hasExistingName() && !m_holdingSave)
        return false;
    if (m_justCompleted)
        return false;
    return m_services->auth && m_services->auth->isSignedIn();
}

void RequireNameDialogModel::setNameInput(const QString &name)
{
    if (name == m_nameInput)
        return;
    m_nameInput = name;
    m_error.reset();
    Q_EMIT stateChanged();
}

qsizetype RequireNameDialogModel::characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool RequireNameDialogModel::nameLooksValid() const
{
    return characterCount(blankTrimmed(m_nameInput)) >= 2;
}

std::pair<QString, std::optional<QString>> RequireNameDialogModel::splitName(const QString &name)
{
    QStringList words;
    QString word;
    for (const QChar c : name) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                words.append(std::exchange(word, {}));
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        words.append(word);
    if (words.isEmpty())
        return {name, std::nullopt};
    const QString rest = blankTrimmed(words.mid(1).join(u' '));
    return {words.first(), rest.isEmpty() ? std::nullopt : std::optional<QString>(rest)};
}

void RequireNameDialogModel::submit()
{
    if (m_isSubmitting)
        return;
    startDetached([self = QPointer<RequireNameDialogModel>(this)](std::stop_token) -> QCoro::Task<> {
        if (self)
            co_await self->submitNow();
    });
}

void RequireNameDialogModel::fail(const std::exception &error)
{
    const auto *userFacing = dynamic_cast<const UserFacingError *>(&error);
    QString message = userFacing ? userFacing->userFacingText() : QString::fromUtf8(error.what());
    if (message.isEmpty())
        message = QStringLiteral("Something went wrong. Please try again.");
    m_error = message;
    m_isSubmitting = false;
    Q_EMIT stateChanged();
}

QCoro::Task<> RequireNameDialogModel::submitNow()
{
    const QString name = m_nameInput.trimmed();
    if (characterCount(name) < 2) {
        m_error = QStringLiteral("Please enter a valid name with at least 2 characters.");
        Q_EMIT stateChanged();
        co_return;
    }
    m_isSubmitting = true;
    m_holdingSave = true;
    m_error.reset();
    Q_EMIT stateChanged();

    QPointer<RequireNameDialogModel> self(this);
    const auto services = m_services;
    const auto split = splitName(name);
    const QString firstName = split.first;
    const std::optional<QString> lastName = split.second;
    try {
        bool updated = false;
        try {
            co_await services->clerk->updateUser(firstName, lastName);
            updated = true;
        } catch (const Cancelled &) {
            throw;
        } catch (...) {
        }
        // Once more, with the first name standing in for a missing last name.
        if (!updated)
            co_await services->clerk->updateUser(firstName, lastName.value_or(firstName));
        const QString base = services->tunoraAPIURL ? services->tunoraAPIURL->toString().trimmed() : QString();
        if (!base.isEmpty()) {
            const std::optional<QString> token = co_await services->auth->sessionToken();
            co_await saveName(services, name, token);
        }
    } catch (const Cancelled &) {
        if (self) {
            self->m_isSubmitting = false;
            Q_EMIT self->stateChanged();
        }
        co_return;
    } catch (const std::exception &error) {
        if (self)
            self->fail(error);
        co_return;
    }
    try {
        co_await services->clerk->reloadUser();
    } catch (...) {
        // The names are saved; a stale record only delays the change on screen.
    }
    if (!self)
        co_return;
    m_justCompleted = true;
    m_holdingSave = false;
    m_isSubmitting = false;
    Q_EMIT stateChanged();
}

QCoro::Task<> RequireNameDialogModel::saveName(std::shared_ptr<Services> services, QString name, std::optional<QString> token)
{
    if (!token || token->isEmpty())
        throw RequireNameError::missingToken();
    QString base = services->tunoraAPIURL->toString().trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    while (base.startsWith(u'/'))
        base.remove(0, 1);
    const QUrl url(base + QStringLiteral("/api/user/set-name"), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        throw RequireNameError::invalidConfiguration();

    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeout = services->timeout;
    request.setHeader("Authorization", "Bearer " + token->toUtf8());
    request.setHeader("Content-Type", "application/json");
    request.body = StrictJsonWriter::write(NameBody{name});
    const HttpResult result = co_await services->http->send(std::move(request));

    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(result.body);
    if (decoder.hasError())
        text.clear();
    const bool flagged = text.toLower().contains(QLatin1String("error"));
    const int status = result.response.statusCode;
    const auto serverText = [&text] { return text.size() > maxServerTextLength ? text.left(maxServerTextLength) : text; };
    if (status >= 200 && status < 300) {
        if (flagged)
            throw RequireNameError::server(serverText());
        co_return;
    }
    if (flagged)
        throw RequireNameError::server(serverText());
    throw RequireNameError::server(QStringLiteral("Failed to save your name (HTTP %1).").arg(status));
}

} // namespace tunora
