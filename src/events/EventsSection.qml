import QtQuick
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages
import Tunora.Events

// "Upcoming Events": the given events as a row of 300 by 255 cards in the given order, or a card
// saying there are none. Each card opens its event; "See all" runs `seeAllAction` when one is
// given, else opens the events page.
Column {
    id: section
    objectName: "eventsSection"

    // The events to show: an EventCardListModel, shown as it is (neither sorted, filtered nor cut).
    required property QtObject events
    // What "See all" does instead of opening the events page; null for the page.
    property var seeAllAction: null
    property QtObject navigator: null

    function seeAll() {
        if (seeAllAction)
            seeAllAction()
        else if (navigator)
            navigator.push({ kind: "events" })
    }

    function openEvent(slug) {
        if (navigator)
            navigator.push({ kind: "event", value: slug })
    }

    spacing: 12

    RowLayout {
        objectName: "header"
        x: 18
        width: section.width - 36
        Text {
            text: "Upcoming Events"
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.weight: Font.Bold
            color: "white"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { Layout.fillWidth: true }
        PlainButton {
            id: seeAllButton
            focusPolicy: Qt.StrongFocus
            objectName: "seeAllButton"
            text: "See all"
            focusRadius: 6
            Accessible.role: section.seeAllAction ? Accessible.Button : Accessible.Link
            onClicked: section.seeAll()
            contentItem: Row {
                spacing: 4
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: seeAllButton.text
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    color: AppPalette.accent
                }
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.right"
                    pixelSize: 12
                    weight: Font.Bold
                    color: AppPalette.accent
                }
            }
        }
    }

    Rectangle {
        objectName: "emptyState"
        visible: cardRow.count === 0
        x: 18
        width: section.width - 36
        height: emptyColumn.implicitHeight + 64
        radius: 16
        color: AppPalette.cardFill
        border.width: 1
        border.color: AppPalette.border
        Accessible.role: Accessible.StaticText
        Accessible.name: "No upcoming events"

        Column {
            id: emptyColumn
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 12
            SymbolImage {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "calendar"
                pixelSize: 22
                color: AppPalette.accent
            }
            Text {
                width: parent.width
                text: "No upcoming events"
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 15
                font.weight: Font.Bold
                color: "white"
            }
            Text {
                width: parent.width
                text: "Check back soon \u2014 new events will appear here."
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppPalette.secondaryText
            }
        }
    }

    ListView {
        id: cardRow
        objectName: "cardRow"
        // No scroll view while there is nothing to scroll.
        visible: count > 0
        width: section.width
        height: 255 + 8
        orientation: ListView.Horizontal
        leftMargin: 18
        rightMargin: 18
        spacing: 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Cards are built as they come near the visible part of the row; one card beyond it is
        // ready, so Tab can walk on to it.
        cacheBuffer: 320
        model: section.events
        delegate: PlainButton {
            id: entry
            required property var card
            focusPolicy: Qt.StrongFocus
            objectName: "eventEntry:" + card.id
            width: 300
            height: 255
            text: card.accessibleName
            focusRadius: 20
            Accessible.role: Accessible.Link
            onClicked: section.openEvent(card.slug)
            contentItem: EventCard {
                event: entry.card
                corner: 18
                cardWidth: 300
            }
        }
    }
}
