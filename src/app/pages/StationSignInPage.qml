import QtQuick
import Tunora.App
import Tunora.Auth

AuthenticationView {
    authSession: TunoraApp.authSession
    profilePage: AppPages.profile
    contextMessage: "Sign in to like stations."
}
