#pragma once

#include "InlineMarkdown.h"
#include "MarkdownArticleRenderer.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tunora {

class UrlOpener;

// The blocks of an article body, one row each, keyed by position so that two equal blocks stay
// two rows. A new body keeps the rows it shares with the old one at either end, so a picture
// already drawn is not loaded again.
class MarkdownArticleRendererModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        RichTextRole,
        PlainTextRole,
        CodeRole,
        LanguageRole,
        UrlRole,
        AltRole,
        LinksRole,
    };

    explicit MarkdownArticleRendererModel(QObject *parent = nullptr);
    ~MarkdownArticleRendererModel() override;

    QString content() const { return m_content; }
    void setContent(const QString &content);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row's text with one of its links marked, for the keyboard's focus cue.
    Q_INVOKABLE QString richTextWithFocus(int row, int link) const;
    // Opens an address from the body when it is an absolute web address; anything else is refused.
    Q_INVOKABLE bool openLink(const QString &address);

    void setUrlOpener(std::shared_ptr<UrlOpener> opener);

    static QString kindName(ParsedMarkdownBlock::Kind kind);

signals:
    void contentChanged();

private:
    struct Row {
        ParsedMarkdownBlock block;
        InlineMarkdown::Result inline_;
    };
    static Row makeRow(ParsedMarkdownBlock block);

    QString m_content;
    QList<Row> m_rows;
    std::shared_ptr<UrlOpener> m_opener;
};

} // namespace tunora
