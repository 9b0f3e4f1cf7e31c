# The profile records, their web API client and the profile screen.
list(APPEND library_sources
    HorizontalWhitespace.cpp HorizontalWhitespace.h
    NewsEmailPreference.cpp NewsEmailPreference.h
    ProfileRepository.h
    ProfileSummary.cpp ProfileSummary.h
    WebProfileRepository.cpp WebProfileRepository.h
)
