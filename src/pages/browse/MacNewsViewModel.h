#pragma once

#include "BoundTask.h"
#include "BrowseCatalogModel.h"
#include "NewsArticle.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tunora {

class LocalizedText;
class Clock;
class MusicLibrary;

// The News page: the store's articles, the category chips and the chosen chip's articles. The
// page loads nothing while the store holds articles or its load runs; a first load that failed
// shows its text with Try Again, which forces the news load.
class MacNewsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY selectedCategoryChanged)
    Q_PROPERTY(QStringList categories READ categories NOTIFY categoriesChanged)
    // Card values of the articles the chosen chip shows: id, title, excerpt (null when absent),
    // category (in capitals), imageUrl (empty unless https), publishedText.
    Q_PROPERTY(QVariantList filteredArticles READ filteredArticleValues NOTIFY articlesChanged)
    Q_PROPERTY(tunora::BrowseCatalogModel::State contentState READ contentState NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)

public:
    static inline const QString allCategory = QStringLiteral("All");

    explicit MacNewsViewModel(QObject *parent = nullptr);
    ~MacNewsViewModel() override;

    // "All", then each distinct non-empty category (canonically equal texts once, the first
    // spelling kept) in code-point order.
    static QStringList categoriesOf(const QList<NewsArticle> &articles);
    // Everything for exactly "All"; otherwise the articles whose category equals `category`
    // ignoring case in the locale, in list order.
    static QList<NewsArticle> filtered(const QList<NewsArticle> &articles, const QString &category,
                                       const LocalizedText &text);

    QObject *library() const;
    void setLibrary(QObject *library);
    QString selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(const QString &category);
    QStringList categories() const { return m_categories; }
    const QList<NewsArticle> &filteredArticles() const { return m_filtered; }
    QVariantList filteredArticleValues() const { return m_values; }
    BrowseCatalogModel::State contentState() const;
    QString message() const;

    // Relative times are worked out against this clock and locale; tests set fixed ones.
    void setNow(std::function<QDateTime()> now);
    void setLocale(const QLocale &locale);
    // Ticks once a minute to move the relative times on; the steady clock unless a test sets one.
    void setClock(Clock *clock);

    Q_INVOKABLE void retry();
    // The article a card shows, for the sheet; null when it is gone.
    Q_INVOKABLE QVariant article(const QString &id) const;

Q_SIGNALS:
    void libraryChanged();
    void selectedCategoryChanged();
    void categoriesChanged();
    // Only when the cards differ, so that a reload of the same articles keeps them.
    void articlesChanged();
    void stateChanged();

private:
    void rebuild();
    void startMinuteTicks();

    QPointer<MusicLibrary> m_library;
    QString m_selectedCategory = allCategory;
    std::function<QDateTime()> m_now;
    std::unique_ptr<LocalizedText> m_text;
    QStringList m_categories{allCategory};
    QList<NewsArticle> m_filtered;
    QVariantList m_values;
    BoundTask m_retry;
    Clock *m_clock;
    BoundTask m_minuteTicks;
};

} // namespace tunora
