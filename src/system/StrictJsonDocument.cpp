/*
 * Checks a JSON text in one forward pass and records its values and keys as nodes that point into
 * it. The constructor runs a short-lived Parser, which appends to the document's own node list.
 * Parser::parse keeps a stack of open containers instead of recursing, while parseString,
 * parseNumber and parseLiteral each check one token, add its node and leave m_pos just behind it.
 * Decoding waits until text() is called; it checks nothing itself and relies on the parser having
 * refused bad escapes and bad UTF-8.
 */
#include "StrictJsonDocument.h"

#include "JsonReadError.h"

#include <array>

namespace tunora {

namespace {

using Kind = StrictJsonDocument::Kind;
using Node = StrictJsonDocument::Node;

// Deep enough for any record; shallow enough that converting a free-form value recursively is safe.
constexpr std::size_t maxDepth = 512;

// What a byte means inside a string. Plain bytes need no action, so parseString runs over them
// without leaving its inner loop.
enum ByteClass : quint8 { Plain, Quote, Backslash, Control, NonAsciiByte };

// Filled at compile time and indexed by the unsigned byte; a signed char from 0x80 up would give a
// negative index, hence the quint8 casts where it is used.
constexpr std::array<quint8, 256> stringByteClasses = [] {
    std::array<quint8, 256> classes{};
    for (int byte = 0; byte < 256; ++byte) {
        if (byte < 0x20)
            classes[byte] = Control;
        else if (byte == '"')
            classes[byte] = Quote;
        else if (byte == '\\')
            classes[byte] = Backslash;
        else if (byte >= 0x80)
            classes[byte] = NonAsciiByte;
        else
            classes[byte] = Plain;
    }
    return classes;
}();

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads exactly four digits, which the parser must already have found to be hexadecimal. Setting
// bit 0x20 lower-cases a letter, so both cases share one formula: "00E9" gives 0, 0, 14, then 14 *
// 16 + 9 = 233.
char16_t hexValue(const char *digits)
{
    char16_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = digits[i];
        value = char16_t(value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10));
    }
    return value;
}

class Parser {
public:
    Parser(QByteArrayView json, std::vector<Node> &nodes)
        : m_data(json.data()), m_size(json.size()), m_nodes(nodes)
    {
    }

    void parse();

private:
    [[noreturn]] void fail(const char *what) const
    {
        // The path is always the root, because the parser knows byte positions but not which field
        // a record would read there.
        throw JsonReadError(QStringLiteral("$"),
                            QStringLiteral("not JSON at byte %1: %2").arg(m_pos).arg(QLatin1StringView(what)));
    }

    bool at(char c) const { return m_pos < m_size && m_data[m_pos] == c; }
    bool atDigit() const { return m_pos < m_size && m_data[m_pos] >= '0' && m_data[m_pos] <= '9'; }

    void skipWhitespace()
    {
        while (m_pos < m_size) {
            const char c = m_data[m_pos];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_pos;
        }
    }

    // Setting next to index + 1 is final for a value without children; a container gets its real
    // one when it closes. The limit also keeps next within its 26 bits: the highest index allowed
    // is 67108862, and one more is the largest number that fits.
    quint32 addNode(Kind kind, qsizetype offset, qsizetype size, quint8 flags = 0)
    {
        const auto index = quint32(m_nodes.size());
        if (index >= StrictJsonDocument::maxNodes)
            fail("too many values");
        m_nodes.push_back(Node{quint32(offset), quint32(size), index + 1, quint32(kind), flags});
        return index;
    }

    void parseKey();
    void parseString();
    void parseNumber();
    void parseLiteral(const char *word, qsizetype length, Kind kind);
    void skipUtf8Sequence();

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    std::vector<Node> &m_nodes;
};

// The outer loop reads the start of one value, the inner loop deals with what follows a finished
// one. For "[1,{}]" the list becomes node 0 and stays open, 1 becomes node 1 and raises the list's
// size to 1, and the comma leads back to the outer loop. The empty object is node 2 with next 3;
// it raises the size to 2, and the bracket then sets the list's next to 3.
void Parser::parse()
{
    std::vector<quint32> open; // containers whose closing bracket is still to come
    skipWhitespace();
    for (;;) {
        // A value starts at m_pos.
        if (m_pos >= m_size)
            fail("the document ends where a value should be");
        const char c = m_data[m_pos];
        if (c == '{' || c == '[') {
            if (open.size() >= maxDepth)
                fail("nested too deeply");
            const bool object = c == '{';
            open.push_back(addNode(object ? Kind::Object : Kind::Array, m_pos, 0));
            ++m_pos;
            skipWhitespace();
            if (!at(object ? '}' : ']')) {
                if (object)
                    parseKey();
                // Goes straight to the first element or member value. Falling through to the inner
                // loop would count the container as finished before it has been read.
                continue;
            }
            ++m_pos;
            // An empty container is complete here, so it leaves the stack first; the inner loop
            // then counts it in its parent, not in itself.
            m_nodes[open.back()].next = quint32(m_nodes.size());
            open.pop_back();
        } else if (c == '"') {
            parseString();
        } else if (c == 't') {
            parseLiteral("true", 4, Kind::True);
        } else if (c == 'f') {
            parseLiteral("false", 5, Kind::False);
        } else if (c == 'n') {
            parseLiteral("null", 4, Kind::Null);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            parseNumber();
        } else {
            fail("unexpected character");
        }

        // A value ended: go on to the next member or element, or close the containers that end here.
        for (;;) {
            if (open.empty()) {
                skipWhitespace();
                if (m_pos != m_size)
                    fail("unexpected text after the document");
                return;
            }
            const quint32 containerIndex = open.back();
            const bool object = m_nodes[containerIndex].type() == Kind::Object;
            // Counted once per finished value, never for a key, so an object's size is its number
            // of members: {"a":1,"b":2} has size 2 although four nodes lie inside it.
            ++m_nodes[containerIndex].size;
            skipWhitespace();
            // A closing bracket after the comma needs no test of its own: "[1,]" fails at the
            // start of the next value, and an object fails in parseKey.
            if (at(',')) {
                ++m_pos;
                skipWhitespace();
                if (object)
                    parseKey();
                break;
            }
            if (!at(object ? '}' : ']'))
                fail(object ? "expected ',' or '}'" : "expected ',' or ']'");
            ++m_pos;
            // Everything nested inside has been added by now, so the current length of the list is
            // the index of whatever node follows the container.
            m_nodes[containerIndex].next = quint32(m_nodes.size());
            open.pop_back();
        }
    }
}

// Leaves m_pos on the first byte of the member's value. The value's node is therefore the next one
// added, and readers rely on finding it at the key's index + 1.
void Parser::parseKey()
{
    if (!at('"'))
        fail("expected a key");
    parseString();
    skipWhitespace();
    if (!at(':'))
        fail("expected ':'");
    ++m_pos;
    skipWhitespace();
}

void Parser::parseString()
{
    // Steps over the opening quote, so the node covers only the bytes between the quotes; an empty
    // string gets size 0.
    const qsizetype start = ++m_pos;
    quint8 flags = 0;
    for (;;) {
        while (m_pos < m_size && stringByteClasses[quint8(m_data[m_pos])] == Plain)
            ++m_pos;
        if (m_pos >= m_size)
            fail("unterminated string");
        switch (stringByteClasses[quint8(m_data[m_pos])]) {
        case Quote:
            addNode(Kind::String, start, m_pos - start, flags);
            ++m_pos;
            return;
        case Backslash: {
            flags |= StrictJsonDocument::Escaped;
            if (m_pos + 1 >= m_size)
                fail("unterminated string");
            const char escaped = m_data[m_pos + 1];
            if (escaped == 'u') {
                // The whole escape, backslash and u included, takes six bytes. Only the digits are
                // checked here; surrogates without a partner pass and are replaced in text().
                if (m_pos + 6 > m_size)
                    fail("unterminated string");
                for (int i = 2; i < 6; ++i) {
                    if (!isHexDigit(m_data[m_pos + i]))
                        fail("invalid \\u escape");
                }
                m_pos += 6;
            } else if (escaped == '"' || escaped == '\\' || escaped == '/' || escaped == 'b' || escaped == 'f'
                       || escaped == 'n' || escaped == 'r' || escaped == 't') {
                m_pos += 2;
            } else {
                fail("invalid escape");
            }
            break;
        }
        case Control:
            fail("control character in a string");
        default:
            flags |= StrictJsonDocument::NonAscii;
            skipUtf8Sequence();
        }
    }
}

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF.
void Parser::skipUtf8Sequence()
{
    // Past the end this yields 0, which is no continuation byte, so a sequence cut off by the end
    // of the text is refused without reading beyond it.
    const auto byte = [this](qsizetype i) { return m_pos + i < m_size ? quint8(m_data[m_pos + i]) : quint8(0); };
    const auto continuation = [](quint8 b, quint8 low = 0x80, quint8 high = 0xbf) { return b >= low && b <= high; };
    const quint8 lead = byte(0);
    // Stays 0 unless a branch accepts the sequence. The narrower ranges for the second byte refuse
    // E0 80 80 (overlong), ED A0 80 (the surrogate U+D800) and F4 90 80 80 (U+110000); leads 80 to
    // C1 and F5 upwards match no branch.
    qsizetype length = 0;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = continuation(byte(1)) ? 2 : 0;
    else if (lead == 0xe0)
        length = continuation(byte(1), 0xa0) && continuation(byte(2)) ? 3 : 0;
    else if ((lead >= 0xe1 && lead <= 0xec) || lead == 0xee || lead == 0xef)
        length = continuation(byte(1)) && continuation(byte(2)) ? 3 : 0;
    else if (lead == 0xed)
        length = continuation(byte(1), 0x80, 0x9f) && continuation(byte(2)) ? 3 : 0;
    else if (lead == 0xf0)
        length = continuation(byte(1), 0x90) && continuation(byte(2)) && continuation(byte(3)) ? 4 : 0;
    else if (lead >= 0xf1 && lead <= 0xf3)
        length = continuation(byte(1)) && continuation(byte(2)) && continuation(byte(3)) ? 4 : 0;
    else if (lead == 0xf4)
        length = continuation(byte(1), 0x80, 0x8f) && continuation(byte(2)) && continuation(byte(3)) ? 4 : 0;
    if (length == 0)
        fail("invalid UTF-8");
    m_pos += length;
}

void Parser::parseNumber()
{
    const qsizetype start = m_pos;
    quint8 flags = 0;
    if (at('-'))
        ++m_pos;
    // A leading zero ends the integer part. In "01" the number is just 0, and the 1 left over
    // makes parse() fail, since neither a separator nor the end follows.
    if (at('0')) {
        ++m_pos;
    } else if (atDigit()) {
        while (atDigit())
            ++m_pos;
    } else {
        fail("invalid number");
    }
    if (at('.')) {
        ++m_pos;
        flags |= StrictJsonDocument::Fractional;
        if (!atDigit())
            fail("invalid number");
        while (atDigit())
            ++m_pos;
    }
    if (at('e') || at('E')) {
        ++m_pos;
        // The flag tells how the number is written, not its value: 1e2 and 1.0 carry it too.
        flags |= StrictJsonDocument::Fractional;
        if (at('+') || at('-'))
            ++m_pos;
        if (!atDigit())
            fail("invalid number");
        while (atDigit())
            ++m_pos;
    }
    addNode(Kind::Number, start, m_pos - start, flags);
}

void Parser::parseLiteral(const char *word, qsizetype length, Kind kind)
{
    // The length is tested first, so the comparison stays inside the text. What follows the word
    // is left to parse(), which refuses the x in "nullx".
    if (m_size - m_pos < length || QByteArrayView(m_data + m_pos, length) != QByteArrayView(word, length))
        fail("unexpected character");
    addNode(kind, m_pos, length);
    m_pos += length;
}

// QString::fromUtf8 drops a byte-order mark at the start of its input; inside a JSON string
// (at its start, or right after an escape) U+FEFF is text like any other.
QString utf8Text(const char *data, qsizetype size)
{
    if (size >= 3 && data[0] == '\xef' && data[1] == '\xbb' && data[2] == '\xbf')
        return QChar(0xfeff) + QString::fromUtf8(data + 3, size - 3);
    return QString::fromUtf8(data, size);
}

} // namespace

StrictJsonDocument::StrictJsonDocument(QByteArrayView json) : m_json(json)
{
    // Node keeps offsets and sizes in 32 bits, so a longer text would have them cut off silently.
    if (json.size() >= qsizetype(0xffffffffu))
        throw JsonReadError(QStringLiteral("$"), QStringLiteral("the document is too large"));
    // A guess from typical documents; the list grows on its own when it is short.
    m_nodes.reserve(std::size_t(json.size() / 12 + 8));
    Parser(json, m_nodes).parse();
}

// Copies the stretches between escapes whole and converts each escape by itself. For the four
// bytes a\nb it adds "a", then a line feed, moves runStart to 3 and adds the remaining "b" after
// the loop. Reserving one unit per byte is enough, as UTF-16 never needs more units than UTF-8 has
// bytes.
QString StrictJsonDocument::text(const Node &node) const
{
    const char *data = m_json.data() + node.offset;
    const qsizetype size = node.size;
    if (!(node.flags & Escaped))
        return utf8Text(data, size);

    QString text;
    text.reserve(size);
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < size) {
        if (data[i] != '\\') {
            ++i;
            continue;
        }
        text += utf8Text(data + runStart, i - runStart);
        // In range because the parser lets no string end in the middle of an escape.
        const char escaped = data[i + 1];
        i += 2;
        switch (escaped) {
        case 'b': text += u'\b'; break;
        case 'f': text += u'\f'; break;
        case 'n': text += u'\n'; break;
        case 'r': text += u'\r'; break;
        case 't': text += u'\t'; break;
        case 'u': {
            const char16_t unit = hexValue(data + i);
            i += 4;
            if (QChar::isHighSurrogate(unit) && i + 6 <= size && data[i] == '\\' && data[i + 1] == 'u'
                && QChar::isLowSurrogate(hexValue(data + i + 2))) {
                text += QChar(unit);
                text += QChar(hexValue(data + i + 2));
                i += 6;
            } else if (QChar::isSurrogate(unit)) {
                text += QChar(QChar::ReplacementCharacter);
            } else {
                text += QChar(unit);
            }
            break;
        }
        default: // '"', '\\' and '/' stand for themselves
            text += QLatin1Char(escaped);
        }
        runStart = i;
    }
    text += utf8Text(data + runStart, size - runStart);
    return text;
}

QString StrictJsonDocument::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Null: return QStringLiteral("null");
    case Kind::False:
    case Kind::True: return QStringLiteral("a boolean");
    case Kind::Number: return QStringLiteral("a number");
    case Kind::String: return QStringLiteral("a string");
    case Kind::Array: return QStringLiteral("a list");
    case Kind::Object: return QStringLiteral("an object");
    }
    // Reached only by a number outside the seven kinds, which a three-bit field has room for.
    return {};
}

} // namespace tunora
