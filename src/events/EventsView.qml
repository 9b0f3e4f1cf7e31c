import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell
import Tunora.Pages
import Tunora.Events

// The Events section: every live event, filtered at each keystroke by a search text and by the
// Upcoming, Past, Free and All tabs; a card opens its event. F5 or Ctrl+R loads the list again.
BrowsePageFrame {
    id: page
    objectName: "eventsView"

    property QtObject navigator: null
    property bool isOnScreen: false
    property QtObject library: null

    readonly property EventsViewModel model: EventsViewModel {
        library: page.library
        isOnScreen: page.isOnScreen
    }
    readonly property int content: model.content

    function openEvent(slug) {
        if (navigator)
            navigator.push({ kind: "event", value: slug })
    }

    navigationTitle: "Events"
    eyebrow: ""
    title: "Events"
    subtitle: ""

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: page.isOnScreen
        onActivated: page.model.refresh()
    }

    TextField {
        id: search
        objectName: "searchField"
        width: Math.min(page.columnWidth, 420)
        placeholderText: "Date, place, etc."
        text: page.model.query
        onTextEdited: page.model.query = text
        color: "white"
        placeholderTextColor: AppPalette.placeholderText
        Accessible.name: "Search events"
        background: Rectangle {
            radius: 10
            color: AppPalette.cardFill
            border.width: search.activeFocus ? 2 : 1
            border.color: search.activeFocus ? AppPalette.accent : AppPalette.border
        }
    }

    LoadingStateView {
        objectName: "loadingState"
        width: page.columnWidth
        visible: page.content === EventsViewModel.Loading
        label: ""
        tint: AppPalette.accent
    }

    ErrorStateView {
        objectName: "errorState"
        width: page.columnWidth
        visible: page.content === EventsViewModel.Failed
        message: page.model.errorMessage
        onRetry: page.model.retry()
    }

    Row {
        objectName: "tabRow"
        spacing: 8
        visible: page.content === EventsViewModel.Loaded
        Repeater {
            model: page.model.tabs
            PlainTab {
                id: tab
                required property string modelData
                readonly property bool isActive: page.model.activeTab === modelData
                objectName: "tab:" + modelData
                text: modelData
                active: isActive
                focusRadius: height / 2
                ringColor: "white"
                leftPadding: 14
                rightPadding: 14
                topPadding: 8
                bottomPadding: 8
                onClicked: page.model.activeTab = modelData
                background: Rectangle {
                    radius: height / 2
                    color: tab.isActive ? AppPalette.accent : AppPalette.cardFill
                    border.width: 1
                    border.color: tab.isActive ? "transparent" : AppPalette.border
                }
                contentItem: Text {
                    text: tab.modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    color: tab.isActive ? Qt.rgba(15 / 255, 23 / 255, 42 / 255, 1) : AppPalette.secondaryText
                }
            }
        }
    }

    Column {
        objectName: "emptyState"
        width: page.columnWidth
        spacing: 16
        visible: page.content === EventsViewModel.Loaded && page.model.eventCount === 0
        Rectangle {
            objectName: "emptyIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 56
            radius: 16
            color: AppPalette.cardFill
            border.width: 1
            border.color: AppPalette.border
            SymbolImage {
                anchors.centerIn: parent
                name: "calendar"
                pixelSize: 22
                color: AppPalette.accent
            }
        }
        Text {
            width: parent.width
            text: "No events match your criteria"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 16
            font.weight: Font.Bold
            color: "white"
        }
        Text {
            width: parent.width
            text: "Try adjusting your search terms, location, or tab filters."
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppPalette.secondaryText
        }
        PlainButton {
            id: resetButton
            focusPolicy: Qt.StrongFocus
            objectName: "resetFiltersButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Reset filters"
            focusRadius: height / 2 + 2
            leftPadding: 16
            rightPadding: 16
            topPadding: 8
            bottomPadding: 8
            onClicked: page.model.resetFilters()
            background: Rectangle { radius: height / 2; color: AppPalette.accent }
            contentItem: Text {
                text: resetButton.text
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Bold
                color: Qt.rgba(15 / 255, 23 / 255, 42 / 255, 1)
            }
        }
    }

    KeyboardListView {
        id: list
        objectName: "eventList"
        width: page.columnWidth
        // The list scrolls itself and builds only the cards in view; the keyboard row is kept in
        // view by the list.
        height: Math.max(300, page.height - 260)
        clip: true
        visible: page.content === EventsViewModel.Loaded && count > 0
        spacing: 16
        // The last card clears the player bar that may lie over the page's foot.
        topMargin: 16
        bottomMargin: 136
        model: page.model.events
        Accessible.name: "Events"
        onRowActivated: (index) => itemAtIndex(index) && itemAtIndex(index).activate()
        // Another tab is another list: it starts at its first card, for the keyboard too.
        Connections {
            target: page.model
            function onActiveTabChanged() {
                list.keyboardRow = -1
                list.positionViewAtBeginning()
                list.contentY = list.originY - list.topMargin
            }
        }
        delegate: EventGridCard {
            id: card
            required property int index
            required property string slug
            required property string accessibleName
            width: list.width
            height: 240
            hasKeyboardFocus: list.hasKeyboardRow(index)
            Accessible.role: Accessible.Link
            Accessible.name: accessibleName
            Accessible.onPressAction: activate()
            function activate() { page.openEvent(slug) }
            TapHandler { onTapped: card.activate() }
        }
    }
}
