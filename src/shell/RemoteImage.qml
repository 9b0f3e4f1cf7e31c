import QtQuick
import Tunora.Shell

// A picture by address. A coloured placeholder shows at once, then a blurred low-resolution copy
// fades in, then the sharp picture at `targetPixels` wide (each fades in only on screen); a picture
// that fails leaves what is there. Decorative: hidden from assistive technology.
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

    // Set once the picture is made: a layer that is ready by then shows at once.
    property bool isMade: false
    Component.onCompleted: isMade = true

    // A layer fades in as its picture comes in, and out as it goes. A picture that comes in while
    // off screen (in the rows a grid makes ahead of a scroll) shows at once: no one sees it fade,
    // and until it is fully in, every frame draws the layers under it as well.
    function showLayer(layer, fade) {
        fade.stop()
        const ready = layer.status === RoundedImage.Ready
        if (ready && (!isMade || !isOnScreen())) {
            layer.opacity = 1
            return
        }
        fade.to = ready ? 1 : 0
        fade.start()
    }

    function isOnScreen() {
        const window = remoteImage.Window.window
        if (!window || !remoteImage.visible)
            return false
        const corner = remoteImage.mapToItem(null, 0, 0)
        return corner.x < window.width && corner.y < window.height && corner.x + remoteImage.width > 0
            && corner.y + remoteImage.height > 0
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
        id: blurredLayer
        objectName: "blurredLayer"
        anchors.fill: parent
        visible: !remoteImage.isCovered
        radius: remoteImage.cornerRadius
        cache: ImageCache
        source: sources.blurred
        blurRadius: 12
        zoom: 1.08
        opacity: 0
        onStatusChanged: remoteImage.showLayer(blurredLayer, blurredFade)

        NumberAnimation {
            id: blurredFade
            target: blurredLayer
            property: "opacity"
            duration: 200
            easing.type: Easing.OutQuad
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
        opacity: 0
        onStatusChanged: remoteImage.showLayer(sharpLayer, sharpFade)

        NumberAnimation {
            id: sharpFade
            target: sharpLayer
            property: "opacity"
            duration: 350
            easing.type: Easing.InOutQuad
        }
    }
}
