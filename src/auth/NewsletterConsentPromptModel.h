#pragma once

#include "BoundTask.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tunora {

class AuthClient;
class ClerkAuthSession;
class ProfileRepository;

// Asks a signed-in user, once, whether they want the news e-mails. The check runs whenever the
// user or the sign-in sheet's presence changes; a stale answer after such a change opens nothing.
class NewsletterConsentPromptModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tunora::ClerkAuthSession *authSession READ authSession WRITE setAuthSession NOTIFY servicesChanged)
    Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY stateChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)

public:
    explicit NewsletterConsentPromptModel(QObject *parent = nullptr);
    ~NewsletterConsentPromptModel() override;

    static void setDefaultProfileRepository(std::shared_ptr<ProfileRepository> repository);
    // `authSession` supplies the sheet's presence; tests may leave it out.
    void setServices(std::shared_ptr<AuthClient> clerk, ClerkAuthSession *authSession, std::shared_ptr<ProfileRepository> profileRepository);

    ClerkAuthSession *authSession() const { return m_authSession; }
    void setAuthSession(ClerkAuthSession *session);

    bool isPresented() const { return m_isPresented; }
    void setPresented(bool presented);
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString message() const;
    // The check's key: the user's id (empty when none), "-", and whether the sheet is on screen.
    QString checkKey() const;

    // Both buttons: "Yes, subscribe me" with true, "Not now" with false.
    Q_INVOKABLE void saveChoice(bool subscribed);

Q_SIGNALS:
    void servicesChanged();
    void stateChanged();

private:
    struct Services;
    void check();
    bool sheetPresented() const;

    std::shared_ptr<Services> m_services;
    QPointer<ClerkAuthSession> m_authSession;
    BoundTask m_check;
    bool m_isPresented = false;
    bool m_isSaving = false;
    std::optional<QString> m_errorMessage;
    // A failed "Not now" closes the prompt for the rest of the launch.
    bool m_declinedForLaunch = false;
};

} // namespace tunora
