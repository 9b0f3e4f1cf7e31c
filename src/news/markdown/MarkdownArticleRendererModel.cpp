#include "MarkdownArticleRendererModel.h"

#include "PublicSite.h"
#include "UrlOpener.h"

namespace tunora {

MarkdownArticleRendererModel::MarkdownArticleRendererModel(QObject *parent)
    : QAbstractListModel(parent), m_opener(std::make_shared<DesktopUrlOpener>())
{
}

MarkdownArticleRendererModel::~MarkdownArticleRendererModel() = default;

QString MarkdownArticleRendererModel::kindName(ParsedMarkdownBlock::Kind kind)
{
    using Kind = ParsedMarkdownBlock::Kind;
    switch (kind) {
    case Kind::h1:
        return QStringLiteral("h1");
    case Kind::h2:
        return QStringLiteral("h2");
    case Kind::h3:
        return QStringLiteral("h3");
    case Kind::paragraph:
        return QStringLiteral("paragraph");
    case Kind::blockquote:
        return QStringLiteral("blockquote");
    case Kind::bullet:
        return QStringLiteral("bullet");
    case Kind::code:
        return QStringLiteral("code");
    case Kind::image:
        return QStringLiteral("image");
    case Kind::divider:
        return QStringLiteral("divider");
    }
    return {};
}

MarkdownArticleRendererModel::Row MarkdownArticleRendererModel::makeRow(ParsedMarkdownBlock block)
{
    Row row;
    using Kind = ParsedMarkdownBlock::Kind;
    if (block.kind != Kind::code && block.kind != Kind::image && block.kind != Kind::divider)
        row.inline_ = InlineMarkdown::convert(block.text);
    row.block = std::move(block);
    return row;
}

void MarkdownArticleRendererModel::setContent(const QString &content)
{
    if (content == m_content)
        return;
    m_content = content;
    const QList<ParsedMarkdownBlock> blocks = MarkdownArticleRenderer::parseBlocks(content);

    // Rows equal at the start and at the end stay; only the middle is replaced.
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = blocks.size();
    qsizetype head = 0;
    while (head < oldCount && head < newCount && m_rows[head].block == blocks[head])
        ++head;
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && m_rows[oldCount - 1 - tail].block == blocks[newCount - 1 - tail])
        ++tail;
    if (oldCount - head - tail > 0) {
        beginRemoveRows({}, int(head), int(oldCount - tail - 1));
        m_rows.remove(head, oldCount - head - tail);
        endRemoveRows();
    }
    if (newCount - head - tail > 0) {
        beginInsertRows({}, int(head), int(newCount - tail - 1));
        QList<Row> inserted;
        inserted.reserve(newCount - head - tail);
        for (qsizetype i = head; i < newCount - tail; ++i)
            inserted.append(makeRow(blocks[i]));
        m_rows.insert(head, inserted.size(), Row{});
        for (qsizetype i = 0; i < inserted.size(); ++i)
            m_rows[head + i] = std::move(inserted[i]);
        endInsertRows();
    }
    emit contentChanged();
}

int MarkdownArticleRendererModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MarkdownArticleRendererModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case KindRole:
        return kindName(row.block.kind);
    case RichTextRole:
        return row.inline_.richText;
    case PlainTextRole:
        return row.block.kind == ParsedMarkdownBlock::Kind::code ? row.block.code : row.inline_.plainText;
    case CodeRole:
        return row.block.code;
    case LanguageRole:
        return row.block.language.value_or(QString());
    case UrlRole:
        // Only a web address is loaded: a relative or local one shows the placeholder, and must not
        // be resolved against the view's own (local) location.
        return webLink(row.block.url.toString(QUrl::FullyEncoded));
    case AltRole:
        return row.block.alt.value_or(QString());
    case LinksRole: {
        QVariantList links;
        for (const InlineMarkdown::Link &link : row.inline_.links)
            links.append(QVariantMap{{QStringLiteral("text"), link.text}, {QStringLiteral("url"), link.url}});
        return links;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownArticleRendererModel::roleNames() const
{
    return {
        {KindRole, "kind"}, {RichTextRole, "richText"}, {PlainTextRole, "plainText"}, {CodeRole, "code"},
        {LanguageRole, "language"}, {UrlRole, "url"}, {AltRole, "alt"}, {LinksRole, "links"},
    };
}

QString MarkdownArticleRendererModel::richTextWithFocus(int row, int link) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return InlineMarkdown::convert(m_rows[row].block.text, link).richText;
}

bool MarkdownArticleRendererModel::openLink(const QString &address)
{
    const QUrl url = webLink(address);
    if (url.isEmpty() || !m_opener)
        return false;
    return m_opener->open(url);
}

void MarkdownArticleRendererModel::setUrlOpener(std::shared_ptr<UrlOpener> opener)
{
    m_opener = std::move(opener);
}

} // namespace tunora
