import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Shapes
import Tunora.Shell
import Tunora.Downloads
import Tunora.Playback
import Tunora.Library
import Tunora.Pages

// One song: its cover, figures, the play, like, save and download controls, "More by" and its
// music video, over a gradient of the cover's colour. Offline it shows the downloaded copy, or a
// notice when there is none.
Rectangle {
    id: page
    // Keeps the focused control in view as Tab and the arrow keys move it.
    FocusFollower { scope: page }
    objectName: "songDetailView"

    required property QtObject navigator
    required property string slug
    property string recommendationID: ""
    property bool isOnScreen: false
    property QtObject library: null
    property QtObject player: null
    property QtObject preferences: null
    property QtObject downloads: null
    // The app's analytics service; undefined without one.
    property var analytics

    readonly property SongDetailViewModel model: SongDetailViewModel {
        library: page.library
        player: page.player
        preferences: page.preferences
        downloads: page.downloads
        analytics: page.analytics
        slug: page.slug
        recommendationID: page.recommendationID
        isOnScreen: page.isOnScreen
    }
    readonly property int pageState: model.pageState

    color: "black"

    // The Menu key and Shift+F10 open the song's menu from wherever the focus is on the page.
    Keys.onPressed: (event) => songMenuArea.handleKey(event)

    // The page's gradient of the cover's colour.
    Rectangle {
        objectName: "backgroundGradient"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(page.model.ambientColor.r, page.model.ambientColor.g, page.model.ambientColor.b, 0.98) }
            GradientStop { position: 0.5; color: Qt.rgba(page.model.ambientColor.r, page.model.ambientColor.g, page.model.ambientColor.b, 0.72) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.9) }
        }
    }

    // What the page says while it loads; it keeps the focus it was given until the page hands it
    // to its first control.
    LoadingStateView {
        id: loadingView
        objectName: "loadingView"
        active: page.pageState === SongDetailViewModel.Loading
        anchors.centerIn: parent
        label: "Loading song\u2026"
        tint: "white"
        labelColor: "white"
    }

    ColumnLayout {
        objectName: "offlinePage"
        // Without a control, it takes the focus from the loading label when the load ends offline.
        readonly property bool standsInForContent: true
        visible: page.pageState === SongDetailViewModel.OfflineFailure
        anchors.fill: parent
        spacing: 20
        Accessible.role: Accessible.StaticText
        Accessible.name: "You're Offline"
        Accessible.focusable: true

        Item { Layout.fillHeight: true }
        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            name: "wifi.slash"
            pixelSize: 52
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "You're Offline"
            font.pixelSize: 22
            font.weight: Font.Bold
            color: "white"
        }
        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            text: "Download this song to listen without an internet connection."
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: Qt.rgba(1, 1, 1, 0.7)
        }
        Item { Layout.fillHeight: true }
    }

    Loader {
        objectName: "errorStateSlot"
        anchors.fill: parent
        anchors.margins: 16
        active: page.pageState === SongDetailViewModel.Failure
        sourceComponent: ErrorStateView {
            objectName: "errorState"
            message: page.model.errorMessage
            onRetry: page.model.retryLoad()
        }
    }

    Flickable {
        id: detailPage
        objectName: "detailPage"
        visible: page.pageState === SongDetailViewModel.Loaded
        anchors.fill: parent
        contentWidth: width
        contentHeight: detailSlot.height + 18 + 130
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        // Made once the song is in: before, its controls would be named after a song not read
        // yet ("Play ", "Go to artist: ").
        Loader {
            id: detailSlot
            objectName: "detailSlot"
            x: 22
            y: 18
            width: detailPage.width - 44
            height: item ? item.implicitHeight : 0
            active: page.model.hasDetail
            sourceComponent: detailComponent
        }
    }

    Component {
        id: detailComponent

        ColumnLayout {
            id: detailContent
            objectName: "detailContent"
            spacing: 24

            // The cover: the downloaded file when there is one.
            Item {
                objectName: "artwork"
                readonly property real side: Math.min(350, detailContent.width)
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: side
                Layout.preferredHeight: side
                RoundedShadow {
                    anchors.fill: parent
                    radius: 12
                    blurRadius: 22
                    offsetY: 14
                    color: Qt.rgba(0, 0, 0, 0.34)
                }
                RemoteImage {
                    anchors.fill: parent
                    url: page.model.artworkURL
                    cornerRadius: 12
                    placeholderSymbol: "music.note"
                    targetPixels: 1200
                }
            }

            ColumnLayout {
                objectName: "headerSection"
                Layout.fillWidth: true
                spacing: 7

                Text {
                    objectName: "title"
                    Layout.fillWidth: true
                    text: page.model.title
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 30
                    font.weight: Font.Bold
                    color: "white"
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                PlainButton {
                    focusPolicy: Qt.StrongFocus
                    objectName: "artistLink"
                    visible: page.model.artistSlug.length > 0
                    Layout.alignment: Qt.AlignHCenter
                    text: "Go to artist: " + page.model.artistName
                    onClicked: page.navigator.push({ kind: "artist", value: page.model.artistSlug })
                    contentItem: Text {
                        text: page.model.artistName
                        textFormat: Text.PlainText
                        font.pixelSize: 22
                        color: Qt.rgba(1, 1, 1, 0.88)
                    }
                }
                Text {
                    objectName: "artistName"
                    visible: page.model.artistSlug.length === 0
                    Layout.alignment: Qt.AlignHCenter
                    text: page.model.artistName
                    textFormat: Text.PlainText
                    font.pixelSize: 22
                    color: Qt.rgba(1, 1, 1, 0.88)
                }

                Row {
                    objectName: "genreLine"
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 4

                    PlainButton {
                        focusPolicy: Qt.StrongFocus
                        objectName: "genreLink"
                        visible: page.model.genre.length > 0
                        text: page.model.genre
                        onClicked: page.navigator.push({ kind: "genre", value: page.model.genre })
                        contentItem: Text {
                            text: page.model.genre
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            color: Qt.rgba(1, 1, 1, 0.88)
                        }
                    }
                    Text {
                        objectName: "noGenre"
                        visible: page.model.genre.length === 0
                        text: "Music"
                        font.pixelSize: 15
                        color: Qt.rgba(1, 1, 1, 0.67)
                    }
                    Text {
                        objectName: "year"
                        visible: text.length > 0
                        text: page.model.yearText
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: Qt.rgba(1, 1, 1, 0.67)
                    }
                }

                Row {
                    objectName: "countsLine"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 2
                    spacing: 12

                    Row {
                        spacing: 4
                        SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "play.fill"; pixelSize: 11; color: Qt.rgba(1, 1, 1, 0.54) }
                        Text {
                            objectName: "playsText"
                            text: page.model.playsText
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: Qt.rgba(1, 1, 1, 0.54)
                        }
                    }
                    Row {
                        spacing: 4
                        SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "eye.fill"; pixelSize: 11; color: Qt.rgba(1, 1, 1, 0.54) }
                        Text {
                            objectName: "viewsText"
                            text: page.model.viewsText
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: Qt.rgba(1, 1, 1, 0.54)
                        }
                    }
                }
            }

            Row {
                objectName: "libraryButtons"
                Layout.alignment: Qt.AlignHCenter
                spacing: 18

                // Two fixed buttons that follow the state: rebuilt with it, they would drop the focus.
                Repeater {
                    model: [
                        { name: "likeButton", kind: "like", on: "Unlike", off: "Like", onSymbol: "heart.fill", offSymbol: "heart" },
                        { name: "saveButton", kind: "save", on: "Unsave", off: "Save", onSymbol: "star.fill", offSymbol: "star" }
                    ]
                    delegate: PlainButton {
                        id: libraryButton
                        required property var modelData
                        required property int index
                        focusPolicy: Qt.StrongFocus
                        objectName: modelData.name
                        readonly property bool isSet: index === 0 ? page.model.isLiked : page.model.isSaved
                        readonly property bool isUnknown: index === 0 ? page.model.isLikeUnknown : page.model.isSaveUnknown
                        // A state nobody could read shows neither label; a click reads it again.
                        readonly property var unchecked: isUnknown ? LibraryController.uncheckedLabel(modelData.kind) : null
                        readonly property string label: unchecked ? unchecked.title : isSet ? modelData.on : modelData.off
                        readonly property string symbol: unchecked ? unchecked.symbol : isSet ? modelData.onSymbol : modelData.offSymbol
                        text: label
                        Accessible.description: unchecked ? unchecked.description : ""
                        help: unchecked ? unchecked.description : ""
                        focusRadius: height / 2 + 2
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 10
                        bottomPadding: 10
                        onClicked: index === 0 ? page.model.toggleLike() : page.model.toggleSave()
                        background: Rectangle { radius: height / 2; color: Qt.rgba(1, 1, 1, 0.12) }
                        contentItem: Row {
                            spacing: 6
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: libraryButton.symbol
                                pixelSize: 14
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: libraryButton.label
                                font.pixelSize: 15
                                font.weight: Font.Bold
                                color: "white"
                            }
                        }
                    }
                }
            }

            Row {
                objectName: "actionRow"
                Layout.alignment: Qt.AlignHCenter
                spacing: 16

                PlainButton {
                    focusPolicy: Qt.StrongFocus
                    objectName: "shuffleButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Shuffle"
                    Accessible.description: "Coming soon"
                    focusRadius: 30
                    // Not wired yet: a click does nothing.
                    contentItem: Item {
                        implicitWidth: 56
                        implicitHeight: 56
                        Rectangle { anchors.fill: parent; radius: 28; color: Qt.rgba(1, 1, 1, 0.12) }
                        SymbolImage { anchors.centerIn: parent; name: "shuffle"; pixelSize: 22; weight: Font.Bold }
                    }
                }

                PlainButton {
                    focusPolicy: Qt.StrongFocus
                    objectName: "playButton"
                    anchors.verticalCenter: parent.verticalCenter
                    readonly property string label: page.model.isCurrentlyPlaying ? "Pause" : "Play"
                    enabled: page.model.isPlayable
                    opacity: page.model.isPlayable ? 1 : 0.5
                    text: label
                    focusRadius: height / 2 + 2
                    topPadding: 14
                    bottomPadding: 14
                    leftPadding: 24
                    rightPadding: 24
                    onClicked: page.model.togglePlayback()
                    background: Rectangle { implicitWidth: 138; radius: height / 2; color: "white" }
                    contentItem: Row {
                        spacing: 8
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: page.model.isCurrentlyPlaying ? "pause.fill" : "play.fill"
                            pixelSize: 18
                            color: "black"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.parent.label
                            font.pixelSize: 20
                            font.weight: Font.Bold
                            color: "black"
                        }
                    }
                }

                Column {
                    objectName: "downloadControl"
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    PlainButton {
                        id: downloadButton
                        focusPolicy: Qt.StrongFocus
                        objectName: "downloadButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        enabled: page.model.downloadEnabled
                        opacity: page.model.downloadOpacity
                        text: page.model.downloadAccessibleName
                        focusRadius: 30
                        onClicked: page.model.downloadAction()
                        contentItem: Item {
                            implicitWidth: 56
                            implicitHeight: 56
                            readonly property int face: page.model.downloadFace
                            Rectangle { anchors.fill: parent; radius: 28; color: Qt.rgba(1, 1, 1, 0.12) }
                            BusyIndicator {
                                objectName: "downloadSpinner"
                                anchors.centerIn: parent
                                width: 42
                                height: 42
                                visible: parent.face === SongDetailViewModel.Spinner
                                running: visible
                                palette.dark: "white"
                            }
                            Shape {
                                id: ring
                                objectName: "downloadRing"
                                anchors.centerIn: parent
                                width: 42
                                height: 42
                                visible: parent.face === SongDetailViewModel.Ring
                                property real progress: page.model.downloadProgress
                                Behavior on progress { NumberAnimation { duration: 200 } }
                                ShapePath {
                                    strokeColor: "white"
                                    strokeWidth: 3
                                    fillColor: "transparent"
                                    capStyle: ShapePath.FlatCap
                                    joinStyle: ShapePath.MiterJoin
                                    PathAngleArc {
                                        centerX: 21
                                        centerY: 21
                                        radiusX: 19.5
                                        radiusY: 19.5
                                        // From the top, clockwise.
                                        startAngle: -90
                                        sweepAngle: 360 * Math.max(0, Math.min(1, ring.progress))
                                    }
                                }
                            }
                            SymbolImage {
                                anchors.centerIn: parent
                                visible: parent.face === SongDetailViewModel.Spinner || parent.face === SongDetailViewModel.Ring
                                name: "stop.fill"
                                pixelSize: 12
                                weight: Font.Bold
                            }
                            SymbolImage {
                                objectName: "downloadedMark"
                                anchors.centerIn: parent
                                visible: parent.face === SongDetailViewModel.Check
                                name: "checkmark.circle.fill"
                                pixelSize: 28
                                color: "#34c759"
                            }
                            SymbolImage {
                                objectName: "downloadMark"
                                anchors.centerIn: parent
                                visible: parent.face === SongDetailViewModel.Arrow
                                name: "arrow.down.circle"
                                pixelSize: 28
                            }
                        }
                    }
                    Text {
                        objectName: "phaseCaption"
                        visible: text.length > 0
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, 140)
                        text: page.model.phaseCaption
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: Qt.rgba(1, 1, 1, 0.7)
                    }
                    Text {
                        objectName: "errorCaption"
                        visible: text.length > 0
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, 120)
                        text: page.model.errorCaption
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: Qt.rgba(1, 0.27, 0.23, 0.9)
                    }
                    Text {
                        objectName: "audioUnavailable"
                        visible: page.model.showsAudioUnavailable
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "R2 audio unavailable"
                        font.pixelSize: 11
                        color: Qt.rgba(1, 1, 1, 0.7)
                    }
                }
            }

            Rectangle {
                objectName: "divider"
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Qt.rgba(1, 1, 1, 0.22)
            }

            PlainButton {
                focusPolicy: Qt.StrongFocus
                objectName: "songRow"
                Layout.fillWidth: true
                topPadding: 4
                bottomPadding: 4
                // Playable as the play button is: from the network or the downloaded copy.
                enabled: page.model.isPlayable
                text: (page.model.isCurrentlyPlaying ? "Pause" : "Play") + " " + page.model.title
                onClicked: page.model.togglePlayback()
                contentItem: RowLayout {
                    spacing: 12
                    Artwork {
                        song: page.model.song
                        downloads: page.downloads
                        size: 46
                        corner: 8
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: page.model.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            color: "white"
                        }
                        Text {
                            Layout.fillWidth: true
                            text: page.model.artistName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            color: Qt.rgba(1, 1, 1, 0.64)
                        }
                    }
                    Item {
                        implicitWidth: 36
                        implicitHeight: 36
                        SymbolImage {
                            anchors.centerIn: parent
                            name: page.model.isCurrentlyPlaying ? "pause.fill" : "play.fill"
                            pixelSize: 18
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "moreBySection"
                visible: page.model.moreFromArtist.count > 0
                Layout.fillWidth: true
                spacing: 12

                PlainButton {
                    focusPolicy: Qt.StrongFocus
                    objectName: "moreByHeader"
                    text: "See all songs by " + page.model.artistName
                    onClicked: page.navigator.push({ kind: "artist", value: page.model.artistSlug })
                    contentItem: Row {
                        spacing: 5
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "More by " + page.model.artistName
                            textFormat: Text.PlainText
                            font.pixelSize: 22
                            font.weight: Font.Bold
                            color: "white"
                        }
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron.right"
                            pixelSize: 15
                            weight: Font.Bold
                            color: Qt.rgba(1, 1, 1, 0.62)
                        }
                    }
                }

                ListView {
                    objectName: "moreByCards"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 156 + 60
                    orientation: ListView.Horizontal
                    spacing: 14
                    topMargin: 4
                    bottomMargin: 4
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: page.model.moreFromArtist
                    delegate: DetailSongCard {
                        required property var song
                        objectName: "moreByCard:" + song.slug
                        cardSong: song
                        downloads: page.downloads
                        onClicked: page.navigator.push({ kind: "song", value: cardSong.slug })
                    }
                }
            }

            ColumnLayout {
                objectName: "musicVideoSection"
                visible: page.model.videoUrl.length > 0
                Layout.fillWidth: true
                spacing: 8

                Text {
                    text: "Music Video"
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: "white"
                }
                Loader {
                    Layout.fillWidth: true
                    Layout.preferredHeight: width * 9 / 16
                    active: parent.visible
                    sourceComponent: VideoPlayerView {
                        videoUrl: page.model.videoUrl
                        radius: 12
                    }
                }
            }
        }
    }

    // The toolbar: the share link, whose address goes to the clipboard, and the song's menu.
    Row {
        objectName: "toolbar"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        spacing: 4
        visible: page.model.hasDetail

        // Made with the song, whose title it is named after.
        Loader {
            anchors.verticalCenter: parent.verticalCenter
            active: page.model.hasDetail
            visible: page.model.shareURL.length > 0
            sourceComponent: PlainButton {
                focusPolicy: Qt.StrongFocus
                objectName: "shareButton"
                padding: 6
                text: "Share " + page.model.title
                help: "Copy link"
                onClicked: page.model.copyShareLink()
                contentItem: SymbolImage { name: "square.and.arrow.up"; pixelSize: 18 }
            }
        }

        Loader {
            id: songMenuSlot
            objectName: "songMenuSlot"
            anchors.verticalCenter: parent.verticalCenter
            active: page.model.hasDetail
            sourceComponent: SongActionMenu {
                song: page.model.record
                recommendationID: page.recommendationID.length > 0 ? page.recommendationID : undefined
                foregroundStyle: "white"
                circularBackground: false
                navigator: page.navigator
                player: page.player
                library: page.preferences
            }

            ContextMenuArea {
                id: songMenuArea
                menu: songMenuSlot.item ? songMenuSlot.item.menu : null
            }
        }
    }

    RemoveDownloadDialog {
        id: removal
        objectName: "removeConfirmation"
        visible: page.model.showDeleteConfirm
        message: page.model.deleteMessage
        onClosed: page.model.showDeleteConfirm = false
        onConfirmed: page.model.removeDownload()
    }
}
