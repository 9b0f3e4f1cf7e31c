import QtQuick
import QtQuick.Controls
import Tunora.Shell
import Tunora.NowPlaying

// Lyric lines in a lazy list whose rows wrap to their own heights. The active line is drawn
// apart; scrollToActive() brings it to the vertical centre with an ease-in-out scroll. From the
// keyboard it is one stop: the arrow keys choose a line, Space or Return seeks to it.
KeyboardListView {
    id: list

    required property var lines
    required property int activeIndex
    property int hoveredIndex: -1
    property bool tracksHover: false
    property real activeSize: 26
    property int activeWeight: Font.Bold
    property color activeColor: "white"
    property real activeScale: 1.02
    property real inactiveSize: 20
    property int inactiveWeight: Font.DemiBold
    property color inactiveColor: Qt.rgba(1, 1, 1, 0.35)
    property color hoveredColor: "white"
    property real sidePadding: 8
    property real endPadding: 60
    property real rowInset: 0
    property int scrollDuration: 300
    property int rowAnimationDuration: 350

    readonly property bool isScrolling: scroller.running
    property int previousActiveIndex: -1
    property int lastActiveIndex: -1
    onActiveIndexChanged: {
        previousActiveIndex = lastActiveIndex;
        lastActiveIndex = activeIndex;
    }

    signal lineClicked(int index)
    signal lineHovered(int index, bool hovered)

    clip: true
    spacing: 22
    Accessible.name: "Lyrics"
    keyboardStartRow: Math.max(0, activeIndex)
    onRowActivated: (index) => lineClicked(index)
    // Rows are made ahead of the scroll, not during it.
    cacheBuffer: Math.max(0, height)
    boundsBehavior: Flickable.StopAtBounds
    model: lines
    header: Item { width: 1; height: list.endPadding }
    footer: Item { width: 1; height: list.endPadding }
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    // Coalesced and run after the rows have taken their new active state.
    function scrollToActive() {
        Qt.callLater(list.centreActive);
    }

    function centreActive() {
        if (activeIndex < 0 || activeIndex >= count || moving || dragging)
            return;
        const from = contentY;
        positionViewAtIndex(activeIndex, ListView.Center);
        let to = contentY;
        // Centred where the row will stand once the size animations settle: the active line
        // grows downwards, and the line before it, when above, shrinks and lifts it.
        const row = itemAtIndex(activeIndex);
        if (row) {
            let shift = (row.settledHeight - row.height) / 2;
            const previous = previousActiveIndex >= 0 && previousActiveIndex < activeIndex
                ? itemAtIndex(previousActiveIndex) : null;
            if (previous)
                shift -= previous.height - previous.settledHeight;
            const settledEnd = originY + contentHeight + 2 * shift - height;
            to = Math.max(originY, Math.min(to + shift, settledEnd));
        }
        if (scroller.running && Math.abs(scroller.to - to) < 0.5) {
            contentY = from;
            return;
        }
        if (Math.abs(to - from) < 0.5) {
            contentY = from;
            return;
        }
        contentY = from;
        scroller.stop();
        scroller.from = from;
        scroller.to = to;
        scroller.start();
    }

    NumberAnimation {
        id: scroller
        target: list
        property: "contentY"
        duration: list.scrollDuration
        easing.type: Easing.InOutQuad
        // A far jump places the rows on estimated heights; once they are real, the target is
        // checked again (nothing moves when it was right).
        onFinished: list.scrollToActive()
    }

    delegate: Item {
        id: row

        required property int index
        required property string modelData
        readonly property bool active: index === list.activeIndex
        // The size the line appears at. Only this animates: laying the text out again at every
        // step of a font-size animation drops frames, so the font keeps the larger of the two sizes
        // until a shrinking line reaches the smaller one, and a scale makes up the difference.
        property real shownSize: active ? list.activeSize * list.activeScale : list.inactiveSize
        Behavior on shownSize {
            NumberAnimation { duration: list.rowAnimationDuration; easing.type: Easing.OutBack; easing.overshoot: 0.8 }
        }

        width: list.width
        height: label.height * label.scale + 2 * list.rowInset
        // The height once its size animation has settled.
        readonly property real settledHeight: label.height * (active ? list.activeSize * list.activeScale : list.inactiveSize)
                                              / label.font.pixelSize + 2 * list.rowInset

        Text {
            id: label
            x: list.sidePadding
            y: list.rowInset
            width: parent.width - 2 * list.sidePadding
            text: row.modelData
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: row.active || row.shownSize > list.inactiveSize * 1.001 ? list.activeSize : list.inactiveSize
            font.weight: row.active ? list.activeWeight : list.inactiveWeight
            color: row.active ? list.activeColor
                              : (list.tracksHover && row.index === list.hoveredIndex ? list.hoveredColor
                                                                                   : list.inactiveColor)
            scale: row.shownSize / font.pixelSize
            transformOrigin: Item.TopLeft
        }

        FocusRing {
            visible: list.hasKeyboardRow(row.index)
            inset: 1
            radius: 6
        }

        HoverHandler {
            onHoveredChanged: list.lineHovered(row.index, hovered)
        }
        TapHandler {
            onTapped: list.lineClicked(row.index)
        }
        Accessible.role: Accessible.Button
        Accessible.name: row.modelData
    }
}
