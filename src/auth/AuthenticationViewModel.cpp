/*
 * Drives the sign-in sheet: it picks the screen to show, runs the sign-in and sign-up flows
 * against the authentication client, and reports progress through change signals. A start or
 * submit method checks its guards and launches a detached coroutine that holds the model by
 * QPointer, so the model may vanish at a suspension and is tested before it is used again. Sign-up
 * records from a provider, the profile form, a code or a web check all pass through
 * finishOrContinueSignUp, which either activates the session or sets the next continuation step.
 * Flows take their own share of the services before they suspend, so replacing the services leaves
 * a running flow with those it began with. The client must be set before a flow starts, because
 * flows use it without testing for null.
 */
#include "AuthenticationViewModel.h"

#include "AuthClient.h"
#include "BoundTask.h"
#include "ClerkAuthSession.h"
#include "ClerkError.h"
#include "Clock.h"
#include "FormFieldAccessible.h"
#include "ProfileRepository.h"
#include "SocialAuthenticationError.h"
#include "TextTrim.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVariant>

namespace tunora {

namespace {

// Process-wide default, held as a plain pointer: the presenter must outlive the models that take
// it. Models copy it on construction and again in setAuthSession, so a later change does not reach
// a model until then.
HumanVerificationPresenter *defaultHumanVerification = nullptr;
std::shared_ptr<ProfileRepository> defaultProfileRepository;

// Shown after a cancelled web check; the continuation step is still set at that point, so
// completeHumanVerification can open the same page again.
const QString cancelledVerification = QStringLiteral("Verification was cancelled. Tap Complete Verification to try again.");

const QString defaultSubtitle = QStringLiteral("Sign in to save favorites, keep your queue, and get music picked for you.");

// The text may be absent or present but empty; both count as no session id, so an empty id is
// never activated.
bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

// What a flow needs from outside, bundled behind one shared pointer. A flow copies that pointer,
// which keeps the client and the repository alive after the model is gone; the clock and the
// presenter are not owned and must live long enough by themselves.
struct AuthenticationViewModel::Services {
    std::shared_ptr<AuthClient> clerk;
    Clock *clock = &SteadyClock::instance();
    HumanVerificationPresenter *humanVerification = nullptr;
    std::shared_ptr<ProfileRepository> profileRepository;
};

// The client stays null here until setServices or setAuthSession supplies one; screen() allows for
// that and cannot answer Profile before then.
AuthenticationViewModel::AuthenticationViewModel(QObject *parent)
    : QObject(parent), m_services(std::make_shared<Services>())
{
    m_services->humanVerification = defaultHumanVerification;
    m_services->profileRepository = defaultProfileRepository;
    // The sheet's fields reach a screen reader named, its password masked.
    FormFieldAccessible::install();
}

// Ends the countdown's sleep and tells the session the sheet is no longer shown. Sign-in requests
// under way are not stopped here; they notice through their QPointer that the model is gone.
AuthenticationViewModel::~AuthenticationViewModel()
{
    m_countdownStop.request_stop();
    setPresented(false);
}

void AuthenticationViewModel::setDefaultHumanVerification(HumanVerificationPresenter *presenter)
{
    defaultHumanVerification = presenter;
}

void AuthenticationViewModel::setDefaultProfileRepository(std::shared_ptr<ProfileRepository> repository)
{
    defaultProfileRepository = std::move(repository);
}

// Connections to the old client are dropped before the new one is connected, so passing the same
// client twice does not deliver its signals twice. The clock is kept by address and must outlive
// the flows that sleep on it.
void AuthenticationViewModel::setServices(std::shared_ptr<AuthClient> clerk, Clock &clock, HumanVerificationPresenter *humanVerification,
                                          std::shared_ptr<ProfileRepository> profileRepository)
{
    if (m_services->clerk)
        disconnect(m_services->clerk.get(), nullptr, this, nullptr);
    // A new bundle is made instead of changing the old one in place: a flow that already copied
    // the pointer would otherwise switch clients halfway through.
    m_services = std::make_shared<Services>(Services{std::move(clerk), &clock, humanVerification, std::move(profileRepository)});
    if (m_services->clerk) {
        connect(m_services->clerk.get(), &AuthClient::userChanged, this, &AuthenticationViewModel::screenChanged);
        // The client is shared, so this signal can belong to a sign-in this model did not start;
        // it is ignored unless the model is waiting for the browser. The address is kept fully
        // encoded so that it can be pasted into a browser unchanged.
        connect(m_services->clerk.get(), &AuthClient::browserNotOpened, this, [this](const QUrl &page) {
            if (!isWaitingForBrowserSignIn())
                return;
            m_unopenedBrowserPage = page.toString(QUrl::FullyEncoded);
            changed();
        });
    }
    Q_EMIT screenChanged();
}

// Moves the presented state from one session to the other. With the sheet open, the old session is
// told false, then the new one true, so the old one is not left believing a sheet is up. A null
// session leaves the current services in place.
void AuthenticationViewModel::setAuthSession(ClerkAuthSession *session)
{
    if (session == m_authSession)
        return;
    const bool presented = m_presented;
    setPresented(false);
    m_authSession = session;
    if (session)
        setServices(session->clerk(), SteadyClock::instance(), defaultHumanVerification, defaultProfileRepository);
    setPresented(presented);
    Q_EMIT authSessionChanged();
}

// Remembers the value even without a session, so that setAuthSession can pass it on when one
// arrives.
void AuthenticationViewModel::setPresented(bool presented)
{
    m_presented = presented;
    if (m_authSession)
        m_authSession->setAuthenticationPresented(presented);
}

// Emits both signals because screen() is computed from the same fields that make up the state.
void AuthenticationViewModel::changed()
{
    Q_EMIT stateChanged();
    Q_EMIT screenChanged();
}

// The order of the tests is the priority: a signed-in user hides an unfinished step, and a step
// hides the e-mail form. With both a step and the e-mail form set, Continuation is shown, and
// leaving the step brings the e-mail form back.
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

// An invalid or null value removes the message, so subtitle() falls back to its default; a value
// holding an empty string is kept as a message.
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

// Places the continuation state directly and starts no flow; the flag passed as submitting alone
// decides whether the submit methods accept a call.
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

// Drops the step and its error but keeps the typed inputs and the resend cooldown, so going back
// does not allow an earlier resend.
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

// Common path of the three sign-in buttons. A second start is ignored while m_workingProvider is
// set, and the coroutine clears it on success, failure and cancellation alike. The flow asks for
// the sheet's dismissal when it ends without an error, an open continuation step or a cancelled
// browser wait.
void AuthenticationViewModel::runProviderFlow(SignInProvider provider)
{
    if (m_workingProvider != SignInProvider::None)
        return;
    m_workingProvider = provider;
    m_errorMessage.reset();
    m_unopenedBrowserPage.clear();
    // A stop source that was asked to stop stays that way, so a new try needs a new one; otherwise
    // a sign-in after a cancelled one would be cancelled at once.
    m_browserSignInStop = std::stop_source();
    changed();
    const QString identifier = m_emailLoginIdentifier.trimmed();
    startDetached([self = QPointer<AuthenticationViewModel>(this), provider, identifier,
                   browserStop = m_browserSignInStop.get_token()](std::stop_token) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
            if (provider == SignInProvider::EmailPassword)
                co_await signInWithEmail(self, identifier);
            else
                co_await signInWithProvider(self, int(provider), browserStop);
        } catch (const Cancelled &) {
            // A cancellation is the user's own doing and shows no error message.
            failure.reset();
        } catch (const std::exception &error) {
            failure = authErrorMessage(error);
        }
        if (!self)
            co_return;
        if (failure)
            self->m_errorMessage = failure;
        // A cancelled wait is not a sign-in: the sheet stays for another try.
        const bool finished = !failure && !self->m_continuationStep && !browserStop.stop_requested();
        // The state is settled before the dismissal is emitted, because its receiver may destroy
        // the model; nothing touches the model after that signal.
        self->m_workingProvider = SignInProvider::None;
        self->m_unopenedBrowserPage.clear();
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
    // The password is read from the model before the request suspends, so closing the sheet
    // meanwhile cannot affect it. It goes out untrimmed, unlike the identifier.
    const ClerkSignIn signIn = co_await services->clerk->signInWithPassword(identifier, self->m_emailLoginPassword);
    if (hasText(signIn.createdSessionId)) {
        co_await activateSession(self, *signIn.createdSessionId);
        co_return;
    }
    // No continuation screen exists for a sign-in, as there is for a sign-up, so one without a
    // session ends as an error that carries its status.
    throw SocialAuthenticationError(SocialAuthenticationError::SignInNeedsContinuation{signIn.status});
}

// Only requests the stop; runProviderFlow resets the working state when the wait ends. Outside a
// browser wait the call does nothing.
void AuthenticationViewModel::cancelBrowserSignIn()
{
    if (isWaitingForBrowserSignIn())
        m_browserSignInStop.request_stop();
}

void AuthenticationViewModel::copyUnopenedBrowserPage() const
{
    if (!m_unopenedBrowserPage.isEmpty())
        QGuiApplication::clipboard()->setText(m_unopenedBrowserPage);
}

// The provider arrives as the number runProviderFlow cast it to. Anything but Apple goes to
// Google, which holds because the e-mail provider is routed to signInWithEmail beforehand.
QCoro::Task<> AuthenticationViewModel::signInWithProvider(QPointer<AuthenticationViewModel> self, int provider,
                                                          std::stop_token stop)
{
    if (!self)
        throw Cancelled{};
    const auto services = self->m_services;
    // Apple signs in through the same web flow as Google on this platform.
    TransferResult result = co_await services->clerk->authenticateWithRedirect(
        SignInProvider(provider) == SignInProvider::Apple ? OAuthProvider::Apple : OAuthProvider::Google, stop);
    co_await handleTransferResult(self, std::move(result));
}

// The provider's answer is either a sign-in, which must already carry a session, or a sign-up,
// which may still need steps. Whether the sign-up finished is not passed on: runProviderFlow reads
// that from m_continuationStep.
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
    co_await finishOrContinueSignUp(self, signUp);
}

// Returns true once the session is active, which lets the caller dismiss the sheet, and false when
// continuationStepFor took over. That method can run a web check that leads back here with a newer
// record, so a sign-up may pass through several times.
QCoro::Task<bool> AuthenticationViewModel::finishOrContinueSignUp(QPointer<AuthenticationViewModel> self, ClerkSignUp signUp)
{
    if (hasText(signUp.createdSessionId)) {
        co_await activateSession(self, *signUp.createdSessionId);
        // Runs after the activation, so a sign-up whose session could not be activated sends no
        // newsletter choice.
        co_await applyNewsletterOptIn(self);
        co_return true;
    }
    co_await continuationStepFor(self, signUp);
    co_return false;
}

// Makes the session current and waits until the client reports a user, since the user may appear
// some time after setActive returns. Throws Cancelled when the model is already gone,
// SessionUnavailable when no user shows up.
QCoro::Task<> AuthenticationViewModel::activateSession(QPointer<AuthenticationViewModel> self, QString sessionId)
{
    if (!self)
        throw Cancelled{};
    // The client and the clock stay with the flow, so a sheet closed meanwhile does not stop it.
    const auto services = self->m_services;
    co_await services->clerk->setActive(sessionId);
    // Each pass without a user sleeps activationPause, so the wait is at most activationChecks
    // pauses; once a user is there, the remaining passes cost nothing.
    for (int check = 0; check < activationChecks; ++check) {
        if (services->clerk->isSignedIn())
            continue;
        co_await services->clock->sleep(activationPause);
    }
    // Asked once more because the user may have appeared during the last pause.
    if (!services->clerk->isSignedIn())
        throw SocialAuthenticationError(SocialAuthenticationError::SessionUnavailable{});
}

// Chooses what an unfinished sign-up needs next, the first matching case winning, and throws when
// no screen can help. The order matters: a form or a code is not offered while a web check is
// open, and the form comes before the code.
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
        // Strict parsing refuses a malformed address, and the test for a relative one refuses an
        // address without a scheme, which a browser could not open.
        const QUrl url(*verification.externalVerificationRedirectUrl, QUrl::StrictMode);
        if (url.isValid() && !url.isRelative()) {
            // The step is set before the check runs, so a cancelled or failed check leaves its
            // screen and address behind for another try.
            self->m_continuationStep = ContinuationStep{ContinuationKind::HumanVerification, signUp, {}, url};
            self->changed();
            if (services->humanVerification)
                co_await services->humanVerification->completeHumanVerification(self, url);
            else
                co_await runHumanVerification(self, url);
            co_return;
        }
        // The first open check with an address decides: if that address is unusable, the remaining
        // verifications are skipped and the choice moves on to the form.
        break;
    }
    // 3. Details the user can give on the profile form.
    static const QStringList profileFields{QStringLiteral("first_name"), QStringLiteral("last_name"), QStringLiteral("username"),
                                           QStringLiteral("password"), QStringLiteral("legal_accepted")};
    const bool missesDetails = std::any_of(signUp.missingFields.cbegin(), signUp.missingFields.cend(),
                                           [](const SignUpField &field) { return profileFields.contains(field.rawValue); });
    if (missesDetails) {
        // Prefills just the empty inputs, so what the user typed is not overwritten by what the
        // provider supplied.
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
    // One address is handled per call. With both unconfirmed, the e-mail code goes out first; once
    // it is accepted, verifyCodeFor brings the updated record back here and the phone gets its
    // turn.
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
            // Passed on unchanged, so that a cancellation is not turned into an error text by the
            // handler below.
            throw;
        } catch (const std::exception &error) {
            throw SocialAuthenticationError(SocialAuthenticationError::Clerk{
                (email ? QStringLiteral("Unable to send email verification code: ")
                       : QStringLiteral("Unable to send phone verification code: ")) + authErrorMessage(error)});
        }
        // The model may have gone while the code was being requested; then there is no screen left
        // to set.
        if (self) {
            // Removes a code typed for an earlier address, such as the e-mail one when the phone
            // is asked next.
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

QCoro::Task<> AuthenticationViewModel::applyNewsletterOptIn(QPointer<AuthenticationViewModel> self)
{
    if (!self)
        co_return;
    const auto services = self->m_services;
    if (!services->profileRepository)
        co_return;
    try {
        co_await services->profileRepository->updateNewsEmailPreference(self->m_newsletterOptIn, QStringLiteral("signup"));
    } catch (...) {
        // The sign-up stands; the consent prompt asks again later.
    }
}

// --- the continuation screens ---

QStringList AuthenticationViewModel::profileFields() const
{
    // Fixes the order on the form whatever order the service uses: missing username and first_name
    // come out as first_name, username. Names outside this list are left out, since the form has
    // no input for them.
    static const QStringList order{QStringLiteral("first_name"), QStringLiteral("last_name"), QStringLiteral("username"),
                                   QStringLiteral("password"), QStringLiteral("legal_accepted")};
    QStringList fields;
    if (!m_continuationStep || m_continuationStep->kind != ContinuationKind::ProfileDetails)
        return fields;
    for (const QString &name : order) {
        if (m_continuationStep->signUp.missingFields.contains(SignUpField{name}))
            fields.append(name);
    }
    return fields;
}

// Also false for the form and the web check, whose steps are created with an empty field.
bool AuthenticationViewModel::verifiesEmail() const
{
    return m_continuationStep && m_continuationStep->field.rawValue == QLatin1String("email_address");
}

QString AuthenticationViewModel::verificationDestination() const
{
    if (!m_continuationStep || m_continuationStep->kind != ContinuationKind::VerificationCode)
        return {};
    const ClerkSignUp &signUp = m_continuationStep->signUp;
    if (verifiesEmail())
        return signUp.emailAddress.value_or(QStringLiteral("your email"));
    return signUp.phoneNumber.value_or(QStringLiteral("your phone number"));
}

bool AuthenticationViewModel::canVerifyCode() const
{
    // Blanks alone keep the button off; a line break counts and is reported on submit.
    return !m_isSubmittingContinuation && !blankTrimmed(m_verificationCodeInput).isEmpty();
}

// Opens a submission that endContinuation must close: while the flag is set, submitting,
// verifying, resending and starting a web check are all refused.
void AuthenticationViewModel::beginContinuation()
{
    m_isSubmittingContinuation = true;
    m_continuationError.reset();
    changed();
}

// Common end of the form and code submissions, with the flag still set while the dismissal is
// emitted, so a receiver cannot start another submission.
void AuthenticationViewModel::endSubmission(QPointer<AuthenticationViewModel> self, bool finished,
                                            const std::optional<QString> &failure)
{
    if (!self)
        return;
    if (finished)
        Q_EMIT self->dismissRequested();
    // Whoever answers the dismissal may have destroyed the model.
    if (self)
        self->endContinuation(failure);
}

// No failure leaves an existing error alone. That matters when a submission led into a web check:
// the check stores its own error first, and the submission ending afterwards without one must not
// wipe it.
void AuthenticationViewModel::endContinuation(const std::optional<QString> &failure)
{
    if (failure)
        m_continuationError = failure;
    m_isSubmittingContinuation = false;
    changed();
}

// Reports one problem at a time, the identifier first. A identifier of blanks counts as empty.
void AuthenticationViewModel::validateEmailSignIn()
{
    if (m_emailLoginIdentifier.trimmed().isEmpty()) {
        m_errorMessage = QStringLiteral("Please enter your email or username.");
        changed();
        return;
    }
    // The password is taken as typed: one of spaces passes.
    if (m_emailLoginPassword.isEmpty()) {
        m_errorMessage = QStringLiteral("Please enter your password.");
        changed();
        return;
    }
    runProviderFlow(SignInProvider::EmailPassword);
}

// The sign-up is copied into the coroutine, so leaving the step during the request does not change
// what is submitted.
void AuthenticationViewModel::submitProfileDetails()
{
    if (m_isSubmittingContinuation || continuationKind() != ContinuationKind::ProfileDetails)
        return;
    startDetached([self = QPointer<AuthenticationViewModel>(this), signUp = m_continuationStep->signUp](std::stop_token) -> QCoro::Task<> {
        co_await submitProfileDetailsFor(self, signUp);
    });
}

// Checks and sends just the fields the service reported missing. The inputs are read before the
// first suspension, and a failed check throws into the same handler as a refused request, so both
// show up as the step's error.
QCoro::Task<> AuthenticationViewModel::submitProfileDetailsFor(QPointer<AuthenticationViewModel> self, ClerkSignUp signUp)
{
    if (!self)
        co_return;
    self->beginContinuation();
    const auto services = self->m_services;
    const auto missing = [&](const char *name) { return signUp.missingFields.contains(SignUpField{QString::fromLatin1(name)}); };
    std::optional<QString> failure;
    bool finished = false;
    try {
        const QString first = self->m_firstNameInput.trimmed();
        const QString last = self->m_lastNameInput.trimmed();
        const QString username = self->m_usernameInput.trimmed();
        const QString password = self->m_passwordInput;
        const bool legal = self->m_legalAccepted;
        const auto incomplete = [](const char *text) {
            return SocialAuthenticationError(SocialAuthenticationError::Incomplete{QString::fromLatin1(text)});
        };
        // The first unmet requirement ends the checks: with the first name and the username both
        // missing and empty, the user is asked for the first name.
        if (missing("first_name") && first.isEmpty())
            throw incomplete("Please enter your first name.");
        if (missing("last_name") && last.isEmpty())
            throw incomplete("Please enter your last name.");
        if (missing("username") && username.isEmpty())
            throw incomplete("Please choose a username.");
        if (missing("password") && password.isEmpty())
            throw incomplete("Please enter a password.");
        if (missing("legal_accepted") && !legal)
            throw incomplete("Please accept the terms to continue.");
        QList<std::pair<QString, QString>> fields;
        if (missing("first_name"))
            fields.append({QStringLiteral("first_name"), first});
        if (missing("last_name"))
            fields.append({QStringLiteral("last_name"), last});
        if (missing("username"))
            fields.append({QStringLiteral("username"), username});
        if (missing("password"))
            fields.append({QStringLiteral("password"), password});
        if (missing("legal_accepted"))
            fields.append({QStringLiteral("legal_accepted"), legal ? QStringLiteral("true") : QStringLiteral("false")});
        const ClerkSignUp updated = co_await services->clerk->updateSignUp(signUp.id, fields);
        // The answer may finish the sign-up or bring up a further step, such as a code; finished
        // is true in the first case alone.
        finished = co_await finishOrContinueSignUp(self, updated);
    } catch (const Cancelled &) {
    } catch (const std::exception &error) {
        failure = authErrorMessage(error);
    }
    endSubmission(self, finished, failure);
}

void AuthenticationViewModel::verifyCode()
{
    if (m_isSubmittingContinuation || continuationKind() != ContinuationKind::VerificationCode)
        return;
    startDetached([self = QPointer<AuthenticationViewModel>(this), signUp = m_continuationStep->signUp,
                   field = m_continuationStep->field](std::stop_token) -> QCoro::Task<> {
        co_await verifyCodeFor(self, signUp, field);
    });
}

// Sends the typed code for the address the step was created for, then lets the updated sign-up
// decide what follows. On a refusal the step and the input stay, so the code can be corrected.
QCoro::Task<> AuthenticationViewModel::verifyCodeFor(QPointer<AuthenticationViewModel> self, ClerkSignUp signUp, SignUpField field)
{
    if (!self)
        co_return;
    self->beginContinuation();
    const auto services = self->m_services;
    std::optional<QString> failure;
    bool finished = false;
    try {
        const QString code = self->m_verificationCodeInput.trimmed();
        if (code.isEmpty())
            throw SocialAuthenticationError(SocialAuthenticationError::Incomplete{QStringLiteral("Please enter the verification code.")});
        // The strategy follows from the field: email_address gives email_code, any other field
        // gives phone_code.
        const QString strategy = field.rawValue == QLatin1String("email_address") ? QStringLiteral("email_code")
                                                                                  : QStringLiteral("phone_code");
        const ClerkSignUp updated = co_await services->clerk->attemptVerification(signUp.id, strategy, code);
        finished = co_await finishOrContinueSignUp(self, updated);
    } catch (const Cancelled &) {
    } catch (const std::exception &error) {
        failure = authErrorMessage(error);
    }
    endSubmission(self, finished, failure);
}

void AuthenticationViewModel::resendCode()
{
    if (m_isSubmittingContinuation || m_resendCooldown > 0 || continuationKind() != ContinuationKind::VerificationCode)
        return;
    startDetached([self = QPointer<AuthenticationViewModel>(this), signUp = m_continuationStep->signUp,
                   field = m_continuationStep->field](std::stop_token) -> QCoro::Task<> {
        co_await resendCodeFor(self, signUp, field);
    });
}

// Asks for a new code without entering the submitting state, so a code already typed can still be
// verified meanwhile.
QCoro::Task<> AuthenticationViewModel::resendCodeFor(QPointer<AuthenticationViewModel> self, ClerkSignUp signUp, SignUpField field)
{
    if (!self)
        co_return;
    self->m_continuationError.reset();
    self->changed();
    const auto services = self->m_services;
    std::optional<QString> failure;
    try {
        // The record the service answers is not the step's: the step keeps its own.
        if (field.rawValue == QLatin1String("email_address"))
            co_await services->clerk->prepareEmailVerification(signUp.id);
        else
            co_await services->clerk->preparePhoneVerification(signUp.id);
    } catch (const Cancelled &) {
        co_return;
    } catch (const std::exception &error) {
        failure = authErrorMessage(error);
    }
    if (!self)
        co_return;
    if (failure) {
        self->m_continuationError = failure;
        self->changed();
        co_return;
    }
    // The cooldown starts after the service accepted the request; a failed or cancelled resend
    // returned above and can be repeated at once.
    self->m_resendCooldown = resendCooldownSeconds;
    self->changed();
    self->startCountdown();
}

void AuthenticationViewModel::startCountdown()
{
    // One countdown at a time, so overlapping resends still fall one a second; it outlives Back
    // and the step, and ends with the sheet.
    if (m_countdownRunning)
        return;
    m_countdownRunning = true;
    startDetached([self = QPointer<AuthenticationViewModel>(this), services = m_services,
                   stop = m_countdownStop.get_token()](std::stop_token) -> QCoro::Task<> {
        // With 3 seconds left, three sleeps bring the count to 2, 1 and 0, and the loop ends. A
        // resend that raises the count meanwhile is carried on by this same loop.
        while (self && self->m_resendCooldown > 0) {
            try {
                co_await services->clock->sleep(std::chrono::seconds(1), stop);
            } catch (...) {
                // A sleep that ends early counts as done.
            }
            if (!self)
                co_return;
            --self->m_resendCooldown;
            self->changed();
        }
        // Lets the next resend start a countdown of its own.
        if (self)
            self->m_countdownRunning = false;
    });
}

// Opens the stored page again after a cancelled or failed check; refused while a check or
// submission is still running.
void AuthenticationViewModel::completeHumanVerification()
{
    if (m_isSubmittingContinuation || continuationKind() != ContinuationKind::HumanVerification)
        return;
    startDetached([self = QPointer<AuthenticationViewModel>(this), url = m_continuationStep->url](std::stop_token) -> QCoro::Task<> {
        co_await runHumanVerification(self, url);
    });
}

// Ends the wait for the browser, which arrives in runHumanVerification as Cancelled; that method
// then restores the state and sets the message.
void AuthenticationViewModel::cancelHumanVerification()
{
    if (m_verificationStop)
        m_verificationStop->request_stop();
}

// Waits for the page's callback, hands it to the client, reads the client again and continues with
// the sign-up found there. Errors become the step's message instead of reaching the caller. The
// sheet is dismissed when the sign-up finished or when no sign-up is left and a user is signed in.
QCoro::Task<> AuthenticationViewModel::runHumanVerification(QPointer<AuthenticationViewModel> self, QUrl url)
{
    if (!self)
        co_return;
    const auto services = self->m_services;
    // Each run has its own source; the local copy shares its state with the member and serves
    // below to recognize whether the member still belongs to this run.
    std::stop_source stop;
    self->m_verificationStop = stop;
    // Set before beginContinuation, whose single notification then announces both the browser wait
    // and the submission.
    self->m_waitingForBrowser = true;
    self->beginContinuation();
    std::optional<QString> failure;
    bool dismiss = false;
    try {
        QUrl callback;
        try {
            // Only the wait for the browser can be cancelled: the calls after it get no stop
            // token, so a cancel that comes once the callback is in has no effect on them.
            callback = co_await services->clerk->openVerificationPage(url, stop.get_token());
        } catch (const WebVerificationNotStarted &) {
            throw SocialAuthenticationError(SocialAuthenticationError::VerificationFailed{QStringLiteral("Unable to start web verification session.")});
        }
        if (self) {
            self->m_waitingForBrowser = false;
            self->changed();
        }
        co_await services->clerk->handleVerificationCallback(callback);
        try {
            co_await services->clerk->refreshClient();
        } catch (...) {
            // The check goes on with the client as it was.
        }
        // Read after the refresh, so that it reflects the check just passed. A sign-up still
        // present is continued even if a user is signed in.
        const std::optional<ClerkSignUp> signUp = services->clerk->signUp();
        if (signUp) {
            dismiss = co_await finishOrContinueSignUp(self, *signUp);
        } else if (services->clerk->isSignedIn()) {
            dismiss = true;
        } else {
            throw SocialAuthenticationError(
                SocialAuthenticationError::VerificationFailed{QStringLiteral("Verification could not be confirmed. Please try again.")});
        }
    } catch (const Cancelled &) {
        // Cancel (or a newer check) ended the browser's wait.
        failure = cancelledVerification;
    } catch (const std::exception &error) {
        failure = authErrorMessage(error);
    }
    if (!self)
        co_return;
    if (dismiss)
        Q_EMIT self->dismissRequested();
    // Tested again because a receiver of the dismissal may have destroyed the model.
    if (!self)
        co_return;
    self->m_waitingForBrowser = false;
    // A further check started from within this one, or a newer run, has put its own source in the
    // member. Clearing it without comparing would leave that run without a way to be cancelled.
    if (self->m_verificationStop && self->m_verificationStop->get_token() == stop.get_token())
        self->m_verificationStop.reset();
    self->endContinuation(failure);
}

} // namespace tunora
