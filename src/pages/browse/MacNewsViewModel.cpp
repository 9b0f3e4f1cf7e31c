/*
 * Turns the library's articles into category chips and card values for the News page. A change of
 * news, category, time source or locale, and each minute tick, ends in rebuild, which works
 * everything out again from the library's list and announces chips and cards only where they
 * differ. The filtered articles and their card values are filled together, index for index, and
 * the lookup by id relies on that. The page's state is worked out on demand, so each rebuild ends
 * with stateChanged. The first load is left to others; only retry asks the library for news.
 */
#include "MacNewsViewModel.h"

#include "Clock.h"
#include "LocalizedText.h"
#include "MusicLibrary.h"
#include "PictureAddress.h"
#include "WatchedObject.h"

#include <algorithm>

namespace tunora {

MacNewsViewModel::MacNewsViewModel(QObject *parent)
    : QObject(parent), m_now([] { return QDateTime::currentDateTimeUtc(); }),
      m_text(std::make_unique<LocalizedText>()), m_clock(&SteadyClock::instance())
{
    // Needs m_clock to be set already, as the coroutine captures its value.
    startMinuteTicks();
}

MacNewsViewModel::~MacNewsViewModel() = default;

QStringList MacNewsViewModel::categoriesOf(const QList<NewsArticle> &articles)
{
    // Canonically equivalent spellings (a precomposed "é" and "e" with a combining accent) are one
    // category: they are compared in their composed form.
    QList<std::pair<QString, QString>> distinct; // composed form, first spelling
    for (const NewsArticle &article : articles) {
        if (article.category.isEmpty())
            continue;
        const QString composed = article.category.normalized(QString::NormalizationForm_C);
        const bool known = std::any_of(distinct.cbegin(), distinct.cend(),
                                       [&](const auto &entry) { return entry.first == composed; });
        if (!known)
            distinct.append({composed, article.category});
    }
    // The composed form decides the order and the first spelling is shown: articles in "News",
    // "Art", "News" give the chips All, Art, News.
    std::stable_sort(distinct.begin(), distinct.end(), [](const auto &a, const auto &b) {
        return LocalizedText::codePointLess(a.first, b.first);
    });
    // Put in front after the sort, so that a category such as "AI" cannot come before it. Without
    // articles it is the one chip.
    QStringList categories{allCategory};
    for (const auto &entry : std::as_const(distinct))
        categories.append(entry.second);
    return categories;
}

QList<NewsArticle> MacNewsViewModel::filtered(const QList<NewsArticle> &articles, const QString &category,
                                              const LocalizedText &text)
{
    if (category == allCategory)
        return articles;
    QList<NewsArticle> shown;
    for (const NewsArticle &article : articles) {
        // Ignores case, while the chips keep "Rock" and "rock" apart, so either of those chips
        // shows the articles of both.
        if (text.equal(article.category, category))
            shown.append(article);
    }
    return shown;
}

QObject *MacNewsViewModel::library() const
{
    return m_library;
}

void MacNewsViewModel::setLibrary(QObject *library)
{
    if (!rewatch(this, m_library, library))
        return;
    m_retry.cancel();
    if (m_library) {
        connect(m_library, &MusicLibrary::newsChanged, this, &MacNewsViewModel::rebuild);
        // Passed on without a rebuild, since the load's status affects contentState and message
        // but no card.
        connect(m_library, &MusicLibrary::newsStateChanged, this, &MacNewsViewModel::stateChanged);
    }
    Q_EMIT libraryChanged();
    rebuild();
}

void MacNewsViewModel::setSelectedCategory(const QString &category)
{
    if (category == m_selectedCategory)
        return;
    m_selectedCategory = category;
    Q_EMIT selectedCategoryChanged();
    rebuild();
}

void MacNewsViewModel::setNow(std::function<QDateTime()> now)
{
    m_now = std::move(now);
    rebuild();
}

void MacNewsViewModel::setClock(Clock *clock)
{
    m_clock = clock;
    // The running loop holds the former clock, so it has to start again to sleep on the new one.
    startMinuteTicks();
}

void MacNewsViewModel::startMinuteTicks()
{
    // Relative times ("5 minutes ago") move on while the page lives; a minute is their finest step.
    m_minuteTicks.start([self = QPointer(this), clock = m_clock](std::stop_token stop) -> QCoro::Task<> {
        for (;;) {
            co_await clock->sleep(std::chrono::minutes(1), stop);
            if (!self)
                co_return;
            // A tick that alters no card's text, as when every article is days old, leaves the
            // values equal and sends no articlesChanged.
            self->rebuild();
        }
    });
}

void MacNewsViewModel::setLocale(const QLocale &locale)
{
    // Replaced before the rebuild, which reads it for category matching, capitals and relative
    // times.
    m_text = std::make_unique<LocalizedText>(locale);
    rebuild();
}

BrowseCatalogModel::State MacNewsViewModel::contentState() const
{
    using State = BrowseCatalogModel::State;
    if (!m_library)
        return State::Placeholder;
    // Asks the library's whole list, not the filtered one: a failed reload with articles held does
    // not show Failed, and a chip that matches nothing is not taken for a load in progress.
    if (m_library->news().isEmpty()) {
        switch (m_library->newsState().status()) {
        case LoadState::Status::Loading:
            return State::Placeholder;
        case LoadState::Status::Failed:
            return State::Failed;
        case LoadState::Status::Idle:
        case LoadState::Status::Loaded:
            // No news service, a cancelled load, or a feed with nothing in it.
            return State::Empty;
        }
    }
    return m_filtered.isEmpty() ? State::Empty : State::Content;
}

QString MacNewsViewModel::message() const
{
    // Failed is reached only with a library set, so the pointer can be followed.
    return contentState() == BrowseCatalogModel::State::Failed ? m_library->newsState().message() : QString();
}

void MacNewsViewModel::retry()
{
    if (!m_library)
        return;
    m_retry.start([library = m_library](std::stop_token stop) -> QCoro::Task<> {
        if (library)
            co_await library->loadNews(true, std::move(stop));
    });
}

QVariant MacNewsViewModel::article(const QString &id) const
{
    // Searches only what the chosen chip shows; an article of another category is not found.
    for (qsizetype i = 0; i < m_filtered.size(); ++i) {
        if (m_filtered.at(i).id == id)
            return m_values.at(i);
    }
    return {};
}

void MacNewsViewModel::rebuild()
{
    // Held by value, so the list stays the same through this rebuild even if a handler of the
    // signals below changes the library's news.
    const QList<NewsArticle> articles = m_library ? m_library->news() : QList<NewsArticle>();
    QStringList categories = categoriesOf(articles);
    if (categories != m_categories) {
        m_categories = std::move(categories);
        Q_EMIT categoriesChanged();
    }
    // The choice is kept when a reload drops its chip. The list is then empty and the state Empty
    // until another chip is chosen.
    m_filtered = filtered(articles, m_selectedCategory, *m_text);
    QVariantList values;
    // Read once, so that all cards are measured from the same moment.
    const QDateTime now = m_now();
    for (const NewsArticle &article : std::as_const(m_filtered)) {
        // hasImage tells that the article names an image, even where imageUrl comes out empty
        // because the address is not https.
        values.append(QVariantMap{
            {QStringLiteral("id"), article.id},
            {QStringLiteral("title"), article.title},
            {QStringLiteral("excerpt"), article.excerpt ? QVariant(*article.excerpt) : QVariant()},
            {QStringLiteral("category"), m_text->locale().toUpper(article.category)},
            {QStringLiteral("imageUrl"), pictureAddressText(article.imageUrl)},
            {QStringLiteral("hasImage"), article.imageUrl.has_value()},
            {QStringLiteral("publishedText"), article.relativePublishedText(now, m_text->locale())},
        });
    }
    if (values != m_values) {
        m_values = std::move(values);
        Q_EMIT articlesChanged();
    }
    // Sent even with equal cards: going from no library to an idle one without news changes no
    // card but turns Placeholder into Empty.
    Q_EMIT stateChanged();
}

} // namespace tunora
