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
    SongActionItems.qml
    SongActionMenu.qml
    SongActionRow.qml
)
