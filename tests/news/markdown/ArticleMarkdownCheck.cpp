#include "ArticleMarkdownCheck.h"

#include "InlineMarkdown.h"
#include "MarkdownArticleRenderer.h"

#include <QStringList>

#include <algorithm>

namespace tunora::test {

namespace {

// The rich text's tags nest and close, and nothing else in it is markup: every "&" starts one of
// the four escapes, and no "<", ">" or quote stands outside a tag. Returns what broke, or empty.
QString checkRichText(const QString &richText)
{
    static const QStringList openers = {QStringLiteral("<b>"), QStringLiteral("<i>"), QStringLiteral("<s>"), QStringLiteral("<code>"), QStringLiteral("<a href=\""),
                                        QStringLiteral("<span style=\"background-color:#5c4638\">")};
    static const QStringList escapes = {QStringLiteral("&amp;"), QStringLiteral("&lt;"), QStringLiteral("&gt;"), QStringLiteral("&quot;")};
    QStringList open;
    const QStringView text(richText);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'&') {
            const auto known = std::find_if(escapes.begin(), escapes.end(),
                                            [&](const QString &e) { return text.sliced(i).startsWith(e); });
            if (known == escapes.end())
                return QStringLiteral("a bare & at %1").arg(i);
            i += known->size();
            continue;
        }
        if (c == u'>' || c == u'"')
            return QStringLiteral("a bare %1 at %2").arg(c).arg(i);
        if (c != u'<') {
            ++i;
            continue;
        }
        if (text.sliced(i).startsWith(u"</")) {
            const qsizetype end = text.indexOf(u'>', i);
            if (end < 0)
                return QStringLiteral("an unended closing tag at %1").arg(i);
            const QString name = text.sliced(i + 2, end - i - 2).toString();
            if (open.isEmpty() || open.takeLast() != name)
                return QStringLiteral("</%1> closes nothing open at %2").arg(name).arg(i);
            i = end + 1;
            continue;
        }
        const auto known = std::find_if(openers.begin(), openers.end(),
                                        [&](const QString &o) { return text.sliced(i).startsWith(o); });
        if (known == openers.end())
            return QStringLiteral("an unknown tag at %1").arg(i);
        qsizetype nameEnd = 1;
        while (known->at(nameEnd) != u' ' && known->at(nameEnd) != u'>')
            ++nameEnd;
        const QString name = known->sliced(1, nameEnd - 1);
        i += known->size();
        if (name == u"a") {
            // The address: escaped text up to its closing quote and ">".
            const qsizetype end = text.indexOf(u"\">", i);
            if (end < 0 || text.sliced(i, end - i).contains(u'<'))
                return QStringLiteral("an unended link tag at %1").arg(i);
            i = end + 2;
        }
        open.append(name);
    }
    if (!open.isEmpty())
        return QStringLiteral("<%1> left open").arg(open.join(u"> <"));
    return {};
}

} // namespace

QString checkArticleMarkdown(const QString &content)
{
    const QList<ParsedMarkdownBlock> blocks = MarkdownArticleRenderer::parseBlocks(content);
    qsizetype total = 0;
    for (const ParsedMarkdownBlock &block : blocks) {
        total += block.text.size() + block.code.size() + block.language.value_or(QString()).size()
            + block.alt.value_or(QString()).size();
        if (block.kind == ParsedMarkdownBlock::Kind::image) {
            if (!block.url.isValid() || block.url.isEmpty())
                return QStringLiteral("a picture without an address");
            continue;
        }
        if (block.kind == ParsedMarkdownBlock::Kind::code || block.kind == ParsedMarkdownBlock::Kind::divider)
            continue;
        const InlineMarkdown::Result result = InlineMarkdown::convert(block.text);
        if (result.richText.size() > 8 * block.text.size())
            return QStringLiteral("rich text %1 for a source of %2").arg(result.richText.size()).arg(block.text.size());
        if (result.plainText.size() > block.text.size())
            return QStringLiteral("plain text %1 for a source of %2").arg(result.plainText.size()).arg(block.text.size());
        if (const QString broken = checkRichText(result.richText); !broken.isEmpty())
            return broken + QStringLiteral(" in ") + result.richText.left(200);
        if (!result.links.isEmpty()) {
            const QString marked = InlineMarkdown::convert(block.text, int(result.links.size()) - 1).richText;
            if (const QString broken = checkRichText(marked); !broken.isEmpty())
                return broken + QStringLiteral(" with a link marked in ") + marked.left(200);
        }
        for (const InlineMarkdown::Link &link : result.links) {
            if (link.url.scheme() != u"https" && link.url.scheme() != u"http")
                return QStringLiteral("a link that is no web address: ") + link.url.toString();
        }
    }
    if (total > content.size())
        return QStringLiteral("blocks hold %1 characters from a body of %2").arg(total).arg(content.size());
    return {};
}

} // namespace tunora::test
