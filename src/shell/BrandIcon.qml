import QtQuick
import Tunora.Shell

// The icon of the brand a social link's label names, in white; a globe for any other label. While
// a brand's icon cannot be fetched (offline, say) its letter stands in a ring, so that an artist's
// links do not all show the same globe.
Item {
    id: brandIcon

    required property string label

    readonly property url iconAddress: BrandIcons.iconAddress(label)
    readonly property bool showsGlobe: iconAddress.toString().length === 0
    readonly property bool showsMonogram: !showsGlobe && icon.status === RoundedImage.Error

    implicitWidth: 24
    implicitHeight: 24

    RoundedImage {
        id: icon
        objectName: "brandPicture"
        anchors.fill: parent
        cache: ImageCache
        source: brandIcon.iconAddress
        visible: !brandIcon.showsGlobe && !brandIcon.showsMonogram
    }

    Rectangle {
        objectName: "monogram"
        anchors.centerIn: parent
        width: 20
        height: 20
        radius: 10
        visible: brandIcon.showsMonogram
        color: "transparent"
        border.width: 1.5
        border.color: "white"
        Text {
            objectName: "monogramLetter"
            anchors.centerIn: parent
            text: BrandIcons.monogram(brandIcon.label)
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Bold
            color: "white"
        }
    }

    SymbolImage {
        objectName: "globe"
        anchors.centerIn: parent
        visible: brandIcon.showsGlobe
        name: "globe"
        pixelSize: 18
        weight: Font.DemiBold
        color: "white"
    }
}
