import QtQuick
import Tunora.Shell
import Tunora.Pages

// An article of the News grid: the picture (or a newspaper tile without one), the category in
// capitals with the time beside it, the title and the excerpt. The whole card opens the article;
// under the pointer it lightens and grows a little on a spring.
PlainButton {
    id: card
    focusPolicy: Qt.StrongFocus
    objectName: "macNewsArticleFullCard"

    // An article value of MacNewsViewModel: title, excerpt, category, hasImage, imageUrl,
    // publishedText.
    required property var article
    readonly property bool isHovered: hovered

    signal select()

    text: article.title
    focusRadius: 20
    padding: 12
    onClicked: card.select()

    // 0 at rest, 1 under the pointer; the fill, the border and the scale follow it on one spring.
    property real lift: isHovered ? 1 : 0
    Behavior on lift {
        SpringAnimation {
            spring: SpringMotion.spring(0.25, 0.75)
            damping: SpringMotion.damping(0.25, 0.75)
            epsilon: 0.001
        }
    }
    scale: 1 + 0.02 * lift

    background: Rectangle {
        objectName: "cardBackground"
        radius: 18
        color: Qt.rgba((26 + 6 * card.lift) / 255, (25 + 6 * card.lift) / 255, (33 + 6 * card.lift) / 255, 1)
        border.width: 1
        border.color: Qt.rgba(AppPalette.border.r, AppPalette.border.g, AppPalette.border.b, 0.4 + 0.5 * card.lift)
    }

    contentItem: Column {
        spacing: 12

        Item {
            objectName: "picture"
            width: parent.width
            height: Math.round(width * 9 / 16)

            RemoteImage {
                anchors.fill: parent
                visible: card.article.hasImage
                url: card.article.imageUrl
                cornerRadius: 12
                placeholderSymbol: "music.note"
                targetPixels: 400
            }
            Rectangle {
                objectName: "noPicture"
                anchors.fill: parent
                visible: !card.article.hasImage
                radius: 12
                color: AppPalette.cardFill
                SymbolImage {
                    anchors.centerIn: parent
                    name: "newspaper.fill"
                    pixelSize: 28
                    color: AppPalette.secondaryText
                }
            }
        }

        Column {
            x: 4
            width: parent.width - 8
            spacing: 6

            Item {
                width: parent.width
                height: Math.max(category.implicitHeight, published.implicitHeight)
                Text {
                    id: category
                    objectName: "category"
                    anchors.left: parent.left
                    anchors.right: published.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.article.category
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 10
                    font.weight: Font.Black
                    font.letterSpacing: 1
                    color: AppPalette.accent
                }
                Text {
                    id: published
                    objectName: "publishedText"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.article.publishedText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: AppPalette.secondaryText
                }
            }
            Text {
                objectName: "title"
                width: parent.width
                text: card.article.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pixelSize: 15
                font.weight: Font.Bold
                color: "white"
            }
            Text {
                objectName: "excerpt"
                width: parent.width
                readonly property bool hasExcerpt: card.article.excerpt !== null && card.article.excerpt !== undefined
                visible: hasExcerpt
                text: hasExcerpt ? card.article.excerpt : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pixelSize: 12
                color: AppPalette.secondaryText
            }
        }
    }
}
