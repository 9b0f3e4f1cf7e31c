// The song and artist pages over the demo catalogue: for every published song and every artist,
// the time from pushing its navigation value (making its page on screen) to the first frame that
// shows the loaded content. Run with the offscreen platform and the software renderer:
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software tunora_detail_frames
// It prints the median and the worst of each page, and each page's slowest items.
#include "ArtistDetailViewModel.h"
#include "DevServerProcess.h"
#include "DownloadRig.h"
#include "LibraryController.h"
#include "LoopbackOnlyHTTPClient.h"
#include "MusicLibrary.h"
#include "PageBench.h"
#include "PlaybackRig.h"
#include "SongDetailViewModel.h"
#include "SupabaseCatalogRepository.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PagesPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_DownloadsPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_LibraryPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

QStringList slugsOf(const DevServerProcess &server, const QString &table, const QString &filter)
{
    const HttpResult rows = tunora::test::waitFor(URLSessionHTTPClient().send(HttpRequest{
        "GET", QUrl(server.origin().toString() + "/rest/v1/" + table + "?select=slug" + filter),
        {{"apikey", server.publishableKey()}}}));
    QStringList slugs;
    for (const QJsonValue &row : QJsonDocument::fromJson(rows.body).array())
        slugs.append(row.toObject().value("slug").toString());
    return slugs;
}

} // namespace

int main(int argc, char **argv)
{
    // Brand icons live on a public service; the benchmark measures the local backend only.
    bench::PageBench harness(argc, argv, {.devserver = TUNORA_DEVSERVER_BINARY, .data = TUNORA_DEVSERVER_DATA_DIR,
                                          .pictures = std::make_shared<LoopbackOnlyHTTPClient>()});
    if (!harness.backend.started())
        return 1;
    MusicLibrary library(std::make_shared<SupabaseCatalogRepository>(harness.configuration(), harness.http), nullptr,
                         nullptr, nullptr, nullptr);
    PlaybackRig rig;
    PlayerController &player = rig.start();
    DownloadRig downloadRig;
    const auto downloads = downloadRig.makeManager();
    LibraryController preferences(nullptr);

    DevServerProcess &server = harness.server();
    const QStringList songs = slugsOf(server, "songs", "&publication_status=eq.published&order=slug.asc");
    const QStringList artists = slugsOf(server, "artists", "&order=slug.asc");
    if (songs.isEmpty() || artists.isEmpty()) {
        std::fprintf(stderr, "the catalogue answered no songs or no artists\n");
        return 1;
    }
    // The figures hold for this catalogue only; a large one takes minutes.
    std::printf("catalogue %s: %lld published songs, %lld artists\n", qPrintable(server.dataDirectory()),
                qint64(songs.size()), qint64(artists.size()));
    std::fflush(stdout);
    if (!harness.showWindow())
        return 1;

    // One page: made on screen at once, timed to the first frame after its content is loaded.
    const auto timePage = [&](const QByteArray &type, const QString &slug, const QVariantMap &extra) -> double {
        QQmlComponent component(&harness.engine());
        component.setData("import Tunora.Pages\n" + type + " {}\n", QUrl());
        QVariantMap properties{{"navigator", QVariant::fromValue(harness.view().navigator())},
                               {"slug", slug},
                               {"library", QVariant::fromValue<QObject *>(&library)},
                               {"preferences", QVariant::fromValue<QObject *>(&preferences)},
                               {"downloads", QVariant::fromValue<QObject *>(downloads.get())},
                               {"isOnScreen", true}};
        properties.insert(extra);
        bench::ContentFrame content(harness.window());
        const std::unique_ptr<QQuickItem> page = harness.view().makePage(component, properties);
        if (!page)
            std::exit(1);
        QObject *model = page->property("model").value<QObject *>();
        const auto isLoaded = [&] {
            if (auto *song = qobject_cast<SongDetailViewModel *>(model))
                return song->pageState() == SongDetailViewModel::PageState::Loaded;
            auto *artist = qobject_cast<ArtistDetailViewModel *>(model);
            return artist->content() == ArtistDetailViewModel::Content::Loaded;
        };
        const auto failed = [&] {
            if (auto *song = qobject_cast<SongDetailViewModel *>(model))
                return !song->errorMessage().isEmpty();
            return !qobject_cast<ArtistDetailViewModel *>(model)->errorMessage().isEmpty();
        };
        // Marked the moment the model says so, not at the next poll.
        const auto check = [&] { content.check(isLoaded()); };
        QMetaObject::Connection state;
        if (auto *song = qobject_cast<SongDetailViewModel *>(model))
            state = QObject::connect(song, &SongDetailViewModel::pageStateChanged, check);
        else
            state = QObject::connect(qobject_cast<ArtistDetailViewModel *>(model), &ArtistDetailViewModel::contentChanged,
                                     check);
        check();
        (void)QTest::qWaitFor([&] { return content.shown() >= 0 || failed(); }, bench::pageLimitMs);
        QObject::disconnect(state);
        if (failed())
            std::fprintf(stderr, "%s %s failed: %s\n", type.constData(), qPrintable(slug), qPrintable(model->property("errorMessage").toString()));
        else if (content.shown() < 0)
            std::fprintf(stderr, "%s %s showed %s within %d ms\n", type.constData(), qPrintable(slug),
                         content.loaded() ? "no frame of its content" : "no content", bench::pageLimitMs);
        return content.shown();
    };

    // Every page of one kind. A run of pages without content means the setting is wrong (no
    // frames drawn, no server): the run stops with what it has instead of waiting out each page.
    const auto timeAll = [&](const char *name, const QByteArray &type, const QStringList &slugs, const QVariantMap &extra) {
        QList<bench::PageTiming> times;
        QStringList missed;
        int missedInARow = 0;
        for (const QString &slug : slugs) {
            const double shown = timePage(type, slug, extra);
            if (shown >= 0) {
                times.append({slug, shown});
                missedInARow = 0;
                continue;
            }
            missed.append(slug);
            if (++missedInARow == 3) {
                bench::reportPages(QByteArray(name + QByteArrayLiteral(" pages")).constData(), times, missed);
                std::fprintf(stderr, "stopped: three %s pages in a row showed no content\n", name);
                std::exit(1);
            }
        }
        bench::reportPages(QByteArray(name + QByteArrayLiteral(" pages")).constData(), times, missed);
    };

    // One page of each kind first, so that the QML types are loaded before timing.
    timePage("SongDetailView", songs.first(), {{"player", QVariant::fromValue<QObject *>(&player)}});
    timePage("ArtistDetailView", artists.first(), {});

    timeAll("song", "SongDetailView", songs, {{"player", QVariant::fromValue<QObject *>(&player)}});
    timeAll("artist", "ArtistDetailView", artists, {});
    return 0;
}
