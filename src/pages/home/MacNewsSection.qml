import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages
import Tunora.News

// "News": the first three articles in three columns, three placeholders while the news is on its
// way, the failure when it could not load, and a framed notice when there is none. A card opens
// its article in a sheet over the page; "See all" opens the web site's news page.
Column {
    id: section
    objectName: "macNewsSection"

    // Article values, at most three.
    required property var articles
    // A MacHomeViewModel.SectionState.
    required property int sectionState
    property string message: ""
    property bool pulsing: false
    // The article the sheet shows; null while it is closed.
    property var selectedArticle: null
    // The catalogue store the sheet's article page reads.
    property QtObject library: null

    readonly property bool isLoading: sectionState === MacHomeViewModel.Placeholder
    readonly property real columnWidth: (width - 2 * 24) / 3

    signal seeAll()
    signal retry()

    spacing: 18

    // The heading and its link share the heading's baseline.
    RowLayout {
        width: section.width
        Text {
            text: "News"
            textFormat: Text.PlainText
            font.pixelSize: 28
            font.weight: Font.Bold
            color: "white"
            Accessible.role: Accessible.Heading
            Accessible.name: text
            Layout.alignment: Qt.AlignBaseline
        }
        Item { Layout.fillWidth: true }
        SeeAllLink {
            Layout.alignment: Qt.AlignBaseline
            objectName: "seeAllButton"
            Accessible.role: Accessible.Button
            onClicked: section.seeAll()
        }
    }

    Row {
        objectName: "placeholderGrid"
        visible: section.isLoading
        spacing: 24
        Repeater {
            model: section.isLoading ? 3 : 0
            MacCardSkeleton {
                width: section.columnWidth
                height: 280
                pulsing: section.pulsing
            }
        }
    }

    Row {
        id: articleRow
        objectName: "articleGrid"
        visible: section.sectionState === MacHomeViewModel.Content
        spacing: 24
        // The tallest card's own height: every card takes it, so the row's cards end together
        // whatever their titles' and excerpts' lengths.
        readonly property real cardHeight: {
            let tallest = 0
            for (let i = 0; i < articles.count; ++i) {
                const card = articles.itemAt(i)
                if (card)
                    tallest = Math.max(tallest, card.implicitHeight)
            }
            return tallest
        }
        Repeater {
            id: articles
            model: section.sectionState === MacHomeViewModel.Content ? section.articles : []
            MacNewsArticleCard {
                required property var modelData
                width: section.columnWidth
                height: Math.max(implicitHeight, articleRow.cardHeight)
                article: modelData
                onSelect: {
                    section.selectedArticle = modelData
                    sheet.open()
                }
            }
        }
    }

    Rectangle {
        objectName: "emptyState"
        visible: section.sectionState === MacHomeViewModel.Empty
        width: section.width
        height: emptyColumn.implicitHeight + 80
        radius: 20
        color: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)
        border.width: 1
        border.color: Qt.rgba(AppPalette.border.r, AppPalette.border.g, AppPalette.border.b, 0.6)
        Column {
            id: emptyColumn
            anchors.centerIn: parent
            width: Math.min(400, section.width - 48)
            spacing: 12
            SymbolImage {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "sparkles"
                pixelSize: 28
                color: AppPalette.accent
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "No news articles published yet"
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.Bold
                color: "white"
            }
            Text {
                width: parent.width
                text: "Stay tuned for upcoming music releases, live artist interviews, backstage stories, and festival coverage."
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppPalette.secondaryText
            }
        }
    }

    HomeSectionFailure {
        width: section.width
        failed: section.sectionState === MacHomeViewModel.Failed
        message: section.message
        onRetry: section.retry()
    }

    NewsArticleSheet {
        id: sheet
        library: section.library
        article: section.selectedArticle
        onClosed: section.selectedArticle = null
    }
}
