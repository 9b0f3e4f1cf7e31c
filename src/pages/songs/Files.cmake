# The song list page with its card, and the genre song list.
list(APPEND pages_sources
    songs/GenreSongsViewModel.cpp songs/GenreSongsViewModel.h
    songs/MacSongsViewModel.cpp songs/MacSongsViewModel.h
    songs/SongCardListModel.cpp songs/SongCardListModel.h
    songs/SongListIndex.cpp songs/SongListIndex.h
)
list(APPEND pages_qml_files
    songs/GenreSongRow.qml
    songs/GenreSongsView.qml
    songs/MacCatalogSongCard.qml
    songs/MacSongsView.qml
    songs/SongCardLink.qml
    songs/SongCardPool.qml
    songs/SongCardSlot.qml
    songs/SongsHeader.qml
)
