import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell
import Tunora.Pages

// The frame of the browse pages: a scrolling column on the page background, opened by the
// three-line header (eyebrow, title, subtitle), followed by the page's own rows.
Rectangle {
    id: frame

    required property string navigationTitle
    required property string eyebrow
    required property string title
    required property string subtitle
    // The page's rows, under the header.
    default property alias body: column.data
    // The width the rows may take.
    readonly property real columnWidth: Math.max(0, scroller.width - 72)

    color: AppPalette.background
    Accessible.role: Accessible.Pane
    Accessible.name: navigationTitle

    // The focused control is scrolled into view; in a lazy grid that builds the next cards, so
    // Tab walks on through the whole page.
    FocusFollower {
        id: follower
        scope: frame
    }

    function revealFocus() {
        const window = frame.Window.window
        if (window && window.activeFocusItem)
            follower.reveal(window.activeFocusItem)
    }

    Flickable {
        id: scroller
        objectName: "browseScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 64
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }

        Column {
            id: column
            objectName: "pageColumn"
            x: 36
            y: 32
            width: frame.columnWidth
            spacing: 28

            Column {
                objectName: "pageHeader"
                width: parent.width
                spacing: 6

                Text {
                    objectName: "eyebrow"
                    width: parent.width
                    visible: text.length > 0
                    text: frame.eyebrow
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    font.weight: Font.Black
                    font.letterSpacing: 1.4
                    color: AppPalette.accent
                }
                Text {
                    objectName: "title"
                    width: parent.width
                    text: frame.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 32
                    font.weight: Font.Black
                    color: "white"
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "subtitle"
                    width: parent.width
                    text: frame.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: AppPalette.secondaryText
                }
            }
        }
    }
}
