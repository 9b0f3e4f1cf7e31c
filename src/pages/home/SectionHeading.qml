import QtQuick
import Tunora.Shell

// The heading of a compact home rail: the title, and a second line when there is one.
Column {
    id: heading
    objectName: "sectionHeading"

    required property string title
    property string subtitle: ""

    leftPadding: 18
    rightPadding: 18
    spacing: 2

    Text {
        objectName: "headingTitle"
        width: heading.width - 36
        text: heading.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 22
        font.weight: Font.Bold
        color: "white"
        Accessible.role: Accessible.Heading
    }
    Text {
        objectName: "headingSubtitle"
        width: heading.width - 36
        visible: heading.subtitle.length > 0
        text: heading.subtitle
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 12
        color: AppPalette.secondaryText
    }
}
