# The home page with its sections and cards, and the compact home rails.
list(APPEND pages_sources
    home/BillboardPicture.cpp home/BillboardPicture.h
    home/MacHomeViewModel.cpp home/MacHomeViewModel.h
)
list(APPEND pages_qml_files
    home/ArtistRail.qml
    home/HomeSectionFailure.qml
    home/MacArtistCard.qml
    home/MacArtistsSection.qml
    home/MacBillboardSection.qml
    home/MacCardSkeleton.qml
    home/MacEventCard.qml
    home/MacEventsSection.qml
    home/MacHomeView.qml
    home/MacNewReleasesSection.qml
    home/MacNewsArticleCard.qml
    home/MacNewsSection.qml
    home/MacSongGridCard.qml
    home/MacSongRailSection.qml
    home/MacStationCard.qml
    home/MacStationsSection.qml
    home/MacTriColumnSection.qml
    home/MacTriColumnSongRow.qml
    home/SectionHeading.qml
    home/SeeAllLink.qml
    home/SongRail.qml
    home/StationRail.qml
)
set(billboard_picture ${PROJECT_SOURCE_DIR}/resources/BillboardBackground.jpg)
set_source_files_properties(${billboard_picture} PROPERTIES QT_RESOURCE_ALIAS images/BillboardBackground.jpg)
list(APPEND pages_resources ${billboard_picture})
