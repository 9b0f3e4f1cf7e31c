import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Auth
import Tunora.Shell

// The sign-in sheet: the providers with the news switch and the error banner; the profile once
// someone is signed in. Its state and flows live in AuthenticationViewModel.
Item {
    id: view
    objectName: "authenticationView"

    required property QtObject authSession
    // Replaces the default subtitle; undefined keeps it.
    property var contextMessage: undefined
    // The app's profile screen, shown once someone is signed in; null shows the card below.
    property Component profilePage: null
    readonly property AuthenticationViewModel model: viewModel
    readonly property bool canDismissInteractively: viewModel.canDismissInteractively

    signal dismissRequested()

    implicitWidth: 480
    implicitHeight: 560

    AuthenticationViewModel {
        id: viewModel
        authSession: view.authSession
        contextMessage: view.contextMessage
        onDismissRequested: view.dismissRequested()
    }

    Component.onCompleted: viewModel.setPresented(true)
    Component.onDestruction: viewModel.setPresented(false)

    Loader {
        id: screenLoader
        anchors.fill: parent
        sourceComponent: {
            switch (viewModel.screen) {
            case AuthenticationViewModel.Profile: return view.profilePage ? view.profilePage : profileScreen
            case AuthenticationViewModel.Continuation: return continuationScreen
            case AuthenticationViewModel.EmailSignIn: return emailSignInScreen
            default: return mainScreen
            }
        }
    }

    Connections {
        target: screenLoader.item
        ignoreUnknownSignals: true
        function onDismissRequested() { view.dismissRequested() }
    }

    Component {
        id: profileScreen
        ProfileView { clerk: view.authSession.clerk; authSession: view.authSession }
    }

    Component {
        id: mainScreen
        Item {
            objectName: "mainScreen"
            Flickable {
                anchors.fill: parent
                contentHeight: column.implicitHeight + 46 + 24
                clip: true
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                ColumnLayout {
                    id: column
                    y: 46
                    x: (parent.width - width) / 2
                    width: Math.min(520, view.width) - 48
                    spacing: 0

                    BrandWordmark {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredHeight: 48
                        font.pixelSize: 36
                    }
                    Text {
                        Layout.fillWidth: true
                        Layout.topMargin: 24
                        text: "Make Tunora yours"
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: 30
                        font.weight: Font.Black
                        color: "white"
                    }
                    Text {
                        objectName: "subtitle"
                        Layout.fillWidth: true
                        Layout.topMargin: 9
                        Layout.leftMargin: 10
                        Layout.rightMargin: 10
                        text: viewModel.subtitle
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: 15
                        color: AppPalette.secondaryText
                    }

                    ColumnLayout {
                        objectName: "providerButtons"
                        Layout.fillWidth: true
                        Layout.topMargin: 30
                        spacing: 16

                        Switch {
                            id: newsSwitch
                            objectName: "newsletterSwitch"
                            Layout.fillWidth: true
                            checked: viewModel.newsletterOptIn
                            onToggled: viewModel.newsletterOptIn = checked
                            Accessible.role: Accessible.CheckBox
                            Accessible.name: "Email me Tunora news"
                            contentItem: Column {
                                leftPadding: newsSwitch.indicator.width + 10
                                spacing: 3
                                Text {
                                    text: "Email me Tunora news"
                                    textFormat: Text.PlainText
                                    font.pixelSize: 15
                                    font.weight: Font.Bold
                                    color: "white"
                                }
                                Text {
                                    width: newsSwitch.width - newsSwitch.indicator.width - 10
                                    text: "Get new stories, artist updates, and upcoming events. Unsubscribe anytime."
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 12
                                    color: AppPalette.secondaryText
                                }
                            }
                        }

                        ProviderButton {
                            objectName: "googleButton"
                            Layout.fillWidth: true
                            text: "Continue with Google"
                            symbol: "g.circle.fill"
                            fill: "white"
                            foreground: AppPalette.nearBlack
                            outline: Qt.rgba(0, 0, 0, 0.12)
                            outlineWidth: 1.5
                            busy: viewModel.workingProvider === AuthenticationViewModel.Google
                            enabled: viewModel.workingProvider === AuthenticationViewModel.None
                            Accessible.name: busy ? "Signing in with Google" : "Continue with Google"
                            onClicked: viewModel.startGoogleSignIn()
                        }
                        ProviderButton {
                            objectName: "appleButton"
                            Layout.fillWidth: true
                            text: "Continue with Apple"
                            symbol: "apple.logo"
                            fill: "black"
                            foreground: "white"
                            busy: viewModel.workingProvider === AuthenticationViewModel.Apple
                            enabled: viewModel.workingProvider === AuthenticationViewModel.None
                            Accessible.name: busy ? "Signing in with Apple" : "Continue with Apple"
                            onClicked: viewModel.startAppleSignIn()
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            Layout.bottomMargin: 4
                            spacing: 12
                            Rectangle { Layout.fillWidth: true; height: 1; color: AppPalette.secondaryText; opacity: 0.25 }
                            Text {
                                text: "or"
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: AppPalette.secondaryText
                            }
                            Rectangle { Layout.fillWidth: true; height: 1; color: AppPalette.secondaryText; opacity: 0.25 }
                        }
                        ProviderButton {
                            objectName: "emailButton"
                            Layout.fillWidth: true
                            text: "Continue with Email"
                            symbol: "envelope.fill"
                            fill: AppPalette.cardFill
                            foreground: "white"
                            outline: AppPalette.border
                            outlineWidth: 1.5
                            enabled: viewModel.workingProvider === AuthenticationViewModel.None
                            Accessible.name: "Continue with Email"
                            onClicked: viewModel.showEmailSignIn(true)
                        }
                    }

                    Row {
                        objectName: "errorBanner"
                        visible: viewModel.hasErrorMessage
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: column.width
                        Layout.topMargin: 18
                        spacing: 6
                        SymbolImage { name: "exclamationmark.circle.fill"; pixelSize: 14; color: "red" }
                        Text {
                            width: Math.min(implicitWidth, column.width - 20)
                            text: viewModel.errorMessage
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            font.pixelSize: 13
                            color: "red"
                        }
                    }
                }
            }
            CloseButton { onClicked: viewModel.closeSheet() }
        }
    }

    // The e-mail form and the continuation screens are finished elsewhere; until then these
    // stand-ins keep the sheet's flows reachable.
    Component {
        id: emailSignInScreen
        Item {
            objectName: "emailSignInScreen"
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(520, view.width) - 48
                spacing: 12
                TextField {
                    objectName: "emailIdentifier"
                    Layout.fillWidth: true
                    placeholderText: "Email or username"
                    text: viewModel.emailLoginIdentifier
                    onTextEdited: viewModel.emailLoginIdentifier = text
                    Accessible.name: "Email or username"
                }
                TextField {
                    objectName: "emailPassword"
                    Layout.fillWidth: true
                    placeholderText: "Password"
                    echoMode: TextInput.Password
                    text: viewModel.emailLoginPassword
                    onTextEdited: viewModel.emailLoginPassword = text
                    onAccepted: viewModel.startEmailSignIn()
                    Accessible.name: "Password"
                }
                ProviderButton {
                    objectName: "emailSignInButton"
                    Layout.fillWidth: true
                    text: "Sign In"
                    symbol: "arrow.right"
                    fill: AppPalette.accent
                    foreground: AppPalette.nearBlack
                    busy: viewModel.workingProvider === AuthenticationViewModel.EmailPassword
                    enabled: viewModel.workingProvider === AuthenticationViewModel.None
                    Accessible.name: "Sign In"
                    onClicked: viewModel.startEmailSignIn()
                }
                Text {
                    visible: viewModel.hasErrorMessage
                    Layout.fillWidth: true
                    text: viewModel.errorMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 13
                    color: "red"
                }
            }
            BackButton { onClicked: viewModel.showEmailSignIn(false) }
            CloseButton { onClicked: viewModel.closeSheet() }
        }
    }

    Component {
        id: continuationScreen
        Item {
            objectName: "continuationScreen"
            Text {
                anchors.centerIn: parent
                width: Math.min(520, view.width) - 48
                text: viewModel.continuationError.length > 0 ? viewModel.continuationError
                                                             : "Your account needs one more step."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 15
                color: "white"
            }
            BackButton { onClicked: viewModel.leaveContinuation() }
            CloseButton { onClicked: viewModel.closeSheet() }
        }
    }

    component CloseButton: AbstractButton {
        objectName: "closeButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        anchors.rightMargin: 18
        width: 38
        height: 38
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: "Close"
        Keys.onReturnPressed: clicked()
        background: Rectangle {
            radius: 19
            color: Qt.rgba(1, 1, 1, parent.hovered ? 0.16 : 0.1)
            border.color: parent.visualFocus ? AppPalette.accent : AppPalette.border
            border.width: 1
        }
        contentItem: Item {
            SymbolImage { anchors.centerIn: parent; name: "xmark"; pixelSize: 15; color: "white" }
        }
    }

    component BackButton: AbstractButton {
        objectName: "backButton"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.topMargin: 16
        anchors.leftMargin: 18
        padding: 8
        leftPadding: 12
        rightPadding: 12
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: "Back"
        Keys.onReturnPressed: clicked()
        background: Rectangle { radius: 10; color: "white"; border.color: parent.visualFocus ? AppPalette.accent : "transparent" }
        contentItem: Row {
            spacing: 6
            SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "chevron.left"; pixelSize: 14; color: AppPalette.nearBlack }
            Text { text: "Back"; textFormat: Text.PlainText; font.pixelSize: 15; font.weight: Font.DemiBold; color: AppPalette.nearBlack }
        }
    }
}
