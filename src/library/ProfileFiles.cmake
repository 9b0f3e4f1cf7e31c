# The profile's web API client and the profile screen; its records and interface are src/auth's.
list(APPEND library_sources
    HorizontalWhitespace.cpp HorizontalWhitespace.h
    WebProfileRepository.cpp WebProfileRepository.h
)
list(APPEND library_sources
    ProfileViewModel.cpp ProfileViewModel.h
)
list(APPEND library_qml_files
    ProfileAccountTab.qml
    ProfileDeleteConfirmation.qml
    ProfileHeader.qml
    ProfileOverviewTab.qml
    ProfileTabBar.qml
    ProfileView.qml
)
