import QtQuick

// The article's body. Markdown content shows as its paragraphs for now; the excerpt stands in
// when there is no content.
Column {
    id: body
    objectName: "articleBody"

    required property string content
    required property bool markdown

    spacing: 14

    Repeater {
        // Blank lines part paragraphs; a CR LF pair is one line break.
        model: body.content.replace(/\r\n/g, "\n").split(/\n[ \t]*\n/).filter(p => p.trim().length > 0)
        delegate: Text {
            required property string modelData
            width: body.width
            text: modelData.trim()
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: body.markdown ? 16 : 15
            lineHeight: body.markdown ? 1.35 : 1.0
            color: Qt.rgba(1, 1, 1, 0.9)
        }
    }
}
