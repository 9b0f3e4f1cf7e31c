#include "MarkdownArticleRenderer.h"

#include "PublicSite.h"

#include <QHashFunctions>
#include <QUuid>

namespace tunora {

namespace {

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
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

QList<QStringView> splitLines(QStringView content)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (isLineBreak(content[i].unicode())) {
            lines.append(content.sliced(start, i - start));
            start = i + 1;
        }
    }
    lines.append(content.sliced(start));
    return lines;
}

const QStringView fence = u"```";

bool stopsParagraph(QStringView u)
{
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

// A whole-line picture, when its address is an absolute web address; anything else stays text, so
// a body cannot make the page read a local file or another scheme.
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
    const QUrl url = webLink(t.sliced(addressStart, addressEnd - addressStart).toString());
    if (url.isEmpty())
        return std::nullopt;
    ParsedMarkdownBlock block;
    block.kind = ParsedMarkdownBlock::Kind::image;
    block.url = url;
    block.alt = nonEmpty(t.sliced(2, altEnd - 2));
    return block;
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
    const QList<QStringView> lines = splitLines(content);
    QList<ParsedMarkdownBlock> blocks;
    qsizetype cursor = 0;
    while (cursor < lines.size()) {
        const QStringView t = trimmed(lines[cursor]);
        if (t.isEmpty()) {
            ++cursor;
            continue;
        }
        if (t.startsWith(fence)) {
            ParsedMarkdownBlock block;
            block.kind = Kind::code;
            block.language = nonEmpty(trimmed(t.sliced(3)));
            ++cursor;
            qsizetype end = cursor;
            while (end < lines.size() && !trimmed(lines[end]).startsWith(fence))
                ++end;
            for (qsizetype i = cursor; i < end; ++i) {
                if (i > cursor)
                    block.code += u'\n';
                block.code += lines[i];
            }
            cursor = end < lines.size() ? end + 1 : end;
            blocks.append(std::move(block));
            continue;
        }
        if (t.startsWith(u"#### ")) {
            blocks.append(textBlock(Kind::h3, t.sliced(5)));
        } else if (t.startsWith(u"### ")) {
            blocks.append(textBlock(Kind::h3, t.sliced(4)));
        } else if (t.startsWith(u"## ")) {
            blocks.append(textBlock(Kind::h2, t.sliced(3)));
        } else if (t.startsWith(u"# ")) {
            blocks.append(textBlock(Kind::h1, t.sliced(2)));
        } else if (t.startsWith(u'>')) {
            blocks.append(textBlock(Kind::blockquote, trimmed(t.sliced(1))));
        } else if (t == u"---" || t == u"***" || t == u"___") {
            ParsedMarkdownBlock divider;
            divider.kind = Kind::divider;
            blocks.append(divider);
        } else if (t.startsWith(u"- ") || t.startsWith(u"* ")) {
            blocks.append(textBlock(Kind::bullet, trimmed(t.sliced(2))));
        } else if (std::optional<ParsedMarkdownBlock> image = picture(t)) {
            blocks.append(std::move(*image));
        } else {
            QString text = t.toString();
            qsizetype next = cursor + 1;
            for (; next < lines.size(); ++next) {
                const QStringView u = trimmed(lines[next]);
                if (stopsParagraph(u))
                    break;
                text += u' ';
                text += u;
            }
            ParsedMarkdownBlock paragraph;
            paragraph.kind = Kind::paragraph;
            paragraph.text = std::move(text);
            blocks.append(std::move(paragraph));
            cursor = next;
            continue;
        }
        ++cursor;
    }
    return blocks;
}

} // namespace tunora
