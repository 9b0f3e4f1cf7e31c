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

    // The strip is as high as its tallest card, so a two-line title keeps its time line in view.
    Flickable {
        id: strip
        objectName: "moreStoriesStrip"
        visible: cards.count > 0
        width: stories.width
        height: visible ? cardRow.height + 8 : 0
        contentWidth: cardRow.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        // Brings a card Tab reached fully into the strip.
        function reveal(card) {
            const left = card.x
            const right = card.x + card.width
            if (left < contentX)
                contentX = left
            else if (right > contentX + width)
                contentX = Math.min(right - width, contentWidth - width)
        }

        // The cards share their top edge, whatever their titles' lengths.
        Row {
            id: cardRow
            objectName: "moreStoriesRow"
            y: 4
            spacing: 16
            Repeater {
                id: cards
                model: stories.detail.moreStories
                delegate: PlainButton {
                    id: card
                    required property var modelData
                    objectName: "moreStoryCard"
                    accessibleName: modelData.title
                    focusRadius: 10
                    onClicked: stories.articleRequested(modelData.id)
                    onActiveFocusChanged: if (activeFocus) strip.reveal(card)
                    contentItem: Column {
                        spacing: 8
                        width: 200
                        Item {
                            width: 200
                            height: 112
                            RemoteImage {
                                anchors.fill: parent
                                visible: card.modelData.imageUrl.toString() !== ""
                                url: card.modelData.imageUrl
                                cornerRadius: 10
                                targetPixels: 300
                            }
                            Rectangle {
                                anchors.fill: parent
                                visible: card.modelData.imageUrl.toString() === ""
                                radius: 10
                                color: Qt.rgba(1, 1, 1, 0.08)
                            }
                        }
                        Text {
                            objectName: "moreStoryTitle"
                            width: 200
                            text: card.modelData.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            font.weight: Font.Bold
                            color: "white"
                        }
                        Text {
                            objectName: "moreStoryTime"
                            text: card.modelData.time
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: AppPalette.secondaryText
                        }
                    }
                }
            }
        }
    }
}
