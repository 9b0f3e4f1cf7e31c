import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// One section's navigation stack, following the section's path in the root view's model. Every
// page it makes gets a `navigator` whose `push(value)` adds a navigation value to this section's
// path, and `isOnScreen` while it tops this stack and the section is the one shown; pages start
// and stop their work on that flag. A section's first page is made when the section is first
// selected or something is pushed onto it; a stack made after its path was pushed makes that path.
// A section that has not been shown for a while (`kept` false) lets its pages go, and makes them
// again from its path when it is shown next.
StackView {
    id: stack

    // The MacSidebarItem this stack belongs to, and its title.
    required property int item
    required property string title
    required property MacRootViewModel rootModel
    // The section's own first page; null shows the placeholder.
    property Component rootPage: null
    // Destination pages by navigation kind: "genre" pages are made with `genre`, "song" pages with
    // `slug` and `recommendationID` (empty for none), "artist", "station" and "event" pages with
    // `slug`. A kind without a page shows the placeholder.
    property var destinationPages: ({})
    // Whether the pages stay made while the section is not shown.
    property bool kept: true

    // The stack holds the active focus while any page control has it, and says so to assistive
    // tools as a focused pane: it carries the section's name, so that nothing focused is unnamed.
    Accessible.name: title

    readonly property bool isShown: rootModel.shownSection === item && visible
    // The top page runs up behind the window's toolbar.
    readonly property bool pageReachesUnderToolbar: currentItem !== null && currentItem.reachesUnderToolbar === true

    readonly property QtObject navigator: QtObject {
        objectName: "navigator"
        function push(value) { stack.rootModel.push(stack.item, value) }
    }

    // Coming back to a page puts the user on the control they left it from.
    readonly property FocusTrail focusTrail: FocusTrail { stack: stack }

    // A page whose file is still compiling in the background is pushed by its address, which
    // finishes the compilation at once.
    function showPage(component, properties) {
        focusTrail.remember()
        const cameFromPage = depth > 0 && focusTrail.controls[focusTrail.controls.length - 1] !== null
        const ready = component.status === Component.Loading ? component.url.toString() : component
        // The stack would hand the focus to the new page's pane on the way to its first control.
        if (cameFromPage)
            FocusMoves.setAside(stack)
        const page = push(ready, properties, StackView.Immediate)
        if (page && "isOnScreen" in page)
            page.isOnScreen = Qt.binding(() => stack.isShown && stack.currentItem === page)
        // Opened from a control of the page under it, the new page takes the focus on its first
        // control: left on the stack, the next Tab would start over at the sidebar. It rings only
        // when opened from the keyboard.
        if (page && cameFromPage)
            FocusMoves.enter(page, FocusMoves.reason())
        return page
    }

    // Chosen in the sidebar, the section's first page may take the focus at once (the search page
    // puts it in its field) by defining `focusWhenChosen(reason)`. A page over it keeps things as
    // they are.
    function chosen() {
        if (depth === 1 && currentItem && typeof currentItem.focusWhenChosen === "function")
            currentItem.focusWhenChosen(FocusMoves.reason())
    }

    // Escape goes back, as the Back button does.
    Keys.onEscapePressed: (event) => {
        event.accepted = depth > 1
        if (event.accepted)
            rootModel.pop(item)
    }

    function pushDestination(value) {
        ensureRootPage()
        const kind = value.kind
        const page = destinationPages[kind]
        if (!page) {
            showPage(placeholder, {
                title: rootModel.destinationTitle(value),
                detail: rootModel.destinationDetail(value)
            })
        } else if (kind === "genre") {
            showPage(page, { navigator: navigator, genre: value.value })
        } else if (kind === "song") {
            showPage(page, { navigator: navigator, slug: value.value,
                             recommendationID: value.recommendationID ?? "" })
        } else if (kind === "artist" || kind === "station" || kind === "event") {
            showPage(page, { navigator: navigator, slug: value.value })
        } else {
            showPage(page, { navigator: navigator })
        }
    }

    function showRootPage() {
        if (rootPage)
            showPage(rootPage, { navigator: navigator })
        else
            showPage(placeholder, { title: title })
    }

    function popPage() {
        // Going back to a control, the focus leaves the page going away, or the Back button that
        // goes with the last page, for the window's root, which no assistive technology reports:
        // the stack would take it as its pane. The control takes it from there, at once or as soon
        // as its page has made it again.
        if (focusTrail.hasReturn())
            FocusMoves.setAside(stack.Window.contentItem)
        pop()
        focusTrail.restore()
    }

    // The section's first page and the pages of its path over it, as the model holds the path.
    function ensureRootPage() {
        if (depth !== 0)
            return
        showRootPage()
        for (const value of rootModel.path(item))
            pushDestination(value)
    }

    // The pages went: what they held can be given back.
    signal released()
    // Whichever of the two flags changes last.
    function releaseIfNotKept() {
        if (completed && !kept && !isSelected && depth > 0) {
            clear(StackView.Immediate)
            focusTrail.forget()
            released()
        }
    }
    onKeptChanged: releaseIfNotKept()

    readonly property bool isSelected: rootModel.shownSection === item
    onIsSelectedChanged: {
        if (completed && isSelected)
            ensureRootPage()
        releaseIfNotKept()
    }

    property bool completed: false
    Component.onCompleted: {
        completed = true
        if (isSelected || rootModel.path(item).length > 0)
            ensureRootPage()
    }
    // A page handed in later replaces the placeholder, unless pages already lie over it; a stack
    // not made yet takes it when it is.
    onRootPageChanged: {
        if (completed && depth === 1) {
            clear(StackView.Immediate)
            focusTrail.forget()
            showRootPage()
        }
    }

    Connections {
        target: stack.rootModel
        function onPushed(section, value) {
            if (section !== stack.item)
                return
            // A stack with no pages makes its whole path, this value included.
            if (stack.depth === 0)
                stack.ensureRootPage()
            else
                stack.pushDestination(value)
        }
        function onPopped(section) {
            if (section === stack.item && stack.depth > 1)
                stack.popPage()
        }
    }

    Component {
        id: placeholder
        SectionPlaceholderPage {}
    }
}
