import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell
import Tunora.Pages
import Tunora.Events

// One event: the hero (picture, status badge, title, date and place), the Date and Time tiles,
// the venue card with "Open Maps", "Buy Ticket" or an inert "Sold Out" or "Details", the share
// button that opens the event's public page, and the performing artists. Loaded afresh each time
// the page comes on screen.
Rectangle {
    id: page
    objectName: "eventDetailView"

    required property QtObject navigator
    required property string slug
    property bool isOnScreen: false
    property QtObject library: null

    readonly property EventDetailViewModel model: EventDetailViewModel {
        library: page.library
        slug: page.slug
        isOnScreen: page.isOnScreen
    }
    readonly property int content: model.content

    color: AppPalette.background
    Accessible.role: Accessible.Pane
    Accessible.name: model.title.length > 0 ? model.title : "Event"

    LoadingStateView {
        objectName: "loadingState"
        anchors.fill: parent
        visible: page.content === EventDetailViewModel.Loading
        label: ""
        tint: AppPalette.accent
    }

    ErrorStateView {
        objectName: "errorState"
        anchors.fill: parent
        visible: page.content === EventDetailViewModel.Failed
        message: page.model.errorMessage
        onRetry: page.model.retry()
    }

    // Keeps the focused control in view as Tab moves it.
    FocusFollower { scope: page }

    Flickable {
        id: scroller
        objectName: "eventScroll"
        anchors.fill: parent
        visible: page.content === EventDetailViewModel.Loaded
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            width: scroller.width

            Item {
                objectName: "hero"
                width: parent.width
                height: 320
                clip: true
                RoundedGradient {
                    anchors.fill: parent
                    visible: page.model.imageUrl.toString().length === 0
                    startColor: Qt.rgba(37 / 255, 35 / 255, 47 / 255, 1)
                    endColor: Qt.rgba(22 / 255, 21 / 255, 26 / 255, 1)
                }
                RemoteImage {
                    anchors.fill: parent
                    visible: page.model.imageUrl.toString().length > 0
                    url: page.model.imageUrl
                    placeholderSymbol: "music.note"
                    targetPixels: 900
                }
                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.1) }
                        GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.78) }
                    }
                }
                Column {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 18
                    spacing: 8
                    Rectangle {
                        objectName: "statusBadge"
                        width: badgeRow.implicitWidth + 16
                        height: badgeRow.implicitHeight + 10
                        radius: height / 2
                        color: Qt.rgba(5 / 255, 46 / 255, 22 / 255, 0.9)
                        border.width: 1
                        border.color: Qt.rgba(34 / 255, 197 / 255, 94 / 255, 0.3)
                        Row {
                            id: badgeRow
                            anchors.centerIn: parent
                            spacing: 6
                            SymbolImage {
                                visible: page.model.statusBadge !== "Sold out"
                                name: "sparkles"
                                pixelSize: 11
                                color: Qt.rgba(134 / 255, 239 / 255, 172 / 255, 1)
                            }
                            Text {
                                text: page.model.statusBadge
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: Font.Bold
                                color: Qt.rgba(134 / 255, 239 / 255, 172 / 255, 1)
                            }
                        }
                    }
                    ShadowedText {
                        objectName: "eventTitle"
                        width: parent.width
                        text: page.model.title
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pixelSize: 22
                        font.weight: Font.Bold
                        color: "white"
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    // Long texts end where the hero does. The date and the time share the line:
                    // each takes what it needs, and a long one leaves the other half at least.
                    Row {
                        id: scheduleRow
                        width: parent.width
                        spacing: 8
                        readonly property real room: Math.max(0, width - calendarSymbol.width - spacing
                                                                 - (scheduleTime.visible ? spacing : 0))
                        SymbolImage { id: calendarSymbol; name: "calendar"; pixelSize: 12; color: Qt.rgba(1, 1, 1, 0.9) }
                        Text {
                            objectName: "scheduleDate"
                            width: Math.min(implicitWidth, scheduleTime.visible
                                            ? Math.max(scheduleRow.room / 2, scheduleRow.room - scheduleTime.implicitWidth)
                                            : scheduleRow.room)
                            text: page.model.dateText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Qt.rgba(1, 1, 1, 0.9)
                        }
                        Text {
                            id: scheduleTime
                            objectName: "scheduleTime"
                            width: Math.min(implicitWidth, Math.max(0, parent.width - x))
                            visible: page.model.timeText.length > 0
                            text: "\u00B7 " + page.model.timeText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            color: Qt.rgba(1, 1, 1, 0.8)
                        }
                    }
                    Row {
                        width: parent.width
                        spacing: 6
                        visible: page.model.placeText.length > 0
                        SymbolImage { name: "mappin.circle.fill"; pixelSize: 12; color: Qt.rgba(1, 1, 1, 0.85) }
                        Text {
                            objectName: "heroPlace"
                            width: Math.min(implicitWidth, Math.max(0, parent.width - x))
                            text: page.model.placeText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            color: Qt.rgba(1, 1, 1, 0.85)
                        }
                    }
                }
            }

            Column {
                objectName: "details"
                x: 18
                width: parent.width - 36
                topPadding: 18
                bottomPadding: 80
                spacing: 16

                Row {
                    objectName: "infoGrid"
                    width: parent.width
                    spacing: 12
                    Repeater {
                        model: page.model.timeText.length > 0
                               ? [{ icon: "calendar", title: "Date", value: page.model.dateText },
                                  { icon: "clock.fill", title: "Time", value: page.model.timeText }]
                               : [{ icon: "calendar", title: "Date", value: page.model.dateText }]
                        Rectangle {
                            required property var modelData
                            objectName: "tile:" + modelData.title
                            id: tile
                            width: (parent.width - 12) / 2
                            height: Math.max(64, tileRow.implicitHeight + 24)
                            radius: 14
                            color: AppPalette.cardFill
                            border.width: 1
                            border.color: AppPalette.border
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.title + ": " + modelData.value
                            Row {
                                id: tileRow
                                x: 12
                                width: parent.width - 24
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 10
                                Rectangle {
                                    width: 40; height: 40; radius: 10
                                    color: AppPalette.cardFill
                                    border.width: 1
                                    border.color: AppPalette.border
                                    SymbolImage { anchors.centerIn: parent; name: modelData.icon; color: AppPalette.accent }
                                }
                                Column {
                                    // What the icon leaves: a long value wraps, then ends, inside the tile.
                                    width: tileRow.width - 50
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2
                                    Text {
                                        width: parent.width
                                        elide: Text.ElideRight
                                        text: modelData.title
                                        textFormat: Text.PlainText
                                        font.pixelSize: 10
                                        font.weight: Font.Bold
                                        font.letterSpacing: 0.5
                                        color: AppPalette.secondaryText
                                    }
                                    Text {
                                        objectName: "tileValue"
                                        width: parent.width
                                        text: modelData.value
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                        font.pixelSize: 12
                                        font.weight: Font.Bold
                                        color: "white"
                                    }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "venueCard"
                    width: parent.width
                    height: 64
                    radius: 14
                    color: AppPalette.cardFill
                    border.width: 1
                    border.color: AppPalette.border
                    Rectangle {
                        id: pin
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40; height: 40; radius: 10
                        color: AppPalette.cardFill
                        border.width: 1
                        border.color: AppPalette.border
                        SymbolImage { anchors.centerIn: parent; name: "mappin.and.ellipse"; color: AppPalette.accent }
                    }
                    Column {
                        anchors.left: pin.right
                        anchors.leftMargin: 10
                        anchors.right: mapsButton.left
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            text: "Venue & Location"
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            font.weight: Font.Bold
                            color: AppPalette.secondaryText
                        }
                        Text {
                            objectName: "venueLine"
                            width: parent.width
                            text: page.model.venueLine
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            font.weight: Font.Bold
                            color: "white"
                        }
                        Text {
                            objectName: "addressLine"
                            width: parent.width
                            visible: page.model.addressLine.length > 0
                            text: page.model.addressLine
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 11
                            color: AppPalette.secondaryText
                        }
                    }
                    PlainButton {
                        id: mapsButton
                        focusPolicy: Qt.StrongFocus
                        objectName: "openMapsButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.model.hasMapLink
                        width: visible ? implicitWidth : 0
                        text: "Open Maps"
                        focusRadius: height / 2 + 2
                        leftPadding: 10
                        rightPadding: 10
                        topPadding: 8
                        bottomPadding: 8
                        onClicked: page.model.openMap()
                        help: page.model.mapHost
                        background: Rectangle {
                            radius: height / 2
                            color: AppPalette.cardFill
                            border.width: 1
                            border.color: AppPalette.border
                        }
                        contentItem: Row {
                            spacing: 4
                            Text {
                                text: "Open Maps"
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: Font.Bold
                                color: AppPalette.accent
                            }
                            SymbolImage { name: "arrow.up.right"; pixelSize: 11; color: AppPalette.accent }
                        }
                    }
                }

                Row {
                    objectName: "callToActionRow"
                    width: parent.width
                    spacing: 12
                    readonly property real controlWidth: width - 52 - spacing

                    PlainButton {
                        id: buyButton
                        focusPolicy: Qt.StrongFocus
                        objectName: "buyTicketButton"
                        visible: page.model.ticketControl === EventDetailViewModel.BuyTicket
                        width: parent.controlWidth
                        height: 52
                        text: "Buy Ticket"
                        focusRadius: 28
                        onClicked: page.model.openTicket()
                        help: page.model.ticketHost
                        background: Rectangle { radius: 26; color: AppPalette.accent }
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 8
                                SymbolImage { name: "ticket.fill"; color: Qt.rgba(15 / 255, 23 / 255, 42 / 255, 1) }
                                Text {
                                    text: "Buy Ticket"
                                    textFormat: Text.PlainText
                                    font.pixelSize: 14
                                    font.weight: Font.Bold
                                    color: Qt.rgba(15 / 255, 23 / 255, 42 / 255, 1)
                                }
                                SymbolImage { name: "arrow.up.right"; pixelSize: 11; color: Qt.rgba(15 / 255, 23 / 255, 42 / 255, 1) }
                            }
                        }
                    }
                    Rectangle {
                        objectName: "ticketStatusPill"
                        visible: !buyButton.visible
                        width: parent.controlWidth
                        height: 52
                        radius: 26
                        color: AppPalette.cardFill
                        border.width: 1
                        border.color: AppPalette.border
                        readonly property string title: page.model.ticketControl === EventDetailViewModel.SoldOut
                                                        ? "Sold Out" : "Details"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: title
                        Row {
                            anchors.centerIn: parent
                            spacing: 8
                            SymbolImage {
                                name: parent.parent.title === "Sold Out" ? "ticket.fill" : "info.circle"
                                color: AppPalette.secondaryText
                            }
                            Text {
                                objectName: "ticketStatusText"
                                text: parent.parent.title
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                font.weight: Font.Bold
                                color: AppPalette.secondaryText
                            }
                        }
                    }
                    PlainButton {
                        focusPolicy: Qt.StrongFocus
                        objectName: "shareButton"
                        width: 52
                        height: 52
                        text: "Open the event's public page"
                        focusRadius: 28
                        onClicked: page.model.share()
                        background: Rectangle {
                            radius: 26
                            color: AppPalette.cardFill
                            border.width: 1
                            border.color: AppPalette.border
                        }
                        contentItem: Item {
                            SymbolImage { anchors.centerIn: parent; name: "square.and.arrow.up"; color: "white" }
                        }
                    }
                }

                Column {
                    objectName: "performingArtists"
                    width: parent.width
                    spacing: 8
                    visible: page.model.artists.length > 0
                    Text {
                        text: "Performing Artists"
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        font.weight: Font.Bold
                        color: "white"
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    // One row that scrolls sideways, however many artists play.
                    Flickable {
                        objectName: "artistChips"
                        width: parent.width
                        height: chipRow.implicitHeight
                        contentWidth: chipRow.implicitWidth
                        contentHeight: height
                        flickableDirection: Flickable.HorizontalFlick
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        Row {
                            id: chipRow
                            spacing: 10
                            Repeater {
                                model: page.model.artists
                                PlainButton {
                                    id: chip
                                    required property var modelData
                                    required property int index
                                    readonly property bool isGuest: modelData.isGuest
                                    focusPolicy: Qt.StrongFocus
                                    objectName: "artistChip:" + index
                                    text: modelData.name
                                    // A guest without a link of its own is a label, not a control.
                                    enabled: !isGuest || modelData.hasLink
                                    focusRadius: height / 2 + 2
                                    leftPadding: 8
                                    rightPadding: 8
                                    topPadding: 6
                                    bottomPadding: 6
                                    Accessible.role: isGuest ? Accessible.Link : Accessible.Button
                                    onClicked: {
                                        if (isGuest)
                                            page.model.openGuest(index)
                                        else if (page.navigator)
                                            page.navigator.push({ kind: "artist", value: modelData.slug })
                                    }
                                    background: Rectangle {
                                        radius: height / 2
                                        color: chip.isGuest ? Qt.rgba(69 / 255, 10 / 255, 10 / 255, 0.6) : AppPalette.cardFill
                                        border.width: 1
                                        border.color: chip.isGuest ? Qt.rgba(239 / 255, 68 / 255, 68 / 255, 0.35) : AppPalette.border
                                    }
                                    contentItem: Row {
                                        spacing: 6
                                        RemoteImage {
                                            visible: chip.modelData.avatarUrl.toString().length > 0
                                            width: 20; height: 20
                                            url: chip.modelData.avatarUrl
                                            cornerRadius: 10
                                            targetPixels: 80
                                        }
                                        Text {
                                            text: chip.modelData.name
                                            textFormat: Text.PlainText
                                            font.pixelSize: 12
                                            font.weight: Font.Bold
                                            color: chip.isGuest ? Qt.rgba(254 / 255, 202 / 255, 202 / 255, 1) : "white"
                                        }
                                        SymbolImage {
                                            visible: chip.isGuest
                                            name: "play.circle.fill"
                                            pixelSize: 10
                                            color: "red"
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
