# The desktop search page with its discovery sections and cards, and the compact search page with
# its rows and genre card.
list(APPEND pages_sources
    search/ArtistCardValue.cpp search/ArtistCardValue.h
    search/GenreCardModel.cpp search/GenreCardModel.h
    search/MacSearchViewModel.cpp search/MacSearchViewModel.h
    search/ResultTab.cpp search/ResultTab.h
    search/RwandanGenre.cpp search/RwandanGenre.h
    search/SearchFilter.cpp search/SearchFilter.h
    search/SearchOutcome.cpp search/SearchOutcome.h
    search/SearchViewModel.cpp search/SearchViewModel.h
)
list(APPEND pages_qml_files
    search/GenreCard.qml
    search/GenreTileCard.qml
    search/MacSearchView.qml
    search/SearchArtistCard.qml
    search/SearchArtistResultRow.qml
    search/SearchSongGridItem.qml
    search/SearchSongResultRow.qml
    search/SearchView.qml
    search/TopResultCard.qml
)
