// The browse sections reached from the sidebar: from the click on a section's row to the first
// frame that draws its page, on its first visit in a freshly built shell and on every return to
// it. Releases shows the devserver's twelve newest songs with their covers already cached (an
// earlier shell fetched them), Artists the featured artists, News six scripted articles, History
// thirty remembered songs. Run under Xvfb with the software renderer:
//   QT_QUICK_BACKEND=software xvfb-run -a -s "-screen 0 1280x800x24" tunora_browse_frames
#include "NewsListRepository.h"
#include "FrameBench.h"
#include "MusicLibrary.h"
#include "NewsRepository.h"
#include "PageBench.h"
#include "PlaybackRig.h"
#include "PlayerController.h"
#include "StrictJsonWriter.h"
#include "SupabaseCatalogRepository.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <map>

// Statically linked QML modules reach the engine only if the program refers to their plugin
// classes. Dropping one of these would make an import in the shell's QML, or in the pages beneath
// it, fail when it is loaded.
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PagesPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_NewsPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_News_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PlaybackPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

using bench::percentile;

// Answers at once with no network wait, so the News figures measure the page and not a fetch. The
// articles share one slug and differ by id, n1 to n6. categories.at(i % 3) gives each category two
// articles: n1 and n4 are Culture, n2 and n5 Releases, n3 and n6 Interviews.
class ScriptedNews final : public bench::NewsListRepository {
public:
    QCoro::Task<QList<NewsArticle>> fetchArticles(qint64, std::stop_token = {}) override
    {
        QList<NewsArticle> list;
        const QStringList categories{"Interviews", "Culture", "Releases"};
        for (int i = 1; i <= 6; ++i)
            list.append(NewsArticle{.id = QStringLiteral("n%1").arg(i), .title = QStringLiteral("Backstage %1").arg(i),
                                    .slug = "backstage", .excerpt = "Stories from the road and the studio.",
                                    .category = categories.at(i % 3), .authorName = "Desk",
                                    .publishedAt = "2026-01-01T10:00:00Z"});
        co_return list;
    }
};

// The keys of sectionPages are the same titles that main() visits and that page() appends to
// "stack:", so a renamed section has to change in all of these places. The bindings to
// root.library and root.player rely on both being handed over as initial properties.
const char *shellSource = R"(import QtQuick
import Tunora.Shell
import Tunora.Pages
MacRootView {
    id: root
    sectionPages: ({ "Releases": releasesPage, "Artists": artistsPage, "News": newsPage, "History": historyPage })
    Component { id: releasesPage; MacReleasesView { library: root.library; player: root.player } }
    Component { id: artistsPage; MacArtistsDirectoryView { library: root.library } }
    Component { id: newsPage; MacNewsView { library: root.library } }
    Component { id: historyPage; MacHistoryView { player: root.player } }
}
)";

// Walks the visual tree depth first, each item ahead of its own children and the starting item
// left out. The item must not be null.
QList<QQuickItem *> descendants(QQuickItem *item)
{
    QList<QQuickItem *> items;
    for (QQuickItem *child : item->childItems())
        items << child << descendants(child);
    return items;
}

// One shell built from shellSource and shown in the shared window. m_object owns the QML tree;
// m_root and the items in m_rows are plain pointers into it and are good only as long as it lives.
// The library and the player are borrowed and must outlive the shell.
class Shell {
public:
    Shell(QQmlEngine &engine, QQuickWindow &window, MusicLibrary &library, PlayerController &player)
        : m_window(window)
    {
        QQmlComponent component(&engine);
        component.setData(shellSource, QUrl());
        m_object.reset(component.createWithInitialProperties(
            {{QStringLiteral("library"), QVariant::fromValue<QObject *>(&library)},
             {QStringLiteral("player"), QVariant::fromValue<QObject *>(&player)}}));
        // Null both when creation failed and when the root is not an item. The constructor then
        // stops early with no rows collected, so ask isValid() before calling page() or visit().
        m_root = qobject_cast<QQuickItem *>(m_object.get());
        if (!m_root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        // This sets the visual parent only; ownership stays with m_object. Nothing else gives the
        // root a size, so it takes the window's here.
        m_root->setParentItem(window.contentItem());
        m_root->setSize(window.size());
        for (QQuickItem *item : descendants(bench::findItem(m_root, QStringLiteral("sidebar")))) {
            // A sidebar row is known by having a systemImage property, since property() gives an
            // invalid value for a name the item lacks. insert() keeps the first item under a
            // title, and parents are listed before children, so an outer row wins over an inner
            // item with the same title.
            if (item->property("systemImage").isValid())
                m_rows.insert({item->property("title").toString(), item});
        }
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] { ++m_frames; },
                         Qt::DirectConnection);
    }
    ~Shell()
    {
        // Objects passed to deleteLater() would otherwise wait for the event loop and be destroyed
        // during the next shell's timings. Resetting first lets the second call collect what the
        // teardown itself posts.
        m_object.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool isValid() const { return m_root != nullptr; }
    // Null when the section has no stack or the stack has no current item; visit() counts that as
    // nothing drawn.
    QQuickItem *page(const QString &title) const
    {
        QQuickItem *stack = bench::findItem(m_root, QStringLiteral("stack:") + title);
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }

    // Milliseconds from the click on the row to the first frame swapped with its page shown; -1
    // when none came in 5 s.
    double visit(const QString &title)
    {
        // at() throws for a title without a sidebar row, so a misspelt section ends the run
        // instead of giving a figure.
        QQuickItem *row = m_rows.at(title);
        const QPoint point = row->mapToScene(row->boundingRect().center()).toPoint();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(&m_window, Qt::LeftButton, {}, point);
        // Read after the click has been delivered, so a frame swapped earlier cannot pass for the
        // page's. The page is looked up just once, so it must be its stack's current item by the
        // time mouseClick() returns.
        const int before = m_frames;
        QQuickItem *shown = page(title);
        const bool drawn = QTest::qWaitFor([&] { return m_frames > before && shown && shown->isVisible(); }, 5000);
        return drawn ? clock.nsecsElapsed() / 1e6 : -1;
    }

private:
    QQuickWindow &m_window;
    std::unique_ptr<QObject> m_object;
    QQuickItem *m_root = nullptr;
    std::map<QString, QQuickItem *> m_rows;
    int m_frames = 0;
};

} // namespace

int main(int argc, char **argv)
{
    bench::PageBench harness(argc, argv, {TUNORA_DEVSERVER_BINARY, TUNORA_DEVSERVER_DATA_DIR, QSize(1280, 800)});
    if (!harness.backend.started())
        return 1;
    MusicLibrary library(std::make_shared<SupabaseCatalogRepository>(harness.configuration(), harness.http), nullptr,
                         nullptr, nullptr, std::make_shared<ScriptedNews>());
    PlaybackRig rig;
    QList<Song> history;
    for (int i = 1; i <= 30; ++i)
        history.append(Song{.id = QStringLiteral("h%1").arg(i), .slug = QStringLiteral("played-%1").arg(i),
                            .title = QStringLiteral("Played song %1").arg(i),
                            .artist = ArtistSummary{"a1", "Kaze", "kaze"}});
    // Stored before rig.start() hands out the player, so the thirty songs are in place from the
    // start.
    rig.defaults->setData(PlayerController::recentlyPlayedKey, StrictJsonWriter::write(history));
    PlayerController &player = rig.start();
    if (!harness.showWindow())
        return 1;

    const QStringList sections{"Releases", "Artists", "News", "History"};
    // A first shell loads the catalogue and the news, and fetches the covers into the cache.
    {
        // Scoped to this block so that the warm shell is gone before the first measured one is
        // built. The library stays, and with it the loaded catalogue and news.
        Shell warm(harness.engine(), harness.window(), library, player);
        if (!warm.isValid())
            return 1;
        if (!QTest::qWaitFor([&] { return library.homeCatalog() && !library.news().isEmpty(); }, 20000)) {
            std::fprintf(stderr, "the catalogue did not load: %s\n", qPrintable(library.state().message()));
            return 1;
        }
        // The times are dropped; the pause leaves each page a while to fetch its covers.
        for (const QString &title : sections) {
            warm.visit(title);
            QTest::qWait(1500);
        }
    }

    constexpr int rounds = 5;
    constexpr int returns = 10;
    std::map<QString, QList<double>> first;
    std::map<QString, QList<double>> back;
    for (int round = 0; round < rounds; ++round) {
        // A new shell each round gives every section one more first visit, five in all.
        Shell shell(harness.engine(), harness.window(), library, player);
        // Lets the frames of the shell's own start pass before the first click.
        QTest::qWait(300);
        for (const QString &title : sections) {
            first[title].append(shell.visit(title));
            QTest::qWait(100);
        }
        for (int i = 0; i < returns; ++i) {
            for (const QString &title : sections) {
                // Leaves the section first, because a click on the row already showing would not
                // bring its page back. This visit's time is not kept.
                shell.visit(QStringLiteral("Search"));
                QTest::qWait(30);
                back[title].append(shell.visit(title));
                QTest::qWait(30);
            }
        }
    }

    std::printf("browse sections at 1280 x 800, click on the sidebar row to the first frame of the page:\n");
    for (const QString &title : sections) {
        // Each section has 5 first visits and 5 x 10 = 50 returns behind its figures. Percentile
        // 1.0 is the longest.
        std::printf("  %-9s first visit median %.1f ms, longest %.1f ms (%d shells); return median %.1f ms, "
                    "95th %.1f ms, longest %.1f ms (%d returns)\n",
                    qPrintable(title), percentile(first[title], 0.5), percentile(first[title], 1.0), rounds,
                    percentile(back[title], 0.5), percentile(back[title], 0.95), percentile(back[title], 1.0),
                    rounds * returns);
    }
    return 0;
}
