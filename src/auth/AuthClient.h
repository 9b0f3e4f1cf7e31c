#pragma once

#include "ClerkRecords.h"
#include "UserFacingError.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <exception>
#include <optional>
#include <stop_token>

namespace tunora {

enum class OAuthProvider { Google, Apple };

// A verification page that could not be opened in the browser.
struct WebVerificationNotStarted final : std::exception {
    const char *what() const noexcept override { return "the verification page could not be opened"; }
};

// The sign-in service as the app uses it: the device's current user, its session token and every
// operation of the sign-in flows. One shared object; ClerkClient talks to the service, tests
// script their own. Main thread only. Operations throw ClerkAPIError for the service's refusals,
// ClerkClientError, TransportError, or Cancelled once `stop` is requested.
class AuthClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY userChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY userChanged)
    Q_PROPERTY(QString firstName READ firstName NOTIFY userChanged)
    Q_PROPERTY(QString lastName READ lastName NOTIFY userChanged)
    Q_PROPERTY(QString username READ username NOTIFY userChanged)
    Q_PROPERTY(QString imageUrl READ imageUrl NOTIFY userChanged)
    Q_PROPERTY(QString primaryEmailAddress READ primaryEmailAddress NOTIFY userChanged)

public:
    using QObject::QObject;

    // The signed-in user, none when nobody is.
    virtual std::optional<ClerkUser> user() const = 0;
    bool isSignedIn() const { return user().has_value(); }
    QString userId() const { return field(&ClerkUser::id); }
    QString firstName() const { return optionalField(&ClerkUser::firstName); }
    QString lastName() const { return optionalField(&ClerkUser::lastName); }
    QString username() const { return optionalField(&ClerkUser::username); }
    QString imageUrl() const { return optionalField(&ClerkUser::imageUrl); }
    QString primaryEmailAddress() const { return optionalField(&ClerkUser::primaryEmailAddress); }

    // The current session's token; one that expires within `expirationBuffer` is renewed first.
    // None when nobody is signed in.
    virtual QCoro::Task<std::optional<QString>> sessionToken(std::chrono::seconds expirationBuffer,
                                                             std::stop_token stop = {}) = 0;
    // The session's token after the server refused `refused`: renewed once, however many callers
    // were refused meanwhile. None when `refused` is not the current session's, came from such a
    // renewal itself, or this client cannot renew; the service's refusal of the renewal signs out.
    virtual QCoro::Task<std::optional<QString>> renewRefusedToken(QString refused, std::chrono::seconds expirationBuffer,
                                                                  std::stop_token stop = {})
    {
        Q_UNUSED(refused);
        Q_UNUSED(expirationBuffer);
        if (stop.stop_requested())
            throw Cancelled{};
        co_return std::nullopt;
    }

    virtual QCoro::Task<ClerkSignIn> signInWithPassword(QString identifier, QString password, std::stop_token stop = {}) = 0;
    // Opens the provider's page in the browser and returns once its callback came back: a sign-in,
    // or a sign-up when the identity has no account yet.
    virtual QCoro::Task<TransferResult> authenticateWithRedirect(OAuthProvider provider, std::stop_token stop = {}) = 0;
    // Hands over an address the app was opened with; false when it is not a callback the client
    // is waiting for.
    virtual bool handleCallback(const QUrl &url) = 0;
    virtual QCoro::Task<> setActive(QString sessionId, std::stop_token stop = {}) = 0;

    virtual QCoro::Task<ClerkSignUp> prepareEmailVerification(QString signUpId, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<ClerkSignUp> preparePhoneVerification(QString signUpId, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<ClerkSignUp> attemptVerification(QString signUpId, QString strategy, QString code,
                                                         std::stop_token stop = {}) = 0;
    // Form fields of the sign-up in service names ("first_name", "legal_accepted", ...).
    virtual QCoro::Task<ClerkSignUp> updateSignUp(QString signUpId, QList<std::pair<QString, QString>> fields,
                                                  std::stop_token stop = {}) = 0;

    // The sign-up in progress on this device, as last read from the service.
    virtual std::optional<ClerkSignUp> signUp() const = 0;
    // Opens a sign-up's verification page in the browser and returns the callback it sends the
    // browser back with (our scheme, this attempt's state, once). Throws WebVerificationNotStarted
    // when the page cannot be opened, Cancelled once `stop` is requested or a newer check began.
    virtual QCoro::Task<QUrl> openVerificationPage(QUrl page, std::stop_token stop = {}) = 0;
    // Takes a verification page's callback apart; throws the service's error it carries.
    virtual QCoro::Task<> handleVerificationCallback(QUrl callback, std::stop_token stop = {}) = 0;

    // Reads the client again from the service.
    virtual QCoro::Task<> refreshClient(std::stop_token stop = {}) = 0;
    virtual QCoro::Task<> reloadUser(std::stop_token stop = {}) = 0;
    // An absent last name is left as the account has it.
    virtual QCoro::Task<> updateUser(QString firstName, std::optional<QString> lastName, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<> signOut(std::stop_token stop = {}) = 0;
    virtual QCoro::Task<> deleteUser(std::stop_token stop = {}) = 0;

Q_SIGNALS:
    void userChanged();
    // The signed-in user deleted the account; the user is already signed out here.
    void accountDeleted();
    // No browser took a sign-in page. The sign-in still waits for its callback: the user may open
    // `page` by hand.
    void browserNotOpened(const QUrl &page);

private:
    QString field(QString ClerkUser::*member) const
    {
        const auto current = user();
        return current ? (*current).*member : QString();
    }
    QString optionalField(std::optional<QString> ClerkUser::*member) const
    {
        const auto current = user();
        return current ? ((*current).*member).value_or(QString()) : QString();
    }
};

} // namespace tunora
