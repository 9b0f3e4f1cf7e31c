import QtQuick
import Tunora.Library

// The songs the user saved, as the profile summary lists them.
LibrarySongsPage {
    objectName: "savesView"
    title: "Saved songs"
    list: LibrarySongsModel.Saved
    emptySymbol: "bookmark"
    emptyTitle: "No saved songs yet."
    emptyDescription: "Save songs for later."
}
