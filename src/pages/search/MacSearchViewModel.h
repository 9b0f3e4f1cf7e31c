#pragma once

#include "BoundTask.h"
#include "LocalizedText.h"
#include "PageLoad.h"
#include "RwandanGenre.h"
#include "SearchCatalog.h"
#include "SearchFilter.h"
#include "SongCardListModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tunora {

class Clock;
class MusicLibrary;
class PlayerController;
class RandomSource;

// The desktop search page: the query, its filter, the last answer of the catalogue search and the
// curated genres that match the query.
//
// The search runs 250 ms after the last change of the trimmed query, and again each time the page
// comes on screen. Runs are stamped: a run that a newer one replaced, or that leaving the screen
// stopped, writes nothing, so a late answer never stands under a newer query and a cancellation
// is never shown.
class MacSearchViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool isOnScreen READ isOnScreen WRITE setIsOnScreen NOTIFY isOnScreenChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString trimmedQuery READ trimmedQuery NOTIFY queryChanged)
    // A raw value of SearchFilter.
    Q_PROPERTY(QString selectedFilter READ selectedFilterText WRITE setSelectedFilterText NOTIFY selectedFilterChanged)
    Q_PROPERTY(QStringList filters READ filters CONSTANT)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    // A search runs and what shows is not the answer to the query as it stands: the page shows
    // "Searching for…" in place of the results. A search again of the query shown (coming back to
    // the page) keeps the results, and the place in them, until its answer comes.
    Q_PROPERTY(bool showsSearching READ showsSearching NOTIFY showsSearchingChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(tunora::SongCardListModel *songs READ songs CONSTANT)
    // The first song of the answer as a card value with `primaryGenre` (empty without one).
    Q_PROPERTY(QVariantMap topSong READ topSong NOTIFY resultsChanged)
    // Each artist of the answer: id, name, slug, avatarURL.
    Q_PROPERTY(QVariantList artists READ artists NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList matchingGenres READ matchingGenreValues NOTIFY sectionsChanged)
    Q_PROPERTY(bool showsMatchingGenres READ showsMatchingGenres NOTIFY sectionsChanged)
    Q_PROPERTY(bool showsTopResult READ showsTopResult NOTIFY sectionsChanged)
    Q_PROPERTY(bool showsSongs READ showsSongs NOTIFY sectionsChanged)
    Q_PROPERTY(bool showsArtists READ showsArtists NOTIFY sectionsChanged)
    Q_PROPERTY(bool showsNoResults READ showsNoResults NOTIFY sectionsChanged)
    Q_PROPERTY(QVariantList curatedGenres READ curatedGenreValues CONSTANT)
    Q_PROPERTY(QStringList popularSearches READ popularSearches CONSTANT)
    // The first six trending songs of the home catalogue the store holds.
    Q_PROPERTY(tunora::SongCardListModel *trendingSongs READ trendingSongs CONSTANT)
    // The id of the song the player is playing, empty while nothing plays.
    Q_PROPERTY(QString playingSongID READ playingSongID NOTIFY playingSongChanged)

public:
    static constexpr std::chrono::milliseconds debounce{250};
    static constexpr qsizetype trendingLimit = 6;

    // Which result sections show for a filter and an answer, in the page's order.
    struct Sections {
        bool matchingGenres = false;
        bool topResult = false;
        bool songs = false;
        bool artists = false;
        bool noResults = false;
        friend bool operator==(const Sections &, const Sections &) = default;
    };
    static Sections sections(SearchFilter filter, qsizetype songCount, qsizetype artistCount, qsizetype genreCount);

    // The curated genres whose name, or else subtitle, contains the trimmed query in the user's
    // locale (case ignored, accents counting), in table order.
    static QList<RwandanGenre> matchingGenres(const QString &trimmedQuery, const LocalizedText &text);
    static QStringList popularSearches();

    explicit MacSearchViewModel(QObject *parent = nullptr);
    ~MacSearchViewModel() override;

    QObject *library() const;
    void setLibrary(QObject *library);
    QObject *player() const;
    void setPlayer(QObject *player);
    bool isOnScreen() const { return m_state.isOnScreen(); }
    void setIsOnScreen(bool onScreen) { m_state.setIsOnScreen(onScreen); }
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString trimmedQuery() const;
    SearchFilter selectedFilter() const { return m_selectedFilter; }
    void setSelectedFilter(SearchFilter filter);
    QString selectedFilterText() const { return rawValue(m_selectedFilter); }
    void setSelectedFilterText(const QString &text);
    static QStringList filters() { return searchFilterRawValues(); }
    bool isSearching() const { return m_state.isLoading(); }
    bool showsSearching() const { return isSearching() && m_answeredQuery != trimmedQuery(); }
    bool hasError() const { return m_state.hasError(); }
    QString errorMessage() const { return m_state.errorMessage(); }
    const SearchCatalog &searchCatalog() const { return m_searchCatalog; }
    SongCardListModel *songs() { return &m_songs; }
    QVariantMap topSong() const;
    QVariantList artists() const;
    QList<RwandanGenre> matchingGenres() const;
    QVariantList matchingGenreValues() const;
    Sections sections() const;
    bool showsMatchingGenres() const { return sections().matchingGenres; }
    bool showsTopResult() const { return sections().topResult; }
    bool showsSongs() const { return sections().songs; }
    bool showsArtists() const { return sections().artists; }
    bool showsNoResults() const { return sections().noResults; }
    static QVariantList curatedGenreValues();
    SongCardListModel *trendingSongs() { return &m_trending; }
    QString playingSongID() const;

    // Tests wait on a manual clock, draw ids from a seeded source and match in a chosen locale.
    void setClock(Clock *clock);
    void setRandomSource(RandomSource *random);
    void setLocale(const QLocale &locale);

    // A song card's play button: the song, from the answer or the trending list, as a new
    // one-entry "catalog" queue. It never pauses.
    Q_INVOKABLE void playSong(const QString &songID);
    // Return in the field, or Try Again: searches the text as it stands, also when it is the same
    // as the last search's (after a failure, say).
    Q_INVOKABLE void searchAgain();

Q_SIGNALS:
    void libraryChanged();
    void playerChanged();
    void isOnScreenChanged();
    void queryChanged();
    void selectedFilterChanged();
    void isSearchingChanged();
    void showsSearchingChanged();
    void errorMessageChanged();
    void resultsChanged();
    void sectionsChanged();
    void playingSongChanged();

private:
    void startSearch(bool again);
    void finish(PageLoad::Stamp stamp, const QString &query, SearchCatalog answer);
    void fail(PageLoad::Stamp stamp, const QString &message);
    void setSearchCatalog(SearchCatalog catalog);
    void updateTrending();

    QPointer<MusicLibrary> m_library;
    QPointer<PlayerController> m_player;
    Clock *m_clock;
    RandomSource *m_random;
    std::unique_ptr<LocalizedText> m_text;
    QString m_query;
    SearchFilter m_selectedFilter = SearchFilter::all;
    SearchCatalog m_searchCatalog;
    PageLoad m_state;
    // The trimmed query whose answer the results hold; none before the first.
    std::optional<QString> m_answeredQuery;
    SongCardListModel m_songs;
    SongCardListModel m_trending;
    BoundTask m_search;
    std::optional<QString> m_searchKey;
};

} // namespace tunora
