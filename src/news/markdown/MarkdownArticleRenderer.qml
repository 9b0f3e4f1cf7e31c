import QtQuick
import Tunora.Shell
import Tunora.News.Markdown

// An article body: one view per block, top to bottom. Links inside the text are its only
// controls; each is a Tab stop of its own and opens only as a web address.
Column {
    id: renderer

    property string content
    readonly property alias blocks: blockModel
    // How many blocks from the top are made in the frame the body arrives in.
    property int blocksMadeAtOnce: 8

    spacing: 14

    MarkdownArticleRendererModel {
        id: blockModel
        content: renderer.content
    }

    // Rich text draws links in the palette's link colour whatever `linkColor` says; a style sheet
    // at the head of each text gives them the accent.
    readonly property string linkStyle: "<style>a { color: " + AppPalette.accent + "; }</style>"

    FontMetrics {
        id: bodyMetrics
        font.pixelSize: 15
    }

    Repeater {
        model: blockModel

        delegate: Loader {
            id: block

            required property int index
            required property string kind
            required property string richText
            required property string plainText
            required property string code
            required property string language
            required property url url
            required property string alt
            required property var links

            width: renderer.width
            objectName: "block_" + kind
            // The first screenful is made at once; the blocks under it are made over the next
            // frames, so a long article shows its top without waiting for its end.
            asynchronous: index >= renderer.blocksMadeAtOnce
            sourceComponent: {
                switch (kind) {
                case "h1": return h1Component
                case "h2": return h2Component
                case "h3": return h3Component
                case "blockquote": return quoteComponent
                case "bullet": return bulletComponent
                case "code": return codeComponent
                case "image": return imageComponent
                case "divider": return dividerComponent
                default: return paragraphComponent
                }
            }

        }
    }

    // Marked-up text with its links reachable by keyboard.
    component MarkedText: Text {
        id: marked

        // The block view this text belongs to: the Loader that holds it (its parent when the text
        // is the block's whole view).
        property Item block: parent

        property int focusedLink: -1
        property real lineSpacing: 0

        width: parent ? parent.width : 0
        text: renderer.linkStyle + (focusedLink >= 0 ? blockModel.richTextWithFocus(block.index, focusedLink)
                                                     : block.richText)
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        color: "white"
        lineHeightMode: lineSpacing > 0 ? Text.FixedHeight : Text.ProportionalHeight
        lineHeight: lineSpacing > 0 ? Math.ceil(bodyMetrics.height) + lineSpacing : 1
        Accessible.role: Accessible.StaticText
        Accessible.name: block.plainText
        onLinkActivated: link => blockModel.openLink(link)

        HoverHandler {
            cursorShape: marked.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
        }

        Repeater {
            model: block.links

            delegate: Item {
                id: linkStop

                required property int index
                required property var modelData

                anchors.fill: parent
                activeFocusOnTab: true
                objectName: "link_" + index
                Accessible.role: Accessible.Link
                Accessible.name: modelData.text.length > 0 ? modelData.text : modelData.url.toString()
                Accessible.onPressAction: blockModel.openLink(modelData.url.toString())
                onActiveFocusChanged: {
                    if (activeFocus)
                        marked.focusedLink = index
                    else if (marked.focusedLink === index)
                        marked.focusedLink = -1
                }
                Keys.onReturnPressed: blockModel.openLink(modelData.url.toString())
                Keys.onEnterPressed: blockModel.openLink(modelData.url.toString())
                Keys.onSpacePressed: blockModel.openLink(modelData.url.toString())
            }
        }
    }

    Component {
        id: h1Component
        Item {
            id: h1Root
            readonly property Item block: parent
            implicitHeight: h1Text.implicitHeight + 12
            MarkedText {
                block: h1Root.block
                id: h1Text
                y: 10
                font.pixelSize: 24
                font.bold: true
                Accessible.role: Accessible.Heading
            }
        }
    }

    Component {
        id: h2Component
        Item {
            id: h2Root
            readonly property Item block: parent
            implicitHeight: 8 + h2Text.implicitHeight + 6 + 1
            MarkedText {
                block: h2Root.block
                id: h2Text
                y: 8
                font.pixelSize: 20
                font.bold: true
                Accessible.role: Accessible.Heading
            }
            Rectangle {
                y: h2Text.y + h2Text.implicitHeight + 6
                width: parent.width
                height: 1
                color: AppPalette.border
            }
        }
    }

    Component {
        id: h3Component
        Item {
            id: h3Root
            readonly property Item block: parent
            implicitHeight: h3Text.implicitHeight + 6
            MarkedText {
                block: h3Root.block
                id: h3Text
                y: 6
                font.pixelSize: 17
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
            }
        }
    }

    Component {
        id: paragraphComponent
        MarkedText {
            font.pixelSize: 15
            opacity: 0.88
            lineSpacing: 6
        }
    }

    Component {
        id: quoteComponent
        Item {
            id: quoteRoot
            readonly property Item block: parent
            implicitHeight: quoteRow.implicitHeight + 16
            Rectangle {
                width: Math.min(parent.width, quoteRow.implicitWidth + 24)
                height: parent.height
                radius: 8
                color: Qt.rgba(1, 1, 1, 0.03)
            }
            Row {
                id: quoteRow
                x: 12
                y: 8
                spacing: 12
                Rectangle {
                    width: 4
                    height: quoteRow.height
                    color: AppPalette.accent
                }
                MarkedText {
                    block: quoteRoot.block
                    width: Math.min(implicitWidth, block.width - 24 - 16)
                    anchors.verticalCenter: parent.verticalCenter
                    font.pixelSize: 15
                    font.italic: true
                    opacity: 0.8
                    lineSpacing: 5
                }
            }
        }
    }

    Component {
        id: bulletComponent
        Row {
            id: bulletRoot
            readonly property Item block: parent
            leftPadding: 8
            spacing: 8
            Rectangle {
                y: 7
                width: 6
                height: 6
                radius: 3
                color: AppPalette.accent
            }
            MarkedText {
                block: bulletRoot.block
                width: block.width - 8 - 6 - 8
                font.pixelSize: 15
                opacity: 0.88
                lineSpacing: 4
            }
        }
    }

    Component {
        id: codeComponent
        Column {
            id: codeRoot
            readonly property Item block: parent
            topPadding: 4
            bottomPadding: 4
            spacing: 4
            Text {
                visible: block.language.length > 0
                text: block.language.toUpperCase()
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.bold: true
                color: AppPalette.secondaryText
            }
            Rectangle {
                width: block.width
                height: codeText.implicitHeight + 24
                radius: 8
                color: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)
                border.width: 1
                border.color: AppPalette.border
                Text {
                    id: codeText
                    x: 12
                    y: 12
                    width: parent.width - 24
                    text: block.code
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    font.family: "monospace"
                    font.pixelSize: 13
                    color: Qt.rgba(147 / 255, 197 / 255, 253 / 255, 1)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: block.code
                }
            }
        }
    }

    Component {
        id: imageComponent
        Column {
            id: imageRoot
            readonly property Item block: parent
            topPadding: 6
            bottomPadding: 6
            spacing: 6
            RemoteImage {
                width: block.width
                height: Math.round(block.width / 1.7778)
                url: block.url
                cornerRadius: 12
                placeholderSymbol: "music.note"
                targetPixels: 800
            }
            Text {
                visible: block.alt.length > 0
                width: block.width
                horizontalAlignment: Text.AlignHCenter
                text: block.alt
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppPalette.secondaryText
            }
        }
    }

    Component {
        id: dividerComponent
        Item {
            id: dividerRoot
            readonly property Item block: parent
            implicitHeight: 17
            Rectangle {
                y: 8
                width: parent.width
                height: 1
                color: AppPalette.border
            }
        }
    }
}
