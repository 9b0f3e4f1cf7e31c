#pragma once

#include "AuthSession.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tunora {

class AuthClient;

// The app's one session over the sign-in client: whether someone is signed in and their session
// token, read from the client on every call, plus whether a sign-in sheet is on screen.
class ClerkAuthSession final : public QObject, public AuthSession {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY userChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY userChanged)
    Q_PROPERTY(bool isAuthenticationPresented READ isAuthenticationPresented WRITE setAuthenticationPresented
                   NOTIFY isAuthenticationPresentedChanged)
    // The client: the signed-in user's id, names, picture and e-mail address.
    Q_PROPERTY(QObject *clerk READ clerkObject CONSTANT)
    Q_PROPERTY(QString signOutError READ signOutError NOTIFY signOutErrorChanged)

public:
    static constexpr std::chrono::seconds expirationBuffer{10};

    explicit ClerkAuthSession(std::shared_ptr<AuthClient> clerk, QObject *parent = nullptr);

    const std::shared_ptr<AuthClient> &clerk() const { return m_clerk; }
    bool isSignedIn() const override;
    QString userId() const;
    QCoro::Task<std::optional<QString>> sessionToken(std::stop_token stop = {}) override;
    QCoro::Task<std::optional<QString>> renewRefusedToken(QString refused, std::stop_token stop = {}) override;

    bool isAuthenticationPresented() const { return m_isAuthenticationPresented; }
    void setAuthenticationPresented(bool presented);

    // Signs out through the client; a failure is kept for the profile card to show.
    Q_INVOKABLE void signOut();
    QString signOutError() const { return m_signOutError; }

Q_SIGNALS:
    void userChanged();
    void isAuthenticationPresentedChanged();
    void signOutErrorChanged();

private:
    QObject *clerkObject() const;

    std::shared_ptr<AuthClient> m_clerk;
    bool m_isAuthenticationPresented = false;
    QString m_signOutError;
};

} // namespace tunora
