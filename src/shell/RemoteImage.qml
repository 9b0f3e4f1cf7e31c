import QtQuick
import Tunora.Shell

// A picture by address. A coloured placeholder shows at once, then a blurred low-resolution copy
// fades in, then the sharp picture at `targetPixels` wide; a picture that fails leaves what is
// there. Decorative: hidden from assistive technology.
Item {
    id: remoteImage

    property url url
    property real cornerRadius: 0
    property string placeholderSymbol: "music.note"
    property int targetPixels: 400
    // Drawn into the sharp picture (see RoundedImage); the caller draws it over the other layers.
    property color outlineColor: "transparent"
    // A shadow the sharp picture draws with itself, as RoundedImage's; none while transparent. The
    // caller's own shadow stands in for it while the sharp picture is not fully in (`sharpOpacity`).
    property color shadowColor: "transparent"
    property real shadowBlurRadius: 8
    property real shadowOffsetY: 0

    readonly property bool hasAddress: sources.hasAddress

    Accessible.ignored: true

    RemoteImageSources {
        id: sources
        url: remoteImage.url
        targetPixels: remoteImage.targetPixels
    }

    // Once the sharp picture covers them, the layers under it are not drawn at all.
    readonly property bool isCovered: sharpLayer.isOpaque && sharpLayer.opacity === 1
    // The sharp picture is fully shown (it carries `outlineColor`).
    readonly property bool isSharpShown: sharpLayer.status === RoundedImage.Ready && sharpLayer.opacity === 1
    readonly property real sharpOpacity: sharpLayer.opacity

    RoundedGradient {
        objectName: "placeholder"
        anchors.fill: parent
        visible: !remoteImage.isCovered
        radius: remoteImage.cornerRadius
        startColor: AppPalette.orange
        endColor: Qt.rgba(255 / 255, 55 / 255, 95 / 255, 1)

        SymbolImage {
            anchors.centerIn: parent
            name: remoteImage.placeholderSymbol
            pixelSize: 26
            weight: Font.Bold
            color: "white"
        }
    }

    RoundedImage {
        objectName: "blurredLayer"
        anchors.fill: parent
        visible: !remoteImage.isCovered
        radius: remoteImage.cornerRadius
        cache: ImageCache
        source: sources.blurred
        blurRadius: 12
        zoom: 1.08
        opacity: status === RoundedImage.Ready ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 200; easing.type: Easing.OutQuad }
        }
    }

    RoundedImage {
        id: sharpLayer
        objectName: "sharpLayer"
        anchors.fill: parent
        anchors.margins: -shadowSpread
        radius: remoteImage.cornerRadius
        outlineColor: remoteImage.outlineColor
        shadowColor: remoteImage.shadowColor
        shadowBlurRadius: remoteImage.shadowBlurRadius
        shadowOffsetY: remoteImage.shadowOffsetY
        cache: ImageCache
        source: sources.sized
        opacity: status === RoundedImage.Ready ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 350; easing.type: Easing.InOutQuad }
        }
    }
}
