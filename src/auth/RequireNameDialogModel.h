#pragma once

#include "UserFacingError.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tunora {

class AuthClient;
class AuthSession;
class ClerkAuthSession;
class ProfileRepository;
struct HttpResult;

// The name dialog's own failures.
class RequireNameError final : public UserFacingError {
public:
    enum class Kind { Server, MissingToken, InvalidConfiguration };

    static RequireNameError server(QString body) { return RequireNameError(Kind::Server, std::move(body)); }
    static RequireNameError missingToken() { return RequireNameError(Kind::MissingToken); }
    static RequireNameError invalidConfiguration() { return RequireNameError(Kind::InvalidConfiguration); }

    Kind kind() const { return m_kind; }
    QString userFacingText() const override;

private:
    explicit RequireNameError(Kind kind, QString text = {}) : m_kind(kind), m_text(std::move(text)) {}
    Kind m_kind;
    QString m_text;
};

// Asks a signed-in user whose account has no name for one, and saves it to the account and, through
// the profile repository, to the web API. It decides its own visibility from the current user.
class RequireNameDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tunora::ClerkAuthSession *authSession READ authSession WRITE setAuthSession NOTIFY servicesChanged)
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY stateChanged)
    Q_PROPERTY(QString nameInput READ nameInput WRITE setNameInput NOTIFY stateChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    // At least two characters once blanks (not line breaks) are trimmed.
    Q_PROPERTY(bool nameLooksValid READ nameLooksValid NOTIFY stateChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY stateChanged)

public:
    // Longest server text shown as the error: a whole error page would bury the dialog.
    static constexpr qsizetype maxServerTextLength = 300;
    static constexpr std::chrono::seconds saveTimeout{15};

    explicit RequireNameDialogModel(QObject *parent = nullptr);
    ~RequireNameDialogModel() override;

    // For dialogs made in QML: the app's profile repository, none without a web API.
    static void setDefaultProfileRepository(std::shared_ptr<ProfileRepository> repository);
    // Without a repository the name goes to the account only.
    void setServices(std::shared_ptr<AuthClient> clerk, std::shared_ptr<AuthSession> auth,
                     std::shared_ptr<ProfileRepository> profileRepository);
    // Tests shorten the wait for the web API's answer.
    void setSaveTimeout(std::chrono::milliseconds timeout);

    ClerkAuthSession *authSession() const { return m_authSession; }
    void setAuthSession(ClerkAuthSession *session);

    bool isVisible() const;
    bool hasExistingName() const;
    QString nameInput() const { return m_nameInput; }
    void setNameInput(const QString &name);
    bool isSubmitting() const { return m_isSubmitting; }
    bool hasError() const { return m_error.has_value(); }
    QString errorText() const { return m_error.value_or(QString()); }
    const std::optional<QString> &error() const { return m_error; }
    bool nameLooksValid() const;
    bool canSubmit() const { return !m_isSubmitting && nameLooksValid(); }

    // The "Continue" button.
    Q_INVOKABLE void submit();
    QCoro::Task<> submitNow();

    // The split of a name into the account's first and last name.
    static std::pair<QString, std::optional<QString>> splitName(const QString &name);
    // Characters as a reader counts them (grapheme clusters).
    static qsizetype characterCount(const QString &text);

Q_SIGNALS:
    void servicesChanged();
    void stateChanged();

private:
    struct Services;
    static QCoro::Task<> saveName(std::shared_ptr<Services> services, QString name);
    // The web API's answer as the dialog reads it: a body that mentions an error fails, whatever
    // the status.
    static void judgeAnswer(const HttpResult &answer);
    std::chrono::milliseconds m_saveTimeout = saveTimeout;
    void userChanged();
    void fail(const std::exception &error);

    std::shared_ptr<Services> m_services;
    QPointer<ClerkAuthSession> m_authSession;
    QString m_lastUserId;
    QString m_nameInput;
    bool m_isSubmitting = false;
    std::optional<QString> m_error;
    bool m_justCompleted = false;
    // From a submit until its save completes: the dialog stays even once the account holds the
    // name, so that a failure of the web API's copy is shown and can be retried.
    bool m_holdingSave = false;
};

} // namespace tunora
