# The library state with its web API client, the song action menu and the library list screens.
list(APPEND library_sources
    LibraryController.cpp LibraryController.h
    LibraryRepository.h
    WebLibraryRepository.cpp WebLibraryRepository.h
)
list(APPEND library_sources
    SongActionItemsModel.cpp SongActionItemsModel.h
)
list(APPEND library_qml_files
    LibraryFailureNotice.qml
    SongActionItems.qml
    SongActionMenu.qml
    SongActionRow.qml
)
list(APPEND library_sources
    FollowingViewModel.cpp FollowingViewModel.h
    HistoryViewModel.cpp HistoryViewModel.h
    LibrarySongsModel.cpp LibrarySongsModel.h
    PlaylistsModel.cpp PlaylistsModel.h
)
list(APPEND library_qml_files
    FollowingView.qml
    HistoryView.qml
    LibraryEmptyState.qml
    LibraryPageFrame.qml
    LibrarySongsPage.qml
    LikesView.qml
    PlaylistDetailPlaceholder.qml
    PlaylistsView.qml
    SavesView.qml
)
