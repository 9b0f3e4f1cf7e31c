#include "ArticleMarkdownCheck.h"

#include "InlineMarkdown.h"
#include "MarkdownArticleRenderer.h"

namespace tunora::test {

QString checkArticleMarkdown(const QString &content)
{
    const QList<ParsedMarkdownBlock> blocks = MarkdownArticleRenderer::parseBlocks(content);
    qsizetype total = 0;
    for (const ParsedMarkdownBlock &block : blocks) {
        total += block.text.size() + block.code.size() + block.language.value_or(QString()).size()
            + block.alt.value_or(QString()).size();
        if (block.kind == ParsedMarkdownBlock::Kind::image) {
            if (!block.url.isValid() || (block.url.scheme() != u"https" && block.url.scheme() != u"http"))
                return QStringLiteral("a picture that is no web address: ") + block.url.toString();
            continue;
        }
        if (block.kind == ParsedMarkdownBlock::Kind::code || block.kind == ParsedMarkdownBlock::Kind::divider)
            continue;
        const InlineMarkdown::Result result = InlineMarkdown::convert(block.text);
        if (result.richText.size() > 8 * block.text.size())
            return QStringLiteral("rich text %1 for a source of %2").arg(result.richText.size()).arg(block.text.size());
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
