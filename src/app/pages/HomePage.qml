import QtQuick
import QtQuick.Controls.Basic
import Tunora.App
import Tunora.Downloads
import Tunora.Pages

MacHomeView {
    library: TunoraApp.library
    player: TunoraApp.player
    downloads: TunoraApp.downloads
    userId: TunoraApp.authSession.userId
    webAPIURL: TunoraApp.webAPIURL
    offlineNotice: Component { OfflineBanner {} }
    // Home is the first page of its section's stack, which knows the root view's model.
    onSelectSidebar: (item) => StackView.view.rootModel.selectedSidebar = item
}
