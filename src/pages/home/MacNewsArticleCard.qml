import QtQuick
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages

// One news article: its picture with an optional badge, the category and age, the title, the
// excerpt, the author and the comment count. A click selects it.
PlainButton {
    id: card
    focusPolicy: Qt.StrongFocus
    objectName: "macNewsArticleCard"

    // An article value of MacHomeViewModel.news.
    required property var article

    readonly property bool isHovered: hovered
    readonly property color raisedFill: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)

    signal select()

    text: article.title
    focusRadius: 18
    onClicked: card.select()
    implicitHeight: 180 + textBlock.implicitHeight + 32

    background: Item {
        RoundedShadow {
            anchors.fill: parent
            anchors.margins: -spread
            visible: card.isHovered
            radius: 16
            blurRadius: 12
            color: Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.1)
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: card.raisedFill
            border.width: 1
            border.color: card.isHovered
                          ? Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.6)
                          : Qt.rgba(AppPalette.border.r, AppPalette.border.g, AppPalette.border.b, 0.6)
        }
    }

    contentItem: Item {
        Item {
            id: picture
            objectName: "articlePicture"
            width: card.width
            height: 180

            RoundedGradient {
                anchors.fill: parent
                visible: card.article.imageUrl.length === 0
                radius: 16
                startColor: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)
                endColor: Qt.rgba(43 / 255, 41 / 255, 51 / 255, 1)
            }
            RemoteImage {
                anchors.fill: parent
                visible: card.article.imageUrl.length > 0
                url: card.article.imageUrl
                cornerRadius: 16
                placeholderSymbol: "music.note"
                targetPixels: 600
            }
            Rectangle {
                anchors.fill: parent
                radius: 16
                gradient: Gradient {
                    GradientStop { position: 0.5; color: "transparent" }
                    GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.6) }
                }
            }
            Rectangle {
                objectName: "articleBadge"
                visible: card.article.badgeLabel.length > 0
                x: 12
                y: 12
                width: badgeText.implicitWidth + 16
                height: badgeText.implicitHeight + 8
                radius: 6
                color: AppPalette.accent
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: card.article.badgeLabel
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    color: AppPalette.background
                }
            }
        }

        ColumnLayout {
            id: textBlock
            x: 16
            y: picture.height + 16
            width: card.width - 32
            // A card stretched to its row's tallest keeps its author line at the foot, in line
            // with its neighbours'.
            height: Math.max(implicitHeight, card.height - picture.height - 32)
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "category"
                    Layout.fillWidth: true
                    text: card.article.category
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    font.letterSpacing: 1
                    color: AppPalette.accent
                }
                Row {
                    spacing: 3
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "clock"
                        pixelSize: 10
                        color: AppPalette.secondaryText
                    }
                    Text {
                        objectName: "publishedText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.article.publishedText
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: AppPalette.secondaryText
                    }
                }
            }
            Text {
                objectName: "articleTitle"
                Layout.fillWidth: true
                text: card.article.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                lineHeightMode: Text.FixedHeight
                lineHeight: 20
                font.pixelSize: 15
                font.weight: Font.Bold
                color: card.isHovered ? AppPalette.accent : "white"
            }
            Text {
                objectName: "excerpt"
                Layout.fillWidth: true
                visible: card.article.excerpt.length > 0
                text: card.article.excerpt
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                lineHeightMode: Text.FixedHeight
                lineHeight: 16
                font.pixelSize: 12
                color: AppPalette.secondaryText
            }
            Item {
                Layout.fillHeight: true
                Layout.preferredHeight: 0
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.preferredHeight: 1
                color: Qt.rgba(AppPalette.border.r, AppPalette.border.g, AppPalette.border.b, 0.5)
            }
            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "authorName"
                    Layout.fillWidth: true
                    text: card.article.authorName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: AppPalette.secondaryText
                }
                Row {
                    spacing: 4
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "bubble.left"
                        pixelSize: 10
                        color: AppPalette.secondaryText
                    }
                    Text {
                        objectName: "commentsText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.article.commentsText
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: AppPalette.secondaryText
                    }
                }
            }
        }
    }
}
