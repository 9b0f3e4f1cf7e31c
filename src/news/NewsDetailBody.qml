import QtQuick
import Tunora.News.Markdown

// The article's body: the markdown content drawn block by block, or the excerpt as written when
// there is no content.
Item {
    id: body
    objectName: "articleBody"

    required property string content
    required property bool markdown

    implicitHeight: markdown ? renderer.implicitHeight : excerpt.implicitHeight

    MarkdownArticleRenderer {
        id: renderer
        objectName: "markdownBody"
        width: body.width
        visible: body.markdown
        content: body.markdown ? body.content : ""
    }

    Text {
        id: excerpt
        width: body.width
        visible: !body.markdown
        text: body.markdown ? "" : body.content
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 15
        color: Qt.rgba(1, 1, 1, 0.9)
    }
}
