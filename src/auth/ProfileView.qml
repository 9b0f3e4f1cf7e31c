import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell

// The signed-in user's card until the profile screens arrive: picture, name, e-mail, sign-out.
Item {
    id: profile
    objectName: "profileView"

    required property QtObject clerk
    required property QtObject authSession

    implicitWidth: 500
    implicitHeight: 600

    readonly property string displayName: {
        const name = [clerk.firstName, clerk.lastName].filter(part => part.length > 0).join(" ")
        return name.length > 0 ? name : clerk.username
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(420, profile.width - 48)
        spacing: 12

        RemoteImage {
            objectName: "profileAvatar"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 88
            Layout.preferredHeight: 88
            url: profile.clerk.imageUrl
            cornerRadius: 44
            placeholderSymbol: "person.crop.circle"
            targetPixels: 176
        }
        Text {
            objectName: "profileName"
            Layout.fillWidth: true
            text: profile.displayName
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.pixelSize: 22
            font.weight: Font.Bold
            color: "white"
        }
        Text {
            objectName: "profileEmail"
            Layout.fillWidth: true
            text: profile.clerk.primaryEmailAddress
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
            font.pixelSize: 14
            color: AppPalette.secondaryText
        }
        Button {
            objectName: "signOutButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            text: "Sign out"
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: "Sign out"
            Keys.onReturnPressed: clicked()
            onClicked: profile.authSession.signOut()
        }
        Text {
            Layout.fillWidth: true
            visible: profile.authSession.signOutError.length > 0
            text: profile.authSession.signOutError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
            color: "red"
        }
    }
}
