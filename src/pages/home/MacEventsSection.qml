import QtQuick
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages

// "Upcoming Events": a row of at most six event cards, three placeholders while the events are
// on their way, the failure when they could not load, and a panel when there are none.
// "See all" opens the Events section.
Column {
    id: section
    objectName: "macEventsSection"

    // Event values, at most six.
    required property var events
    // A MacHomeViewModel.SectionState.
    required property int sectionState
    property string message: ""
    property bool pulsing: false

    readonly property bool isLoading: sectionState === MacHomeViewModel.Placeholder

    signal viewAll()
    signal openEvent(string slug)
    signal retry()

    spacing: 18

    // The heading and its link share the heading's baseline.
    RowLayout {
        width: section.width
        Text {
            text: "Upcoming Events"
            textFormat: Text.PlainText
            font.pixelSize: 28
            font.weight: Font.Black
            color: "white"
            Accessible.role: Accessible.Heading
            Accessible.name: text
            Layout.alignment: Qt.AlignBaseline
        }
        Item { Layout.fillWidth: true }
        SeeAllLink {
            Layout.alignment: Qt.AlignBaseline
            objectName: "seeAllButton"
            color: AppPalette.accent
            weight: Font.Bold
            Accessible.role: Accessible.Button
            onClicked: section.viewAll()
        }
    }

    ListView {
        objectName: "placeholderRow"
        visible: section.isLoading
        width: section.width
        height: 220
        orientation: ListView.Horizontal
        spacing: 20
        interactive: false
        model: section.isLoading ? 3 : 0
        delegate: MacCardSkeleton {
            width: 320
            height: 220
            pulsing: section.pulsing
        }
    }

    ListView {
        objectName: "eventRow"
        visible: section.sectionState === MacHomeViewModel.Content
        width: section.width
        height: 228
        topMargin: 4
        orientation: ListView.Horizontal
        spacing: 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: section.sectionState === MacHomeViewModel.Content ? section.events : []
        delegate: MacEventCard {
            required property var modelData
            event: modelData
            onOpen: (slug) => section.openEvent(slug)
        }
    }

    Rectangle {
        objectName: "emptyPanel"
        visible: section.sectionState === MacHomeViewModel.Empty
        width: section.width
        height: emptyColumn.implicitHeight + 88
        radius: 20
        color: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)
        border.width: 1
        border.color: Qt.rgba(AppPalette.border.r, AppPalette.border.g, AppPalette.border.b, 0.6)
        Column {
            id: emptyColumn
            anchors.centerIn: parent
            spacing: 12
            SymbolImage {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "calendar"
                pixelSize: 32
                color: AppPalette.accent
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "No upcoming events"
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.Bold
                color: "white"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Check back soon — new events will appear here."
                textFormat: Text.PlainText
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
}
