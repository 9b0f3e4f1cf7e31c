// The desktop search page typed into at 8 keys a second against the local backend's search
// worker: 20 queries, each typed letter by letter into the field and then left to settle. It
// counts the searches the page sends per settled query, times the last key to the first frame
// that shows the results (the 250 ms pause included), and records every frame while typing. Run
// under Xvfb with the software renderer:
//   QT_QUICK_BACKEND=software xvfb-run -a -s "-screen 0 1280x800x24" tunora_search_frames
#include "FrameBench.h"
#include "DevServerProcess.h"
#include "ImageCache.h"
#include "MacSearchViewModel.h"
#include "MusicLibrary.h"
#include "PlaybackRig.h"
#include "ScopedEnvironmentVariable.h"
#include "SupabaseCatalogRepository.h"
#include "URLSessionHTTPClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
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

// The app's repository, counting the searches it is asked for.
class CountingRepository final : public CatalogRepository {
public:
    explicit CountingRepository(std::shared_ptr<CatalogRepository> inner) : m_inner(std::move(inner)) {}
    QStringList searches;
    QElapsedTimer *clock = nullptr;
    qint64 lastSearchAt = 0;

    QCoro::Task<HomeCatalog> fetchHomeCatalog(std::stop_token stop = {}) override { return m_inner->fetchHomeCatalog(stop); }
    QCoro::Task<SearchCatalog> search(QString query, std::stop_token stop = {}) override
    {
        searches.append(query);
        if (clock)
            lastSearchAt = clock->nsecsElapsed();
        return m_inner->search(query, stop);
    }
    QCoro::Task<SongDetail> songDetail(QString slug, std::stop_token stop = {}) override { return m_inner->songDetail(slug, stop); }
    QCoro::Task<Artist> artist(QString slug, std::stop_token stop = {}) override { return m_inner->artist(slug, stop); }
    QCoro::Task<QList<Song>> songs(Artist artist, std::stop_token stop = {}) override { return m_inner->songs(artist, stop); }
    QCoro::Task<QList<Song>> fetchAllSongs(std::stop_token stop = {}) override { return m_inner->fetchAllSongs(stop); }

private:
    std::shared_ptr<CatalogRepository> m_inner;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("TUNORA_DEVSERVER"))
        qputenv("TUNORA_DEVSERVER", TUNORA_DEVSERVER_BINARY);
    if (qEnvironmentVariableIsEmpty("TUNORA_DEVSERVER_DATA"))
        qputenv("TUNORA_DEVSERVER_DATA", TUNORA_DEVSERVER_DATA_DIR);
    DevServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "the devserver did not start: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
    const auto http = std::make_shared<URLSessionHTTPClient>();
    QTemporaryDir pictures;
    ImageCache cache(pictures.path(), http);
    ImageCache::setShared(&cache);
    const QJsonObject info{{"SupabaseHost", server.host()},
                           {"SupabasePublishableKey", QString::fromUtf8(server.publishableKey())},
                           {"SearchAPIHost", server.host()}};
    const auto repository = std::make_shared<CountingRepository>(
        std::make_shared<SupabaseCatalogRepository>(AppConfiguration::live(info), http));
    MusicLibrary library(repository, nullptr, nullptr, nullptr, nullptr);
    PlaybackRig rig;
    PlayerController &player = rig.start();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(1280, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    QQmlComponent navigatorComponent(&engine);
    navigatorComponent.setData("import QtQml\nQtObject { function push(value) {} }\n", QUrl());
    std::unique_ptr<QObject> navigator(navigatorComponent.create());
    QQmlComponent component(&engine);
    component.setData("import Tunora.Pages\nMacSearchView {}\n", QUrl());
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("navigator"), QVariant::fromValue(navigator.get())},
         {QStringLiteral("library"), QVariant::fromValue<QObject *>(&library)},
         {QStringLiteral("player"), QVariant::fromValue<QObject *>(&player)},
         {QStringLiteral("isOnScreen"), true}}));
    auto *page = qobject_cast<QQuickItem *>(object.get());
    if (!page) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    page->setParentItem(window.contentItem());
    page->setSize(window.size());
    auto *model = page->property("model").value<MacSearchViewModel *>();
    QQuickItem *input = findItem(page, QStringLiteral("searchInput"));
    input->forceActiveFocus();
    QTest::qWait(500);

    // Every frame: when its work began (synchronising) and when it was on screen.
    QElapsedTimer clock;
    clock.start();
    repository->clock = &clock;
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
                QTest::qWait(125);
        }
        const qsizetype typed = frames.size();
        // Settled: the answer is in and a frame has shown it.
        if (!QTest::qWaitFor([&] { return repository->searches.size() > before && !model->isSearching(); }, 15000)) {
            std::fprintf(stderr, "no answer for %s\n", qPrintable(query));
            return 1;
        }
        const qint64 answered = storedAt > lastKey ? storedAt : clock.nsecsElapsed();
        window.requestUpdate();
        (void)QTest::qWaitFor([&] { return !frames.isEmpty() && frames.last().first >= answered; }, 5000);
        for (qsizetype i = 0; i < frames.size(); ++i) {
            if (frames[i].first >= answered) {
                latencies.append((frames[i].second - lastKey) / 1e6);
                toFrame.append((frames[i].second - answered) / 1e6);
                break;
            }
        }
        toRequest.append((repository->lastSearchAt - lastKey) / 1e6);
        toAnswer.append((answered - repository->lastSearchAt) / 1e6);
        for (qsizetype i = 0; i < typed; ++i) {
            typingFrames.append((frames[i].second - frames[i].first) / 1e6);
            if (i > 0)
                typingGaps.append((frames[i].second - frames[i - 1].second) / 1e6);
        }
        QTest::qWait(600);
        requestsPerQuery.append(int(repository->searches.size() - before));
        // Clear the field for the next word.
        QTest::keySequence(&window, QKeySequence::SelectAll);
        QTest::keyClick(&window, Qt::Key_Backspace);
        QTest::qWait(400);
    }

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
    object.reset();
    ImageCache::setShared(nullptr);
    server.stop();
    return 0;
}
