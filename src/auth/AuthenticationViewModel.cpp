#include "AuthenticationViewModel.h"

#include "AuthClient.h"
#include "BoundTask.h"
#include "ClerkAuthSession.h"
#include "ClerkError.h"
#include "Clock.h"
#include "SocialAuthenticationError.h"

#include <QVariant>

namespace tunora {

namespace {

HumanVerificationPresenter *defaultHumanVerification = nullptr;

const QString defaultSubtitle = QStringLiteral("Sign in to save favorites, keep your queue, and get music picked for you.");

bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

struct AuthenticationViewModel::Services {
    std::shared_ptr<AuthClient> clerk;
    Clock *clock = &SteadyClock::instance();
    HumanVerificationPresenter *humanVerification = nullptr;
};

AuthenticationViewModel::AuthenticationViewModel(QObject *parent)
    : QObject(parent), m_services(std::make_shared<Services>())
{
    m_services->humanVerification = defaultHumanVerification;
}

AuthenticationViewModel::~AuthenticationViewModel()
{
    setPresented(false);
}

void AuthenticationViewModel::setDefaultHumanVerification(HumanVerificationPresenter *presenter)
{
    defaultHumanVerification = presenter;
}

void AuthenticationViewModel::setServices(std::shared_ptr<AuthClient> clerk, Clock &clock, HumanVerificationPresenter *humanVerification)
{
    if (m_services->clerk)
        disconnect(m_services->clerk.get(), nullptr, this, nullptr);
    m_services = std::make_shared<Services>(Services{std::move(clerk), &clock, humanVerification});
    if (m_services->clerk)
        connect(m_services->clerk.get(), &AuthClient::userChanged, this, &AuthenticationViewModel::screenChanged);
    Q_EMIT screenChanged();
}

void AuthenticationViewModel::setAuthSession(ClerkAuthSession *session)
{
    if (session == m_authSession)
        return;
    const bool presented = m_presented;
    setPresented(false);
    m_authSession = session;
    if (session)
        setServices(session->clerk(), SteadyClock::instance(), defaultHumanVerification);
    setPresented(presented);
    Q_EMIT authSessionChanged();
}

void AuthenticationViewModel::setPresented(bool presented)
{
    m_presented = presented;
    if (m_authSession)
        m_authSession->setAuthenticationPresented(presented);
}

void AuthenticationViewModel::changed()
{
    Q_EMIT stateChanged();
    Q_EMIT screenChanged();
}

AuthenticationViewModel::Screen AuthenticationViewModel::screen() const
{
    if (m_services->clerk && m_services->clerk->isSignedIn())
        return Screen::Profile;
    if (m_continuationStep)
        return Screen::Continuation;
    if (m_isShowingEmailSignIn)
        return Screen::EmailSignIn;
    return Screen::Main;
}

void AuthenticationViewModel::setContextMessage(std::optional<QString> message)
{
    m_contextMessage = std::move(message);
    changed();
}

QVariant AuthenticationViewModel::contextMessageValue() const
{
    return m_contextMessage ? QVariant(*m_contextMessage) : QVariant();
}

void AuthenticationViewModel::setContextMessageValue(const QVariant &value)
{
    setContextMessage(value.isValid() && !value.isNull() ? std::optional<QString>(value.toString()) : std::nullopt);
}

QString AuthenticationViewModel::subtitle() const
{
    // Only a missing message falls back; an empty one shows empty.
    return m_contextMessage.value_or(defaultSubtitle);
}

void AuthenticationViewModel::setNameInputs(const QString &first, const QString &last, const QString &username)
{
    m_firstNameInput = first;
    m_lastNameInput = last;
    m_usernameInput = username;
    changed();
}

void AuthenticationViewModel::setContinuation(std::optional<ContinuationStep> step, std::optional<QString> error, bool submitting)
{
    m_continuationStep = std::move(step);
    m_continuationError = std::move(error);
    m_isSubmittingContinuation = submitting;
    changed();
}

void AuthenticationViewModel::closeSheet()
{
    Q_EMIT dismissRequested();
}

void AuthenticationViewModel::showEmailSignIn(bool show)
{
    m_isShowingEmailSignIn = show;
    m_errorMessage.reset();
    changed();
}

void AuthenticationViewModel::leaveContinuation()
{
    m_continuationStep.reset();
    m_continuationError.reset();
    changed();
}

void AuthenticationViewModel::startGoogleSignIn()
{
    runProviderFlow(SignInProvider::Google);
}

void AuthenticationViewModel::startAppleSignIn()
{
    runProviderFlow(SignInProvider::Apple);
}

void AuthenticationViewModel::startEmailSignIn()
{
    runProviderFlow(SignInProvider::EmailPassword);
}

void AuthenticationViewModel::runProviderFlow(SignInProvider provider)
{
    if (m_workingProvider != SignInProvider::None)
        return;
    m_workingProvider = provider;
    m_errorMessage.reset();
    changed();
    const QString identifier = m_emailLoginIdentifier.trimmed();
    startDetached([self = QPointer<AuthenticationViewModel>(this), provider, identifier](std::stop_token) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
            if (provider == SignInProvider::EmailPassword)
                co_await signInWithEmail(self, identifier);
            else
                co_await signInWithProvider(self, int(provider));
        } catch (const Cancelled &) {
            failure.reset();
        } catch (const std::exception &error) {
            failure = authErrorMessage(error);
        }
        if (!self)
            co_return;
        if (failure)
            self->m_errorMessage = failure;
        const bool finished = !failure && !self->m_continuationStep;
        self->m_workingProvider = SignInProvider::None;
        self->changed();
        if (finished)
            Q_EMIT self->dismissRequested();
    });
}

QCoro::Task<> AuthenticationViewModel::signInWithEmail(QPointer<AuthenticationViewModel> self, QString identifier)
{
    if (!self)
        throw Cancelled{};
    const auto services = self->m_services;
    const ClerkSignIn signIn = co_await services->clerk->signInWithPassword(identifier, self->m_emailLoginPassword);
    if (hasText(signIn.createdSessionId)) {
        co_await activateSession(self, *signIn.createdSessionId);
        co_return;
    }
    throw SocialAuthenticationError(SocialAuthenticationError::SignInNeedsContinuation{signIn.status});
}

QCoro::Task<> AuthenticationViewModel::signInWithProvider(QPointer<AuthenticationViewModel> self, int provider)
{
    if (!self)
        throw Cancelled{};
    const auto services = self->m_services;
    // Apple signs in through the same web flow as Google on this platform.
    TransferResult result = co_await services->clerk->authenticateWithRedirect(
        SignInProvider(provider) == SignInProvider::Apple ? OAuthProvider::Apple : OAuthProvider::Google);
    co_await handleTransferResult(self, std::move(result));
}

QCoro::Task<> AuthenticationViewModel::handleTransferResult(QPointer<AuthenticationViewModel> self, TransferResult result)
{
    if (const auto *signIn = std::get_if<ClerkSignIn>(&result)) {
        if (hasText(signIn->createdSessionId)) {
            co_await activateSession(self, *signIn->createdSessionId);
            co_return;
        }
        throw SocialAuthenticationError(SocialAuthenticationError::SignInNeedsContinuation{signIn->status});
    }
    const ClerkSignUp &signUp = std::get<ClerkSignUp>(result);
    if (hasText(signUp.createdSessionId)) {
        co_await activateSession(self, *signUp.createdSessionId);
        co_await applyNewsletterOptIn(self);
        co_return;
    }
    co_await continuationStepFor(self, signUp);
}

QCoro::Task<> AuthenticationViewModel::activateSession(QPointer<AuthenticationViewModel> self, QString sessionId)
{
    if (!self)
        throw Cancelled{};
    // The client and the clock stay with the flow, so a sheet closed meanwhile does not stop it.
    const auto services = self->m_services;
    co_await services->clerk->setActive(sessionId);
    for (int check = 0; check < activationChecks; ++check) {
        if (services->clerk->isSignedIn())
            continue;
        co_await services->clock->sleep(activationPause);
    }
    if (!services->clerk->isSignedIn())
        throw SocialAuthenticationError(SocialAuthenticationError::SessionUnavailable{});
}

QCoro::Task<> AuthenticationViewModel::continuationStepFor(QPointer<AuthenticationViewModel> self, ClerkSignUp signUp)
{
    if (!self)
        throw Cancelled{};
    const auto services = self->m_services;

    // 1. A verification that failed with the service's error wins.
    for (const auto &[name, verification] : signUp.verifications) {
        if (verification.error)
            throw SocialAuthenticationError(SocialAuthenticationError::Clerk{ClerkAPIError(*verification.error).userFacingText()});
    }
    // 2. A web check still to pass; one already verified never reopens its page.
    for (const auto &[name, verification] : signUp.verifications) {
        if (!verification.externalVerificationRedirectUrl || verification.status == QLatin1String("verified"))
            continue;
        const QUrl url(*verification.externalVerificationRedirectUrl, QUrl::StrictMode);
        if (url.isValid() && !url.isRelative()) {
            self->m_continuationStep = ContinuationStep{ContinuationKind::HumanVerification, signUp, {}, url};
            self->changed();
            if (services->humanVerification)
                co_await services->humanVerification->completeHumanVerification(self, url);
            co_return;
        }
        break;
    }
    // 3. Details the user can give on the profile form.
    static const QStringList profileFields{QStringLiteral("first_name"), QStringLiteral("last_name"), QStringLiteral("username"),
                                           QStringLiteral("password"), QStringLiteral("legal_accepted")};
    const bool missesDetails = std::any_of(signUp.missingFields.cbegin(), signUp.missingFields.cend(),
                                           [](const SignUpField &field) { return profileFields.contains(field.rawValue); });
    if (missesDetails) {
        if (self->m_firstNameInput.isEmpty() && signUp.firstName)
            self->m_firstNameInput = *signUp.firstName;
        if (self->m_lastNameInput.isEmpty() && signUp.lastName)
            self->m_lastNameInput = *signUp.lastName;
        if (self->m_usernameInput.isEmpty() && signUp.username)
            self->m_usernameInput = *signUp.username;
        self->m_continuationStep = ContinuationStep{ContinuationKind::ProfileDetails, signUp, {}, {}};
        self->changed();
        co_return;
    }
    // 4 and 5. An address to confirm with a code, the e-mail address first.
    const auto unverified = [&](const char *name) {
        return std::any_of(signUp.unverifiedFields.cbegin(), signUp.unverifiedFields.cend(),
                           [name](const SignUpField &field) { return field.rawValue == QLatin1String(name); });
    };
    for (const bool email : {true, false}) {
        if (!unverified(email ? "email_address" : "phone_number"))
            continue;
        ClerkSignUp updated;
        try {
            // One co_await per statement: g++ 12 runs both arms of a conditional that holds two.
            if (email)
                updated = co_await services->clerk->prepareEmailVerification(signUp.id);
            else
                updated = co_await services->clerk->preparePhoneVerification(signUp.id);
        } catch (const Cancelled &) {
            throw;
        } catch (const std::exception &error) {
            throw SocialAuthenticationError(SocialAuthenticationError::Clerk{
                (email ? QStringLiteral("Unable to send email verification code: ")
                       : QStringLiteral("Unable to send phone verification code: ")) + authErrorMessage(error)});
        }
        if (self) {
            self->m_verificationCodeInput.clear();
            self->m_continuationStep = ContinuationStep{ContinuationKind::VerificationCode, updated,
                                                        SignUpField{email ? QStringLiteral("email_address") : QStringLiteral("phone_number")}, {}};
            self->changed();
        }
        co_return;
    }
    // 6. Something no screen can give.
    throw SocialAuthenticationError(SocialAuthenticationError::MissingRequirements{signUp.missingFields, signUp.unverifiedFields});
}

QCoro::Task<> AuthenticationViewModel::applyNewsletterOptIn(QPointer<AuthenticationViewModel>)
{
    // No profile service in this build yet: the opt-in has nowhere to go.
    co_return;
}

} // namespace tunora
