#pragma once

#include <QByteArrayView>
#include <QString>

#include <vector>

namespace tunora {

// A JSON text checked against the grammar (RFC 8259: no comments, trailing commas, leading zeros,
// NaN or invalid UTF-8) in one pass, and laid out as a flat list of nodes, one per value and per
// object key, in document order. Nothing is decoded here: texts and numbers are converted only when
// a record reads them, which keeps a strict read close to the cost of the parse itself. The nodes
// refer into `json`, which must outlive the document. A text that is not JSON throws JsonReadError.
class StrictJsonDocument {
public:
    enum class Kind : quint8 { Null, False, True, Number, String, Array, Object };

    enum Flag : quint8 {
        Escaped = 1,    // a string holding at least one backslash escape
        NonAscii = 2,   // a string holding bytes above 0x7f
        Fractional = 4, // a number written with a fraction or an exponent
    };

    struct Node {
        quint32 offset;   // first byte of the token; of a string, the byte after its opening quote
        quint32 size;     // bytes of a string (between the quotes) or number; members or elements of a container
        quint32 next : 26; // the node after this value and everything nested in it
        quint32 kind : 3;
        quint32 flags : 3;

        Kind type() const { return Kind(kind); }
    };
    // Nodes are small because a document's list of them is as large as the text it describes.
    static_assert(sizeof(Node) == 12);
    static constexpr quint32 maxNodes = (1u << 26) - 1;

    explicit StrictJsonDocument(QByteArrayView json);

    const Node &node(quint32 index) const { return m_nodes[index]; }
    QByteArrayView bytes(const Node &node) const { return m_json.sliced(node.offset, node.size); }

    // The text of a string node, escapes resolved; an escaped lone surrogate becomes U+FFFD.
    QString text(const Node &node) const;

    static QString kindName(Kind kind);

private:
    QByteArrayView m_json;
    std::vector<Node> m_nodes;
};

} // namespace tunora
