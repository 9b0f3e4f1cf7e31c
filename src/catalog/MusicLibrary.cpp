#include "MusicLibrary.h"

#include "CatalogError.h"
#include "JsonReadError.h"
#include "Settled.h"
#include "TransportError.h"
#include "UniqueByID.h"
#include "UserFacingError.h"

#include <QCoroSignal>
#include <QPointer>

#include <concepts>

namespace tunora {

namespace {

// HomeCatalog has no equality, so assigning one notifies even when nothing changed.
static_assert(!std::equality_comparable<std::optional<HomeCatalog>>);

template<typename T>
bool holdsData(const std::optional<T> &value)
{
    return value.has_value();
}

template<typename T>
bool holdsData(const QList<T> &values)
{
    return !values.isEmpty();
}

QCoro::Task<std::optional<HomeCatalog>> fetchHome(std::shared_ptr<CatalogRepository> repository,
                                                  std::stop_token stop)
{
    co_return co_await repository->fetchHomeCatalog(std::move(stop));
}

// A recommendation without songs is no recommendation.
QCoro::Task<std::optional<RecommendedCatalog>> fetchRecommendations(
    std::shared_ptr<RecommendationsRepository> repository, std::stop_token stop)
{
    RecommendedCatalog catalog = co_await repository->recommendations(12, std::move(stop));
    if (catalog.songs.isEmpty())
        co_return std::nullopt;
    co_return catalog;
}

} // namespace

MusicLibrary::MusicLibrary(std::shared_ptr<CatalogRepository> repository,
                           std::shared_ptr<RecommendationsRepository> recommendationsRepository,
                           std::shared_ptr<StationsRepository> stationsRepository,
                           std::shared_ptr<EventsRepository> eventsRepository,
                           std::shared_ptr<NewsRepository> newsRepository, QObject *parent)
    : QObject(parent),
      m_repository(std::move(repository)),
      m_recommendationsRepository(std::move(recommendationsRepository)),
      m_stationsRepository(std::move(stationsRepository)),
      m_eventsRepository(std::move(eventsRepository)),
      m_newsRepository(std::move(newsRepository))
{
    Q_ASSERT(m_repository);
}

template<typename Value>
void MusicLibrary::setValue(Section<Value> section, Value value)
{
    Value &stored = this->*section.value;
    if constexpr (std::equality_comparable<Value>) {
        if (stored == value)
            return;
    }
    stored = std::move(value);
    Q_EMIT(this->*section.valueChanged)();
    if (section.valueChanged == &MusicLibrary::homeCatalogChanged
        || section.valueChanged == &MusicLibrary::recommendedCatalogChanged
        || section.valueChanged == &MusicLibrary::allCatalogSongsChanged)
        Q_EMIT knownSongsChanged();
}

template<typename Value>
void MusicLibrary::setState(Section<Value> section, const LoadState &state)
{
    LoadState &stored = this->*section.state;
    if (stored == state)
        return;
    stored = state;
    Q_EMIT(this->*section.stateChanged)();
}

template<typename Value>
void MusicLibrary::emptyAndIdle(Section<Value> section)
{
    setValue(section, Value());
    setState(section, LoadState::idle());
}

template<typename Value>
QCoro::Task<> MusicLibrary::load(Section<Value> section, bool force, Fetch<Value> fetch,
                                 std::function<void(const QString &)> failed, std::stop_token stop)
{
    if (!force && (this->*section.state).status() != LoadState::Status::Idle)
        co_return;
    setState(section, LoadState::loading());
    const quint64 userGeneration = m_userGeneration;

    // The app's store outlives its loads; anything else that owns one need not wait for them.
    const QPointer<MusicLibrary> self(this);
    auto fetching = fetch(stop);
    auto [result, failure] = co_await settled(fetching);
    while (self && self->m_answersHeld)
        co_await qCoro(&self->m_answersReleased, &Wakeup::fired);
    if (!self)
        co_return;
    // Another user's answer, or a cancelled load of theirs: what stands now is the new user's.
    if (section.perUser && m_userGeneration != userGeneration)
        co_return;

    if (result) {
        setValue(section, *std::move(result));
        setState(section, LoadState::loaded());
    } else if (isCancellation(failure)) {
        setState(section, holdsData(this->*section.value) ? LoadState::loaded() : LoadState::idle());
    } else if (failed) {
        failed(userFacingMessage(failure));
    } else {
        setState(section, LoadState::failed(userFacingMessage(failure)));
    }
}

void MusicLibrary::holdAnswers()
{
    m_answersHeld = true;
}

void MusicLibrary::releaseAnswers()
{
    if (!m_answersHeld)
        return;
    m_answersHeld = false;
    m_answersReleased.fire();
}

QCoro::Task<> MusicLibrary::loadLaunchSections(std::stop_token stop)
{
    // Tasks start on creation, so the four requests are in flight together.
    QCoro::Task<> home = loadHome(false, stop);
    QCoro::Task<> stations = loadStations(false, stop);
    QCoro::Task<> events = loadEvents(false, stop);
    QCoro::Task<> news = loadNews(false, stop);
    co_await std::move(home);
    co_await std::move(stations);
    co_await std::move(events);
    co_await std::move(news);
}

QCoro::Task<> MusicLibrary::loadHome(bool force, std::stop_token stop)
{
    const Section<std::optional<HomeCatalog>> section{&MusicLibrary::m_homeCatalog, &MusicLibrary::homeCatalogChanged,
                                                      &MusicLibrary::m_state, &MusicLibrary::stateChanged};
    // Named before the co_await: g++ 12 destroys a temporary of a co_await's operands twice.
    Fetch<std::optional<HomeCatalog>> fetch = [repository = m_repository](std::stop_token s) {
        return fetchHome(repository, std::move(s));
    };
    co_await load(section, force, std::move(fetch), nullptr, std::move(stop));
}

void MusicLibrary::forgetUser()
{
    ++m_userGeneration;
    setRecommendedCatalog(std::nullopt);
    setRecommendationState(LoadState::idle());
}

void MusicLibrary::setCurrentUser(const QString &userID)
{
    if (userID == m_currentUser)
        return;
    m_currentUser = userID;
    forgetUser();
}

QCoro::Task<> MusicLibrary::loadRecommendations(bool force, std::stop_token stop)
{
    const Section<std::optional<RecommendedCatalog>> section{
        &MusicLibrary::m_recommendedCatalog, &MusicLibrary::recommendedCatalogChanged,
        &MusicLibrary::m_recommendationState, &MusicLibrary::recommendationStateChanged, true};
    if (!m_recommendationsRepository) {
        emptyAndIdle(section);
        co_return;
    }
    // A failure drops the recommendation shown before: it may belong to another user.
    std::function<void(const QString &)> failed = [this, section](const QString &message) {
        setValue(section, std::optional<RecommendedCatalog>());
        setState(section, LoadState::failed(message));
    };
    Fetch<std::optional<RecommendedCatalog>> fetch = [repository = m_recommendationsRepository](std::stop_token s) {
        return fetchRecommendations(repository, std::move(s));
    };
    co_await load(section, force, std::move(fetch), std::move(failed), std::move(stop));
}

QCoro::Task<> MusicLibrary::loadStations(bool force, std::stop_token stop)
{
    const Section<QList<Station>> section{&MusicLibrary::m_stations, &MusicLibrary::stationsChanged,
                                          &MusicLibrary::m_stationsState, &MusicLibrary::stationsStateChanged};
    if (!m_stationsRepository) {
        emptyAndIdle(section);
        co_return;
    }
    Fetch<QList<Station>> fetch = [repository = m_stationsRepository](std::stop_token s) {
        return repository->fetchStations(StationSort::trending, 20, 0, std::nullopt, std::move(s));
    };
    co_await load(section, force, std::move(fetch), nullptr, std::move(stop));
}

QCoro::Task<> MusicLibrary::loadEvents(bool force, std::stop_token stop)
{
    const Section<QList<Event>> section{&MusicLibrary::m_events, &MusicLibrary::eventsChanged,
                                        &MusicLibrary::m_eventsState, &MusicLibrary::eventsStateChanged};
    if (!m_eventsRepository) {
        emptyAndIdle(section);
        co_return;
    }
    Fetch<QList<Event>> fetch = [repository = m_eventsRepository](std::stop_token s) {
        return repository->fetchUpcomingEvents(12, std::move(s));
    };
    co_await load(section, force, std::move(fetch), nullptr, std::move(stop));
}

QCoro::Task<> MusicLibrary::loadAllEvents(bool force, std::stop_token stop)
{
    const Section<QList<Event>> section{&MusicLibrary::m_allEvents, &MusicLibrary::allEventsChanged,
                                        &MusicLibrary::m_allEventsState, &MusicLibrary::allEventsStateChanged};
    if (!m_eventsRepository) {
        emptyAndIdle(section);
        co_return;
    }
    Fetch<QList<Event>> fetch = [repository = m_eventsRepository](std::stop_token s) {
        return repository->fetchAllEvents(std::move(s));
    };
    co_await load(section, force, std::move(fetch), nullptr, std::move(stop));
}

QCoro::Task<> MusicLibrary::loadNews(bool force, std::stop_token stop)
{
    const Section<QList<NewsArticle>> section{&MusicLibrary::m_news, &MusicLibrary::newsChanged,
                                              &MusicLibrary::m_newsState, &MusicLibrary::newsStateChanged};
    if (!m_newsRepository) {
        emptyAndIdle(section);
        co_return;
    }
    Fetch<QList<NewsArticle>> fetch = [repository = m_newsRepository](std::stop_token s) {
        return repository->fetchArticles(6, std::move(s));
    };
    co_await load(section, force, std::move(fetch), nullptr, std::move(stop));
}

QCoro::Task<> MusicLibrary::loadAllSongs(bool force, std::stop_token stop)
{
    const Section<QList<Song>> section{&MusicLibrary::m_allCatalogSongs, &MusicLibrary::allCatalogSongsChanged,
                                       &MusicLibrary::m_allSongsState, &MusicLibrary::allSongsStateChanged};
    // The song list still lists what the other sections brought in.
    std::function<void(const QString &)> failed = [this, section](const QString &message) {
        setState(section, LoadState::failed(message));
        if (m_allCatalogSongs.isEmpty())
            setValue(section, knownSongs());
    };
    Fetch<QList<Song>> fetch = [repository = m_repository](std::stop_token s) {
        return repository->fetchAllSongs(std::move(s));
    };
    co_await load(section, force, std::move(fetch), std::move(failed), std::move(stop));
}

void MusicLibrary::setRecommendedCatalog(const std::optional<RecommendedCatalog> &catalog)
{
    setValue(Section<std::optional<RecommendedCatalog>>{&MusicLibrary::m_recommendedCatalog,
                                                        &MusicLibrary::recommendedCatalogChanged,
                                                        &MusicLibrary::m_recommendationState,
                                                        &MusicLibrary::recommendationStateChanged},
             catalog);
}

void MusicLibrary::setRecommendationState(const LoadState &state)
{
    if (m_recommendationState == state)
        return;
    m_recommendationState = state;
    Q_EMIT recommendationStateChanged();
}

QCoro::Task<StationDetail> MusicLibrary::stationDetail(QString slug, std::stop_token stop)
{
    const std::shared_ptr<StationsRepository> repository = m_stationsRepository;
    if (!repository)
        throw CatalogError::invalidConfiguration();
    co_return co_await repository->fetchStation(std::move(slug), std::move(stop));
}

QCoro::Task<StationLike> MusicLibrary::toggleStationLike(QString slug, std::stop_token stop)
{
    const std::shared_ptr<StationsRepository> repository = m_stationsRepository;
    if (!repository)
        throw CatalogError::invalidConfiguration();
    co_return co_await repository->toggleStationLike(std::move(slug), std::move(stop));
}

QCoro::Task<Event> MusicLibrary::eventDetail(QString slug, std::stop_token stop)
{
    const std::shared_ptr<EventsRepository> repository = m_eventsRepository;
    if (!repository)
        throw CatalogError::invalidConfiguration();
    co_return co_await repository->fetchEvent(std::move(slug), std::move(stop));
}

QList<Song> MusicLibrary::knownSongs() const
{
    QList<Song> candidates;
    if (m_homeCatalog)
        candidates << m_homeCatalog->trending << m_homeCatalog->newReleases;
    if (m_recommendedCatalog)
        candidates << m_recommendedCatalog->songs;
    candidates << m_allCatalogSongs;
    return uniqueByID(std::move(candidates));
}

bool MusicLibrary::isCancellation(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}

QString MusicLibrary::userFacingMessage(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const TransportError &transport) {
        switch (transport.kind()) {
        case TransportError::Kind::NotConnectedToInternet:
        case TransportError::Kind::ConnectionLost:
        case TransportError::Kind::CannotFindHost:
            return noConnectionMessage;
        case TransportError::Kind::TimedOut:
            return timedOutMessage;
        default:
            return transport.userFacingText();
        }
    } catch (const UserFacingError &userFacing) {
        return userFacing.userFacingText();
    } catch (const JsonReadError &) {
        // The reader's own error, which a few operations pass on: its path is for diagnostics.
        return QStringLiteral("The data couldn't be read because it isn't in the correct format.");
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}

} // namespace tunora
