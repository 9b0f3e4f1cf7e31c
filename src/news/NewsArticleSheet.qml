import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tunora.Shell
import Tunora.News

// The sheet an article opens in, over the window; More Stories push further pages inside it.
// Close and Escape go back a page, or close the sheet from the first.
Popup {
    id: sheet
    objectName: "articleSheet"

    // The card value of the article to show (its "id" names it in the store); null while closed.
    property var article: null
    // The store the articles come from; the app's own when null.
    property QtObject library: null

    parent: T.Overlay.overlay
    modal: true
    // Not taken on opening: the pane would take it, and a screen reader say an unnamed pane before
    // the control the focus goes on to when the sheet has opened.
    focus: false
    anchors.centerIn: parent
    width: parent ? Math.max(640, parent.width - 80) : 640
    height: parent ? Math.max(480, parent.height - 80) : 700
    padding: 0
    closePolicy: stack.depth > 1 ? Popup.CloseOnPressOutside : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)

    function dismissPage() {
        if (stack.depth > 1)
            stack.pop()
        else
            sheet.close()
    }

    // The control that opened the sheet (a news card) takes the focus back when it closes.
    property Item returnFocusTo: null

    onAboutToShow: {
        const window = parent ? parent.Window.window : null
        returnFocusTo = window ? window.activeFocusItem : null
        stack.clear()
        if (sheet.article)
            pushPage(sheet.article.id)
    }
    // The sheet opens on its first control rather than on its pane, so that a screen reader names
    // where the user is; while the article loads, the focus waits for it.
    onOpened: FocusMoves.enter(sheetContent, FocusMoves.reason())
    // A screen reader names the sheet, the dialog that holds the focus, by the article shown: the
    // page on top, or the card's title while that page has none yet.
    readonly property string title: stack.currentItem && stack.currentItem.model && stack.currentItem.model.title
                                    ? stack.currentItem.model.title : sheet.article ? sheet.article.title ?? "" : ""
    Component.onCompleted: contentItem.parent.Accessible.name = Qt.binding(() => sheet.title)
    onClosed: {
        stack.clear()
        if (returnFocusTo && returnFocusTo.visible)
            FocusMoves.give(returnFocusTo, FocusMoves.reason())
        returnFocusTo = null
    }

    background: Rectangle {
        radius: 16
        color: AppPalette.background
        border.width: 1
        border.color: AppPalette.border
    }

    // The article page's types are read when the first article opens, not with every page that can
    // open one: named here, they were loaded before the window's first frame.
    property Component pageComponent: null
    function pushPage(articleId) {
        if (!pageComponent)
            pageComponent = Qt.createComponent("NewsDetailView.qml")
        const page = stack.push(pageComponent, {library: sheet.library, articleId: articleId, isOnScreen: false})
        if (!page)
            return
        page.isOnScreen = Qt.binding(() => sheet.opened && page.StackView.status === StackView.Active)
        page.dismissRequested.connect(sheet.dismissPage)
        page.articleRequested.connect(pushPage)
    }

    contentItem: FocusScope {
        id: sheetContent
        focus: true
        clip: true
        Keys.onEscapePressed: (event) => {
            event.accepted = true
            sheet.dismissPage()
        }
        StackView {
            id: stack
            objectName: "articleStack"
            anchors.fill: parent
            focus: true
        }
    }
}
