import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell
import Tunora.Pages

// The Search section: the header, the search field and the filter chips, then while the query is
// blank the discovery sections (popular searches, the curated genres, the trending songs), and
// otherwise the results grouped by kind. Genres open their songs by name; cards open songs and
// artists on this section's stack.
Rectangle {
    id: page
    // Keeps the focused control in view as Tab and the arrow keys move it.
    FocusFollower { scope: page }
    objectName: "macSearchView"

    required property QtObject navigator
    property bool isOnScreen: false
    // The app's catalogue store, playback controller and offline store.
    property QtObject library: null
    property QtObject player: null
    property LocalArtworkLookup downloads: null

    readonly property MacSearchViewModel model: MacSearchViewModel {
        library: page.library
        player: page.player
        isOnScreen: page.isOnScreen
    }
    readonly property bool isDiscovering: model.trimmedQuery.length === 0
    readonly property color raisedFill: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)
    readonly property real contentWidth: Math.max(0, width - 72)

    color: AppPalette.background

    // Chosen in the sidebar, the page takes the typing at once.
    function focusWhenChosen(reason) { FocusMoves.give(input, reason) }

    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 64
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: content
            x: 36
            y: 32
            width: page.contentWidth
            spacing: 32

            Column {
                objectName: "topBlock"
                width: parent.width
                spacing: 18

                Column {
                    spacing: 6
                    Text {
                        text: "SEARCH & DISCOVER"
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Black
                        font.letterSpacing: 1.4
                        color: AppPalette.accent
                    }
                    Text {
                        text: "Search Tunora"
                        textFormat: Text.PlainText
                        font.pixelSize: 34
                        font.weight: Font.Black
                        color: "white"
                    }
                }

                Rectangle {
                    objectName: "searchField"
                    width: parent.width
                    height: Math.max(input.contentHeight, searchIcon.implicitHeight, clearButton.implicitHeight) + 28
                    radius: 16
                    color: page.raisedFill
                    // Focused, the field rings itself as the app's other fields do.
                    border.width: input.activeFocus ? 2 : 1
                    border.color: input.activeFocus ? AppPalette.accent
                                : page.model.isSearching ? Qt.rgba(AppPalette.accent.r, AppPalette.accent.g,
                                                                   AppPalette.accent.b, 0.8)
                                                         : AppPalette.border

                    SymbolImage {
                        id: searchIcon
                        x: 18
                        anchors.verticalCenter: parent.verticalCenter
                        name: "magnifyingglass"
                        pixelSize: 18
                        weight: Font.DemiBold
                        color: AppPalette.accent
                    }
                    // The whole box, its text inset past the glass and the clear button: the box
                    // the ring draws is the one assistive tools are told.
                    TextField {
                        id: input
                        objectName: "searchInput"
                        anchors.fill: parent
                        leftPadding: 18 + 18 * 1.2 + 12
                        rightPadding: 18 + (clearButton.visible ? clearButton.width + 12 : 0)
                        topPadding: 0
                        bottomPadding: 0
                        verticalAlignment: TextInput.AlignVCenter
                        background: null
                        placeholderText: "Search songs, artists, lyrics, or genres..."
                        placeholderTextColor: AppPalette.placeholderText
                        color: "white"
                        selectionColor: AppPalette.accent
                        font.pixelSize: 16
                        text: page.model.query
                        Accessible.name: "Search"
                        onTextEdited: page.model.query = text
                        onAccepted: page.model.searchAgain()
                    }
                    PlainButton {
                        id: clearButton
                        focusPolicy: Qt.StrongFocus
                        objectName: "clearButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 18
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.model.query.length > 0
                        text: "Clear"
                        focusRadius: 12
                        onClicked: page.model.query = ""
                        contentItem: SymbolImage {
                            name: "xmark.circle.fill"
                            pixelSize: 16
                            color: AppPalette.secondaryText
                        }
                    }
                }

                Row {
                    objectName: "filterChips"
                    spacing: 8
                    Repeater {
                        model: page.model.filters
                        delegate: FilterChip {
                            required property string modelData
                            objectName: "filterChip:" + modelData
                            label: modelData
                            selected: page.model.selectedFilter === modelData
                            leftPadding: 14
                            rightPadding: 14
                            topPadding: 7
                            bottomPadding: 7
                            onClicked: page.model.selectedFilter = modelData
                        }
                    }
                }
            }

            Loader {
                objectName: "modeBlock"
                width: parent.width
                sourceComponent: page.isDiscovering ? discoveryBlock : resultsBlock
            }
        }
    }

    Component {
        id: discoveryBlock
        Column {
            objectName: "discoveryBlock"
            spacing: 36

            Column {
                objectName: "popularSearches"
                width: parent.width
                spacing: 12
                Text {
                    text: "POPULAR SEARCHES"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Black
                    font.letterSpacing: 1.2
                    color: AppPalette.secondaryText
                }
                Flickable {
                    width: parent.width
                    height: popularRow.implicitHeight + 4
                    contentWidth: popularRow.implicitWidth + 4
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    Row {
                        id: popularRow
                        x: 2
                        y: 2
                        spacing: 8
                        Repeater {
                            model: page.model.popularSearches
                            delegate: PlainButton {
                                required property string modelData
                                focusPolicy: Qt.StrongFocus
                                objectName: "popularChip:" + modelData
                                text: modelData
                                focusRadius: height / 2 + 2
                                leftPadding: 14
                                rightPadding: 14
                                topPadding: 7
                                bottomPadding: 7
                                onClicked: page.model.query = modelData
                                background: Rectangle {
                                    radius: height / 2
                                    color: page.raisedFill
                                    border.width: 1
                                    border.color: AppPalette.border
                                }
                                contentItem: Row {
                                    spacing: 6
                                    SymbolImage {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "magnifyingglass"
                                        pixelSize: 10
                                        color: Qt.rgba(1, 1, 1, 0.85)
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: modelData
                                        textFormat: Text.PlainText
                                        font.pixelSize: 12
                                        font.weight: Font.DemiBold
                                        color: Qt.rgba(1, 1, 1, 0.85)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Column {
                objectName: "genresSection"
                width: parent.width
                spacing: 16

                Column {
                    spacing: 4
                    Row {
                        spacing: 8
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "square.grid.2x2.fill"
                            pixelSize: 16
                            weight: Font.Bold
                            color: AppPalette.accent
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Available Rwandan Genres"
                            textFormat: Text.PlainText
                            font.pixelSize: 22
                            font.weight: Font.Bold
                            color: "white"
                        }
                    }
                    Text {
                        text: "Browse Rwanda's music catalog by style, vibration, and mood"
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: AppPalette.secondaryText
                    }
                }

                AdaptiveGrid {
                    id: genreColumns
                    availableWidth: page.contentWidth
                    minimum: 220
                    maximum: 280
                    spacing: 16
                }
                Grid {
                    objectName: "genreGrid"
                    x: genreColumns.leadingInset
                    columns: genreColumns.columns
                    columnSpacing: 16
                    rowSpacing: 16
                    Repeater {
                        model: page.model.curatedGenres
                        delegate: PlainButton {
                            required property var modelData
                            focusPolicy: Qt.StrongFocus
                            objectName: "genreTile:" + modelData.name
                            width: genreColumns.columnWidth
                            height: 128
                            text: modelData.name
                            focusRadius: 20
                            Accessible.role: Accessible.Link
                            onClicked: page.navigator.push({ kind: "genre", value: modelData.name })
                            contentItem: GenreTileCard { genre: modelData }
                        }
                    }
                }
            }

            Column {
                objectName: "trendingSection"
                width: parent.width
                visible: page.model.trendingSongs.count > 0
                spacing: 14

                Row {
                    spacing: 8
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "flame.fill"
                        pixelSize: 16
                        weight: Font.Bold
                        color: AppPalette.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Trending Right Now"
                        textFormat: Text.PlainText
                        font.pixelSize: 20
                        font.weight: Font.Bold
                        color: "white"
                    }
                }
                SongTileGrid {
                    objectName: "trendingGrid"
                    songs: page.model.trendingSongs
                    searchModel: page.model
                    navigator: page.navigator
                    downloads: page.downloads
                    availableWidth: page.contentWidth
                }
            }
        }
    }

    Component {
        id: resultsBlock
        Column {
            objectName: "resultsBlock"
            spacing: 28

            Row {
                objectName: "searchingRow"
                visible: page.model.showsSearching
                topPadding: 24
                bottomPadding: 24
                spacing: 12
                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    running: parent.visible
                    implicitWidth: 28
                    implicitHeight: 28
                    palette.dark: AppPalette.accent
                }
                Text {
                    objectName: "searchingText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Searching for \u201c" + page.model.trimmedQuery + "\u201d..."
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: AppPalette.secondaryText
                }
            }

            Column {
                objectName: "failureBlock"
                width: parent.width
                visible: !page.model.showsSearching && page.model.hasError
                topPadding: 24
                bottomPadding: 24
                spacing: 8
                Accessible.role: Accessible.AlertMessage
                Accessible.name: "Search failed. " + page.model.errorMessage
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Search failed"
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    color: AppPalette.alertRed
                }
                Text {
                    objectName: "failureMessage"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, parent.width)
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    text: page.model.errorMessage
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: AppPalette.secondaryText
                }
                PlainButton {
                    id: searchRetryButton
                    focusPolicy: Qt.StrongFocus
                    objectName: "searchRetryButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Try Again"
                    focusRadius: 8
                    onClicked: page.model.searchAgain()
                    contentItem: Text {
                        text: searchRetryButton.text
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: AppPalette.accent
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Press Return to try again."
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: AppPalette.secondaryText
                }
            }

            Column {
                objectName: "resultSections"
                width: parent.width
                visible: !page.model.showsSearching && !page.model.hasError
                spacing: 28

                Column {
                    objectName: "matchingGenresSection"
                    visible: page.model.showsMatchingGenres
                    spacing: 10
                    Row {
                        spacing: 6
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "tag.fill"
                            pixelSize: 12
                            color: AppPalette.accent
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Matching Genres"
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            font.weight: Font.Bold
                            color: "white"
                        }
                    }
                    Row {
                        spacing: 10
                        Repeater {
                            model: page.model.showsMatchingGenres ? page.model.matchingGenres : []
                            delegate: PlainButton {
                                id: genreChip
                                required property var modelData
                                focusPolicy: Qt.StrongFocus
                                objectName: "genreChip:" + modelData.name
                                text: modelData.name
                                focusRadius: height / 2 + 2
                                leftPadding: 14
                                rightPadding: 14
                                topPadding: 8
                                bottomPadding: 8
                                Accessible.role: Accessible.Link
                                onClicked: page.navigator.push({ kind: "genre", value: modelData.name })
                                background: Rectangle {
                                    radius: height / 2
                                    gradient: Gradient {
                                        orientation: Gradient.Horizontal
                                        GradientStop { position: 0; color: genreChip.modelData.startColor }
                                        GradientStop { position: 1; color: genreChip.modelData.endColor }
                                    }
                                }
                                contentItem: Row {
                                    spacing: 8
                                    SymbolImage {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: genreChip.modelData.icon
                                        pixelSize: 12
                                        color: "white"
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: genreChip.modelData.name
                                        textFormat: Text.PlainText
                                        font.pixelSize: 13
                                        font.weight: Font.Bold
                                        color: "white"
                                    }
                                }
                            }
                        }
                    }
                }

                Column {
                    objectName: "topResultSection"
                    width: parent.width
                    visible: page.model.showsTopResult
                    spacing: 10
                    Text {
                        text: "Top Result"
                        textFormat: Text.PlainText
                        font.pixelSize: 18
                        font.weight: Font.Bold
                        color: "white"
                    }
                    Loader {
                        width: Math.min(parent.width, 560)
                        active: page.model.showsTopResult
                        sourceComponent: TopResultCard {
                            song: page.model.topSong
                            isPlayingSong: page.model.playingSongID.length > 0
                                           && page.model.playingSongID === page.model.topSong.id
                            navigator: page.navigator
                            downloads: page.downloads
                            onPlay: page.model.playSong(page.model.topSong.id)
                        }
                    }
                }

                Column {
                    objectName: "songsSection"
                    width: parent.width
                    visible: page.model.showsSongs
                    spacing: 14
                    Text {
                        objectName: "songsHeading"
                        text: "Songs (" + page.model.songs.count + ")"
                        textFormat: Text.PlainText
                        font.pixelSize: 20
                        font.weight: Font.Bold
                        color: "white"
                    }
                    SongTileGrid {
                        objectName: "songsGrid"
                        songs: page.model.showsSongs ? page.model.songs : null
                        searchModel: page.model
                        navigator: page.navigator
                        downloads: page.downloads
                        availableWidth: page.contentWidth
                    }
                }

                Column {
                    objectName: "artistsSection"
                    width: parent.width
                    visible: page.model.showsArtists
                    spacing: 14
                    Text {
                        objectName: "artistsHeading"
                        text: "Artists (" + page.model.artists.length + ")"
                        textFormat: Text.PlainText
                        font.pixelSize: 20
                        font.weight: Font.Bold
                        color: "white"
                    }
                    AdaptiveGrid {
                        id: artistColumns
                        availableWidth: page.contentWidth
                        minimum: 140
                        maximum: 170
                        spacing: 18
                    }
                    Grid {
                        x: artistColumns.leadingInset
                        columns: artistColumns.columns
                        columnSpacing: 18
                        rowSpacing: 18
                        Repeater {
                            model: page.model.showsArtists ? page.model.artists : []
                            delegate: PlainButton {
                                required property var modelData
                                focusPolicy: Qt.StrongFocus
                                objectName: "artistLink:" + modelData.slug
                                width: artistColumns.columnWidth
                                text: modelData.name
                                focusRadius: 18
                                Accessible.role: Accessible.Link
                                onClicked: page.navigator.push({ kind: "artist", value: modelData.slug })
                                contentItem: SearchArtistCard { artist: modelData }
                            }
                        }
                    }
                }

                Column {
                    objectName: "noResults"
                    width: parent.width
                    visible: page.model.showsNoResults
                    height: visible ? Math.max(260, implicitHeight) : 0
                    spacing: 16
                    topPadding: Math.max(0, (260 - noResultsContent.implicitHeight) / 2)

                    Column {
                        id: noResultsContent
                        width: parent.width
                        spacing: 16
                        SymbolImage {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: "magnifyingglass"
                            pixelSize: 44
                            color: AppPalette.secondaryText
                        }
                        Text {
                            objectName: "noResultsTitle"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(implicitWidth, parent.width)
                            elide: Text.ElideRight
                            text: "No results for \u201c" + page.model.trimmedQuery + "\u201d"
                            textFormat: Text.PlainText
                            font.pixelSize: 18
                            font.weight: Font.Bold
                            color: "white"
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(implicitWidth, 420, parent.width)
                            wrapMode: Text.WordWrap
                            horizontalAlignment: Text.AlignHCenter
                            text: "Check your spelling, or try searching for another song, artist, or genre."
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: AppPalette.secondaryText
                        }
                    }
                }
            }
        }
    }

    // The trending and songs grids: square song tiles in adaptive columns.
    component SongTileGrid: Item {
        id: tileGrid
        property var songs: null
        property MacSearchViewModel searchModel: null
        property QtObject navigator: null
        property LocalArtworkLookup downloads: null
        property real availableWidth: 0
        width: availableWidth
        implicitHeight: grid.implicitHeight

        AdaptiveGrid {
            id: tileColumns
            availableWidth: tileGrid.availableWidth
            minimum: 175
            maximum: 220
            spacing: 18
        }
        Grid {
            id: grid
            x: tileColumns.leadingInset
            columns: tileColumns.columns
            columnSpacing: 18
            rowSpacing: 18
            Repeater {
                model: tileGrid.songs
                delegate: SearchSongGridItem {
                    required property string songID
                    width: tileColumns.columnWidth
                    height: width + 10 + textBlockHeight
                    isPlayingSong: tileGrid.searchModel.playingSongID.length > 0
                                   && tileGrid.searchModel.playingSongID === songID
                    navigator: tileGrid.navigator
                    downloads: tileGrid.downloads
                    onPlay: tileGrid.searchModel.playSong(songID)
                }
            }
        }
    }
}
