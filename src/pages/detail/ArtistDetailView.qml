import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Downloads
import Tunora.Library
import Tunora.Pages

// One artist: picture, name, follower and song counts, follow, biography, genres, languages,
// links, and the artist's songs, each opening its song page.
Rectangle {
    id: page
    // Keeps the focused control in view as Tab and the arrow keys move it.
    FocusFollower { scope: page }
    objectName: "artistDetailView"

    required property QtObject navigator
    required property string slug
    property bool isOnScreen: false
    property QtObject library: null
    property QtObject preferences: null
    property QtObject downloads: null

    readonly property ArtistDetailViewModel model: ArtistDetailViewModel {
        library: page.library
        preferences: page.preferences
        downloads: page.downloads
        slug: page.slug
        isOnScreen: page.isOnScreen
    }
    readonly property int content: model.content

    color: AppPalette.background

    OfflinePageView {
        objectName: "offlinePage"
        anchors.fill: parent
        visible: page.content === ArtistDetailViewModel.Offline
        message: "Connect to the internet to view artist details."
    }

    Flickable {
        id: scroller
        objectName: "artistScroll"
        visible: page.content !== ArtistDetailViewModel.Offline
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: column
            width: scroller.width
            spacing: 0

            OfflineBanner {
                Layout.fillWidth: true
                Layout.bottomMargin: 10
                visible: !page.model.isOnline
            }

            // It keeps the focus it was given until the page hands it to its first control, taking
            // no room once the artist is in.
            LoadingStateView {
                objectName: "loadingState"
                active: page.content === ArtistDetailViewModel.Loading
                Layout.fillWidth: true
                Layout.preferredHeight: active ? scroller.height : 0
                Layout.minimumHeight: active ? 220 : 0
            }

            Loader {
                objectName: "errorStateSlot"
                Layout.fillWidth: true
                Layout.preferredHeight: scroller.height
                active: page.content === ArtistDetailViewModel.Failure
                visible: active
                sourceComponent: ErrorStateView {
                    objectName: "errorState"
                    message: page.model.errorMessage
                    onRetry: page.model.retry()
                }
            }

            ColumnLayout {
                objectName: "artistColumn"
                visible: page.content === ArtistDetailViewModel.Loaded
                Layout.fillWidth: true
                Layout.margins: 16
                Layout.bottomMargin: 16 + 120
                spacing: 24

                Item {
                    objectName: "avatar"
                    readonly property real side: Math.min(parent.width, 420)
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: side
                    Layout.preferredHeight: side
                    RemoteImage {
                        anchors.fill: parent
                        url: page.model.avatarURL
                        cornerRadius: 26
                        placeholderSymbol: "music.note"
                        targetPixels: 900
                    }
                }

                ColumnLayout {
                    objectName: "titleBlock"
                    Layout.fillWidth: true
                    spacing: 8

                    Text {
                        objectName: "name"
                        Layout.fillWidth: true
                        text: page.model.name
                        textFormat: Text.PlainText
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        font.pixelSize: 38
                        font.weight: Font.Black
                        color: "white"
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }

                    Row {
                        spacing: 12
                        StatPill {
                            objectName: "followersPill"
                            visible: page.model.hasFollowersCount
                            symbol: "person.2.fill"
                            value: page.model.followersValue
                            label: page.model.followersLabel
                        }
                        StatPill {
                            objectName: "songsPill"
                            symbol: "music.note"
                            value: page.model.songsCountValue
                            label: page.model.songsCountLabel
                        }
                    }
                }

                PlainButton {
                    id: followButton
                    focusPolicy: Qt.StrongFocus
                    objectName: "followButton"
                    // A state that could not be read is not shown as either; a click reads it again.
                    readonly property var unchecked: page.model.isFollowStateUnknown ? LibraryController.uncheckedLabel("follow") : null
                    readonly property string title: unchecked ? unchecked.title : page.model.isFollowing ? "Following" : "Follow"
                    text: title
                    Accessible.description: unchecked ? unchecked.description : ""
                    help: unchecked ? unchecked.description : ""
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 8
                    bottomPadding: 8
                    onClicked: page.model.follow()
                    background: Rectangle { radius: 8; color: AppPalette.accent }
                    contentItem: Row {
                        spacing: 6
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: followButton.unchecked ? followButton.unchecked.symbol : page.model.isFollowing ? "checkmark" : "plus"
                            pixelSize: 14
                            color: AppPalette.backgroundDeep
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.parent.title
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            color: AppPalette.backgroundDeep
                        }
                    }
                }

                Text {
                    objectName: "bio"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    text: page.model.bio
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 15
                    color: AppPalette.secondaryText
                }

                Repeater {
                    model: [
                        { name: "genres", text: page.model.genresText, symbol: "music.quarternote.3" },
                        { name: "languages", text: page.model.languagesText, symbol: "globe" }
                    ]
                    delegate: Row {
                        required property var modelData
                        objectName: modelData.name
                        visible: modelData.text.length > 0
                        spacing: 6
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: modelData.symbol
                            pixelSize: 13
                            color: AppPalette.secondaryText
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.text
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: AppPalette.secondaryText
                        }
                    }
                }

                Flow {
                    objectName: "socialLinks"
                    visible: page.model.socialLinks.length > 0
                    Layout.fillWidth: true
                    spacing: 12

                    Repeater {
                        model: page.model.socialLinks
                        delegate: PlainButton {
                            required property var modelData
                            required property int index
                            focusPolicy: Qt.StrongFocus
                            objectName: "socialLink:" + modelData.label
                            width: 52
                            height: 52
                            text: modelData.accessibleName
                            focusRadius: 14
                            onClicked: page.model.openLink(index)
                            background: Item {
                                // A hard offset shadow, not a blur.
                                Rectangle { x: 2; y: 2; width: parent.width; height: parent.height; radius: 12; color: Qt.rgba(0, 0, 0, 0.45) }
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 12
                                    color: AppPalette.cardFill
                                    border.color: AppPalette.border
                                    border.width: 1.5
                                }
                            }
                            contentItem: Item {
                                BrandIcon {
                                    anchors.centerIn: parent
                                    label: modelData.label
                                }
                            }
                        }
                    }
                }

                Text {
                    objectName: "songsTitle"
                    text: "Songs"
                    font.pixelSize: 28
                    font.weight: Font.Bold
                    color: "white"
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                Text {
                    objectName: "noSongs"
                    visible: page.model.songs.count === 0
                    text: "No published songs yet."
                    color: AppPalette.secondaryText
                    font.pixelSize: 15
                }

                Repeater {
                    model: page.model.songs
                    delegate: PlainButton {
                        id: songRow
                        required property var song
                        focusPolicy: Qt.StrongFocus
                        objectName: "artistSongRow:" + song.slug
                        Layout.fillWidth: true
                        topPadding: 4
                        bottomPadding: 4
                        text: song.title
                        onClicked: page.navigator.push({ kind: "song", value: song.slug })
                        // The cover stands as far from the title as in the other song lists.
                        contentItem: RowLayout {
                            spacing: 12
                            Artwork {
                                song: songRow.song
                                downloads: page.downloads
                                size: 58
                                corner: 10
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    Layout.fillWidth: true
                                    text: songRow.song.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 15
                                    font.weight: Font.DemiBold
                                    color: "white"
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: songRow.song.artistName
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 12
                                    color: AppPalette.secondaryText
                                }
                            }
                            SymbolImage {
                                name: "chevron.right"
                                pixelSize: 13
                                color: Qt.rgba(AppPalette.secondaryText.r, AppPalette.secondaryText.g, AppPalette.secondaryText.b, 0.6)
                            }
                        }
                    }
                }
            }
        }
    }

    component StatPill: Rectangle {
        property string symbol
        property string value
        property string label
        implicitWidth: pillRow.implicitWidth + 24
        implicitHeight: pillRow.implicitHeight + 14
        radius: height / 2
        color: AppPalette.cardFill
        border.color: AppPalette.border
        border.width: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: value + " " + label

        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 6
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: parent.parent.symbol
                pixelSize: 12
                weight: Font.DemiBold
                color: AppPalette.accent
            }
            Text {
                objectName: "pillValue"
                anchors.verticalCenter: parent.verticalCenter
                text: parent.parent.value
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.Bold
                color: "white"
            }
            Text {
                objectName: "pillLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: parent.parent.label
                font.pixelSize: 15
                color: AppPalette.secondaryText
            }
        }
    }
}
