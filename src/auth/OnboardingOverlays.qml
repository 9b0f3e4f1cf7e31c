import QtQuick

// The onboarding overlays of the sign-in flow, over the whole window; each decides by itself when it
// shows. Both ask something of a signed-in user only, so a guest's start makes neither: they are
// compiled and made, in the frames after, once someone is first signed in, and kept from then on.
Item {
    id: overlays

    required property QtObject authSession
    readonly property bool signedIn: authSession !== null && authSession.isSignedIn
    // Set once, at the first sign-in.
    property bool wanted: false

    onSignedInChanged: if (signedIn) wanted = true
    Component.onCompleted: if (signedIn) wanted = true

    Loader {
        objectName: "requireNameDialogLoader"
        anchors.fill: parent
        asynchronous: true
        active: overlays.wanted
        // Named by its file, not as a type: the window's compile leaves it out.
        onActiveChanged: if (active) setSource("RequireNameDialog.qml", { authSession: overlays.authSession })
    }
    Loader {
        objectName: "newsletterConsentPromptLoader"
        anchors.fill: parent
        asynchronous: true
        active: overlays.wanted
        onActiveChanged: if (active) setSource("NewsletterConsentPrompt.qml", { authSession: overlays.authSession })
    }
}
