/*
 * Asks for a missing name and saves it. Visibility is worked out on each read from the current
 * user and a few flags, so a change to any of these has to be followed by stateChanged. submit()
 * starts submitNow(), which checks the input, updates the account, passes the whole name to the
 * web API through saveName() and judgeAnswer(), and finally reloads the user. Errors end in
 * fail(), which keeps the input for another try; a completed save sets m_justCompleted, which
 * hides the dialog until sign-out.
 */
#include "RequireNameDialogModel.h"

#include "AuthClient.h"
#include "BoundTask.h"
#include "CatalogError.h"
#include "ClerkAuthSession.h"
#include "HTTPClient.h"
#include "ProfileRepository.h"
#include "RecommendationsError.h"
#include "TextTrim.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace tunora {

namespace {

std::shared_ptr<ProfileRepository> nameProfileRepository;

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
    // Reached only for a value outside the enumeration. Leaving out a default case lets compilers
    // warn when a new kind has no text.
    return {};
}

// A submit under way shares this object, so setServices() can install another without taking the
// client or repository away from it.
struct RequireNameDialogModel::Services {
    std::shared_ptr<AuthClient> clerk;
    std::shared_ptr<AuthSession> auth;
    std::shared_ptr<ProfileRepository> profileRepository;
    std::chrono::milliseconds timeout = RequireNameDialogModel::saveTimeout;
};

RequireNameDialogModel::RequireNameDialogModel(QObject *parent)
    : QObject(parent), m_services(std::make_shared<Services>())
{
}

RequireNameDialogModel::~RequireNameDialogModel() = default;

void RequireNameDialogModel::setDefaultProfileRepository(std::shared_ptr<ProfileRepository> repository)
{
    nameProfileRepository = std::move(repository);
}

void RequireNameDialogModel::setServices(std::shared_ptr<AuthClient> clerk, std::shared_ptr<AuthSession> auth,
                                         std::shared_ptr<ProfileRepository> profileRepository)
{
    if (m_services->clerk)
        disconnect(m_services->clerk.get(), nullptr, this, nullptr);
    // The timeout is carried over from m_saveTimeout; otherwise a value set before this call would
    // be lost with the old object.
    m_services = std::make_shared<Services>(Services{std::move(clerk), std::move(auth), std::move(profileRepository), m_saveTimeout});
    // Taken from the new client before connecting, so that its first userChanged is compared with
    // its own user and not with the previous client's.
    m_lastUserId = m_services->clerk ? m_services->clerk->userId() : QString();
    if (m_services->clerk)
        connect(m_services->clerk.get(), &AuthClient::userChanged, this, &RequireNameDialogModel::userChanged);
    Q_EMIT servicesChanged();
    Q_EMIT stateChanged();
}

void RequireNameDialogModel::setSaveTimeout(std::chrono::milliseconds timeout)
{
    m_saveTimeout = timeout;
    // Also written to the current services, so a submit that has not yet sent the name uses the
    // new value.
    m_services->timeout = timeout;
}

void RequireNameDialogModel::setAuthSession(ClerkAuthSession *session)
{
    if (session == m_authSession)
        return;
    m_authSession = session;
    // A shared pointer built from an empty one and a raw pointer owns nothing: it counts no
    // references and never deletes the session.
    if (session) {
        // The session lives as long as the app; the dialog only borrows it.
        setServices(session->clerk(), std::shared_ptr<AuthSession>(std::shared_ptr<AuthSession>(), session),
                    nameProfileRepository);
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
    // Emitted even when the id is the same, because the user's names may have changed and
    // isVisible() depends on them.
    Q_EMIT stateChanged();
}

bool RequireNameDialogModel::hasExistingName() const
{
    const auto user = m_services->clerk ? m_services->clerk->user() : std::nullopt;
    if (!user)
        return false;
    // A name made only of whitespace counts as missing, and either of the two names is enough.
    const auto present = [](const std::optional<QString> &name) { return name && !name->trimmed().isEmpty(); };
    return present(user->firstName) || present(user->lastName);
}

bool RequireNameDialogModel::isVisible() const
{
    if (!m_services->clerk || !m_services->clerk->isSignedIn())
        return false;
    if (hasExistingName() && !m_holdingSave)
        return false;
    // Still needed after a save, because the user record can lack the new name when the reload
    // failed.
    if (m_justCompleted)
        return false;
    // The auth session has to agree with the client that someone is signed in; without one the
    // dialog stays hidden.
    return m_services->auth && m_services->auth->isSignedIn();
}

void RequireNameDialogModel::setNameInput(const QString &name)
{
    // Setting the same text again keeps the error on screen; only a real edit clears it.
    if (name == m_nameInput)
        return;
    m_nameInput = name;
    m_error.reset();
    Q_EMIT stateChanged();
}

qsizetype RequireNameDialogModel::characterCount(const QString &text)
{
    // The finder starts at 0 and each step ends one cluster: "ab" stops at 1 and 2, then gives -1,
    // so the count is 2. An "e" followed by a combining accent counts as 1 although it takes two
    // QChars. Empty text gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool RequireNameDialogModel::nameLooksValid() const
{
    // Looser than the test in submitNow(), which trims line breaks as well: "a" followed by a line
    // break counts as 2 here but is refused there.
    return characterCount(blankTrimmed(m_nameInput)) >= 2;
}

std::pair<QString, std::optional<QString>> RequireNameDialogModel::splitName(const QString &name)
{
    // Runs of whitespace separate words and come back as single spaces: "one  two three" gives
    // "one" and "two three", while "one" alone has no last name.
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
    // Empty or all-whitespace input is returned as given. submitNow() does not reach this, since
    // it asks for two characters after trimming.
    if (words.isEmpty())
        return {name, std::nullopt};
    const QString rest = blankTrimmed(words.mid(1).join(u' '));
    return {words.first(), rest.isEmpty() ? std::nullopt : std::optional<QString>(rest)};
}

void RequireNameDialogModel::submit()
{
    // This guard covers the button only; submitNow() makes no such test, so a direct caller has to
    // avoid overlapping saves.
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
    // An empty text would make hasError true with nothing to read.
    if (message.isEmpty())
        message = QStringLiteral("Something went wrong. Please try again.");
    m_error = message;
    // m_holdingSave is left set, so the dialog stays up for a retry even if the account already
    // has the name.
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

    // The model can be destroyed during any wait below. The services and names are therefore local
    // copies, and members are touched only after self has been tested.
    QPointer<RequireNameDialogModel> self(this);
    const auto services = m_services;
    const auto split = splitName(name);
    const QString firstName = split.first;
    const std::optional<QString> lastName = split.second;
    try {
        // The retry runs after the inner try because C++ does not allow co_await inside a catch
        // block; the flag carries the outcome there. For "one" the second call sends "one" as both
        // names; with a last name it repeats the first call.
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
        // Without a web API the account's copy is the only one.
        if (services->profileRepository)
            co_await saveName(services, name);
    } catch (const Cancelled &) {
        // Cancelling shows no error: the dialog becomes usable again with its input kept.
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
    // The flags change together before the single signal, so no listener sees the hold released
    // while the dialog still counts as unfinished.
    m_justCompleted = true;
    m_holdingSave = false;
    m_isSubmitting = false;
    Q_EMIT stateChanged();
}

// Static, with its arguments taken by value, so it can run on after the model is gone.
QCoro::Task<> RequireNameDialogModel::saveName(std::shared_ptr<Services> services, QString name)
{
    HttpResult answer;
    try {
        // The whole input as typed, not the split names.
        answer = co_await services->profileRepository->sendName(name, services->timeout);
    } catch (const RecommendationsError &error) {
        // These two kinds are turned into the dialog's own wording; other errors pass unchanged to
        // submitNow(), which shows them through fail().
        if (error.kind() == RecommendationsError::Kind::Unauthorized)
            throw RequireNameError::missingToken();
        throw;
    } catch (const CatalogError &error) {
        if (error.kind() == CatalogError::Kind::InvalidConfiguration)
            throw RequireNameError::invalidConfiguration();
        throw;
    }
    judgeAnswer(answer);
}

void RequireNameDialogModel::judgeAnswer(const HttpResult &answer)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(answer.body);
    // A body that is not valid UTF-8 is treated as empty, which leaves the decision to the status.
    // The error flag is meaningful only after the decoding above has run.
    if (decoder.hasError())
        text.clear();
    const int status = answer.response.statusCode;
    // Tested before the status and without regard to case, so a 200 whose body is
    // {"Error":"taken"} fails and shows that body. A text of 5000 characters is cut to its first
    // 300.
    if (text.toLower().contains(QLatin1String("error")))
        throw RequireNameError::server(text.size() > maxServerTextLength ? text.left(maxServerTextLength) : text);
    // Reached when the body mentions no error: an empty 204 passes, while a 302 reports "HTTP
    // 302".
    if (status < 200 || status >= 300)
        throw RequireNameError::server(QStringLiteral("Failed to save your name (HTTP %1).").arg(status));
}

} // namespace tunora
