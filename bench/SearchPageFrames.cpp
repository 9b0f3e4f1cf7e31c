// The desktop search page typed into at 8 keys a second against the local backend's search
// worker: 20 queries, each typed letter by letter into the field and then left to settle. It
// counts the searches the page sends per settled query, times the last key to the first frame
// that shows the results (the 250 ms pause included), and records every frame while typing. Per
// query it prints the phases: last key to request, the HTTP exchange, reading the answer, storing
// it (the page builds its result items then), answer stored to its frame, and whether the request
// paid for a new TLS connection. Waits turn the event loop as the app does. Run under Xvfb with
// the software renderer:
//   QT_QUICK_BACKEND=software xvfb-run -a -s "-screen 0 1280x800x24" tunora_search_frames
#include "FrameBench.h"
#include "DevServerProcess.h"
#include "MacSearchViewModel.h"
#include "MusicLibrary.h"
#include "PageBench.h"
#include "PlaybackRig.h"
#include "SupabaseCatalogRepository.h"
#include "URLSessionHTTPClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QCoroTask>

#include <functional>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <numeric>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PagesPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

using bench::findItem;
using bench::percentile;
using bench::runEventLoop;
using bench::waitUntil;

// The app's repository, counting the searches it is asked for.
class CountingRepository final : public CatalogRepository {
public:
    explicit CountingRepository(std::shared_ptr<CatalogRepository> inner) : m_inner(std::move(inner)) {}
    QStringList searches;
    QElapsedTimer *clock = nullptr;
    qint64 lastSearchAt = 0;

    QCoro::Task<HomeCatalog> fetchHomeCatalog(std::stop_token stop = {}) override { return m_inner->fetchHomeCatalog(stop); }
    qint64 lastAnswerAt = 0;
    std::function<void()> onSearch;
    QCoro::Task<SearchCatalog> search(QString query, std::stop_token stop = {}) override
    {
        searches.append(query);
        if (clock)
            lastSearchAt = clock->nsecsElapsed();
        if (onSearch)
            onSearch();
        SearchCatalog answer = co_await m_inner->search(query, stop);
        if (clock)
            lastAnswerAt = clock->nsecsElapsed();
        co_return answer;
    }
    QCoro::Task<SongDetail> songDetail(QString slug, std::stop_token stop = {}) override { return m_inner->songDetail(slug, stop); }
    QCoro::Task<Artist> artist(QString slug, std::stop_token stop = {}) override { return m_inner->artist(slug, stop); }
    QCoro::Task<QList<Song>> songs(Artist artist, std::stop_token stop = {}) override { return m_inner->songs(artist, stop); }
    QCoro::Task<QList<Song>> fetchAllSongs(std::stop_token stop = {}) override { return m_inner->fetchAllSongs(stop); }

private:
    std::shared_ptr<CatalogRepository> m_inner;
};

// The app's transport, timing each exchange and counting what else is on its way meanwhile.
class TimedHttpClient final : public HTTPClient {
public:
    struct Exchange {
        QString path;
        qint64 start = 0;
        qint64 end = -1;
        int othersInFlight = 0; // when it started
    };
    explicit TimedHttpClient(std::shared_ptr<HTTPClient> inner) : m_inner(std::move(inner)) {}
    QElapsedTimer *clock = nullptr;
    QList<Exchange> exchanges;
    int inFlight = 0;

    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop = {}) override
    {
        const qsizetype index = exchanges.size();
        exchanges.append({request.url.path(), clock ? clock->nsecsElapsed() : 0, -1, inFlight});
        ++inFlight;
        struct Done {
            TimedHttpClient *self;
            qsizetype index;
            ~Done()
            {
                --self->inFlight;
                self->exchanges[index].end = self->clock ? self->clock->nsecsElapsed() : 0;
            }
        } done{this, index};
        co_return co_await m_inner->send(std::move(request), std::move(stop));
    }

private:
    std::shared_ptr<HTTPClient> m_inner;
};

// Established TCP connections whose local or remote port is `port`, from /proc/net/tcp.
int establishedConnections(quint16 port)
{
    QFile file(QStringLiteral("/proc/net/tcp"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    const QByteArray hex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 4 || fields.at(3) != "01")
            continue;
        if (fields.at(1).endsWith(":" + hex))
            ++count;
    }
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    const auto http = std::make_shared<TimedHttpClient>(std::make_shared<URLSessionHTTPClient>());
    bench::PageBench harness(argc, argv,
                             {TUNORA_DEVSERVER_BINARY, TUNORA_DEVSERVER_DATA_DIR, QSize(1280, 800), http});
    if (!harness.backend.started())
        return 1;
    DevServerProcess &server = harness.server();
    const QJsonObject info{{"SupabaseHost", server.host()},
                           {"SupabasePublishableKey", QString::fromUtf8(server.publishableKey())},
                           {"SearchAPIHost", server.host()}};
    const auto repository = std::make_shared<CountingRepository>(
        std::make_shared<SupabaseCatalogRepository>(AppConfiguration::live(info), http));
    MusicLibrary library(repository, nullptr, nullptr, nullptr, nullptr);
    PlaybackRig rig;
    PlayerController &player = rig.start();
    if (!harness.showWindow())
        return 1;

    QQuickWindow &window = harness.window();
    QQmlComponent component(&harness.engine());
    component.setData("import Tunora.Pages\nMacSearchView {}\n", QUrl());
    std::unique_ptr<QQuickItem> object =
        harness.view().makePage(component, harness.view().cataloguePage(&library, &player));
    QQuickItem *page = object.get();
    if (!page)
        return 1;
    auto *model = page->property("model").value<MacSearchViewModel *>();
    QQuickItem *input = findItem(page, QStringLiteral("searchInput"));
    input->forceActiveFocus();
    QTest::qWait(500);

    // Every frame: when its work began (synchronising) and when it was on screen.
    QElapsedTimer clock;
    clock.start();
    repository->clock = &clock;
    http->clock = &clock;
    const quint16 serverPort = quint16(QUrl(QStringLiteral("https://") + server.host()).port());
    {
        // The transport's manager comes with its first request; the app has talked to this host
        // before anyone searches.
        HttpRequest hello;
        hello.url = QUrl(QStringLiteral("https://%1/v1/search?q=&limit=50").arg(server.host()));
        auto task = http->send(hello);
        (void)QCoro::waitFor(task);
    }
    // Each TLS handshake the app's transport finishes: a new connection.
    QList<std::pair<qint64, QString>> handshakes;
    for (QNetworkAccessManager *manager : harness.app.findChildren<QNetworkAccessManager *>()) {
        QObject::connect(manager, &QNetworkAccessManager::encrypted, &window, [&](QNetworkReply *reply) {
            handshakes.append({clock.nsecsElapsed(), reply->url().path()});
        });
    }
    qint64 frameStart = -1;
    QList<std::pair<qint64, qint64>> frames;
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [&] { frameStart = clock.nsecsElapsed(); },
                     Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
                     [&] { frames.append({frameStart, clock.nsecsElapsed()}); }, Qt::DirectConnection);

    const QStringList queries{"gospel", "kigali", "amahoro", "kaze",   "hymn",   "nights", "rain",
                              "love",   "drill",  "inanga",  "musanze", "teta",  "sano",   "blue",
                              "sugar",  "paper",  "street",  "motari", "ijuru",  "zouk"};
    QList<double> latencies;     // last key to the first frame of the results
    QList<double> typingFrames;  // each frame's own time while typing
    QList<double> typingGaps;    // time between frames while typing
    QList<int> requestsPerQuery;
    QList<double> toRequest;     // last key to the request
    QList<double> toAnswer;      // request to the answer stored
    QList<double> toFrame;       // answer stored to the frame that shows it
    // The moment the answer is stored, not the moment a polling wait notices it.
    qint64 storedAt = 0;
    int connectionsAtSearch = 0;
    repository->onSearch = [&] { connectionsAtSearch = establishedConnections(serverPort); };
    struct Phases {
        QString query;
        double toRequest, exchange, parse, store, toFrame, total;
        bool handshake;
        int others, connections;
        qsizetype songs = 0, artists = 0;
    };
    QList<Phases> phases;
    QObject::connect(model, &MacSearchViewModel::isSearchingChanged, &window, [&] {
        if (!model->isSearching())
            storedAt = clock.nsecsElapsed();
    });
    for (const QString &query : queries) {
        const qsizetype before = repository->searches.size();
        frames.clear();
        qint64 lastKey = 0;
        for (QChar c : query) {
            QTest::keyClick(&window, c.toLatin1());
            lastKey = clock.nsecsElapsed();
            if (c != query.back())
                runEventLoop(125);
        }
        const qsizetype typed = frames.size();
        // Settled: the answer is in and a frame has shown it.
        if (!waitUntil([&] { return repository->searches.size() > before && !model->isSearching(); }, 15000)) {
            std::fprintf(stderr, "no answer for %s\n", qPrintable(query));
            return 1;
        }
        const qint64 answered = storedAt > lastKey ? storedAt : clock.nsecsElapsed();
        window.requestUpdate();
        (void)waitUntil([&] { return !frames.isEmpty() && frames.last().first >= answered; }, 5000);
        for (qsizetype i = 0; i < frames.size(); ++i) {
            if (frames[i].first >= answered) {
                latencies.append((frames[i].second - lastKey) / 1e6);
                toFrame.append((frames[i].second - answered) / 1e6);
                break;
            }
        }
        {
            Phases row{query, (repository->lastSearchAt - lastKey) / 1e6, -1, -1, -1,
                       toFrame.isEmpty() ? -1 : toFrame.last(), latencies.isEmpty() ? -1 : latencies.last(), false, -1,
                       connectionsAtSearch};
            for (qsizetype i = http->exchanges.size() - 1; i >= 0; --i) {
                const TimedHttpClient::Exchange &exchange = http->exchanges.at(i);
                if (exchange.path == u"/v1/search" && exchange.start >= repository->lastSearchAt) {
                    row.exchange = (exchange.end - exchange.start) / 1e6;
                    row.parse = (repository->lastAnswerAt - exchange.end) / 1e6;
                    row.others = exchange.othersInFlight;
                    for (const auto &[at, path] : handshakes)
                        row.handshake |= path == u"/v1/search" && at >= exchange.start && at <= exchange.end;
                    break;
                }
            }
            row.store = (answered - repository->lastAnswerAt) / 1e6;
            row.songs = model->searchCatalog().songs.size();
            row.artists = model->searchCatalog().artists.size();
            phases.append(row);
        }
        toRequest.append((repository->lastSearchAt - lastKey) / 1e6);
        toAnswer.append((answered - repository->lastSearchAt) / 1e6);
        for (qsizetype i = 0; i < typed; ++i) {
            typingFrames.append((frames[i].second - frames[i].first) / 1e6);
            if (i > 0)
                typingGaps.append((frames[i].second - frames[i - 1].second) / 1e6);
        }
        runEventLoop(600);
        requestsPerQuery.append(int(repository->searches.size() - before));
        // Clear the field for the next word.
        QTest::keySequence(&window, QKeySequence::SelectAll);
        QTest::keyClick(&window, Qt::Key_Backspace);
        runEventLoop(400);
    }

    std::printf("query     key>req  http  parse  store  >frame  total  new-conn  others  conns  songs  artists\n");
    for (const Phases &row : phases)
        std::printf("%-8s %7.1f %5.1f %6.1f %6.1f %7.1f %6.1f  %-8s %6d %6d %6lld %8lld\n", qPrintable(row.query),
                    row.toRequest, row.exchange, row.parse, row.store, row.toFrame, row.total,
                    row.handshake ? "yes" : "no", row.others, row.connections, qint64(row.songs), qint64(row.artists));
    const qsizetype oneEach = std::count(requestsPerQuery.begin(), requestsPerQuery.end(), 1);
    const qsizetype sent = std::accumulate(requestsPerQuery.begin(), requestsPerQuery.end(), qsizetype(0));
    QList<double> beyond;
    for (double latency : latencies)
        beyond.append(latency - 250.0);
    const double p95Beyond = percentile(beyond, 0.95);
    std::printf("search page, %lld queries typed at 8 keys/s against the search worker, 1280 x 800:\n",
                qint64(queries.size()));
    std::printf("  requests: %lld for %lld settled queries (%lld queries with exactly one)\n", qint64(sent),
                qint64(queries.size()), qint64(oneEach));
    std::printf("  last key to first frame of results: median %.1f ms, 95th %.1f ms, longest %.1f ms\n",
                percentile(latencies, 0.5), percentile(latencies, 0.95), percentile(latencies, 1.0));
    std::printf("  medians: last key to request %.1f ms, request to answer stored %.1f ms (95th %.1f), "
                "answer to its frame %.1f ms (95th %.1f)\n",
                percentile(toRequest, 0.5), percentile(toAnswer, 0.5), percentile(toAnswer, 0.95),
                percentile(toFrame, 0.5), percentile(toFrame, 0.95));
    std::printf("  beyond the 250 ms pause at the 95th: %.1f ms = %.2f of the 150 ms budget\n", p95Beyond,
                p95Beyond / 150.0);
    std::printf("  frames while typing: %lld, own time median %.1f ms, longest %.1f ms, %lld over 50 ms; "
                "gap between frames longest %.1f ms\n",
                qint64(typingFrames.size()), percentile(typingFrames, 0.5), percentile(typingFrames, 1.0),
                qint64(std::count_if(typingFrames.begin(), typingFrames.end(), [](double ms) { return ms > 50; })),
                percentile(typingGaps, 1.0));
    return 0;
}
