import QtQuick
import Tunora.Shell

// The icon of the brand a social link's label names, in white; a globe for any other label and
// for an icon that cannot be fetched.
Item {
    id: brandIcon

    required property string label

    readonly property url iconAddress: BrandIcons.iconAddress(label)
    readonly property bool showsGlobe: iconAddress.toString().length === 0 || icon.status === RoundedImage.Error

    implicitWidth: 24
    implicitHeight: 24

    RoundedImage {
        id: icon
        objectName: "brandPicture"
        anchors.fill: parent
        cache: ImageCache
        source: brandIcon.iconAddress
        visible: !brandIcon.showsGlobe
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
