import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tunora.Shell
import Tunora.Pages
import Tunora.News

// The News section: the store's articles as cards under a row of category chips; a card opens
// its article in a sheet. Six still tiles while the first load runs, its failure with Try Again,
// and "No articles found" when the chosen chip (or the feed) has none. The chip row scrolls
// sideways when it is wider than the page.
BrowsePageFrame {
    id: page
    objectName: "macNewsView"

    property QtObject navigator: null
    property bool isOnScreen: false
    // The app's catalogue store.
    property QtObject library: null
    // The article the sheet shows; null while it is closed.
    property var selectedArticle: null

    readonly property MacNewsViewModel model: MacNewsViewModel {
        library: page.library
    }

    function openArticle(article) {
        selectedArticle = article
        sheet.open()
    }

    navigationTitle: "News"
    eyebrow: "STORIES & CULTURE"
    title: "News & Stories"
    subtitle: "Read the latest music journalism, industry drops, and artist profiles."

    Flickable {
        id: chipRow
        objectName: "categoryRow"
        width: page.columnWidth
        height: chips.height
        readonly property bool shown: page.model.categories.length >= 2
        visible: shown
        contentWidth: chips.width
        contentHeight: chips.height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.horizontal: ScrollBar {
            policy: chipRow.contentWidth > chipRow.width ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Row {
            id: chips
            spacing: 8
            Repeater {
                model: chipRow.shown ? page.model.categories : []
                ChoiceChip {
                    id: chip
                    required property string modelData
                    required property int index
                    readonly property bool isSelected: modelData === page.model.selectedCategory
                    objectName: "chip:" + index
                    text: modelData
                    focusRadius: height / 2 + 2
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 6
                    bottomPadding: 6
                    chosen: isSelected
                    onClicked: page.model.selectedCategory = modelData
                    // A chip reached from the keyboard scrolls into view.
                    onActiveFocusChanged: {
                        if (activeFocus) {
                            if (x < chipRow.contentX)
                                chipRow.contentX = x
                            else if (x + width > chipRow.contentX + chipRow.width)
                                chipRow.contentX = x + width - chipRow.width
                        }
                    }
                    background: Rectangle {
                        radius: height / 2
                        color: chip.isSelected ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.06)
                    }
                    contentItem: Text {
                        text: chip.modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: chip.isSelected ? Font.Bold : Font.Medium
                        color: chip.isSelected ? AppPalette.background : "white"
                    }
                }
            }
        }
    }

    BrowseCardGrid {
        id: placeholderGrid
        objectName: "placeholderGrid"
        width: page.columnWidth
        readonly property bool shown: page.model.contentState === BrowseCatalogModel.Placeholder
        visible: shown
        minimum: 280
        maximum: 380
        spacing: 22
        model: shown ? 6 : 0
        delegate: BrowsePlaceholderTile {
            width: placeholderGrid.cellWidth
            height: 240
            radius: 16
        }
    }

    HomeSectionFailure {
        width: page.columnWidth
        failed: page.model.contentState === BrowseCatalogModel.Failed
        message: page.model.message
        onRetry: page.model.retry()
    }

    BrowseEmptyStateBlock {
        width: page.columnWidth
        visible: page.model.contentState === BrowseCatalogModel.Empty
        symbol: "newspaper"
        title: "No articles found"
    }

    BrowseCardGrid {
        id: articleGrid
        objectName: "articleGrid"
        width: page.columnWidth
        readonly property bool shown: page.model.contentState === BrowseCatalogModel.Content
        visible: shown
        minimum: 280
        maximum: 380
        spacing: 22
        model: shown ? page.model.filteredArticles : []
        delegate: MacNewsArticleFullCard {
            required property var modelData
            width: articleGrid.cellWidth
            // As high as the tallest card: a card with a shorter title ends with its row.
            height: Math.max(implicitHeight, articleGrid.measuredHeight)
            article: modelData
            onSelect: page.openArticle(modelData)
        }
    }

    NewsArticleSheet {
        id: sheet
        library: page.library
        article: page.selectedArticle
        onClosed: page.selectedArticle = null
    }
}
