# The browse pages of the sidebar (releases, news, artists, likes, following, playlists, history)
# with their frame and cards.
list(APPEND pages_sources
    browse/BrowseCatalogModel.cpp browse/BrowseCatalogModel.h
    browse/MacHistoryViewModel.cpp browse/MacHistoryViewModel.h
    browse/MacLikesViewModel.cpp browse/MacLikesViewModel.h
    browse/MacNewsViewModel.cpp browse/MacNewsViewModel.h
    browse/SpringMotion.cpp browse/SpringMotion.h
)
list(APPEND pages_qml_files
    browse/BrowseCardGrid.qml
    browse/BrowseEmptyStateBlock.qml
    browse/BrowsePageFrame.qml
    browse/BrowsePlaceholderTile.qml
    browse/BrowseSignInCard.qml
    browse/BrowseSignInSheet.qml
    browse/MacArtistGridCard.qml
    browse/MacArtistsDirectoryView.qml
    browse/MacFollowingView.qml
    browse/MacHistorySongRow.qml
    browse/MacHistoryView.qml
    browse/MacLikesView.qml
    browse/MacNewsArticleFullCard.qml
    browse/MacNewsView.qml
    browse/MacPlaylistsView.qml
    browse/MacReleasesView.qml
    browse/MacSongCard.qml
)
