#pragma once

#include "ClerkAuthSession.h"
#include "ClerkRecords.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tunora {

class AuthClient;
class AuthenticationViewModel;
class Clock;
class ProfileRepository;

// The web check of a sign-up (the human verification screen) runs through this.
class HumanVerificationPresenter {
public:
    virtual ~HumanVerificationPresenter() = default;
    // Never throws; sets the model's continuation state as its screen needs.
    virtual QCoro::Task<> completeHumanVerification(QPointer<AuthenticationViewModel> model, QUrl url) = 0;
};

// The state of the sign-in sheet and the flows behind it. Flows started by a button run to their
// end even when the sheet closes: they hold the client, and their writes to a sheet that is gone
// (and its dismiss) are dropped.
class AuthenticationViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tunora::ClerkAuthSession *authSession READ authSession WRITE setAuthSession NOTIFY authSessionChanged)
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(SignInProvider workingProvider READ workingProvider NOTIFY stateChanged)
    // A provider's sign-in is waiting for the browser to come back; "Cancel" and Escape end it.
    Q_PROPERTY(bool isWaitingForBrowserSignIn READ isWaitingForBrowserSignIn NOTIFY stateChanged)
    // The page of a browser sign-in that no browser opened, for the user to open by hand.
    Q_PROPERTY(QString unopenedBrowserPage READ unopenedBrowserPage NOTIFY stateChanged)
    Q_PROPERTY(bool hasErrorMessage READ hasErrorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY stateChanged)
    Q_PROPERTY(QVariant contextMessage READ contextMessageValue WRITE setContextMessageValue NOTIFY stateChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY stateChanged)
    Q_PROPERTY(bool isShowingEmailSignIn READ isShowingEmailSignIn NOTIFY stateChanged)
    Q_PROPERTY(QString emailLoginIdentifier MEMBER m_emailLoginIdentifier NOTIFY stateChanged)
    Q_PROPERTY(QString emailLoginPassword MEMBER m_emailLoginPassword NOTIFY stateChanged)
    Q_PROPERTY(ContinuationKind continuationKind READ continuationKind NOTIFY stateChanged)
    Q_PROPERTY(bool isSubmittingContinuation MEMBER m_isSubmittingContinuation NOTIFY stateChanged)
    Q_PROPERTY(QString continuationError READ continuationErrorText NOTIFY stateChanged)
    Q_PROPERTY(QString firstNameInput MEMBER m_firstNameInput NOTIFY stateChanged)
    Q_PROPERTY(QString lastNameInput MEMBER m_lastNameInput NOTIFY stateChanged)
    Q_PROPERTY(QString usernameInput MEMBER m_usernameInput NOTIFY stateChanged)
    Q_PROPERTY(QString passwordInput MEMBER m_passwordInput NOTIFY stateChanged)
    Q_PROPERTY(bool legalAccepted MEMBER m_legalAccepted NOTIFY stateChanged)
    Q_PROPERTY(bool newsletterOptIn MEMBER m_newsletterOptIn NOTIFY stateChanged)
    Q_PROPERTY(QString verificationCodeInput MEMBER m_verificationCodeInput NOTIFY stateChanged)
    Q_PROPERTY(int resendCooldown READ resendCooldown NOTIFY stateChanged)
    Q_PROPERTY(bool canDismissInteractively READ canDismissInteractively NOTIFY stateChanged)
    // The continuation screens: the missing details the form asks for, in the form's order; the
    // channel and destination of a code; whether the browser holds the web check.
    Q_PROPERTY(QStringList profileFields READ profileFields NOTIFY stateChanged)
    Q_PROPERTY(bool verifiesEmail READ verifiesEmail NOTIFY stateChanged)
    Q_PROPERTY(QString verificationDestination READ verificationDestination NOTIFY stateChanged)
    Q_PROPERTY(bool canVerifyCode READ canVerifyCode NOTIFY stateChanged)
    Q_PROPERTY(bool isWaitingForBrowser READ isWaitingForBrowser NOTIFY stateChanged)

public:
    enum class SignInProvider { None, Google, Apple, EmailPassword };
    Q_ENUM(SignInProvider)
    enum class Screen { Main, EmailSignIn, Continuation, Profile };
    Q_ENUM(Screen)
    enum class ContinuationKind { None, ProfileDetails, VerificationCode, HumanVerification };
    Q_ENUM(ContinuationKind)

    struct ContinuationStep {
        ContinuationKind kind = ContinuationKind::None;
        ClerkSignUp signUp;
        // The field under verification (verificationCode), the page (humanVerification).
        SignUpField field;
        QUrl url;
    };

    static constexpr int activationChecks = 20;
    static constexpr int resendCooldownSeconds = 30;
    static constexpr std::chrono::milliseconds activationPause{50};

    explicit AuthenticationViewModel(QObject *parent = nullptr);
    ~AuthenticationViewModel() override;

    // For tests and C++ callers; QML sets authSession instead.
    void setServices(std::shared_ptr<AuthClient> clerk, Clock &clock, HumanVerificationPresenter *humanVerification = nullptr,
                     std::shared_ptr<ProfileRepository> profileRepository = nullptr);
    static void setDefaultHumanVerification(HumanVerificationPresenter *presenter);
    // The app's profile repository, for sheets made in QML; none without a web API host.
    static void setDefaultProfileRepository(std::shared_ptr<ProfileRepository> repository);

    ClerkAuthSession *authSession() const { return m_authSession; }
    void setAuthSession(ClerkAuthSession *session);

    Screen screen() const;
    SignInProvider workingProvider() const { return m_workingProvider; }
    bool isWaitingForBrowserSignIn() const
    {
        return m_workingProvider == SignInProvider::Google || m_workingProvider == SignInProvider::Apple;
    }
    QString unopenedBrowserPage() const { return m_unopenedBrowserPage; }
    // Ends a provider's sign-in that waits for the browser; its callback is dropped if it comes.
    Q_INVOKABLE void cancelBrowserSignIn();
    Q_INVOKABLE void copyUnopenedBrowserPage() const;
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool hasErrorMessage() const { return m_errorMessage.has_value(); }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    const std::optional<QString> &contextMessage() const { return m_contextMessage; }
    void setContextMessage(std::optional<QString> message);
    QString subtitle() const;
    bool isShowingEmailSignIn() const { return m_isShowingEmailSignIn; }
    const std::optional<ContinuationStep> &continuationStep() const { return m_continuationStep; }
    ContinuationKind continuationKind() const { return m_continuationStep ? m_continuationStep->kind : ContinuationKind::None; }
    const std::optional<QString> &continuationError() const { return m_continuationError; }
    QString continuationErrorText() const { return m_continuationError.value_or(QString()); }
    bool canDismissInteractively() const { return m_workingProvider == SignInProvider::None && !m_isSubmittingContinuation; }
    QStringList profileFields() const;
    bool verifiesEmail() const;
    QString verificationDestination() const;
    bool canVerifyCode() const;
    bool isWaitingForBrowser() const { return m_waitingForBrowser; }
    bool isSubmittingContinuation() const { return m_isSubmittingContinuation; }
    int resendCooldown() const { return m_resendCooldown; }

    // Inputs, as C++ tests and the continuation screens set them.
    void setEmailLoginPassword(const QString &password) { m_emailLoginPassword = password; }
    void setEmailLoginIdentifier(const QString &identifier) { m_emailLoginIdentifier = identifier; }
    void setPasswordInput(const QString &password) { m_passwordInput = password; }
    void setLegalAccepted(bool accepted) { m_legalAccepted = accepted; }
    void setNewsletterOptIn(bool on) { m_newsletterOptIn = on; }
    QString firstNameInput() const { return m_firstNameInput; }
    QString lastNameInput() const { return m_lastNameInput; }
    QString usernameInput() const { return m_usernameInput; }
    void setNameInputs(const QString &first, const QString &last, const QString &username);
    QString verificationCodeInput() const { return m_verificationCodeInput; }
    void setVerificationCodeInput(const QString &code) { m_verificationCodeInput = code; }
    void setContinuation(std::optional<ContinuationStep> step, std::optional<QString> error, bool submitting);

    // The buttons: each starts a flow that runs to its end (the busy flag guards repeats).
    Q_INVOKABLE void startGoogleSignIn();
    Q_INVOKABLE void startAppleSignIn();
    Q_INVOKABLE void startEmailSignIn();
    // The e-mail form's Sign In: checks both inputs, then signs in.
    Q_INVOKABLE void validateEmailSignIn();
    // The continuation screens' buttons.
    Q_INVOKABLE void submitProfileDetails();
    Q_INVOKABLE void verifyCode();
    Q_INVOKABLE void resendCode();
    Q_INVOKABLE void completeHumanVerification();
    // Ends the web check the browser holds; its callback is dropped.
    Q_INVOKABLE void cancelHumanVerification();
    Q_INVOKABLE void closeSheet();
    Q_INVOKABLE void showEmailSignIn(bool show);
    Q_INVOKABLE void leaveContinuation();
    // The sheet came on screen or left it.
    Q_INVOKABLE void setPresented(bool presented);

    // The flows, awaited by the buttons' tasks and by the continuation screens.
    static QCoro::Task<> signInWithEmail(QPointer<AuthenticationViewModel> self, QString identifier);
    static QCoro::Task<> signInWithProvider(QPointer<AuthenticationViewModel> self, int provider, std::stop_token stop);
    static QCoro::Task<> handleTransferResult(QPointer<AuthenticationViewModel> self, TransferResult result);
    static QCoro::Task<> activateSession(QPointer<AuthenticationViewModel> self, QString sessionId);
    static QCoro::Task<> continuationStepFor(QPointer<AuthenticationViewModel> self, ClerkSignUp signUp);
    // Signs in with the sign-up's session when it has one (true), else shows its next step.
    static QCoro::Task<bool> finishOrContinueSignUp(QPointer<AuthenticationViewModel> self, ClerkSignUp signUp);
    static QCoro::Task<> applyNewsletterOptIn(QPointer<AuthenticationViewModel> self);
    // The web check of a sign-up in the browser and what follows it; never throws.
    static QCoro::Task<> runHumanVerification(QPointer<AuthenticationViewModel> self, QUrl url);
    static QCoro::Task<> submitProfileDetailsFor(QPointer<AuthenticationViewModel> self, ClerkSignUp signUp);
    static QCoro::Task<> verifyCodeFor(QPointer<AuthenticationViewModel> self, ClerkSignUp signUp, SignUpField field);
    static QCoro::Task<> resendCodeFor(QPointer<AuthenticationViewModel> self, ClerkSignUp signUp, SignUpField field);

Q_SIGNALS:
    void authSessionChanged();
    void screenChanged();
    void stateChanged();
    // The sheet should close.
    void dismissRequested();

private:
    struct Services;
    QVariant contextMessageValue() const;
    void setContextMessageValue(const QVariant &value);
    void runProviderFlow(SignInProvider provider);
    void changed();
    void startCountdown();
    // The end of a continuation action: not busy any more, its failure (if any) in the banner.
    void beginContinuation();
    void endContinuation(const std::optional<QString> &failure);
    static void endSubmission(QPointer<AuthenticationViewModel> self, bool finished, const std::optional<QString> &failure);

    std::shared_ptr<Services> m_services;
    QPointer<ClerkAuthSession> m_authSession;
    bool m_presented = false;

    SignInProvider m_workingProvider = SignInProvider::None;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_contextMessage;
    bool m_isShowingEmailSignIn = false;
    QString m_emailLoginIdentifier;
    QString m_emailLoginPassword;
    std::optional<ContinuationStep> m_continuationStep;
    bool m_isSubmittingContinuation = false;
    std::optional<QString> m_continuationError;
    QString m_firstNameInput;
    QString m_lastNameInput;
    QString m_usernameInput;
    QString m_passwordInput;
    bool m_legalAccepted = false;
    bool m_newsletterOptIn = false;
    QString m_verificationCodeInput;
    int m_resendCooldown = 0;
    bool m_countdownRunning = false;
    // Ends the countdown with the sheet: its writes would go nowhere.
    std::stop_source m_countdownStop;
    bool m_waitingForBrowser = false;
    std::optional<std::stop_source> m_verificationStop;
    std::stop_source m_browserSignInStop;
    QString m_unopenedBrowserPage;
};

} // namespace tunora
