# The song page with its download control, and the artist page.
list(APPEND pages_sources
    detail/ArtistDetailViewModel.cpp detail/ArtistDetailViewModel.h
    detail/DetailSongListModel.cpp detail/DetailSongListModel.h
    detail/SongDetailViewModel.cpp detail/SongDetailViewModel.h
)
list(APPEND pages_qml_files
    detail/ArtistDetailView.qml
    detail/DetailSongCard.qml
    detail/SongDetailView.qml
)
