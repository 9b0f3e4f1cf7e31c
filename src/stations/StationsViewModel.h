#pragma once

#include "BoundTask.h"
#include "LoadState.h"
#include "PageLoad.h"
#include "Station.h"
#include "StationSort.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tunora {

class Clock;
class MusicLibrary;

// The Stations section's page: its own list of stations, searched (300 ms after the last key) and
// sorted. The default view (no search, trending, not forced) copies the store's shared list when the
// store has it; everything else asks the repository for up to 50 stations.
//
// Several loads may run at once (the two loads of coming on screen, a search, a retry). Each carries
// its generation, sort and query, and writes only while its sort and query are still the page's and
// no later load has written, so a slow trending answer never lands under "Popular" and the store's 20
// never replace the repository's 50. A stopped load writes nothing.
class StationsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool isOnline READ isOnline WRITE setIsOnline NOTIFY isOnlineChanged)
    Q_PROPERTY(bool isOnScreen READ isOnScreen WRITE setIsOnScreen NOTIFY isOnScreenChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The raw value of the selected sort.
    Q_PROPERTY(QString sort READ sortValue WRITE setSortValue NOTIFY sortChanged)
    // {id, title} of every sort, in chip order.
    Q_PROPERTY(QVariantList sortCases READ sortCases CONSTANT)
    Q_PROPERTY(QVariantList stations READ stationValues NOTIFY stationsChanged)
    Q_PROPERTY(tunora::LoadState state READ state NOTIFY stateChanged)
    Q_PROPERTY(Results results READ results NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool showsOfflineNotice READ showsOfflineNotice NOTIFY stateChanged)

public:
    enum class Results { Loading, Empty, Grid, Failed };
    Q_ENUM(Results)
    enum class LoadPath { Unchanged, Store, Repository };

    static constexpr int pageLimit = 50;

    explicit StationsViewModel(QObject *parent = nullptr);
    ~StationsViewModel() override;

    // Which source a load takes, from the page's state when it starts.
    static LoadPath loadPath(bool force, const LoadState &state, const QString &query, StationSort sort,
                             bool hasStations);
    // What the results area shows: decided by the state alone, the list only telling empty from grid.
    static Results resultsFor(const LoadState &state, bool hasStations);
    // Offline, with nothing to show and nothing loaded, the whole page is the offline notice.
    static bool offlineNoticeFor(bool isOnline, bool hasStations, const LoadState &state);

    QObject *library() const;
    void setLibrary(QObject *library);
    bool isOnline() const { return m_isOnline; }
    void setIsOnline(bool online);
    bool isOnScreen() const { return m_isOnScreen; }
    void setIsOnScreen(bool onScreen);
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    StationSort sort() const { return m_sort; }
    void setSort(StationSort sort);
    QString sortValue() const { return m_sort.rawValue(); }
    void setSortValue(const QString &raw);
    QVariantList sortCases() const;
    const QList<Station> &stations() const { return m_stations; }
    QVariantList stationValues() const;
    // The page's load as the rules read it: loading, failed with its message, or loaded.
    LoadState state() const;
    Results results() const { return resultsFor(state(), !m_stations.isEmpty()); }
    QString message() const { return m_load.errorMessage(); }
    bool showsOfflineNotice() const { return offlineNoticeFor(m_isOnline, !m_stations.isEmpty(), state()); }

    // Tests wait on a manual clock.
    void setClock(Clock *clock);

    // The refresh command and "Try Again": a forced load.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void clearQuery() { setQuery(QString()); }

Q_SIGNALS:
    void libraryChanged();
    void isOnlineChanged();
    void isOnScreenChanged();
    void queryChanged();
    void sortChanged();
    void stationsChanged();
    void stateChanged();

private:
    struct Ticket {
        PageLoad::Stamp generation;
        StationSort sort;
        QString query;
    };

    QCoro::Task<> loadStations(bool force, std::stop_token stop);
    Ticket issueTicket();
    bool isCurrent(const Ticket &ticket) const;
    void write(const Ticket &ticket, const QList<Station> &stations);
    void writeFailure(const Ticket &ticket, const QString &message);
    void startLoad(BoundTask &task, bool force);

    QPointer<MusicLibrary> m_library;
    Clock *m_clock;
    bool m_isOnline = true;
    bool m_isOnScreen = false;
    QString m_query;
    StationSort m_sort = StationSort::trending;
    QList<Station> m_stations;
    PageLoad m_load{true};
    BoundTask m_appearLoad;
    BoundTask m_sortLoad;
    BoundTask m_search;
    BoundTask m_refresh;
};

// The values a station card shows.
QVariantMap stationCardValue(const Station &station);

} // namespace tunora
