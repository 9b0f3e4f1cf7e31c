#pragma once

#include "CatalogRepository.h"
#include "Event.h"
#include "EventsRepository.h"
#include "HomeCatalog.h"
#include "LoadState.h"
#include "NewsArticle.h"
#include "NewsRepository.h"
#include "RecommendationsRepository.h"
#include "RecommendedCatalog.h"
#include "Song.h"
#include "Station.h"
#include "StationDetail.h"
#include "StationsRepository.h"
#include "Wakeup.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace tunora {

// The catalogue store: the sections the pages load and show (home, recommendations, stations,
// upcoming and all events, news, all songs), each a value and a LoadState, and the repositories
// that pages read directly. One instance for the process, made by the composition root; it lives
// on the GUI thread.
//
// Each load returns at once when not forced and its section is anything but idle. Failures end in
// the section's state with a text to show; a cancelled load never fails the section. Loads
// running side by side each write their own outcome, so the last one to finish wins. Stations,
// events and news sections stay empty and idle while their repository is absent.
//
// Values are read from C++ (the records are plain structs); views get them through their models.
// The states are gadgets that QML reads directly.
class MusicLibrary final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one catalogue store")
    Q_PROPERTY(std::optional<tunora::HomeCatalog> homeCatalog READ homeCatalog NOTIFY homeCatalogChanged)
    Q_PROPERTY(tunora::LoadState state READ state NOTIFY stateChanged)
    Q_PROPERTY(std::optional<tunora::RecommendedCatalog> recommendedCatalog READ recommendedCatalog
                   WRITE setRecommendedCatalog NOTIFY recommendedCatalogChanged)
    Q_PROPERTY(tunora::LoadState recommendationState READ recommendationState WRITE setRecommendationState
                   NOTIFY recommendationStateChanged)
    Q_PROPERTY(QList<tunora::Station> stations READ stations NOTIFY stationsChanged)
    Q_PROPERTY(tunora::LoadState stationsState READ stationsState NOTIFY stationsStateChanged)
    Q_PROPERTY(QList<tunora::Event> events READ events NOTIFY eventsChanged)
    Q_PROPERTY(tunora::LoadState eventsState READ eventsState NOTIFY eventsStateChanged)
    Q_PROPERTY(QList<tunora::Event> allEvents READ allEvents NOTIFY allEventsChanged)
    Q_PROPERTY(tunora::LoadState allEventsState READ allEventsState NOTIFY allEventsStateChanged)
    Q_PROPERTY(QList<tunora::NewsArticle> news READ news NOTIFY newsChanged)
    Q_PROPERTY(tunora::LoadState newsState READ newsState NOTIFY newsStateChanged)
    Q_PROPERTY(QList<tunora::Song> allCatalogSongs READ allCatalogSongs NOTIFY allCatalogSongsChanged)
    Q_PROPERTY(tunora::LoadState allSongsState READ allSongsState NOTIFY allSongsStateChanged)
    Q_PROPERTY(QList<tunora::Song> knownSongs READ knownSongs NOTIFY knownSongsChanged)

public:
    using LoadState = tunora::LoadState;

    static inline const QString noConnectionMessage =
        QStringLiteral("No internet connection. Check your network and try again.");
    static inline const QString timedOutMessage = QStringLiteral("The request timed out. Try again.");

    MusicLibrary(std::shared_ptr<CatalogRepository> repository,
                 std::shared_ptr<RecommendationsRepository> recommendationsRepository,
                 std::shared_ptr<StationsRepository> stationsRepository,
                 std::shared_ptr<EventsRepository> eventsRepository, std::shared_ptr<NewsRepository> newsRepository,
                 QObject *parent = nullptr);

    const std::shared_ptr<CatalogRepository> &repository() const { return m_repository; }
    const std::shared_ptr<RecommendationsRepository> &recommendationsRepository() const
    {
        return m_recommendationsRepository;
    }
    const std::shared_ptr<StationsRepository> &stationsRepository() const { return m_stationsRepository; }
    const std::shared_ptr<EventsRepository> &eventsRepository() const { return m_eventsRepository; }
    const std::shared_ptr<NewsRepository> &newsRepository() const { return m_newsRepository; }

    const std::optional<HomeCatalog> &homeCatalog() const { return m_homeCatalog; }
    LoadState state() const { return m_state; }
    const std::optional<RecommendedCatalog> &recommendedCatalog() const { return m_recommendedCatalog; }
    LoadState recommendationState() const { return m_recommendationState; }
    const QList<Station> &stations() const { return m_stations; }
    LoadState stationsState() const { return m_stationsState; }
    const QList<Event> &events() const { return m_events; }
    LoadState eventsState() const { return m_eventsState; }
    const QList<Event> &allEvents() const { return m_allEvents; }
    LoadState allEventsState() const { return m_allEventsState; }
    const QList<NewsArticle> &news() const { return m_news; }
    LoadState newsState() const { return m_newsState; }
    const QList<Song> &allCatalogSongs() const { return m_allCatalogSongs; }
    LoadState allSongsState() const { return m_allSongsState; }

    // The signed-in user changed or deleted the account: the per-user sections empty at once,
    // whichever page shows them, and loads still out for the previous user write nothing.
    void forgetUser();
    // Forgets the previous user when `userID` (empty for a guest) differs from the last one given.
    void setCurrentUser(const QString &userID);
    // The home page resets the recommendations itself when the signed-in user changes.
    void setRecommendedCatalog(const std::optional<RecommendedCatalog> &catalog);
    void setRecommendationState(const LoadState &state);

    // While held, the answers that come in wait, their sections still loading, until released: the
    // app holds them until its window has drawn its first frame, so that building what they show
    // never holds that frame up.
    void holdAnswers();
    void releaseAnswers();

    // Loads never fail: the outcome is the section's value and state.
    // The sections of the first page (home, stations, events, news), their requests in flight together.
    QCoro::Task<> loadLaunchSections(std::stop_token stop = {});
    QCoro::Task<> loadHome(bool force, std::stop_token stop = {});
    QCoro::Task<> loadRecommendations(bool force, std::stop_token stop = {});
    QCoro::Task<> loadStations(bool force, std::stop_token stop = {});
    QCoro::Task<> loadEvents(bool force, std::stop_token stop = {});
    QCoro::Task<> loadAllEvents(bool force, std::stop_token stop = {});
    QCoro::Task<> loadNews(bool force, std::stop_token stop = {});
    QCoro::Task<> loadAllSongs(bool force, std::stop_token stop = {});

    // Straight to the feature repository, its errors unchanged; CatalogError::invalidConfiguration()
    // without one.
    QCoro::Task<StationDetail> stationDetail(QString slug, std::stop_token stop = {});
    QCoro::Task<StationLike> toggleStationLike(QString slug, std::stop_token stop = {});
    QCoro::Task<Event> eventDetail(QString slug, std::stop_token stop = {});

    // Every song the store holds, each id once: trending, new releases, recommendations, all songs.
    QList<Song> knownSongs() const;

    static bool isCancellation(const std::exception_ptr &error);
    // What a failed section shows. No connection at all (no route, a dropped connection, or a host
    // name that cannot be looked up, which is how a machine without network fails) and time-outs get
    // fixed texts; every other error shows its own.
    static QString userFacingMessage(const std::exception_ptr &error);

Q_SIGNALS:
    void homeCatalogChanged();
    void stateChanged();
    void recommendedCatalogChanged();
    void recommendationStateChanged();
    void stationsChanged();
    void stationsStateChanged();
    void eventsChanged();
    void eventsStateChanged();
    void allEventsChanged();
    void allEventsStateChanged();
    void newsChanged();
    void newsStateChanged();
    void allCatalogSongsChanged();
    void allSongsStateChanged();
    void knownSongsChanged();

private:
    template<typename Value>
    struct Section {
        Value MusicLibrary::*value;
        void (MusicLibrary::*valueChanged)();
        LoadState MusicLibrary::*state;
        void (MusicLibrary::*stateChanged)();
        // For a per-user section: the user generation its load began in must still be current.
        bool perUser = false;
    };

    template<typename Value>
    using Fetch = std::function<QCoro::Task<Value>(std::stop_token)>;

    template<typename Value>
    // `failed` replaces the plain "state becomes failed" where a section does more on failure.
    QCoro::Task<> load(Section<Value> section, bool force, Fetch<Value> fetch,
                       std::function<void(const QString &)> failed, std::stop_token stop);
    template<typename Value>
    void emptyAndIdle(Section<Value> section);
    template<typename Value>
    void setValue(Section<Value> section, Value value);
    template<typename Value>
    void setState(Section<Value> section, const LoadState &state);

    std::shared_ptr<CatalogRepository> m_repository;
    std::shared_ptr<RecommendationsRepository> m_recommendationsRepository;
    std::shared_ptr<StationsRepository> m_stationsRepository;
    std::shared_ptr<EventsRepository> m_eventsRepository;
    std::shared_ptr<NewsRepository> m_newsRepository;

    std::optional<HomeCatalog> m_homeCatalog;
    LoadState m_state;
    std::optional<RecommendedCatalog> m_recommendedCatalog;
    bool m_answersHeld = false;
    Wakeup m_answersReleased;
    // Counts user changes; a per-user load's answer applies only within the generation it began in.
    quint64 m_userGeneration = 0;
    QString m_currentUser;
    LoadState m_recommendationState;
    QList<Station> m_stations;
    LoadState m_stationsState;
    QList<Event> m_events;
    LoadState m_eventsState;
    QList<Event> m_allEvents;
    LoadState m_allEventsState;
    QList<NewsArticle> m_news;
    LoadState m_newsState;
    QList<Song> m_allCatalogSongs;
    LoadState m_allSongsState;
};

} // namespace tunora
