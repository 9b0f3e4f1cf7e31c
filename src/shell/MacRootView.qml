import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Tunora.Shell

// The desktop shell: the sidebar and a detail column with one navigation stack per section, the
// account button in the toolbar, and the slots the now-playing views fill. The window has no
// system title bar: the toolbar's strip is the title bar, with the window buttons at its left.
Rectangle {
    id: root
    objectName: "rootView"

    // The now-playing views plug in here; null leaves a slot empty.
    property Component miniPlayer: null
    property Component playerPresentation: null
    property Component sidePanel: null
    property bool isSignedIn: false
    // The signed-in user's id and picture address; empty for a guest.
    property string userId: ""
    property string userImageUrl: ""
    // The app's pages: the first page of a section by its title ("Songs"), and the page of a
    // navigation value by its kind ("genre", "song", "artist"). Others show the placeholder.
    property var sectionPages: ({})
    property var destinationPages: ({})
    // The app's catalogue store and playback controller.
    property QtObject library: null
    property QtObject player: null
    readonly property bool showExpandedPlayer: player !== null && player.showExpandedPlayer
    readonly property bool isRightSidebarOpen: player !== null && player.isRightSidebarOpen

    readonly property MacRootViewModel model: MacRootViewModel {
        library: root.library
        player: root.player
        userId: root.userId
    }

    signal accountRequested()
    // The user chose a section in the sidebar, by a click or a key.
    signal sectionChosen(int item)
    // The toolbar's account button, which the account sheet gives the focus back to.
    readonly property Item accountControl: accountButton
    // The window menu's "About Tunora".
    signal aboutRequested()

    readonly property int toolbarHeight: 52
    // The shown page runs up behind the toolbar (a page sets `reachesUnderToolbar`).
    readonly property bool pageUnderToolbar: {
        for (let i = 0; i < stacks.count; ++i) {
            const slot = stacks.itemAt(i)
            if (slot && slot.pageUnderToolbar)
                return true
        }
        return false
    }
    // The toolbar's free middle, clear of the Back and account buttons: notices over the window
    // stand there, where they cover none of a page's controls.
    readonly property rect toolbarNoticeArea: Qt.rect(detailColumn.x + 80, 0, Math.max(0, detailColumn.width - 160),
                                                     toolbarHeight)
    // The strip the window is dragged by: the toolbar's height, less while the player hides it.
    readonly property int titleBarHeight: showExpandedPlayer ? 28 : toolbarHeight

    // The mini forms float on the desktop: only their card draws.
    color: MacWindowManager.isMiniMode ? "transparent" : AppPalette.background
    implicitWidth: 1180
    implicitHeight: 740

    Component.onCompleted: model.loadInitialData()

    WindowAccessor {
        onWindowFound: (window) => MacWindowManager.attach(window)
    }

    Connections {
        target: root.Window.window
        function onVisibilityChanged(visibility) { root.model.windowVisibilityChanged(visibility) }
    }

    WindowDragArea {
        anchors.left: parent.left
        anchors.right: parent.right
        height: MacWindowManager.movableByBackground ? root.height : root.titleBarHeight
        zoomsOnDoubleClick: MacWindowManager.standardWindowButtonsVisible
        onMenuRequested: (position) => {
            if (MacWindowManager.standardWindowButtonsVisible)
                root.windowMenu().popup(position)
        }
    }

    RowLayout {
        id: splitView
        objectName: "splitView"
        anchors.fill: parent
        spacing: 0
        visible: !root.showExpandedPlayer

        MacSidebar {
            topInset: root.toolbarHeight
            selectedSidebar: root.model.selectedSidebar
            miniPlayer: root.miniPlayer
            onSelect: (item) => {
                root.model.selectedSidebar = item
                root.sectionChosen(item)
            }
        }

        ColumnLayout {
            id: detailColumn
            objectName: "detail"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // The toolbar's band. A page whose picture runs up behind the toolbar takes the band's
            // room, the toolbar floating over it; the window is still dragged by that strip.
            Item {
                objectName: "toolbarBand"
                z: 1
                Layout.fillWidth: true
                Layout.preferredHeight: toolbar.visible && !root.pageUnderToolbar ? root.toolbarHeight : 0

                WindowDragArea {
                    id: bandDrag
                    objectName: "toolbarDragArea"
                    visible: toolbar.visible && root.pageUnderToolbar
                    anchors.left: parent.left
                    anchors.right: parent.right
                    height: root.toolbarHeight
                    zoomsOnDoubleClick: MacWindowManager.standardWindowButtonsVisible
                    onMenuRequested: (position) => {
                        if (MacWindowManager.standardWindowButtonsVisible)
                            root.windowMenu().popup(bandDrag.mapToItem(root, position))
                    }
                }

                RowLayout {
                    id: toolbar
                    objectName: "toolbar"
                    visible: MacWindowManager.toolbarVisible && !root.showExpandedPlayer
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    height: root.toolbarHeight

                    // Escape goes back from the toolbar too, as it does inside the page under it.
                    Keys.onEscapePressed: (event) => {
                        event.accepted = root.model.shownDepth > 0
                        if (event.accepted)
                            root.model.pop(root.model.shownSection)
                    }

                    PlainButton {
                        id: backButton
                        objectName: "backButton"
                        visible: root.model.shownDepth > 0
                        padding: 6
                        accessibleName: "Back"
                        // Over a page's picture it stands on a dark disc of its own.
                        focusRadius: root.pageUnderToolbar ? 18 : 6
                        onClicked: root.model.pop(root.model.shownSection)
                        background: Rectangle {
                            objectName: "backButtonDisc"
                            visible: root.pageUnderToolbar
                            implicitWidth: visible ? 36 : 0
                            implicitHeight: visible ? 36 : 0
                            radius: 18
                            color: Qt.rgba(0, 0, 0, 0.4)
                        }
                        contentItem: Item {
                            implicitWidth: chevron.implicitWidth
                            implicitHeight: chevron.implicitHeight
                            SymbolImage {
                                id: chevron
                                anchors.centerIn: parent
                                name: "chevron.left"
                                pixelSize: 16
                                weight: Font.DemiBold
                                color: "white"
                            }
                        }
                    }

                    Item { Layout.fillWidth: true }

                    PlainButton {
                        id: accountButton
                        objectName: "accountButton"
                        // A signed-in user's picture when its address is usable; the pill otherwise.
                        readonly property bool showsAvatar: root.isSignedIn && /^https?:\/\/[^\s]+$/.test(root.userImageUrl)
                        leftPadding: showsAvatar ? 0 : 10
                        rightPadding: showsAvatar ? 0 : 10
                        topPadding: showsAvatar ? 0 : 5
                        bottomPadding: showsAvatar ? 0 : 5
                        help: root.isSignedIn ? "Profile & Account" : "Sign In"
                        // A screen reader says what the pill shows; the picture has no words of its own.
                        accessibleName: showsAvatar ? help : pillText.text
                        // Said only where it adds to the name: "Log In" and "Sign In" mean one thing.
                        Accessible.description: root.isSignedIn && !showsAvatar ? help : ""
                        onClicked: root.accountRequested()

                        background: Rectangle {
                            visible: !accountButton.showsAvatar
                            radius: 8
                            color: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)
                            border.color: AppPalette.border
                            border.width: 1
                        }
                        contentItem: accountButton.showsAvatar ? avatarLabel : pillLabel

                        Item {
                            id: avatarLabel
                            objectName: "accountAvatar"
                            visible: accountButton.showsAvatar
                            implicitWidth: 28
                            implicitHeight: 28
                            RemoteImage {
                                anchors.fill: parent
                                url: accountButton.showsAvatar ? root.userImageUrl : ""
                                cornerRadius: 8
                                placeholderSymbol: "music.note"
                                targetPixels: 80
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: 8
                                color: "transparent"
                                border.color: AppPalette.border
                                border.width: 1
                            }
                        }
                        Row {
                            id: pillLabel
                            visible: !accountButton.showsAvatar
                            spacing: 6
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "person.circle.fill"
                                pixelSize: 14
                                color: AppPalette.accent
                            }
                            Text {
                                id: pillText
                                objectName: "accountPillText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.isSignedIn ? "Profile" : "Log In"
                                font.pixelSize: 12
                                font.weight: Font.Bold
                                color: AppPalette.accent
                            }
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                StackLayout {
                    id: sectionStacks
                    objectName: "sectionStacks"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: root.model.shownSection

                    // The sections shown last, the shown one first: only these keep their pages
                    // while another is shown, so memory stays bounded however many are visited.
                    property var recentSections: [root.model.shownSection]
                    property int keptSections: 3
                    Connections {
                        target: root.model
                        function onSelectedSidebarChanged() {
                            const shown = root.model.shownSection
                            sectionStacks.recentSections = [shown].concat(
                                sectionStacks.recentSections.filter(section => section !== shown))
                                .slice(0, sectionStacks.keptSections)
                        }
                    }

                    // A section's stack is made when the section is first shown or something is
                    // pushed onto it: the window's first frame needs only the shown one.
                    Repeater {
                        id: stacks
                        model: MacSidebarModel {}

                        delegate: Loader {
                            id: slot
                            required property int item
                            required property string title
                            readonly property bool shown: root.model.shownSection === item
                            // Told by the stack, whose top page may run up behind the toolbar.
                            property bool stackUnderToolbar: false
                            readonly property bool pageUnderToolbar: shown && stackUnderToolbar

                            objectName: "stackSlot:" + title
                            // Once made, a stack stays: it keeps the section's pages as the user left them.
                            active: false
                            onShownChanged: if (shown) active = true
                            Component.onCompleted: if (shown) active = true

                            sourceComponent: SectionStack {
                                id: sectionStack
                                objectName: "stack:" + slot.title
                                item: slot.item
                                title: slot.title
                                rootModel: root.model
                                rootPage: root.sectionPages[slot.title] ?? null
                                destinationPages: root.destinationPages
                                kept: sectionStacks.recentSections.includes(slot.item)
                                onReleased: root.model.releaseUnusedMemory()
                                Connections {
                                    target: root
                                    function onSectionChosen(section) {
                                        if (section === sectionStack.item)
                                            sectionStack.chosen()
                                    }
                                }
                                Binding {
                                    target: slot
                                    property: "stackUnderToolbar"
                                    value: sectionStack.pageReachesUnderToolbar
                                }
                            }
                        }
                    }
                    Connections {
                        target: root.model
                        function onPushed(section) {
                            for (let i = 0; i < stacks.count; ++i) {
                                const slot = stacks.itemAt(i)
                                if (slot.item === section)
                                    slot.active = true
                            }
                        }
                    }
                }

                // The side panel slides in from the trailing edge as it fades in, and out the same
                // way; the section stack gives up its width as the panel comes.
                Item {
                    id: sidePanelSlot
                    objectName: "sidePanelSlot"

                    property real shown: root.isRightSidebarOpen ? 1 : 0
                    Behavior on shown {
                        NumberAnimation { duration: 300; easing.type: Easing.OutCubic }
                    }

                    visible: shown > 0
                    clip: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: Math.round(shown * sidePanelRow.width)

                    Row {
                        id: sidePanelRow
                        x: sidePanelSlot.width - width
                        height: parent.height
                        opacity: sidePanelSlot.shown

                        Rectangle {
                            width: 1
                            height: parent.height
                            color: AppPalette.border
                        }

                        Loader {
                            objectName: "sidePanel"
                            active: root.isRightSidebarOpen || sidePanelSlot.shown > 0
                            height: parent.height
                            sourceComponent: root.sidePanel
                        }
                    }
                }
            }
        }
    }

    Loader {
        objectName: "playerPresentation"
        anchors.fill: parent
        active: root.showExpandedPlayer
        sourceComponent: root.playerPresentation
    }

    StandardWindowButtons {
        x: 20
        y: (root.titleBarHeight - height) / 2
    }

    WindowResizeEdges {
        anchors.fill: parent
        visible: !MacWindowManager.isMiniMode && root.Window.window !== null
                 && root.Window.window.visibility === Window.Windowed
    }

    // Made when first asked for: the first frame has no use for it.
    property Item windowMenuHolder: null
    function windowMenu() {
        if (!windowMenuHolder) {
            windowMenuHolder = Qt.createComponent("WindowMenu.qml").createObject(root)
            windowMenuHolder.aboutRequested.connect(root.aboutRequested)
        }
        return windowMenuHolder
    }
}
