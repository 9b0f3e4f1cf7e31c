import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell
import Tunora.Pages

// One song of the song list's grid: its cover as wide as the column, the title and a "by" line.
// Over the hovered cover, and on the cover of the song that is playing, a dimming layer with the
// play button and the song's counts. The cover and title open the song, the artist's name its
// artist.
Item {
    id: card
    objectName: "macCatalogSongCard"

    // A card value of SongCardListModel.
    required property var song
    // The song is the player's current one and playing.
    required property bool isPlayingSong
    required property QtObject navigator
    property LocalArtworkLookup downloads: null

    // Whether the card follows the pointer itself. A grid of cards turns it off and sets
    // `isPointerOnCover` instead: a hover handler on every card has the window check each of them
    // again in every frame of a scroll under a still pointer.
    property bool tracksPointer: true
    property bool isPointerOnCover: false
    property HoverHandler coverHover: null
    readonly property bool isHovered: coverHover ? coverHover.hovered : isPointerOnCover
    // Whether the card's links and button are stops of their own in the Tab order. A keyboard
    // grid turns it off: the grid is the one stop, and `isKeyboardCard` marks its card.
    property bool takesTabFocus: true
    property bool isKeyboardCard: false
    // Also while the keyboard is on the card, the cover or its play button, so that the play
    // button shows what Space does (or Tab reaches it). (The overlay's slot is a focus scope: it
    // has the focus while its play button does.)
    readonly property bool showsOverlay: isHovered || isPlayingSong || isKeyboardCard || coverLink.activeFocus
                                         || overlaySlot.activeFocus
    readonly property real textBlockHeight: 40

    // What the texts show of `song`, read once per song: script reads of a card value cost more
    // than typed ones, and a sort shows other songs in every card at once.
    readonly property string title: song.title
    // The artist's name, or "Unknown Artist" (the card value's fallback).
    readonly property string artistName: song.artistName
    // The artist's name is a link: the artist has a slug.
    readonly property bool linksArtist: song.hasArtist && song.artistSlug.length > 0

    // The play button: the page plays the song as a new one-entry queue.
    signal play()

    // Whether `point` of `item` lies on the cover square.
    function coverContains(item, point) {
        const local = cover.mapFromItem(item, point.x, point.y)
        return local.x >= 0 && local.y >= 0 && local.x < cover.width && local.y < cover.height
    }

    Component.onCompleted: if (tracksPointer) coverHover = coverHoverComponent.createObject(cover)

    // What a keyboard grid says of the card: the song and its artist.
    readonly property string spokenName: card.title + ", " + card.artistName

    implicitWidth: 200
    implicitHeight: width + 10 + textBlockHeight

    Item {
        id: cover
        objectName: "cover"
        width: card.width
        height: width

        SongCardLink {
            id: coverLink
            objectName: "coverLink"
            anchors.fill: parent
            focusCorner: 14
            activeFocusOnTab: card.takesTabFocus
            text: card.title
            onClicked: card.navigator.push({ kind: "song", value: card.song.slug })

            Artwork {
                anchors.fill: parent
                song: card.song
                downloads: card.downloads
                size: cover.width
                corner: 14
                shadowInPicture: true
            }

            Loader {
                z: 1
                anchors.fill: parent
                anchors.margins: -2
                active: card.isKeyboardCard
                visible: active
                sourceComponent: Rectangle {
                    objectName: "keyboardRing"
                    radius: 16
                    color: "transparent"
                    border.width: 2
                    border.color: "white"
                }
            }
        }

        // Built only while shown: most cards of a scrolled grid never show it. An idle loader is
        // hidden as well: even empty, a shown item is a scene-graph node that each scroll step moves.
        Loader {
            id: overlaySlot
            objectName: "overlaySlot"
            anchors.fill: parent
            active: card.showsOverlay
            visible: active
            sourceComponent: overlayComponent
        }
    }

    Component {
        id: coverHoverComponent
        HoverHandler {}
    }

    Component {
        id: overlayComponent

        Item {
            // Takes no clicks: the cover's link stays under it.
            Rectangle {
                objectName: "dimming"
                anchors.fill: parent
                radius: 14
                color: Qt.rgba(0, 0, 0, 0.6)
            }

            Column {
                objectName: "overlay"
                anchors.centerIn: parent
                spacing: 8

                PlainButton {
                    id: playButton
                    objectName: "playButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 44
                    height: 44
                    focusRadius: 12
                    focusPolicy: card.takesTabFocus ? Qt.StrongFocus : Qt.NoFocus
                    text: (card.isPlayingSong ? "Pause " : "Play ") + card.title
                    scale: card.isHovered ? 1.05 : 1.0
                    Behavior on scale {
                        SpringAnimation { spring: 6; damping: 0.45; epsilon: 0.005 }
                    }
                    onClicked: card.play()

                    contentItem: Item {
                        RoundedShadow {
                            anchors.fill: parent
                            anchors.margins: -spread
                            radius: 10
                            color: Qt.rgba(0, 0, 0, 0.3)
                            blurRadius: 6
                            offsetY: 3
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 10
                            color: AppPalette.accent
                        }
                        SymbolImage {
                            objectName: "playSymbol"
                            anchors.centerIn: parent
                            name: card.isPlayingSong ? "pause.fill" : "play.fill"
                            pixelSize: 18
                            weight: Font.Bold
                            color: AppPalette.background
                        }
                    }
                }

                Row {
                    objectName: "counts"
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12

                    Row {
                        spacing: 3
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "play.fill"
                            pixelSize: 9
                            color: AppPalette.accent
                        }
                        Text {
                            objectName: "playCount"
                            anchors.verticalCenter: parent.verticalCenter
                            text: card.song.playCountText
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.weight: Font.Bold
                            color: "white"
                        }
                    }
                    Row {
                        spacing: 3
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "heart.fill"
                            pixelSize: 9
                            color: AppPalette.accent
                        }
                        Text {
                            objectName: "heartCount"
                            anchors.verticalCenter: parent.verticalCenter
                            text: card.song.heartCountText
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.weight: Font.Bold
                            color: "white"
                        }
                    }
                }
            }
        }
    }

    Column {
        x: 2
        y: cover.height + 10
        width: card.width - 4
        height: card.textBlockHeight
        spacing: 3
        // Drawn once into a picture: the software renderer would otherwise lay out every glyph of
        // every card again in each frame of a scroll. Not while a link in it shows its focus
        // ring, which stands outside it.
        layer.enabled: !titleLink.activeFocus && !artistLink.activeFocus

        SongCardLink {
            id: titleLink
            objectName: "titleLink"
            // Sized to the text as laid out at the column's width: reading its natural width would
            // lay out each new title twice.
            width: Math.min(title.contentWidth, parent.width)
            height: title.implicitHeight
            activeFocusOnTab: card.takesTabFocus
            text: card.title
            onClicked: card.navigator.push({ kind: "song", value: card.song.slug })

            Text {
                id: title
                objectName: "title"
                width: card.width - 4
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14
                font.weight: Font.Bold
                color: card.isHovered ? AppPalette.accent : "white"
            }
        }

        Row {
            width: parent.width
            spacing: 3

            Text {
                id: byText
                anchors.verticalCenter: parent.verticalCenter
                text: "by"
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Qt.rgba(AppPalette.secondaryText.r, AppPalette.secondaryText.g,
                               AppPalette.secondaryText.b, 0.7)
            }

            // "Unknown Artist", or the artist's name: a link when the artist has a slug.
            Text {
                objectName: "artistName"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - byText.width - 3
                visible: !card.linksArtist
                // Hidden text is laid out all the same: none while the link shows the name.
                text: visible ? card.artistName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                font.weight: Font.Medium
                color: AppPalette.secondaryText
            }
            SongCardLink {
                id: artistLink
                objectName: "artistLink"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(artistLinkText.contentWidth, parent.width - byText.width - 3)
                height: artistLinkText.implicitHeight
                visible: card.linksArtist
                activeFocusOnTab: card.takesTabFocus
                text: card.artistName
                onClicked: card.navigator.push({ kind: "artist", value: card.song.artistSlug })

                Text {
                    id: artistLinkText
                    width: artistLink.parent.width - byText.width - 3
                    text: artistLink.visible ? card.artistName : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: AppPalette.secondaryText
                }
            }
        }
    }
}
