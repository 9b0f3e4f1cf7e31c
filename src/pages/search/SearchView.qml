import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Downloads
import Tunora.Library
import Tunora.Pages

// The single-column search page: a search field over one list that shows the genres to browse
// while the query is blank, else the results of a debounced search in three tabs with a
// correction and suggestion chips. It lives in a host StackView: a genre card pushes the genre's
// song list on that stack, result rows push song and artist values through the navigator.
Rectangle {
    id: page
    // Keeps the focused control in view as Tab and the arrow keys move it.
    FocusFollower { scope: page }
    objectName: "searchView"

    required property QtObject navigator
    // Activates the search field 0.35 s after each appearance.
    property bool autoFocus: false
    property bool isOnScreen: StackView.status === StackView.Active
    // The app's catalogue store and offline store (which also says whether the machine is online).
    property QtObject library: null
    property LocalArtworkLookup downloads: null
    // The playback controller, which the song rows' menus play and queue on.
    property QtObject player: null

    property bool showGenre: false
    property string selectedGenre: ""
    property bool isSearchPresented: false

    readonly property SearchViewModel model: SearchViewModel {
        library: page.library
        isOnScreen: page.isOnScreen
        isOnline: page.downloads === null || page.downloads.isOnline
    }

    color: AppPalette.background

    onIsOnScreenChanged: {
        if (!isOnScreen)
            return
        showGenre = false
        if (autoFocus)
            focusTimer.restart()
    }
    Component.onCompleted: if (isOnScreen && autoFocus) focusTimer.restart()
    onIsSearchPresentedChanged: if (isSearchPresented) input.forceActiveFocus()

    // A child of the page: it goes with the page, and nothing else stops it.
    Timer {
        id: focusTimer
        interval: 350
        onTriggered: page.isSearchPresented = true
    }

    function openGenre(name) {
        selectedGenre = name
        showGenre = true
        if (page.StackView.view)
            page.StackView.view.push(genrePage, { genre: name })
    }

    Component {
        id: genrePage
        GenreSongsView {
            navigator: page.navigator
            library: page.library
            player: page.player
            downloads: page.downloads
            isOnScreen: StackView.status === StackView.Active
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Text {
            objectName: "navigationTitle"
            Layout.leftMargin: 16
            Layout.topMargin: 12
            text: "Search"
            textFormat: Text.PlainText
            font.pixelSize: 28
            font.weight: Font.Bold
            color: "white"
        }

        TextField {
            id: input
            objectName: "searchInput"
            Layout.fillWidth: true
            Layout.margins: 16
            leftPadding: 12
            rightPadding: 12
            topPadding: 8
            bottomPadding: 8
            placeholderText: "Songs, artists, or lyrics"
            placeholderTextColor: AppPalette.placeholderText
            color: "white"
            font.pixelSize: 15
            text: page.model.query
            Accessible.name: "Search"
            onTextEdited: page.model.query = text
            onActiveFocusChanged: page.isSearchPresented = activeFocus
            background: Rectangle {
                radius: 10
                color: AppPalette.cardFill
                border.width: 1
                border.color: input.activeFocus ? AppPalette.accent : AppPalette.border
            }
        }

        Loader {
            objectName: "content"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: {
                switch (page.model.pageState) {
                case SearchViewModel.Offline: return offlineContent
                case SearchViewModel.BrowseLoading:
                case SearchViewModel.BrowseEmpty:
                case SearchViewModel.Browse: return browseContent
                default: return resultsContent
                }
            }
        }
    }

    Component {
        id: offlineContent
        OfflinePageView { message: "Connect to the internet to search for songs and artists." }
    }

    Component {
        id: browseContent
        Flickable {
            objectName: "browseList"
            contentHeight: browseColumn.implicitHeight + 24
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: browseColumn
                x: 16
                width: parent.width - 32
                topPadding: 4
                spacing: 12

                Item {
                    objectName: "browseStatus"
                    width: parent.width
                    visible: page.model.pageState !== SearchViewModel.Browse
                    height: visible ? statusColumn.implicitHeight + 32 : 0
                    ColumnLayout {
                        id: statusColumn
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 32
                        spacing: 10
                        BusyIndicator {
                            objectName: "browseProgress"
                            Layout.alignment: Qt.AlignHCenter
                            visible: page.model.pageState === SearchViewModel.BrowseLoading
                            running: visible
                            palette.dark: AppPalette.accent
                        }
                        SymbolImage {
                            Layout.alignment: Qt.AlignHCenter
                            visible: page.model.pageState === SearchViewModel.BrowseEmpty
                            name: "music.quarternote.3"
                            pixelSize: 36
                            color: AppPalette.secondaryText
                        }
                        Text {
                            objectName: "noGenres"
                            Layout.alignment: Qt.AlignHCenter
                            visible: page.model.pageState === SearchViewModel.BrowseEmpty
                            text: "No genres yet"
                            textFormat: Text.PlainText
                            font.pixelSize: 17
                            font.weight: Font.Bold
                            color: AppPalette.secondaryText
                        }
                    }
                }

                Text {
                    objectName: "browseHeader"
                    visible: page.model.pageState === SearchViewModel.Browse
                    text: "Browse Genres"
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.weight: Font.Bold
                    color: "white"
                }
                Grid {
                    objectName: "genreGrid"
                    visible: page.model.pageState === SearchViewModel.Browse
                    width: parent.width
                    columns: 2
                    columnSpacing: 12
                    rowSpacing: 12
                    topPadding: 6
                    bottomPadding: 20
                    Repeater {
                        model: page.model.genreCards
                        delegate: PlainButton {
                            required property var modelData
                            focusPolicy: Qt.StrongFocus
                            objectName: "genreCard:" + modelData.name
                            width: (browseColumn.width - 12) / 2
                            height: 132
                            text: "Browse " + modelData.name
                            focusRadius: 16
                            onClicked: page.openGenre(modelData.name)
                            contentItem: GenreCard { card: modelData }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: resultsContent
        ListView {
            id: resultList
            objectName: "resultList"
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            readonly property bool showsRows: page.model.pageState === SearchViewModel.Results
            model: showsRows ? page.model.rows : []

            header: Column {
                width: resultList.width
                spacing: 0

                Row {
                    objectName: "tabRow"
                    x: 16
                    topPadding: 6
                    bottomPadding: 8
                    spacing: 8
                    Repeater {
                        model: page.model.tabs
                        delegate: ChoiceChip {
                            id: tabChip
                            required property string modelData
                            readonly property bool selected: page.model.selectedTab === modelData
                            objectName: "tabChip:" + modelData
                            text: modelData
                            height: 38
                            leftPadding: 15
                            rightPadding: 15
                            focusRadius: height / 2 + 2
                            chosen: selected
                            onClicked: page.model.selectedTab = modelData
                            background: Rectangle {
                                radius: height / 2
                                color: tabChip.selected ? AppPalette.accent : AppPalette.cardFill
                                border.width: 1
                                border.color: tabChip.selected ? "transparent" : AppPalette.border
                            }
                            contentItem: Text {
                                verticalAlignment: Text.AlignVCenter
                                text: tabChip.modelData
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.weight: Font.Bold
                                color: tabChip.selected ? "white" : AppPalette.secondaryText
                            }
                        }
                    }
                }

                readonly property bool showsExtras: page.model.pageState === SearchViewModel.Results
                                                    || page.model.pageState === SearchViewModel.NoResults
                PlainButton {
                    focusPolicy: Qt.StrongFocus
                    objectName: "correctionRow"
                    x: 16
                    width: resultList.width - 32
                    visible: parent.showsExtras && page.model.correction.label !== undefined
                    text: visible ? "Did you mean \u201c" + page.model.correction.label + "\u201d?" : ""
                    focusRadius: 16
                    padding: 14
                    onClicked: page.model.query = page.model.correction.label
                    background: Rectangle {
                        radius: 14
                        color: AppPalette.cardFill
                        border.width: 1
                        border.color: AppPalette.border
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        SymbolImage { name: "sparkles"; pixelSize: 16; color: AppPalette.accent }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                objectName: "correctionText"
                                Layout.fillWidth: true
                                text: "Did you mean \u201c" + (page.model.correction.label ?? "") + "\u201d?"
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                color: "white"
                            }
                            Text {
                                text: page.model.correction.kindLabel ?? ""
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: AppPalette.accent
                            }
                        }
                        SymbolImage { name: "arrow.up.left"; pixelSize: 14; color: AppPalette.secondaryText }
                    }
                }
                Text {
                    objectName: "similarResults"
                    x: 16
                    visible: parent.showsExtras && page.model.correction.label !== undefined
                    topPadding: 8
                    bottomPadding: 8
                    text: "Similar Results"
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    color: "white"
                }
                Flickable {
                    objectName: "suggestionsRow"
                    x: 16
                    width: resultList.width - 16
                    height: visible ? 42 : 0
                    visible: parent.showsExtras && page.model.visibleSuggestions.length > 0
                    contentWidth: suggestionRow.implicitWidth
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    Row {
                        id: suggestionRow
                        spacing: 8
                        Repeater {
                            model: page.model.visibleSuggestions
                            delegate: PlainButton {
                                required property var modelData
                                focusPolicy: Qt.StrongFocus
                                objectName: "suggestionChip:" + modelData.id
                                text: modelData.label
                                height: 34
                                leftPadding: 12
                                rightPadding: 12
                                focusRadius: height / 2 + 2
                                onClicked: page.model.query = modelData.label
                                background: Rectangle {
                                    radius: height / 2
                                    color: AppPalette.cardFill
                                    border.width: 1
                                    border.color: AppPalette.border
                                }
                                contentItem: Row {
                                    spacing: 6
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: modelData.label
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        font.pixelSize: 13
                                        font.weight: Font.DemiBold
                                        color: "white"
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: modelData.kindLabel
                                        textFormat: Text.PlainText
                                        font.pixelSize: 10
                                        font.weight: Font.Bold
                                        color: "white"
                                        opacity: 0.68
                                    }
                                }
                            }
                        }
                    }
                }

                Loader {
                    objectName: "statusRow"
                    width: resultList.width
                    active: page.model.pageState !== SearchViewModel.Results
                    visible: active
                    sourceComponent: page.model.pageState === SearchViewModel.Searching ? searchingRow
                                     : page.model.pageState === SearchViewModel.Failed ? failedRow
                                     : noResultsRow
                }
            }

            delegate: PlainButton {
                id: link
                required property var modelData
                focusPolicy: Qt.StrongFocus
                objectName: "resultRow:" + modelData.id
                width: resultList.width - 32
                x: 16
                text: modelData.kind === "song" ? modelData.song.title : modelData.artist.name
                Accessible.role: Accessible.Link
                onClicked: modelData.kind === "song"
                           ? page.navigator.push({ kind: "song", value: modelData.song.slug })
                           : page.navigator.push({ kind: "artist", value: modelData.artist.slug })
                // A song row's menu opens on a right click, the Menu key and Shift+F10 as well.
                Keys.onPressed: (event) => contextMenu.handleKey(event)
                contentItem: Loader {
                    sourceComponent: link.modelData.kind === "song" ? songRow : artistRow
                    Component {
                        id: songRow
                        SearchSongResultRow {
                            song: link.modelData.song
                            downloads: page.downloads
                            trailing: Component {
                                SongActionMenu {
                                    song: link.modelData.record
                                    foregroundStyle: "white"
                                    circularBackground: false
                                    navigator: page.navigator
                                    player: page.player
                                }
                            }
                        }
                    }
                    Component {
                        id: artistRow
                        SearchArtistResultRow { artist: link.modelData.artist }
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    x: 68
                    width: parent.width - 68
                    height: 1
                    color: AppPalette.border
                }
                ContextMenuArea {
                    id: contextMenu
                    menu: {
                        const row = link.contentItem.item
                        return row && row.trailingItem ? row.trailingItem.menu : null
                    }
                }
            }
        }
    }

    Component {
        id: searchingRow
        Item {
            objectName: "progressRow"
            implicitHeight: 80
            BusyIndicator {
                anchors.centerIn: parent
                running: true
                palette.dark: AppPalette.accent
            }
        }
    }

    Component {
        id: failedRow
        ErrorStateView {
            objectName: "errorState"
            message: page.model.errorMessage
            onRetry: page.model.retry()
        }
    }

    Component {
        id: noResultsRow
        Item {
            objectName: "noResultsView"
            implicitHeight: noResultsColumn.implicitHeight + 64
            ColumnLayout {
                id: noResultsColumn
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, implicitWidth)
                spacing: 10
                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    name: "magnifyingglass"
                    pixelSize: 40
                    color: AppPalette.secondaryText
                }
                Text {
                    objectName: "noResultsTitle"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: page.width - 32
                    text: "No Results for \u201c" + page.model.query + "\u201d"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: AppPalette.secondaryText
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Check the spelling or try a new search."
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: AppPalette.secondaryText
                }
            }
        }
    }
}
