# The profile records, their web API client and the profile screen.
list(APPEND library_sources
    HorizontalWhitespace.cpp HorizontalWhitespace.h
    NewsEmailPreference.cpp NewsEmailPreference.h
    ProfileSummary.cpp ProfileSummary.h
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
