import QtQuick
import Tunora.App
import Tunora.Auth

// The sign-in sheet's page for the Likes and Following pages; no context message.
AuthenticationView {
    authSession: TunoraApp.authSession
    profilePage: AppPages.profile
}
