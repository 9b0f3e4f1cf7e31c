# The library state with its web API client, the song action menu and the library list screens.
list(APPEND library_sources
    LibraryController.cpp LibraryController.h
    LibraryRepository.h
    WebLibraryRepository.cpp WebLibraryRepository.h
)
