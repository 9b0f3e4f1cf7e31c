#pragma once

#include "BoundTask.h"
#include "GenreCardModel.h"
#include "LocalizedText.h"
#include "PageLoad.h"
#include "ResultTab.h"
#include "SearchCatalog.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <stop_token>

namespace tunora {

class CatalogRepository;
class Clock;
class MusicLibrary;

// The compact search page: a debounced catalogue search split into tabs, a correction and
// suggestion chips, and while the query is blank the genres of the home catalogue to browse.
//
// Answers and failures count only while the trimmed query still is the text that was sent. The
// page shows its progress row until the text in the field has an answer, so the pause before a
// search never reads as "no results".
class SearchViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool isOnScreen READ isOnScreen WRITE setIsOnScreen NOTIFY isOnScreenChanged)
    // The offline store's online flag, as the page reads it.
    Q_PROPERTY(bool isOnline READ isOnline WRITE setIsOnline NOTIFY pageStateChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // A raw value of ResultTab.
    Q_PROPERTY(QString selectedTab READ selectedTabText WRITE setSelectedTabText NOTIFY selectedTabChanged)
    Q_PROPERTY(QStringList tabs READ tabs CONSTANT)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // The selected tab's rows: kind ("song" or "artist"), id, and the song card value or artist;
    // a song row's `record` is the song itself, for its action menu.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // id, label and kindLabel of the correction; empty without one.
    Q_PROPERTY(QVariantMap correction READ correction NOTIFY resultChanged)
    Q_PROPERTY(QVariantList visibleSuggestions READ visibleSuggestionValues NOTIFY resultChanged)
    // The browse grid's cards: name and identity.
    Q_PROPERTY(QVariantList genreCards READ genreCardValues NOTIFY genreCardsChanged)
    Q_PROPERTY(PageState pageState READ pageState NOTIFY pageStateChanged)

public:
    enum class PageState {
        Offline,
        BrowseLoading, // blank query, no genres yet, the home catalogue not loaded
        BrowseEmpty,   // blank query, the home catalogue holds no genres or failed
        Browse,
        Searching,
        Failed,
        NoResults,
        Results,
    };
    Q_ENUM(PageState)

    static constexpr std::chrono::milliseconds debounce{300};
    static constexpr qsizetype suggestionLimit = 5;

    // The suggestions less the correction, the first five.
    static QList<SearchSuggestion> visibleSuggestions(const SearchCatalog &result);
    // Blank for the page's two sections: nothing but spaces and tabs (a line break is text).
    static bool isBlank(const QString &query);

    explicit SearchViewModel(QObject *parent = nullptr);
    ~SearchViewModel() override;

    QObject *library() const;
    void setLibrary(QObject *library);
    bool isOnScreen() const { return m_isOnScreen; }
    void setIsOnScreen(bool onScreen);
    bool isOnline() const { return m_isOnline; }
    void setIsOnline(bool online);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    ResultTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(ResultTab tab);
    QString selectedTabText() const { return rawValue(m_selectedTab); }
    void setSelectedTabText(const QString &text);
    static QStringList tabs() { return resultTabRawValues(); }
    bool isSearching() const { return m_search.isLoading(); }
    QString errorMessage() const { return m_search.errorMessage(); }
    const SearchCatalog &result() const { return m_result; }
    QVariantList rows() const;
    QVariantMap correction() const;
    QVariantList visibleSuggestionValues() const;
    const QList<GenreCardModel> &genreCards() const { return m_genreCards; }
    QVariantList genreCardValues() const;
    PageState pageState() const;

    void setClock(Clock *clock);
    void setLocale(const QLocale &locale);

    // The error row's retry: searches the current query at once, tied to no run.
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void libraryChanged();
    void isOnScreenChanged();
    void queryChanged();
    void selectedTabChanged();
    void isSearchingChanged();
    void errorMessageChanged();
    void resultChanged();
    void rowsChanged();
    void genreCardsChanged();
    void pageStateChanged();

private:
    void startQueryTask();
    static QCoro::Task<> runSearch(QPointer<SearchViewModel> self, QString text, PageLoad::Stamp stamp,
                                   std::shared_ptr<CatalogRepository> repository, std::stop_token stop);
    void setResult(SearchCatalog result);
    void setAnsweredQuery(const std::optional<QString> &query);
    void updateGenreCards();
    QString trimmedQuery() const { return LocalizedText::trimmedWhitespaceAndNewlines(m_query); }

    QPointer<MusicLibrary> m_library;
    Clock *m_clock;
    std::unique_ptr<LocalizedText> m_text;
    bool m_isOnScreen = false;
    bool m_isOnline = true;
    QString m_query;
    SearchCatalog m_result;
    ResultTab m_selectedTab = ResultTab::top;
    PageLoad m_search;
    // The trimmed text whose answer or failure the page holds; absent before the first.
    std::optional<QString> m_answeredQuery = QString();
    QList<GenreCardModel> m_genreCards;
    BoundTask m_queryTask;
    BoundTask m_homeTask;
    // Stops a retry's search when the page goes.
    std::stop_source m_lifetime;
};

} // namespace tunora
