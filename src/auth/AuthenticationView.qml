import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Auth
import Tunora.Shell

// The sign-in sheet: the providers with the news switch and the error banner; the app's profile
// once someone is signed in. Its state and flows live in AuthenticationViewModel.
Item {
    id: view
    // Keeps the focused control in view as Tab and the arrow keys move it.
    FocusFollower { scope: view }
    objectName: "authenticationView"

    required property QtObject authSession
    // Replaces the default subtitle; undefined keeps it.
    property var contextMessage: undefined
    // The app's profile screen, shown once someone is signed in. Without one the sheet only signs
    // in: a sign-in dismisses it, and opened while someone is signed in it asks to be dismissed.
    property Component profilePage: null
    readonly property AuthenticationViewModel model: viewModel
    readonly property bool canDismissInteractively: viewModel.canDismissInteractively

    signal dismissRequested()

    implicitWidth: 480
    implicitHeight: 560

    // Escape ends a wait for the browser; otherwise it goes on to the sheet.
    Keys.onEscapePressed: (event) => {
        event.accepted = viewModel.isWaitingForBrowserSignIn;
        if (event.accepted && screenLoader.item && typeof screenLoader.item.cancelBrowserWait === "function")
            screenLoader.item.cancelBrowserWait();
        else if (event.accepted)
            viewModel.cancelBrowserSignIn();
    }

    AuthenticationViewModel {
        id: viewModel
        authSession: view.authSession
        contextMessage: view.contextMessage
        onDismissRequested: view.dismissRequested()
    }

    Component.onCompleted: {
        viewModel.setPresented(true)
        showStep()
        lastScreen = viewModel.screen
        // Decided later: the sheet hands over its profile page only once it has made this view.
        Qt.callLater(view.dismissWithoutProfile)
    }
    // Signing out or deleting the account from the profile ends what the sheet was opened for;
    // the profile screen goes with the user, before it could ask to be dismissed itself.
    property int lastScreen: -1
    Connections {
        target: viewModel
        function onScreenChanged() {
            if (view.lastScreen === AuthenticationViewModel.Profile && viewModel.screen !== AuthenticationViewModel.Profile
                    && view.authSession && !view.authSession.isSignedIn)
                Qt.callLater(view.dismissRequested)
            view.lastScreen = viewModel.screen
        }
    }
    function dismissWithoutProfile() {
        if (viewModel.screen === AuthenticationViewModel.Profile && !profilePage)
            view.dismissRequested()
    }
    Component.onDestruction: viewModel.setPresented(false)

    // What a screen reader calls the sheet: the step it shows.
    readonly property string title: {
        switch (viewModel.screen) {
        case AuthenticationViewModel.Profile: return "Profile & Account"
        case AuthenticationViewModel.EmailSignIn: return "Sign in with Email"
        case AuthenticationViewModel.Continuation:
            switch (viewModel.continuationKind) {
            case AuthenticationViewModel.ProfileDetails: return "Finish signing up"
            case AuthenticationViewModel.VerificationCode: return viewModel.verifiesEmail ? "Verify your email" : "Verify your phone"
            case AuthenticationViewModel.HumanVerification: return "Human verification"
            default: return "Sign in"
            }
        default: return "Sign in"
        }
    }

    // The screen shown and, within an unfinished sign-up, its step. Set here rather than bound, so
    // that the focus can leave the step going away before its controls do (see showStep).
    property Component screenComponent: null
    property Component stepComponent: null
    readonly property Component wantedScreen: {
        switch (viewModel.screen) {
        case AuthenticationViewModel.Profile: return view.profilePage
        case AuthenticationViewModel.Continuation: return continuationScreen
        case AuthenticationViewModel.EmailSignIn: return emailSignInScreen
        default: return mainScreen
        }
    }
    readonly property Component wantedStep: {
        switch (viewModel.continuationKind) {
        case AuthenticationViewModel.ProfileDetails: return profileDetailsForm
        case AuthenticationViewModel.VerificationCode: return verificationCodeForm
        case AuthenticationViewModel.HumanVerification: return humanVerificationForm
        default: return null
        }
    }
    onWantedScreenChanged: showStep()
    onWantedStepChanged: showStep()

    // Whether the keyboard focus is in the sheet: on one of its controls, or fallen to what holds it.
    function holdsFocus() {
        const focused = view.Window.activeFocusItem
        if (!focused)
            return false
        for (let item = focused; item; item = item.parent) {
            if (item === view)
                return true
        }
        for (let item = view.parent; item; item = item.parent) {
            if (item === focused)
                return true
        }
        return false
    }

    // The control that moved the user on goes with the step it stood on: the focus goes straight to
    // the new step's first field or control, for the reason of the user's input, with no stop on
    // the sheet between. The first step takes the focus from whoever opens the sheet.
    function showStep() {
        if (view.screenComponent === view.wantedScreen && view.stepComponent === view.wantedStep)
            return
        const moveFocus = view.lastScreen !== -1 && view.holdsFocus()
        if (moveFocus)
            FocusMoves.setAside(view)
        view.screenComponent = view.wantedScreen
        view.stepComponent = view.wantedStep
        if (moveFocus && screenLoader.item)
            FocusMoves.enter(screenLoader.item, FocusMoves.reason())
    }

    Loader {
        id: screenLoader
        anchors.fill: parent
        sourceComponent: view.screenComponent
    }

    Connections {
        target: screenLoader.item
        ignoreUnknownSignals: true
        function onDismissRequested() { view.dismissRequested() }
    }

    Component {
        id: mainScreen
        Item {
            id: mainScreenItem
            objectName: "mainScreen"

            // The wait's controls go with it: the focus on one goes back to the provider that
            // started the wait.
            function cancelBrowserWait() {
                const focused = view.Window.activeFocusItem
                let inWait = false
                for (let item = focused; item; item = item.parent)
                    inWait = inWait || item === browserWait
                if (inWait)
                    FocusMoves.give(viewModel.workingProvider === AuthenticationViewModel.Apple ? appleButton : googleButton,
                                    FocusMoves.reason())
                viewModel.cancelBrowserSignIn()
            }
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

                        // The label leads and the switch trails, as a desktop switch row reads. The
                        // style centres a switch that has no text of its own over its content.
                        PlainSwitch {
                            id: newsSwitch
                            objectName: "newsletterSwitch"
                            Layout.fillWidth: true
                            checked: viewModel.newsletterOptIn
                            onToggled: viewModel.newsletterOptIn = checked
                            Accessible.role: Accessible.CheckBox
                            Accessible.name: "Email me Tunora news"
                            Accessible.description: newsDescription.text
                            Component.onCompleted: {
                                indicator.x = Qt.binding(() => newsSwitch.width - newsSwitch.rightPadding - newsSwitch.indicator.width)
                                indicator.y = Qt.binding(() => newsSwitch.topPadding
                                                         + (newsSwitch.availableHeight - newsSwitch.indicator.height) / 2)
                            }
                            contentItem: Column {
                                objectName: "newsletterLabel"
                                rightPadding: newsSwitch.indicator.width + 12
                                spacing: 3
                                Text {
                                    objectName: "newsletterTitle"
                                    width: parent.width - parent.rightPadding
                                    text: "Email me Tunora news"
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 15
                                    font.weight: Font.Bold
                                    color: "white"
                                }
                                Text {
                                    id: newsDescription
                                    objectName: "newsletterDescription"
                                    width: parent.width - parent.rightPadding
                                    text: "Get new stories, artist updates, and upcoming events. Unsubscribe anytime."
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 12
                                    color: AppPalette.secondaryText
                                }
                            }
                        }

                        // A provider's button keeps the focus while its sign-in runs (pressed again it
                        // does nothing); the others wait.
                        ProviderButton {
                            id: googleButton
                            objectName: "googleButton"
                            Layout.fillWidth: true
                            text: "Continue with Google"
                            symbol: "g.circle.fill"
                            fill: "white"
                            foreground: AppPalette.nearBlack
                            outline: Qt.rgba(0, 0, 0, 0.12)
                            outlineWidth: 1.5
                            busy: viewModel.workingProvider === AuthenticationViewModel.Google
                            enabled: viewModel.workingProvider === AuthenticationViewModel.None || busy
                            accessibleName: busy ? "Signing in with Google" : "Continue with Google"
                            onClicked: if (!busy) viewModel.startGoogleSignIn()
                        }
                        ProviderButton {
                            id: appleButton
                            objectName: "appleButton"
                            Layout.fillWidth: true
                            text: "Continue with Apple"
                            symbol: "apple.logo"
                            fill: "black"
                            foreground: "white"
                            busy: viewModel.workingProvider === AuthenticationViewModel.Apple
                            enabled: viewModel.workingProvider === AuthenticationViewModel.None || busy
                            accessibleName: busy ? "Signing in with Apple" : "Continue with Apple"
                            onClicked: if (!busy) viewModel.startAppleSignIn()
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
                            onClicked: viewModel.showEmailSignIn(true)
                        }

                        // The wait for the browser to come back, with a way out of it.
                        ColumnLayout {
                            id: browserWait
                            objectName: "browserWait"
                            visible: viewModel.isWaitingForBrowserSignIn
                            Layout.fillWidth: true
                            Layout.topMargin: 6
                            spacing: 8
                            Text {
                                Layout.fillWidth: true
                                text: viewModel.unopenedBrowserPage.length > 0
                                      ? "Your browser did not open. Open this address in a browser to continue:"
                                      : "Finish signing in in your browser. Tunora continues when you return."
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignHCenter
                                font.pixelSize: 12
                                color: AppPalette.secondaryText
                            }
                            TextField {
                                objectName: "unopenedBrowserPage"
                                visible: viewModel.unopenedBrowserPage.length > 0
                                Layout.fillWidth: true
                                readOnly: true
                                selectByMouse: true
                                text: viewModel.unopenedBrowserPage
                                font.pixelSize: 12
                                Accessible.name: "Sign-in address"
                            }
                            RowLayout {
                                Layout.alignment: Qt.AlignHCenter
                                spacing: 8
                                PushButton {
                                    objectName: "copyBrowserPageButton"
                                    visible: viewModel.unopenedBrowserPage.length > 0
                                    text: "Copy Address"
                                    onClicked: viewModel.copyUnopenedBrowserPage()
                                }
                                PushButton {
                                    objectName: "cancelBrowserSignInButton"
                                    text: "Cancel"
                                    onClicked: mainScreenItem.cancelBrowserWait()
                                }
                            }
                        }
                    }

                    Row {
                        objectName: "errorBanner"
                        visible: viewModel.hasErrorMessage
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: column.width
                        Layout.topMargin: 18
                        spacing: 6
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: viewModel.errorMessage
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

    // The e-mail form: identifier and password, checked before anything is sent.
    Component {
        id: emailSignInScreen
        Item {
            objectName: "emailSignInScreen"
            Flickable {
                anchors.fill: parent
                contentHeight: emailSignInForm.implicitHeight + 36 + 24
                clip: true
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                ColumnLayout {
                    id: emailSignInForm
                    objectName: "emailSignInForm"
                    y: 36 + 38
                    x: (parent.width - width) / 2
                    width: Math.min(520, view.width) - 48
                    spacing: 20

                    BadgeTile { symbol: "envelope.fill" }
                    FormHeader {
                        title: "Sign in with Email"
                        subtitle: "Enter your email or username and password to sign in."
                    }
                    ErrorBanner {
                        objectName: "emailErrorBanner"
                        visible: viewModel.hasErrorMessage
                        text: viewModel.errorMessage
                    }
                    FieldsCard {
                        FieldGroup {
                            label: "Email or Username"
                            AuthTextField {
                                objectName: "emailIdentifier"
                                Layout.fillWidth: true
                                placeholderText: "e.g. ada@tunora.test"
                                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhEmailCharactersOnly
                                text: viewModel.emailLoginIdentifier
                                onTextEdited: viewModel.emailLoginIdentifier = text
                                accessibleName: "Email or Username"
                            }
                        }
                        FieldGroup {
                            label: "Password"
                            AuthTextField {
                                objectName: "emailPassword"
                                Layout.fillWidth: true
                                placeholderText: "Enter your password"
                                echoMode: TextInput.Password
                                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                text: viewModel.emailLoginPassword
                                onTextEdited: viewModel.emailLoginPassword = text
                                // Return signs in, as the button below does.
                                onAccepted: if (viewModel.workingProvider === AuthenticationViewModel.None) viewModel.validateEmailSignIn()
                                accessibleName: "Password"
                            }
                        }
                    }
                    PrimaryButton {
                        objectName: "emailSignInButton"
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        text: "Sign In"
                        busyText: "Signing in..."
                        symbol: "arrow.right"
                        busy: viewModel.workingProvider === AuthenticationViewModel.EmailPassword
                        // Busy, it keeps the focus and ignores presses.
                        enabled: viewModel.workingProvider === AuthenticationViewModel.None || busy
                        onClicked: if (!busy) viewModel.validateEmailSignIn()
                    }
                }
            }
            Item {
                objectName: "emailSignInTopBar"
                anchors.left: parent.left
                anchors.right: parent.right
                height: 16 + 38
                BackButton { foreground: "white"; onClicked: viewModel.showEmailSignIn(false) }
                CloseButton { onClicked: viewModel.closeSheet() }
            }
        }
    }

    // The steps of an unfinished sign-up, with Back and Close above them.
    Component {
        id: continuationScreen
        Item {
            objectName: "continuationScreen"
            Flickable {
                anchors.fill: parent
                contentHeight: stepLoader.implicitHeight + 36 + 24 + 38
                clip: true
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                Loader {
                    id: stepLoader
                    y: 36 + 38
                    x: (parent.width - width) / 2
                    width: Math.min(520, view.width) - 48
                    sourceComponent: view.stepComponent
                }
            }
            Item {
                objectName: "continuationTopBar"
                anchors.left: parent.left
                anchors.right: parent.right
                height: 16 + 38
                BackButton { onClicked: viewModel.leaveContinuation() }
                CloseButton { foreground: AppPalette.nearBlack; onClicked: viewModel.closeSheet() }
            }
        }
    }

    Component {
        id: profileDetailsForm
        ColumnLayout {
            id: detailsForm
            objectName: "profileDetailsForm"
            spacing: 16
            readonly property var missing: viewModel.profileFields

            BadgeTile { symbol: "person.badge.plus" }
            FormHeader {
                title: "Finish signing up"
                subtitle: "A few additional details are required to complete your account on Tunora."
            }
            ErrorBanner {
                objectName: "continuationErrorBanner"
                visible: viewModel.continuationError.length > 0
                text: viewModel.continuationError
            }
            FieldsCard {
                FieldGroup {
                    visible: detailsForm.missing.indexOf("first_name") >= 0
                    label: "First Name *"
                    AuthTextField {
                        objectName: "firstNameInput"
                        Layout.fillWidth: true
                        placeholderText: "First name"
                        inputMethodHints: Qt.ImhNoPredictiveText
                        text: viewModel.firstNameInput
                        onTextEdited: viewModel.firstNameInput = text
                        accessibleName: "First Name"
                    }
                }
                FieldGroup {
                    visible: detailsForm.missing.indexOf("last_name") >= 0
                    label: "Last Name *"
                    AuthTextField {
                        objectName: "lastNameInput"
                        Layout.fillWidth: true
                        placeholderText: "Last name"
                        inputMethodHints: Qt.ImhNoPredictiveText
                        text: viewModel.lastNameInput
                        onTextEdited: viewModel.lastNameInput = text
                        accessibleName: "Last Name"
                    }
                }
                FieldGroup {
                    visible: detailsForm.missing.indexOf("username") >= 0
                    label: "Username *"
                    AuthTextField {
                        objectName: "usernameInput"
                        Layout.fillWidth: true
                        placeholderText: "e.g. musical_soul"
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        text: viewModel.usernameInput
                        onTextEdited: viewModel.usernameInput = text
                        accessibleName: "Username"
                    }
                }
                FieldGroup {
                    visible: detailsForm.missing.indexOf("password") >= 0
                    label: "Password *"
                    AuthTextField {
                        objectName: "passwordInput"
                        Layout.fillWidth: true
                        placeholderText: "Create a password"
                        echoMode: TextInput.Password
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                        text: viewModel.passwordInput
                        onTextEdited: viewModel.passwordInput = text
                        accessibleName: "Password"
                    }
                }
                PlainCheckBox {
                    id: legalBox
                    objectName: "legalAcceptedInput"
                    visible: detailsForm.missing.indexOf("legal_accepted") >= 0
                    Layout.topMargin: 4
                    Layout.fillWidth: true
                    checked: viewModel.legalAccepted
                    onToggled: viewModel.legalAccepted = checked
                    Accessible.name: "I agree to the Terms of Service and Privacy Policy"
                    indicator: Rectangle {
                        x: legalBox.leftPadding
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18; height: 18; radius: 4
                        color: legalBox.checked ? AuthFormColors.accent : "transparent"
                        border.color: legalBox.visualFocus ? "white" : (legalBox.checked ? AuthFormColors.accent : AuthFormColors.outline)
                        border.width: 1.5
                        SymbolImage {
                            anchors.centerIn: parent
                            visible: legalBox.checked
                            name: "checkmark"
                            pixelSize: 14
                            color: AuthFormColors.ink
                        }
                    }
                    contentItem: Text {
                        leftPadding: legalBox.indicator.width + 8
                        text: "I agree to the Terms of Service and Privacy Policy"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 15
                        color: AuthFormColors.fieldLabel
                    }
                }
            }
            PrimaryButton {
                objectName: "completeSignUpButton"
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: "Complete Sign Up"
                busyText: "Saving..."
                symbol: "arrow.right"
                busy: viewModel.isSubmittingContinuation
                // Busy, it keeps the focus and ignores presses.
                onClicked: if (!busy) viewModel.submitProfileDetails()
            }
        }
    }

    Component {
        id: verificationCodeForm
        StepCard {
            objectName: "verificationCodeForm"
            cardPadding: 20

            BadgeTile { symbol: viewModel.verifiesEmail ? "envelope.badge.shield.half.filled" : "phone.badge.waveform" }
            FormHeader {
                title: viewModel.verifiesEmail ? "Verify your email" : "Verify your phone"
                subtitle: "Enter the 6-digit code sent to " + viewModel.verificationDestination + ":"
            }
            ErrorBanner {
                objectName: "continuationErrorBanner"
                visible: viewModel.continuationError.length > 0
                text: viewModel.continuationError
            }
            AuthTextField {
                objectName: "verificationCodeInput"
                Layout.fillWidth: true
                Layout.preferredHeight: 58
                horizontalAlignment: TextInput.AlignHCenter
                leftPadding: 0
                rightPadding: 0
                placeholderText: "000000"
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                font.pixelSize: 28
                font.bold: true
                font.family: "monospace"
                fieldRadius: 14
                text: viewModel.verificationCodeInput
                onTextEdited: viewModel.verificationCodeInput = text
                accessibleName: "Verification code"
            }
            PrimaryButton {
                objectName: "verifyCodeButton"
                Layout.fillWidth: true
                text: "Verify Code"
                busyText: "Verifying..."
                symbol: "checkmark"
                busy: viewModel.isSubmittingContinuation
                // Busy, it keeps the focus and ignores presses.
                enabled: viewModel.canVerifyCode || busy
                onClicked: if (!busy) viewModel.verifyCode()
            }
            PlainButton {
                id: resendButton
                objectName: "resendCodeButton"
                Layout.alignment: Qt.AlignHCenter
                // While the next code's wait counts down it keeps the focus, says how long is
                // left and ignores presses.
                readonly property bool waiting: viewModel.resendCooldown > 0 || viewModel.isSubmittingContinuation
                focusPolicy: Qt.StrongFocus
                accessibleName: resendLabel.text
                onClicked: if (!waiting) viewModel.resendCode()
                contentItem: Text {
                    id: resendLabel
                    objectName: "resendCodeLabel"
                    text: viewModel.resendCooldown > 0 ? "Resend code in " + viewModel.resendCooldown + "s" : "Resend code"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    font.underline: resendButton.visualFocus
                    color: viewModel.resendCooldown > 0 ? Qt.rgba(107 / 255, 114 / 255, 128 / 255, 1) : AuthFormColors.accent
                }
                background: null
            }
        }
    }

    Component {
        id: humanVerificationForm
        StepCard {
            objectName: "humanVerificationForm"
            cardPadding: 22

            BadgeTile { symbol: "shield.lefthalf.filled.badge.checkmark"; tileSize: 52; symbolSize: 24 }
            FormHeader {
                title: "Human verification"
                subtitle: "Clerk requires a quick verification check before completing your registration."
            }
            ErrorBanner {
                objectName: "continuationErrorBanner"
                visible: viewModel.continuationError.length > 0
                text: viewModel.continuationError
            }
            Text {
                objectName: "browserWaitNote"
                visible: viewModel.isWaitingForBrowser
                Layout.fillWidth: true
                text: "Finish the check in your browser. Tunora continues when it comes back."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 13
                color: AuthFormColors.subtitle
            }
            PrimaryButton {
                objectName: "completeVerificationButton"
                Layout.fillWidth: true
                text: "Complete Verification"
                busyText: "Verifying..."
                symbol: "arrow.up.right.square"
                busy: viewModel.isSubmittingContinuation
                // Busy, it keeps the focus and ignores presses.
                onClicked: if (!busy) viewModel.completeHumanVerification()
            }
            PushButton {
                objectName: "cancelVerificationButton"
                visible: viewModel.isWaitingForBrowser
                Layout.alignment: Qt.AlignHCenter
                text: "Cancel"
                flat: true
                onClicked: viewModel.cancelHumanVerification()
            }
        }
    }

    component BadgeTile: Rectangle {
        id: tile
        property string symbol
        property real tileSize: 48
        property real symbolSize: 22
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 8
        Layout.preferredWidth: tileSize
        Layout.preferredHeight: tileSize
        radius: 14
        color: AuthFormColors.badge
        border.color: AuthFormColors.outline
        border.width: 1
        SymbolImage { anchors.centerIn: parent; name: tile.symbol; pixelSize: tile.symbolSize; color: AuthFormColors.accent }
    }

    component FormHeader: ColumnLayout {
        id: header
        property string title
        property string subtitle
        Layout.fillWidth: true
        spacing: 6
        Text {
            Layout.fillWidth: true
            text: header.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 24
            font.weight: Font.Black
            color: "white"
        }
        Text {
            Layout.fillWidth: true
            text: header.subtitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: AuthFormColors.subtitle
        }
    }

    component ErrorBanner: Rectangle {
        property alias text: bannerText.text
        Layout.fillWidth: true
        implicitHeight: bannerRow.implicitHeight + 24
        radius: 12
        color: Qt.rgba(239 / 255, 68 / 255, 68 / 255, 0.12)
        border.color: Qt.rgba(239 / 255, 68 / 255, 68 / 255, 0.28)
        border.width: 1
        Accessible.role: Accessible.AlertMessage
        Accessible.name: bannerText.text
        Row {
            id: bannerRow
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
            SymbolImage { name: "exclamationmark.triangle.fill"; pixelSize: 14; color: AuthFormColors.error }
            Text {
                id: bannerText
                objectName: "errorText"
                width: bannerRow.width - 22
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: AuthFormColors.error
            }
        }
    }

    component FieldsCard: Rectangle {
        default property alias fields: fieldColumn.data
        Layout.fillWidth: true
        implicitHeight: fieldColumn.implicitHeight + 36
        radius: 18
        color: AuthFormColors.card
        border.color: AuthFormColors.outline
        border.width: 1
        ColumnLayout {
            id: fieldColumn
            x: 18
            y: 18
            width: parent.width - 36
            spacing: 14
        }
    }

    component FieldGroup: ColumnLayout {
        id: group
        property string label
        Layout.fillWidth: true
        spacing: 6
        Text {
            text: group.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.bold: true
            color: AuthFormColors.fieldLabel
        }
    }

    // Return in a field submits nothing: only the buttons act.
    component AuthTextField: TextField {
        id: field
        property real fieldRadius: 12
        implicitHeight: 48
        leftPadding: 14
        rightPadding: 14
        color: "white"
        placeholderTextColor: AppPalette.placeholderText
        selectionColor: AuthFormColors.accent
        selectedTextColor: AuthFormColors.ink
        font.pixelSize: 15
        // What a screen reader names the field by: FormFieldAccessible reads it from here.
        property string accessibleName
        Accessible.name: accessibleName
        background: Rectangle {
            radius: field.fieldRadius
            color: AuthFormColors.input
            border.color: field.activeFocus ? AuthFormColors.accent : AuthFormColors.outline
            border.width: 1
        }
    }

    component PrimaryButton: PlainButton {
        id: primary
        property string symbol
        property string busyText
        property bool busy: false
        implicitHeight: 52
        focusPolicy: Qt.StrongFocus
        focusRadius: 16
        accessibleName: busy ? busyText : text
        background: Rectangle {
            radius: 16
            color: AuthFormColors.accent
            opacity: primary.enabled || primary.busy ? 1 : 0.6
            border.color: primary.visualFocus ? "white" : "transparent"
            border.width: 2
        }
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 8
                BusyIndicator {
                    objectName: "busySpinner"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: primary.busy
                    running: primary.busy
                    width: 24
                    height: 24
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: primary.busy ? primary.busyText : primary.text
                    textFormat: Text.PlainText
                    font.pixelSize: 17
                    font.weight: Font.Black
                    color: AuthFormColors.ink
                }
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !primary.busy
                    name: primary.symbol
                    pixelSize: 15
                    color: AuthFormColors.ink
                }
            }
        }
    }

    component StepCard: Rectangle {
        id: card
        default property alias items: stepColumn.data
        property real cardPadding: 20
        implicitHeight: stepColumn.implicitHeight + 2 * cardPadding
        radius: 20
        color: AuthFormColors.card
        border.color: AuthFormColors.outline
        border.width: 1
        ColumnLayout {
            id: stepColumn
            x: card.cardPadding
            y: card.cardPadding
            width: card.width - 2 * card.cardPadding
            spacing: 20
        }
    }

    component CloseButton: PlainButton {
        id: close
        property color foreground: "white"
        objectName: "closeButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        anchors.rightMargin: 18
        width: 38
        height: 38
        focusPolicy: Qt.StrongFocus
        focusRadius: 19
        accessibleName: "Close"
        background: Rectangle {
            radius: 19
            color: Qt.colorEqual(close.foreground, "white") ? Qt.rgba(1, 1, 1, close.hovered ? 0.16 : 0.1) : Qt.rgba(1, 1, 1, 0.92)
            border.color: close.visualFocus ? AppPalette.accent : AppPalette.border
            border.width: 1
        }
        contentItem: Item {
            SymbolImage { anchors.centerIn: parent; name: "xmark"; pixelSize: 15; color: close.foreground }
        }
    }

    component BackButton: PlainButton {
        id: back
        property color foreground: AppPalette.nearBlack
        objectName: "backButton"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.topMargin: 16
        anchors.leftMargin: 18
        padding: 8
        leftPadding: 12
        rightPadding: 12
        focusPolicy: Qt.StrongFocus
        focusRadius: 10
        accessibleName: "Back"
        // The bordered style: a light face under dark ink, a faint one under white ink.
        background: Rectangle {
            radius: 10
            color: Qt.colorEqual(back.foreground, "white") ? Qt.rgba(1, 1, 1, back.hovered ? 0.16 : 0.1) : Qt.rgba(1, 1, 1, 0.92)
            border.color: back.visualFocus ? AppPalette.accent : AppPalette.border
            border.width: 1
        }
        contentItem: Row {
            spacing: 6
            SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "chevron.left"; pixelSize: 14; color: back.foreground }
            Text { text: "Back"; textFormat: Text.PlainText; font.pixelSize: 15; font.weight: Font.DemiBold; color: back.foreground }
        }
    }
}
