#pragma once

#include "Artist.h"
#include "BoundTask.h"
#include "Event.h"
#include "EventLinks.h"
#include "NewsArticle.h"
#include "Song.h"
#include "SongCardListModel.h"
#include "Station.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>

namespace tunora {

struct HomeCatalog;

class Clock;
class MusicLibrary;
class PlayerController;

// One row of a home chart column: the song, and in the first column its rank and trend.
struct ChartRow {
    Song song;
    std::optional<int> rank;
    bool trendUp = true;
    int trendDelta = 1;

    friend bool operator==(const ChartRow &, const ChartRow &) = default;
};

// The three chart columns of the home page, at most five rows each.
struct ChartColumns {
    QList<ChartRow> topSingles;
    QList<ChartRow> newSingles;
    QList<ChartRow> recentlyListened;

    static constexpr qsizetype rowLimit = 5;

    // Ranks 1 to 5 trend up 1, down 1, up 4, down 4, up 4. With nothing recently played the third
    // column falls back on the last five trending songs.
    static ChartColumns make(const QList<Song> &trending, const QList<Song> &newReleases,
                             const QList<Song> &recentlyPlayed);
};

// The state of the desktop home page: what each section shows, its load, the recommendations of
// the signed-in user, and the page's actions. The page shows its sections from the store's values;
// a section with nothing to show has placeholders while its load has not ended, its failure with
// Try Again when the load failed, and its empty form when the load brought nothing.
//
// Coming on screen loads the four sections that are idle; leaving stops the loads (a stopped load
// never fails its section). The recommendations follow the signed-in user: they load when a user
// is there and are cleared when none is. A section that failed loads again when the machine comes
// back online.
class MacHomeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool isOnScreen READ isOnScreen WRITE setIsOnScreen NOTIFY isOnScreenChanged)
    Q_PROPERTY(bool isOnline READ isOnline WRITE setIsOnline NOTIFY isOnlineChanged)
    // The signed-in user's id, empty for a guest.
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
    // The web API's address; the news "See all" opens its "/news" page.
    Q_PROPERTY(QUrl webAPIURL READ webAPIURL WRITE setWebAPIURL NOTIFY webAPIURLChanged)

    Q_PROPERTY(SectionState homeCatalogState READ homeCatalogState NOTIFY sectionsChanged)
    Q_PROPERTY(SectionState stationsState READ stationsState NOTIFY sectionsChanged)
    Q_PROPERTY(SectionState eventsState READ eventsState NOTIFY sectionsChanged)
    Q_PROPERTY(SectionState newsState READ newsState NOTIFY sectionsChanged)
    // The store's failure texts, for the sections in their failed state.
    Q_PROPERTY(QString homeCatalogMessage READ homeCatalogMessage NOTIFY sectionsChanged)
    Q_PROPERTY(QString stationsMessage READ stationsMessage NOTIFY sectionsChanged)
    Q_PROPERTY(QString eventsMessage READ eventsMessage NOTIFY sectionsChanged)
    Q_PROPERTY(QString newsMessage READ newsMessage NOTIFY sectionsChanged)
    // A section's load is running: only then do its placeholders pulse.
    Q_PROPERTY(bool homeCatalogLoadRunning READ homeCatalogLoadRunning NOTIFY sectionsChanged)
    Q_PROPERTY(bool stationsLoadRunning READ stationsLoadRunning NOTIFY sectionsChanged)
    Q_PROPERTY(bool eventsLoadRunning READ eventsLoadRunning NOTIFY sectionsChanged)
    Q_PROPERTY(bool newsLoadRunning READ newsLoadRunning NOTIFY sectionsChanged)

    Q_PROPERTY(bool showsForYou READ showsForYou NOTIFY forYouChanged)
    Q_PROPERTY(tunora::SongCardListModel *forYouSongs READ forYouSongs CONSTANT)
    Q_PROPERTY(tunora::SongCardListModel *newReleases READ newReleases CONSTANT)
    Q_PROPERTY(QVariantList artists READ artists NOTIFY artistsChanged)
    Q_PROPERTY(QVariantList stations READ stations NOTIFY stationsChanged)
    Q_PROPERTY(QVariantList events READ events NOTIFY eventsChanged)
    Q_PROPERTY(QVariantList news READ news NOTIFY newsChanged)
    Q_PROPERTY(QVariantList topSingles READ topSingles NOTIFY chartsChanged)
    Q_PROPERTY(QVariantList newSingles READ newSingles NOTIFY chartsChanged)
    Q_PROPERTY(QVariantList recentlyListened READ recentlyListened NOTIFY chartsChanged)
    // The current song's id, and whether it plays: cards show "pause.fill" only for a playing one.
    Q_PROPERTY(QString currentSongID READ currentSongID NOTIFY playingChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playingChanged)

public:
    enum class SectionState {
        Content,     // something to show
        Placeholder, // nothing yet, the load has not ended (or not started)
        Failed,      // nothing to show and the load failed
        Empty,       // the load ended with nothing
    };
    Q_ENUM(SectionState)

    enum class Section { HomeCatalog, Stations, Events, News };
    Q_ENUM(Section)

    static constexpr qsizetype newReleasesLimit = 12;
    static constexpr qsizetype stationsLimit = 10;
    static constexpr qsizetype eventsLimit = 6;
    static constexpr qsizetype newsLimit = 3;
    // A release card's cover is 165 points wide (MacSongGridCard) and read at three times that.
    static constexpr int releaseCoverPixels = 165 * 3;

    // The addresses the release cards read their covers from (the sharp picture and its blurred
    // copy), for the picture cache to fetch as soon as the catalogue is in.
    static QList<QUrl> releaseCoverAddresses(const HomeCatalog &catalog);

    explicit MacHomeViewModel(QObject *parent = nullptr);
    ~MacHomeViewModel() override;

    QObject *library() const;
    void setLibrary(QObject *library);
    QObject *player() const;
    void setPlayer(QObject *player);
    bool isOnScreen() const { return m_isOnScreen; }
    void setIsOnScreen(bool onScreen);
    bool isOnline() const { return m_isOnline; }
    void setIsOnline(bool online);
    QString userId() const { return m_userId; }
    void setUserId(const QString &userId);
    QUrl webAPIURL() const { return m_webAPIURL; }
    void setWebAPIURL(const QUrl &url);

    // The page's loading tests: nothing to show and the load has not failed.
    bool isHomeCatalogLoading() const;
    bool isStationsLoading() const;
    bool isEventsLoading() const;
    bool isNewsLoading() const;

    SectionState homeCatalogState() const { return sectionState(Section::HomeCatalog); }
    SectionState stationsState() const { return sectionState(Section::Stations); }
    SectionState eventsState() const { return sectionState(Section::Events); }
    SectionState newsState() const { return sectionState(Section::News); }
    QString homeCatalogMessage() const { return failureMessage(Section::HomeCatalog); }
    QString stationsMessage() const { return failureMessage(Section::Stations); }
    QString eventsMessage() const { return failureMessage(Section::Events); }
    QString newsMessage() const { return failureMessage(Section::News); }
    bool homeCatalogLoadRunning() const { return loadRunning(Section::HomeCatalog); }
    bool stationsLoadRunning() const { return loadRunning(Section::Stations); }
    bool eventsLoadRunning() const { return loadRunning(Section::Events); }
    bool newsLoadRunning() const { return loadRunning(Section::News); }
    SectionState sectionState(Section section) const;
    QString failureMessage(Section section) const;
    bool loadRunning(Section section) const;

    bool showsForYou() const;
    SongCardListModel *forYouSongs() { return &m_forYouSongs; }
    SongCardListModel *newReleases() { return &m_newReleases; }
    QVariantList artists() const { return m_artists; }
    QVariantList stations() const { return m_stations; }
    QVariantList events() const { return m_events; }
    QVariantList news() const { return m_news; }
    QVariantList topSingles() const { return m_topSingles; }
    QVariantList newSingles() const { return m_newSingles; }
    QVariantList recentlyListened() const { return m_recentlyListened; }
    QString currentSongID() const;
    bool isPlaying() const;

    // Relative publication times are worked out against this clock; tests set a fixed one.
    void setNow(std::function<QDateTime()> now);
    void setLocale(const QLocale &locale);
    // Ticks once a minute to move the relative times on; the steady clock unless a test sets one.
    void setClock(Clock *clock);

    // Asks the root view to select a sidebar section (a MacSidebarItem).
    Q_INVOKABLE void selectSidebar(int item);
    // Forces the four section loads again.
    Q_INVOKABLE void refresh();
    // A failed section's Try Again: forces that section's load.
    Q_INVOKABLE void retry(tunora::MacHomeViewModel::Section section);
    // A card's play button or a chart row: the song as a new one-entry "catalog" queue.
    Q_INVOKABLE void playSong(const QString &songID);
    // The news "See all": the public web site's news page in the browser. False when the
    // browser could not be asked.
    Q_INVOKABLE bool openAllNews() const;
    QUrl allNewsURL() const;

Q_SIGNALS:
    void libraryChanged();
    void playerChanged();
    void isOnScreenChanged();
    void isOnlineChanged();
    void userIdChanged();
    void webAPIURLChanged();
    void sectionsChanged();
    void forYouChanged();
    void artistsChanged();
    void stationsChanged();
    void eventsChanged();
    void newsChanged();
    void chartsChanged();
    void playingChanged();
    // The root view selects this MacSidebarItem.
    void sidebarSelectionRequested(int item);

private:
    void loadSections(bool force);
    void startUserTask();
    void reloadFailedSections();
    void rebuildHomeCatalog();
    void rebuildForYou();
    void rebuildStations();
    void rebuildEvents();
    void rebuildNews();
    void startMinuteTicks();
    void rebuildCharts();

    QPointer<MusicLibrary> m_library;
    QPointer<PlayerController> m_player;
    bool m_isOnScreen = false;
    bool m_isOnline = true;
    QString m_userId;
    QUrl m_webAPIURL;
    std::function<QDateTime()> m_now;
    QLocale m_locale;

    BoundTask m_load;
    BoundTask m_refresh;
    BoundTask m_user;
    Clock *m_clock;
    BoundTask m_minuteTicks;
    std::array<BoundTask, 4> m_retries;

    SongCardListModel m_forYouSongs;
    SongCardListModel m_newReleases;
    QVariantList m_artists;
    QVariantList m_stations;
    QVariantList m_events;
    QVariantList m_news;
    QVariantList m_topSingles;
    QVariantList m_newSingles;
    QVariantList m_recentlyListened;
};

} // namespace tunora
