import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Library
import Tunora.Shell

// The profile's account tab: the name, the news e-mails, account deletion and sign-out.
ColumnLayout {
    id: account

    required property ProfileViewModel model
    required property color ink
    readonly property color dangerText: Qt.rgba(248 / 255, 113 / 255, 113 / 255, 1)
    readonly property color dangerFill: Qt.rgba(26 / 255, 15 / 255, 15 / 255, 1)
    readonly property color dangerStroke: Qt.rgba(127 / 255, 29 / 255, 29 / 255, 1)
    readonly property color deleteRed: Qt.rgba(220 / 255, 38 / 255, 38 / 255, 1)

    spacing: 18

    component Field: TextField {
        Layout.fillWidth: true
        implicitHeight: 44
        leftPadding: 12
        rightPadding: 12
        color: "white"
        placeholderTextColor: AppPalette.placeholderText
        selectionColor: AppPalette.accent
        Accessible.name: placeholderText
        background: Rectangle {
            radius: 12
            color: AppPalette.cardFill
            border.color: AppPalette.border
        }
    }

    component Card: Rectangle {
        default property alias content: inner.data
        property alias spacing: inner.spacing
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 32
        radius: 16
        color: AppPalette.cardFill
        border.color: AppPalette.border
        ColumnLayout {
            id: inner
            anchors.fill: parent
            anchors.margins: 16
        }
    }

    Text {
        text: "Private settings".toUpperCase()
        font.pixelSize: 12
        font.weight: Font.Bold
        color: AppPalette.accent
    }
    Text {
        Layout.topMargin: -12
        text: "Account & Security"
        font.pixelSize: 20
        font.weight: Font.Bold
        color: "white"
    }

    Rectangle {
        objectName: "accountNotice"
        visible: account.model.hasAccountNotice
        Layout.fillWidth: true
        implicitHeight: noticeText.implicitHeight + 20
        radius: 12
        color: AppPalette.cardFill
        border.color: AppPalette.border
        Text {
            id: noticeText
            objectName: "accountNoticeText"
            anchors.fill: parent
            anchors.margins: 10
            text: account.model.accountNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            font.weight: Font.Bold
            color: AppPalette.accent
        }
    }

    Card {
        objectName: "profileDetails"
        spacing: 12
        Text { text: "Profile details"; font.pixelSize: 17; font.weight: Font.Bold; color: "white" }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Field {
                objectName: "firstNameField"
                placeholderText: "First name"
                text: account.model.firstName
                onTextEdited: account.model.firstName = text
            }
            Field {
                objectName: "lastNameField"
                placeholderText: "Last name"
                text: account.model.lastName
                onTextEdited: account.model.lastName = text
            }
        }
        PlainButton {
            objectName: "saveNameButton"
            Layout.fillWidth: true
            enabled: !account.model.isSavingName
            opacity: account.model.isSavingName ? 0.6 : 1
            accessibleName: "Save name"
            focusRadius: 22
            onClicked: account.model.saveName()
            contentItem: Rectangle {
                implicitHeight: 44
                radius: 22
                color: AppPalette.accent
                Text {
                    anchors.centerIn: parent
                    visible: !account.model.isSavingName
                    text: "Save name"
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    color: account.ink
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: account.model.isSavingName
                    running: visible
                    implicitWidth: 24
                    implicitHeight: 24
                }
            }
        }
    }

    Card {
        objectName: "emailCard"
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text { text: "News and event emails"; font.pixelSize: 17; font.weight: Font.Bold; color: "white" }
                Text {
                    Layout.fillWidth: true
                    text: "Receive new stories, artist updates, and upcoming events. Unsubscribe anytime."
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: AppPalette.secondaryText
                }
            }
            PlainSwitch {
                id: newsletterSwitch
                objectName: "newsletterToggle"
                checked: account.model.newsletterSubscribed
                enabled: account.model.newsletterLoaded && !account.model.newsletterSaving
                palette.highlight: AppPalette.accent
                Accessible.role: Accessible.CheckBox
                Accessible.name: "News and event emails"
                onToggled: {
                    const wanted = !account.model.newsletterSubscribed
                    // The switch shows what the model holds; the model decides what is kept.
                    checked = Qt.binding(() => account.model.newsletterSubscribed)
                    account.model.changeNewsletter(wanted)
                }
            }
        }
        BusyIndicator {
            objectName: "newsletterSpinner"
            visible: account.model.newsletterSaving
            running: visible
            implicitWidth: 24
            implicitHeight: 24
        }
        PlainButton {
            objectName: "retryEmailButton"
            visible: !account.model.newsletterLoaded
            accessibleName: "Retry loading email preferences"
            onClicked: account.model.loadEmailPreference()
            contentItem: Text { text: "Retry loading email preferences"; font.pixelSize: 12; color: AppPalette.accent }
        }
    }

    Rectangle {
        objectName: "dangerZone"
        Layout.fillWidth: true
        implicitHeight: danger.implicitHeight + 32
        radius: 16
        color: Qt.rgba(account.dangerFill.r, account.dangerFill.g, account.dangerFill.b, 0.45)
        border.color: Qt.rgba(account.dangerStroke.r, account.dangerStroke.g, account.dangerStroke.b, 0.4)

        ColumnLayout {
            id: danger
            anchors.fill: parent
            anchors.margins: 16
            spacing: 10
            Text { text: "Danger zone"; font.pixelSize: 17; font.weight: Font.Bold; color: account.dangerText }
            Text {
                Layout.fillWidth: true
                text: "Permanently delete your account. Type DELETE to confirm."
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppPalette.secondaryText
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                TextField {
                    objectName: "deleteField"
                    Layout.fillWidth: true
                    implicitHeight: 44
                    leftPadding: 12
                    rightPadding: 12
                    placeholderText: "DELETE"
                    placeholderTextColor: AppPalette.placeholderText
                    inputMethodHints: Qt.ImhNoPredictiveText
                    color: "white"
                    text: account.model.deleteText
                    onTextEdited: account.model.deleteText = text
                    Accessible.name: "Type DELETE to confirm"
                    background: Rectangle { radius: 12; color: account.dangerFill; border.color: account.dangerStroke }
                }
                PlainButton {
                    objectName: "smallDeleteButton"
                    enabled: account.model.canDelete
                    // Dimmed exactly while it cannot act.
                    opacity: enabled ? 1 : 0.5
                    accessibleName: "Delete"
                    focusRadius: 22
                    onClicked: account.model.showDeleteConfirm = true
                    contentItem: Rectangle {
                        implicitHeight: 44
                        implicitWidth: deleteLabel.implicitWidth + 28
                        radius: 22
                        color: account.deleteRed
                        Text { id: deleteLabel; anchors.centerIn: parent; text: "Delete"; font.pixelSize: 12; font.weight: Font.Bold; color: "white" }
                    }
                }
            }
            PlainButton {
                objectName: "deleteAccountButton"
                Layout.fillWidth: true
                accessibleName: "Delete my account"
                focusRadius: 22
                onClicked: account.model.showDeleteConfirm = true
                contentItem: Rectangle {
                    implicitHeight: 44
                    radius: 22
                    color: account.dangerFill
                    border.color: account.dangerStroke
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "trash.fill"; pixelSize: 12; color: account.dangerText }
                        Text { anchors.verticalCenter: parent.verticalCenter; text: "Delete my account"; font.pixelSize: 12; font.weight: Font.Bold; color: account.dangerText }
                    }
                }
            }
        }
    }

    PlainButton {
        objectName: "signOutButton"
        Layout.fillWidth: true
        accessibleName: "Sign out"
        focusRadius: 22
        onClicked: account.model.signOut()
        contentItem: Rectangle {
            implicitHeight: 44
            radius: 22
            color: AppPalette.cardFill
            border.color: AppPalette.border
            Row {
                anchors.centerIn: parent
                spacing: 6
                SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "rectangle.portrait.and.arrow.right"; pixelSize: 15; color: "white" }
                Text { anchors.verticalCenter: parent.verticalCenter; text: "Sign out"; font.pixelSize: 15; font.weight: Font.Bold; color: "white" }
            }
        }
    }
}
