import QtQuick
import Tunora.Library

// The songs the user likes, as the profile summary lists them.
LibrarySongsPage {
    objectName: "likesView"
    title: "Liked songs"
    list: LibrarySongsModel.Liked
    emptySymbol: "heart"
    emptyTitle: "No liked songs yet."
    emptyDescription: "Songs you heart will appear here."
}
