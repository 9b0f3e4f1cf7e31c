import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell
import Tunora.Pages
import Tunora.Stations

// One station: its cover with the name, description and counts, "Play Station" and the like button,
// the song count and a row per song. A row plays the whole station from its song. Signed out, the
// like button opens the sign-in sheet.
Item {
    id: page
    objectName: "stationDetailView"
    // Opened while its station still loads, the page itself holds the focus until "Play Station"
    // exists: it is named, so a screen reader hears no empty stop first.
    Accessible.role: Accessible.Pane
    Accessible.name: page.model.hasDetail && page.station.name ? page.station.name : "Station"

    property QtObject navigator: null
    property bool isOnScreen: false
    property string slug: ""
    property QtObject library: null
    property QtObject player: null
    property QtObject downloads: null
    property bool isSignedIn: false
    // The sign-in page the sheet shows; null shows a placeholder.
    property Component signInPage: null

    readonly property StationDetailViewModel model: StationDetailViewModel {
        library: page.library
        player: page.player
        slug: page.slug
        isSignedIn: page.isSignedIn
        isOnScreen: page.isOnScreen
    }
    readonly property var station: model.station
    // The cover runs up behind the window's toolbar, its back button on a dark disc.
    readonly property bool reachesUnderToolbar: true

    Rectangle {
        anchors.fill: parent
        color: AppPalette.background
    }

    Item {
        objectName: "loadingIndicator"
        anchors.fill: parent
        visible: page.model.isLoading
        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
            palette.dark: AppPalette.accent
        }
    }

    ErrorStateView {
        objectName: "errorState"
        anchors.fill: parent
        visible: !page.model.isLoading && page.model.errorMessage.length > 0
        message: page.model.errorMessage
        onRetry: page.model.load()
    }

    Flickable {
        id: scroller
        objectName: "stationContent"
        anchors.fill: parent
        visible: !page.model.isLoading && page.model.errorMessage.length === 0 && page.model.hasDetail
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Accessible.role: Accessible.Pane
        Accessible.name: page.station.name ?? "Station"

        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }

        // The focused control is kept in view, clear of the toolbar over the page's top; the song
        // rows are built as they come into view, so Tab walks on through every song.
        FocusFollower {
            scope: scroller
            margin: 24 + 52
        }

        Column {
            id: column
            width: scroller.width

            Item {
                objectName: "stationHeader"
                width: parent.width
                height: 280
                clip: true

                RoundedGradient {
                    objectName: "headerGradient"
                    anchors.fill: parent
                    visible: !(page.station.coverURL && page.station.coverURL.length > 0)
                    startColor: Qt.rgba(255 / 255, 122 / 255, 22 / 255, 1)
                    endColor: Qt.rgba(255 / 255, 49 / 255, 95 / 255, 1)
                }
                RemoteImage {
                    objectName: "headerCover"
                    anchors.fill: parent
                    visible: page.station.coverURL ? page.station.coverURL.length > 0 : false
                    url: page.station.coverURL ?? ""
                    cornerRadius: 0
                    placeholderSymbol: "music.note"
                    targetPixels: 900
                }
                Rectangle {
                    objectName: "headerScrim"
                    anchors.fill: parent
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.12) }
                        GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.78) }
                    }
                }
                Column {
                    x: 18
                    width: parent.width - 36
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 18
                    spacing: 8
                    ShadowedText {
                        objectName: "stationName"
                        width: parent.width
                        text: page.station.name ?? ""
                        font.pixelSize: 24
                        font.weight: Font.Bold
                        color: "white"
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        objectName: "stationDescription"
                        width: parent.width
                        visible: text.length > 0
                        text: page.station.description ?? ""
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: Qt.rgba(1, 1, 1, 0.85)
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                    }
                    Row {
                        spacing: 12
                        Repeater {
                            model: [
                                { symbol: "play.fill", count: page.station.playCount ?? "0", accent: false },
                                { symbol: "eye.fill", count: page.station.viewCount ?? "0", accent: false },
                                { symbol: page.model.isLiked ? "heart.fill" : "heart", count: page.model.likeCount,
                                  accent: page.model.isLiked }
                            ]
                            Row {
                                required property var modelData
                                spacing: 4
                                SymbolImage {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: modelData.symbol
                                    pixelSize: 12
                                    color: modelData.accent ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.9)
                                }
                                Text {
                                    objectName: "headerCount"
                                    text: modelData.count
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    color: modelData.accent ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.9)
                                }
                            }
                        }
                        Rectangle {
                            objectName: "customCoverBadge"
                            visible: page.station.hasCustomCover ?? false
                            width: badgeText.implicitWidth + 16
                            height: badgeText.implicitHeight + 8
                            radius: height / 2
                            color: AppPalette.accent
                            Text {
                                id: badgeText
                                anchors.centerIn: parent
                                text: "Custom cover"
                                font.pixelSize: 11
                                font.weight: Font.Bold
                                color: "white"
                            }
                        }
                    }
                }
            }

            Row {
                objectName: "actionRow"
                x: 18
                topPadding: 16
                bottomPadding: 16
                width: parent.width - 36
                spacing: 12

                PlainButton {
                    id: playButton
                    focusPolicy: Qt.StrongFocus
                    objectName: "playStationButton"
                    text: "Play Station"
                    enabled: page.model.canPlay
                    width: parent.width - likeButton.width - 12
                    height: 52
                    focusRadius: 28
                    onClicked: page.model.playStation()
                    background: Rectangle {
                        radius: height / 2
                        color: AppPalette.accent
                        opacity: playButton.enabled ? 1 : 0.45
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 8
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "play.fill"
                                pixelSize: 16
                                color: "white"
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: playButton.text
                                font.pixelSize: 14
                                font.weight: Font.Bold
                                color: "white"
                            }
                        }
                    }
                }

                PlainButton {
                    id: likeButton
                    focusPolicy: Qt.StrongFocus
                    objectName: "likeButton"
                    text: page.model.isLiked ? "Liked" : "Like"
                    enabled: !page.model.isLikeInFlight
                    height: 52
                    width: likeRow.implicitWidth + 36
                    focusRadius: 28
                    onClicked: page.model.toggleLike()
                    background: Rectangle {
                        radius: height / 2
                        color: page.model.isLiked ? Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.12)
                                                  : "transparent"
                        border.width: 1.5
                        border.color: page.model.isLiked ? AppPalette.accent : AppPalette.border
                    }
                    contentItem: Item {
                        Row {
                            id: likeRow
                            anchors.centerIn: parent
                            spacing: 6
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: page.model.isLiked ? "heart.fill" : "heart"
                                pixelSize: 14
                                color: page.model.isLiked ? AppPalette.accent : "white"
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: likeButton.text
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                color: page.model.isLiked ? AppPalette.accent : "white"
                            }
                        }
                    }
                }
            }

            Row {
                objectName: "songsLine"
                x: 18
                topPadding: 8
                bottomPadding: 8
                spacing: 8
                Text {
                    objectName: "songsText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.model.songsText
                    font.pixelSize: 17
                    font.weight: Font.Bold
                    color: "white"
                }
                Text {
                    objectName: "totalText"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text.length > 0
                    text: page.model.totalText
                    font.pixelSize: 14
                    color: AppPalette.secondaryText
                }
            }

            BrowseCardGrid {
                id: songRows
                objectName: "songRows"
                x: 18
                width: parent.width - 36
                minimum: Math.max(10, width)
                maximum: Math.max(10, width)
                spacing: 0
                model: page.model.hasDetail ? page.model.songs : []
                delegate: StationSongRow {
                    required property var modelData
                    required property int index
                    width: songRows.cellWidth
                    song: modelData
                    downloads: page.downloads
                    onPlay: page.model.playStationStartingAt(index)
                }
            }

            Item {
                width: parent.width
                height: 120
            }
        }
    }

    // The like button that asked for signing in takes the focus back when the sheet closes.
    property Item returnFocusTo: null
    BrowseSignInSheet {
        id: sheet
        signInPage: page.signInPage
        onClosed: {
            page.model.showAuth = false
            if (page.returnFocusTo && page.returnFocusTo.visible)
                FocusMoves.give(page.returnFocusTo, FocusMoves.reason())
            page.returnFocusTo = null
        }
    }
    Connections {
        target: page.model
        function onShowAuthChanged() {
            if (!page.model.showAuth)
                return
            page.returnFocusTo = page.Window.window ? page.Window.window.activeFocusItem : null
            sheet.open()
        }
    }
}
