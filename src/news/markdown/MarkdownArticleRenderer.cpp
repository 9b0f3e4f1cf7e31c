#include "MarkdownArticleRenderer.h"

#include <QHashFunctions>
#include <QUuid>

namespace tunora {

namespace {

bool isLineBreak(char16_t c)
{
    if (c <= u'\r')
        return c >= u'\n';
    return c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u == u' ' || u == u'\t')
        return true;
    if (u < 0x80)
        return false;
    return c.category() == QChar::Separator_Space;
}

// Unicode space separators and tab only: QString::trimmed() would also take line breaks and
// other controls the body keeps.
QStringView trimmed(QStringView line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isWhiteSpace(line[begin]))
        ++begin;
    while (end > begin && isWhiteSpace(line[end - 1]))
        --end;
    return line.sliced(begin, end - begin);
}

// The content's lines, read one at a time: every line-break character ends a line of its own, and
// a break at the very end leaves an empty last line.
class Lines {
public:
    explicit Lines(QStringView content) : m_content(content) {}

    // The line starting at `position`, and where the next one starts; false past the last line.
    bool read(qsizetype position, QStringView *line, qsizetype *next) const
    {
        if (position > m_content.size())
            return false;
        const char16_t *data = m_content.utf16();
        qsizetype end = position;
        while (end < m_content.size() && !isLineBreak(data[end]))
            ++end;
        *line = m_content.sliced(position, end - position);
        *next = end + 1;
        return true;
    }

private:
    QStringView m_content;
};

const QStringView fence = u"```";

bool stopsParagraph(QStringView u)
{
    if (u.isEmpty())
        return true;
    const char16_t first = u.front().unicode();
    if (first != u'#' && first != u'>' && first != u'-' && first != u'*' && first != u'`')
        return false;
    return u.isEmpty() || u.startsWith(u'#') || u.startsWith(u'>') || u.startsWith(u"- ") || u.startsWith(u"* ")
        || u.startsWith(fence) || u == u"---";
}

std::optional<QString> nonEmpty(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text.toString();
}

ParsedMarkdownBlock textBlock(ParsedMarkdownBlock::Kind kind, QStringView text)
{
    ParsedMarkdownBlock block;
    block.kind = kind;
    block.text = text.toString();
    return block;
}

// A whole-line picture, whatever address the URL parser accepts (a relative one too); which of them
// is ever loaded is the view's call, so a body cannot make the page read a local file.
std::optional<ParsedMarkdownBlock> picture(QStringView t)
{
    if (!t.startsWith(u"![") || !t.endsWith(u')'))
        return std::nullopt;
    const qsizetype middle = t.indexOf(u"](");
    if (middle < 0)
        return std::nullopt;
    const qsizetype altEnd = t.indexOf(u']', 2);
    const qsizetype addressStart = middle + 2;
    const qsizetype addressEnd = t.size() - 1;
    if (addressEnd < addressStart)
        return std::nullopt;
    const QUrl url(t.sliced(addressStart, addressEnd - addressStart).toString(), QUrl::StrictMode);
    if (url.isEmpty() || !url.isValid())
        return std::nullopt;
    ParsedMarkdownBlock block;
    block.kind = ParsedMarkdownBlock::Kind::image;
    block.url = url;
    block.alt = nonEmpty(t.sliced(2, altEnd - 2));
    return block;
}

// The blocks one line makes on its own, in the order their rules are tried; none for a paragraph.
std::optional<ParsedMarkdownBlock> lineBlock(QStringView t)
{
    using Kind = ParsedMarkdownBlock::Kind;
    if (t.startsWith(u"#### "))
        return textBlock(Kind::h3, t.sliced(5));
    if (t.startsWith(u"### "))
        return textBlock(Kind::h3, t.sliced(4));
    if (t.startsWith(u"## "))
        return textBlock(Kind::h2, t.sliced(3));
    if (t.startsWith(u"# "))
        return textBlock(Kind::h1, t.sliced(2));
    if (t.startsWith(u'>'))
        return textBlock(Kind::blockquote, trimmed(t.sliced(1)));
    if (t.size() == 3 && (t == u"---" || t == u"***" || t == u"___")) {
        ParsedMarkdownBlock divider;
        divider.kind = Kind::divider;
        return divider;
    }
    if (t.startsWith(u"- ") || t.startsWith(u"* "))
        return textBlock(Kind::bullet, trimmed(t.sliced(2)));
    return picture(t);
}

QString hashText(const QString &text)
{
    return QString::number(qint64(qHash(text, QHashSeed::globalSeed())));
}

} // namespace

QString ParsedMarkdownBlock::id() const
{
    switch (kind) {
    case Kind::h1:
        return QStringLiteral("h1_") + hashText(text);
    case Kind::h2:
        return QStringLiteral("h2_") + hashText(text);
    case Kind::h3:
        return QStringLiteral("h3_") + hashText(text);
    case Kind::paragraph:
        return QStringLiteral("p_") + hashText(text);
    case Kind::blockquote:
        return QStringLiteral("q_") + hashText(text);
    case Kind::bullet:
        return QStringLiteral("b_") + hashText(text);
    case Kind::code:
        return QStringLiteral("c_") + hashText(code);
    case Kind::image:
        return QStringLiteral("img_") + url.toString(QUrl::FullyEncoded);
    case Kind::divider:
        return QStringLiteral("div_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    }
    return {};
}

QList<ParsedMarkdownBlock> MarkdownArticleRenderer::parseBlocks(const QString &content)
{
    using Kind = ParsedMarkdownBlock::Kind;
    const Lines lines(content);
    QList<ParsedMarkdownBlock> blocks;
    QStringView line;
    qsizetype next = 0;
    qsizetype cursor = 0;
    QList<QStringView> joined;
    while (lines.read(cursor, &line, &next)) {
        const QStringView t = trimmed(line);
        if (t.isEmpty()) {
            cursor = next;
            continue;
        }
        // Only these first characters can start anything but a paragraph.
        const char16_t first = t.front().unicode();
        const bool marked = first == u'`' || first == u'#' || first == u'>' || first == u'-' || first == u'*'
            || first == u'_' || first == u'!';
        if (marked && t.startsWith(fence)) {
            ParsedMarkdownBlock block;
            block.kind = Kind::code;
            block.language = nonEmpty(trimmed(t.sliced(3)));
            // The code runs from the line after the opening fence to the closing one, untouched.
            const qsizetype codeStart = next;
            qsizetype codeEnd = codeStart;
            qsizetype position = next;
            bool closed = false;
            while (lines.read(position, &line, &next)) {
                if (trimmed(line).startsWith(fence)) {
                    closed = true;
                    break;
                }
                codeEnd = position + line.size();
                position = next;
            }
            if (codeEnd > codeStart && codeStart <= content.size()) {
                // Each line break inside the code becomes "\n", whatever its character was.
                block.code = content.sliced(codeStart, std::min(codeEnd, content.size()) - codeStart);
                char16_t *data = reinterpret_cast<char16_t *>(block.code.data());
                for (qsizetype i = 0; i < block.code.size(); ++i) {
                    if (isLineBreak(data[i]))
                        data[i] = u'\n';
                }
            }
            cursor = closed ? next : position;
            blocks.append(std::move(block));
            continue;
        }
        if (std::optional<ParsedMarkdownBlock> block = marked ? lineBlock(t) : std::nullopt) {
            blocks.append(std::move(*block));
            cursor = next;
            continue;
        }
        // Otherwise a paragraph: this line and the ones under it up to a line that starts a block.
        joined.clear();
        joined.append(t);
        qsizetype size = t.size();
        cursor = next;
        while (lines.read(cursor, &line, &next)) {
            const QStringView u = trimmed(line);
            if (stopsParagraph(u))
                break;
            joined.append(u);
            size += 1 + u.size();
            cursor = next;
        }
        ParsedMarkdownBlock paragraph;
        paragraph.kind = Kind::paragraph;
        paragraph.text.reserve(size);
        for (qsizetype i = 0; i < joined.size(); ++i) {
            if (i > 0)
                paragraph.text += u' ';
            paragraph.text += joined[i];
        }
        blocks.append(std::move(paragraph));
    }
    return blocks;
}

} // namespace tunora
