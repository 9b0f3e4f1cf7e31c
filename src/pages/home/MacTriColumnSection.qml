import QtQuick
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages

// The three chart columns of the home page: "Top singles" ranked, "New singles" and "Recently
// listened", five rows each at most; five placeholders a column while the catalogue is on its
// way, and the failure when it could not load.
Column {
    id: section
    objectName: "macTriColumnSection"

    required property var topSingles
    required property var newSingles
    required property var recentlyListened
    // A MacHomeViewModel.SectionState.
    required property int sectionState
    property string message: ""
    property bool pulsing: false
    required property QtObject navigator
    property string currentSongID: ""
    property bool isPlaying: false
    property LocalArtworkLookup downloads: null

    readonly property bool isLoading: sectionState === MacHomeViewModel.Placeholder

    signal play(string songID)
    signal retry()

    spacing: 20

    RowLayout {
        width: section.width
        spacing: 28

        Repeater {
            model: [
                { key: "topSingles", symbol: "music.note", title: "Top singles" },
                { key: "newSingles", symbol: "sparkles", title: "New singles" },
                { key: "recentlyListened", symbol: "clock", title: "Recently listened" }
            ]
            Column {
                required property var modelData
                objectName: "chartColumn:" + modelData.key
                Layout.fillWidth: true
                Layout.preferredWidth: 10
                Layout.alignment: Qt.AlignTop
                spacing: 14

                Row {
                    spacing: 8
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: modelData.symbol
                        pixelSize: 18
                        weight: Font.Bold
                        color: AppPalette.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: 20
                        font.weight: Font.Bold
                        color: "white"
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                }

                Column {
                    width: parent.width
                    visible: section.isLoading
                    spacing: 6
                    Repeater {
                        model: section.isLoading ? 5 : 0
                        MacCardSkeleton {
                            width: parent.width
                            height: 52
                            pulsing: section.pulsing
                        }
                    }
                }

                Column {
                    width: parent.width
                    visible: !section.isLoading
                    spacing: 4
                    Repeater {
                        model: section.isLoading ? [] : section[modelData.key]
                        MacTriColumnSongRow {
                            required property var modelData
                            width: parent.width
                            song: modelData
                            navigator: section.navigator
                            currentSongID: section.currentSongID
                            isPlaying: section.isPlaying
                            downloads: section.downloads
                            onPlay: section.play(modelData.id)
                        }
                    }
                }
            }
        }
    }

    HomeSectionFailure {
        width: section.width
        failed: section.sectionState === MacHomeViewModel.Failed
        message: section.message
        onRetry: section.retry()
    }
}
