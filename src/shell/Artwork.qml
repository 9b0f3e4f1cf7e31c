import QtQuick
import Tunora.Shell

// A song's cover with its outline and shadow: the downloaded file when there is one, else the
// song's cover address. The player views give the picture themselves (their models look up the
// downloaded cover) and their own sizes, shadow and empty tile.
Item {
    id: artwork

    // Any song record with `id` and `coverURL`.
    property var song: null
    // The offline store; null when there is none.
    property LocalArtworkLookup downloads: null
    // A picture the caller chose; it wins over the song's when given.
    property url source
    property real size: 44
    property real corner: 8
    property int targetPixels: Math.floor(size * 3)
    property color outlineColor: Qt.rgba(0, 0, 0, 0.08)
    property color shadowColor: Qt.rgba(0, 0, 0, 0.16)
    property real shadowRadius: 8
    property real shadowOffset: 4
    // The picture is opaque wherever its shape is (a cover, or the placeholder while it loads):
    // the shadow skips what lies under it.
    property bool shadowHollow: false
    // The sharp cover draws the shadow itself once it is in: one piece less to draw in every frame,
    // which counts in a large grid.
    property bool shadowInPicture: false
    readonly property bool drawsShadowInPicture: shadowInPicture && shadowColor.a > 0 && !isEmpty

    // With nothing to show (a player without a song) a tile of its own stands in for the picture.
    property bool isEmpty: false
    property color emptyFill: "white"
    property real emptySymbolSize: 36
    property int emptySymbolWeight: Font.Bold
    property color emptySymbolColor: "black"

    // Bumped when the store reports a cover of this song, so that `picture` is looked up again.
    property int localRevision: 0

    // Whether the caller gave a picture. Read apart from `picture`, so that another song does not
    // read `source` again: a script makes an object of each address it reads, which adds up in a
    // grid that shows other songs in many cards at once.
    readonly property bool hasSource: source.toString().length > 0

    readonly property url picture: {
        localRevision;
        if (hasSource)
            return source;
        if (!song)
            return "";
        const local = downloads ? RemoteImageUrls.localArtworkText(downloads, song.id) : "";
        if (local.length > 0)
            return local;
        return song.coverURL ? song.coverURL : "";
    }

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Connections {
        target: artwork.downloads
        function onLocalArtworkChanged(songID) {
            if (artwork.song && songID === artwork.song.id)
                ++artwork.localRevision;
        }
    }

    RoundedShadow {
        objectName: "shadow"
        anchors.centerIn: parent
        width: artwork.size + 2 * spread
        height: artwork.size + 2 * spread
        // Fades out as the sharp cover with its own shadow fades in, so that the two add up to one.
        opacity: artwork.drawsShadowInPicture ? 1 - remoteCover.sharpOpacity : 1
        visible: artwork.shadowColor.a > 0 && opacity > 0
        radius: artwork.corner
        color: artwork.shadowColor
        blurRadius: artwork.shadowRadius
        offsetY: artwork.shadowOffset
        hollow: artwork.shadowHollow
    }

    RemoteImage {
        id: remoteCover
        objectName: "cover"
        anchors.centerIn: parent
        width: artwork.size
        height: artwork.size
        visible: !artwork.isEmpty
        url: artwork.picture
        cornerRadius: artwork.corner
        placeholderSymbol: "music.note"
        targetPixels: artwork.targetPixels
        outlineColor: artwork.outlineColor
        shadowColor: artwork.drawsShadowInPicture ? artwork.shadowColor : "transparent"
        shadowBlurRadius: artwork.shadowRadius
        shadowOffsetY: artwork.shadowOffset
    }

    Rectangle {
        objectName: "emptyTile"
        anchors.centerIn: parent
        width: artwork.size
        height: artwork.size
        visible: artwork.isEmpty
        radius: artwork.corner
        color: artwork.emptyFill
        SymbolImage {
            anchors.centerIn: parent
            name: "music.note"
            pixelSize: artwork.emptySymbolSize
            weight: artwork.emptySymbolWeight
            color: artwork.emptySymbolColor
        }
    }

    // Once the sharp cover is in, it carries the outline itself: one piece less to draw.
    Rectangle {
        objectName: "outline"
        anchors.centerIn: parent
        width: artwork.size
        height: artwork.size
        visible: artwork.outlineColor.a > 0 && !(remoteCover.visible && remoteCover.isSharpShown)
        radius: artwork.corner
        color: "transparent"
        border.color: artwork.outlineColor
        border.width: 1
    }
}
