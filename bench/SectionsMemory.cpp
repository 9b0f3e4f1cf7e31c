// Resident memory over a long session: the app's own window (the composition root and Main.qml,
// as main() builds them) against the local backend, every sidebar section opened and its page
// scrolled to the end and back once per round, for a number of rounds. After the start and after
// each round (once the app's own release pass has run) it prints the resident set as the kernel
// counts it (VmRSS), its anonymous part and the C library's heap in use. Run under Xvfb on the
// software renderer, alone on quiet cores:
//   QT_QUICK_BACKEND=software xvfb-run -a -s "-screen 0 1600x1000x24" tunora_sections_memory [rounds]
// To see where the memory goes: TUNORA_SECTIONS_DECODED_MB=<n> caps the decoded pictures the picture
// cache keeps, TUNORA_SECTIONS_KEPT=<n> how many sections keep their pages while not shown (13 keeps
// them all), and TUNORA_SECTIONS_TRIM=1 also prints the resident set once the C library has given
// back the free memory it holds (malloc_trim).
#include "AppQmlModules.h"
#include "DevServerProcess.h"
#include "FrameBench.h"
#include "ImageCache.h"
#include "LocalBackend.h"
#include "MacSidebarItem.h"
#include "ProcessMemory.h"
#include "TunoraApp.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>

using namespace tunora;

using tunora::bench::residentMegabytes;

namespace {

bool anyBusy(QQuickItem *item)
{
    if (!item->isVisible())
        return false;
    if (item->inherits("QQuickBusyIndicator") && item->property("running").toBool())
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), anyBusy);
}

// Until no page shows a spinner and no picture is on its way, for a moment in a row.
void settle(QQuickWindow &window)
{
    int quiet = 0;
    (void)bench::waitUntil([&] {
        const bool busy = ImageCache::shared().isFetching() || anyBusy(window.contentItem());
        quiet = busy ? 0 : quiet + 1;
        return quiet >= 150;
    }, 15000);
}

// The visible view of the page that scrolls furthest.
QQuickItem *mainScroller(QQuickItem *item, QQuickItem *best = nullptr)
{
    if (!item->isVisible())
        return best;
    if (item->inherits("QQuickFlickable")) {
        const qreal room = item->property("contentHeight").toReal() - item->height();
        const qreal bestRoom = best ? best->property("contentHeight").toReal() - best->height() : 1;
        if (room > bestRoom)
            best = item;
    }
    for (QQuickItem *child : item->childItems())
        best = mainScroller(child, best);
    return best;
}

// Down to the end a screenful per frame, and back to the top.
void scrollOnce(QQuickWindow &window, QQuickItem *page)
{
    QQuickItem *view = mainScroller(page);
    if (!view)
        return;
    const qreal step = view->height() * 0.8;
    for (int frames = 0; frames < 200; ++frames) {
        const qreal end = view->property("contentHeight").toReal() - view->height()
            + view->property("originY").toReal();
        const qreal y = view->property("contentY").toReal();
        if (y >= end - 0.5)
            break;
        view->setProperty("contentY", std::min(end, y + step));
        window.requestUpdate();
        bench::runEventLoop(16);
    }
    settle(window);
    view->setProperty("contentY", view->property("originY"));
    bench::runEventLoop(50);
}

QQuickItem *findByName(QQuickItem *root, const QString &name)
{
    return bench::findItem(root, name);
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("TUNORA_AUDIO_OUTPUT", "null");
    QQuickWindow::setDefaultAlphaBuffer(true);
    QGuiApplication application(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 8;

    bench::LocalBackend backend(TUNORA_DEVSERVER_BINARY, TUNORA_DEVSERVER_DATA_DIR);
    if (!backend.started())
        return 1;
    test::DevServerProcess &server = backend.server();
    const QString host = server.host();
    const AppConfiguration configuration = AppConfiguration::live(QJsonObject{
        {"SupabaseHost", host}, {"SupabasePublishableKey", QString::fromUtf8(server.publishableKey())},
        {"SearchAPIHost", host}, {"RecommendationsAPIHost", host}, {"TunoraAPIHost", host}});
    QTemporaryDir folder;
    TunoraApp tunora(configuration, {folder.filePath("pictures"), folder.filePath("downloads"), folder.filePath("defaults.json")});

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tunora/App/Main.qml")));
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window) {
        std::fprintf(stderr, "the main window did not load\n");
        return 1;
    }
    tunora.startServicesAfterFirstFrame(*window);
    // The shell is made once the window has drawn its first frame.
    QQuickItem *rootView = nullptr;
    (void)bench::waitUntil([&] {
        rootView = findByName(window->contentItem(), QStringLiteral("rootView"));
        return rootView != nullptr;
    }, 15000);
    settle(*window);
    auto *rootModel = rootView ? rootView->property("model").value<QObject *>() : nullptr;
    if (!rootModel) {
        std::fprintf(stderr, "no root view\n");
        return 1;
    }
    std::printf("renderer: %s\n", window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                                      ? "software" : "hardware");
    if (const QByteArray cap = qgetenv("TUNORA_SECTIONS_DECODED_MB"); !cap.isEmpty())
        ImageCache::shared().setDecodedLimit(cap.toLongLong() * 1024 * 1024);
    if (const QByteArray kept = qgetenv("TUNORA_SECTIONS_KEPT"); !kept.isEmpty()) {
        if (auto *stacks = findByName(window->contentItem(), QStringLiteral("sectionStacks")))
            stacks->setProperty("keptSections", kept.toInt());
    }
    const bool trim = qEnvironmentVariableIntValue("TUNORA_SECTIONS_TRIM") == 1;
    // The heap column is what the C library has handed out and not had back (big blocks, pictures
    // among them, included), the anonymous one all of the process's own memory; the rest of the
    // resident set is mapped files: code and fonts. What grows in the heap is kept by the app.
    const auto report = [trim](const char *label) {
        const double resident = residentMegabytes();
        const double anonymous = bench::statusMegabytes(QStringLiteral("self"), "RssAnon");
        const struct mallinfo2 heap = mallinfo2();
        const double inUse = double(heap.uordblks + heap.hblkhd) / (1024 * 1024);
        std::printf("%-6s %11.1f %9.1f %7.1f", label, resident, anonymous, inUse);
        if (trim) {
            malloc_trim(0);
            std::printf(" %13.1f", residentMegabytes());
        }
        std::printf("\n");
    };
    std::printf("round  resident MB  anon MB  heap MB%s\n", trim ? "  trimmed MB" : "");
    report("start");
    for (int round = 1; round <= rounds; ++round) {
        for (const MacSidebarItem item : allMacSidebarItems()) {
            rootModel->setProperty("selectedSidebar", int(item));
            settle(*window);
            auto *stack = findByName(window->contentItem(), QStringLiteral("stack:") + rawValue(item));
            auto *page = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
            if (page)
                scrollOnce(*window, page);
            settle(*window);
        }
        rootModel->setProperty("selectedSidebar", int(MacSidebarItem::Home));
        settle(*window);
        // The section that went out of the kept ones on the way back lets its pages go; the app
        // collects and trims a second after, as it would while the user reads Home.
        bench::runEventLoop(2000);
        settle(*window);
        report(QByteArray::number(round).constData());
    }
    return 0;
}
