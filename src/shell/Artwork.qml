import QtQuick
import Tunora.Shell

// A song's cover: the downloaded file when there is one, else the song's cover address.
Item {
    id: artwork

    // Any song record with `id` and `coverURL`.
    required property var song
    // The offline store; null when there is none.
    required property LocalArtworkLookup downloads
    property real size: 44
    property real corner: 8

    // Bumped when the store reports a cover of this song, so that `picture` is looked up again.
    property int localRevision: 0

    readonly property url picture: {
        localRevision;
        if (!song)
            return "";
        const local = downloads ? downloads.localArtworkURL(song.id) : "";
        if (local.toString().length > 0)
            return local;
        return song.coverURL ? song.coverURL : "";
    }

    implicitWidth: size
    implicitHeight: size

    Connections {
        target: artwork.downloads
        function onLocalArtworkChanged(songID) {
            if (artwork.song && songID === artwork.song.id)
                ++artwork.localRevision;
        }
    }

    RoundedShadow {
        anchors.fill: parent
        anchors.margins: -spread
        radius: artwork.corner
        color: Qt.rgba(0, 0, 0, 0.16)
        blurRadius: 8
        offsetY: 4
    }

    RemoteImage {
        objectName: "cover"
        anchors.centerIn: parent
        width: artwork.size
        height: artwork.size
        url: artwork.picture
        cornerRadius: artwork.corner
        placeholderSymbol: "music.note"
        targetPixels: Math.floor(artwork.size * 3)
    }

    Rectangle {
        anchors.centerIn: parent
        width: artwork.size
        height: artwork.size
        radius: artwork.corner
        color: "transparent"
        border.color: Qt.rgba(0, 0, 0, 0.08)
        border.width: 1
    }
}
