import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell
import Tunora.News

// A divider, "More Stories" and up to four other articles, each opening its own page.
Column {
    id: stories
    objectName: "moreStories"

    required property NewsDetailViewModel detail
    signal articleRequested(string articleId)

    spacing: 14

    Rectangle {
        width: stories.width
        height: 1
        color: Qt.rgba(AppPalette.border.r, AppPalette.border.g, AppPalette.border.b, 0.8)
    }

    Text {
        text: "More Stories"
        font.pixelSize: 18
        font.weight: Font.Bold
        color: "white"
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    ListView {
        objectName: "moreStoriesStrip"
        visible: count > 0
        width: stories.width
        height: 112 + 8 + 40 + 8
        orientation: ListView.Horizontal
        spacing: 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: stories.detail.moreStories
        delegate: PlainButton {
            required property var modelData
            objectName: "moreStoryCard"
            y: 4
            accessibleName: modelData.title
            focusRadius: 10
            onClicked: stories.articleRequested(modelData.id)
            onActiveFocusChanged: if (activeFocus) ListView.view.positionViewAtIndex(index, ListView.Contain)
            required property int index
            contentItem: Column {
                spacing: 8
                width: 200
                Item {
                    width: 200
                    height: 112
                    RemoteImage {
                        anchors.fill: parent
                        visible: modelData.imageUrl.toString() !== ""
                        url: modelData.imageUrl
                        cornerRadius: 10
                        targetPixels: 300
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: modelData.imageUrl.toString() === ""
                        radius: 10
                        color: Qt.rgba(1, 1, 1, 0.08)
                    }
                }
                Text {
                    width: 200
                    text: modelData.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    color: "white"
                }
                Text {
                    text: modelData.time
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: AppPalette.secondaryText
                }
            }
        }
    }
}
