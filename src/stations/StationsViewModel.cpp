#include "StationsViewModel.h"

#include "CatalogError.h"
#include "Clock.h"
#include "MusicLibrary.h"
#include "StationsRepository.h"
#include "UserFacingError.h"

namespace tunora {

namespace {

constexpr std::chrono::milliseconds searchDebounce{300};

} // namespace

QVariantMap stationCardValue(const Station &station)
{
    return {
        {QStringLiteral("id"), station.id},
        {QStringLiteral("slug"), station.slug},
        {QStringLiteral("name"), station.name},
        {QStringLiteral("coverURL"), station.coverURL ? station.coverURL->toString(QUrl::FullyEncoded) : QString()},
        {QStringLiteral("hasCustomCover"), station.hasCustomCover},
        {QStringLiteral("playCount"), QString::number(station.playCount)},
        {QStringLiteral("viewCount"), QString::number(station.viewCount)},
        {QStringLiteral("likeCount"), QString::number(station.likeCount)},
        {QStringLiteral("isLiked"), station.isLiked},
        {QStringLiteral("songsText"), QStringLiteral("%1 songs").arg(station.songCount)},
    };
}

StationsViewModel::StationsViewModel(QObject *parent) : QObject(parent), m_clock(&SteadyClock::instance())
{
    connect(&m_load, &PageLoad::isLoadingChanged, this, &StationsViewModel::stateChanged);
    connect(&m_load, &PageLoad::errorMessageChanged, this, &StationsViewModel::stateChanged);
}

StationsViewModel::~StationsViewModel() = default;

StationsViewModel::LoadPath StationsViewModel::loadPath(bool force, const LoadState &state, const QString &query,
                                                        StationSort sort, bool hasStations)
{
    const bool isDefaultView = query.trimmed().isEmpty() && sort == StationSort::trending;
    if (force || !isDefaultView)
        return LoadPath::Repository;
    if (state.status() == LoadState::Status::Loaded && hasStations)
        return LoadPath::Unchanged;
    return LoadPath::Store;
}

StationsViewModel::Results StationsViewModel::resultsFor(const LoadState &state, bool hasStations)
{
    switch (state.status()) {
    case LoadState::Status::Idle:
    case LoadState::Status::Loading:
        return Results::Loading;
    case LoadState::Status::Loaded:
        return hasStations ? Results::Grid : Results::Empty;
    case LoadState::Status::Failed:
        return Results::Failed;
    }
    return Results::Loading;
}

bool StationsViewModel::offlineNoticeFor(bool isOnline, bool hasStations, const LoadState &state)
{
    return !isOnline && !hasStations && state.status() != LoadState::Status::Loaded;
}

LoadState StationsViewModel::state() const
{
    if (m_load.isLoading())
        return LoadState::loading();
    if (m_load.hasError())
        return LoadState::failed(m_load.errorMessage());
    return LoadState::loaded();
}

QObject *StationsViewModel::library() const
{
    return m_library;
}

void StationsViewModel::setLibrary(QObject *library)
{
    auto *store = qobject_cast<MusicLibrary *>(library);
    if (store == m_library)
        return;
    m_library = store;
    Q_EMIT libraryChanged();
    if (m_isOnScreen) {
        startLoad(m_appearLoad, false);
        startLoad(m_sortLoad, true);
    }
}

void StationsViewModel::setIsOnline(bool online)
{
    if (online == m_isOnline)
        return;
    m_isOnline = online;
    Q_EMIT isOnlineChanged();
    Q_EMIT stateChanged();
}

void StationsViewModel::setIsOnScreen(bool onScreen)
{
    if (onScreen == m_isOnScreen)
        return;
    m_isOnScreen = onScreen;
    Q_EMIT isOnScreenChanged();
    if (m_isOnScreen) {
        startLoad(m_appearLoad, false);
        startLoad(m_sortLoad, true);
    } else {
        // The search and a retry run on: only the loads of coming on screen belong to it.
        m_appearLoad.cancel();
        m_sortLoad.cancel();
    }
}

void StationsViewModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    // A burst of keys costs one request, 300 ms after the last.
    m_search.start([self = QPointer(this), clock = m_clock](std::stop_token stop) -> QCoro::Task<> {
        co_await clock->sleep(searchDebounce, stop);
        if (self && !stop.stop_requested())
            co_await self->loadStations(true, stop);
    });
}

void StationsViewModel::setSort(StationSort sort)
{
    if (sort == m_sort)
        return;
    m_sort = sort;
    Q_EMIT sortChanged();
    if (m_isOnScreen)
        startLoad(m_sortLoad, true);
}

void StationsViewModel::setSortValue(const QString &raw)
{
    if (const std::optional<StationSort> sort = StationSort::fromRawValue(raw))
        setSort(*sort);
}

QVariantList StationsViewModel::sortCases() const
{
    QVariantList cases;
    for (const StationSort sort : StationSort::allCases())
        cases.append(QVariantMap{{QStringLiteral("id"), sort.id()}, {QStringLiteral("title"), sort.title()}});
    return cases;
}

QVariantList StationsViewModel::stationValues() const
{
    QVariantList values;
    values.reserve(m_stations.size());
    for (const Station &station : m_stations)
        values.append(stationCardValue(station));
    return values;
}

void StationsViewModel::setClock(Clock *clock)
{
    m_clock = clock;
}

void StationsViewModel::refresh()
{
    startLoad(m_refresh, true);
}

void StationsViewModel::startLoad(BoundTask &task, bool force)
{
    task.start([self = QPointer(this), force](std::stop_token stop) -> QCoro::Task<> {
        if (self)
            co_await self->loadStations(force, stop);
    });
}

StationsViewModel::Ticket StationsViewModel::issueTicket()
{
    return Ticket{m_load.begin(), m_sort, m_query.trimmed()};
}

bool StationsViewModel::isCurrent(const Ticket &ticket) const
{
    return m_load.maySettle(ticket.generation) && ticket.sort == m_sort && ticket.query == m_query.trimmed();
}

void StationsViewModel::write(const Ticket &ticket, const QList<Station> &stations)
{
    if (!isCurrent(ticket))
        return;
    if (stations != m_stations) {
        m_stations = stations;
        Q_EMIT stationsChanged();
    }
    // An earlier load that may still write (the store's list while the page's own runs) shows
    // what it brought; the newer one replaces it when it answers.
    m_load.settle(ticket.generation, std::nullopt);
}

void StationsViewModel::writeFailure(const Ticket &ticket, const QString &message)
{
    if (isCurrent(ticket))
        m_load.settle(ticket.generation, message);
}

QCoro::Task<> StationsViewModel::loadStations(bool force, std::stop_token stop)
{
    const LoadPath path = loadPath(force, state(), m_query, m_sort, !m_stations.isEmpty());
    // The view sets its store and its screen state in either order: nothing loads before both.
    if (path == LoadPath::Unchanged || !m_library)
        co_return;
    const Ticket ticket = issueTicket();
    const QPointer self(this);
    const QPointer<MusicLibrary> library = m_library;

    if (path == LoadPath::Store) {
        co_await library->loadStations(false, stop);
        if (!self || !library || stop.stop_requested())
            co_return;
        if (library->stationsState().status() == LoadState::Status::Loaded) {
            write(ticket, library->stations());
            co_return;
        }
        // The store is idle, still loading elsewhere or failed: its failure is not this page's.
    }

    if (!isCurrent(ticket))
        co_return;
    QList<Station> stations;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<StationsRepository> repository = library ? library->stationsRepository() : nullptr;
        if (!repository)
            throw CatalogError::invalidConfiguration();
        std::optional<QString> search;
        if (!ticket.query.isEmpty())
            search = ticket.query;
        stations = co_await repository->fetchStations(ticket.sort, pageLimit, 0, std::move(search), stop);
    } catch (const Cancelled &) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || stop.stop_requested())
        co_return;
    if (failure)
        writeFailure(ticket, MusicLibrary::userFacingMessage(failure));
    else
        write(ticket, stations);
}

} // namespace tunora
