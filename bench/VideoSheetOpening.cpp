// The article's video sheet on a YouTube address, over the local backend's stand-in embed page:
// from opening the sheet to the web view's page (with the player's frame in it) loaded, the first
// time in the process (the web engine starts) and the median of later openings, each with the
// time its web player was made; the app's memory (resident, its share of pages held in common,
// anonymous) before the first video, while it is open and after Close; and the web engine's own
// processes while open and after Close.
//
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software build/rel/bench/tunora_video_sheet_opening [warm openings=7]
//
// The web engine refuses to run as root: run as root, this program runs itself again as nobody
// with a home whose NSS database trusts the local backend, as the web player's test does (offscreen:
// nobody cannot use root's X display).
#include "DevServerProcess.h"
#include "ProcessMemory.h"
#include "URLSessionHTTPClient.h"
#include "VideoPlayerViewModel.h"
#include "VideoWebPolicy.h"
#include "WebEngineChildHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Tunora_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_NewsPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_News_MarkdownPlugin)

using tunora::bench::residentMegabytes;
using tunora::bench::statusMegabytes;

namespace {

// Set in the child that opens the sheet: the parent's local backend.
constexpr const char *kOriginVariable = "TUNORA_VIDEO_SHEET_ORIGIN";
const QString videoAddress = QStringLiteral("https://www.youtube.com/watch?v=TunoraClip1");
constexpr int kLoadLimitMs = 60000;

// This process's share of the pages it has in common with others (the engine's library with its
// renderers): what it costs the machine, as against what it touches.
double proportionalMegabytes()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

struct EngineProcesses {
    int count = 0;
    double resident = 0;
    // Resident less the shared file pages every process of the engine maps: its own memory.
    double anonymous = 0;
    QStringList each;
};

// Every process below this one: the web engine's zygotes and the renderers they fork.
EngineProcesses engineProcesses()
{
    QHash<QString, QString> parentOf;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.front().isDigit()) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1)
                parentOf.insert(pid, QString::fromLatin1(fields.at(1)));
        }
    }
    EngineProcesses found;
    const std::function<void(const QString &, int)> walk = [&](const QString &parent, int depth) {
        for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
            if (it.value() != parent)
                continue;
            const double resident = statusMegabytes(it.key(), "VmRSS");
            ++found.count;
            found.resident += resident;
            found.anonymous += statusMegabytes(it.key(), "RssAnon");
            found.each.append(QStringLiteral("%1%2").arg(QString(depth, u'>'), QString::number(resident, 'f', 0)));
            walk(it.key(), depth + 1);
        }
    };
    walk(QString::number(getpid()), 1);
    return found;
}

// Runs the event loop until `done` holds, checking it every few milliseconds without spinning:
// the engine's processes share the two measuring cores with this one.
bool waitUntil(const std::function<bool()> &done, int limitMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(2);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void idle(int ms)
{
    waitUntil([] { return false; }, ms);
}

struct AppMemory {
    double resident = 0;
    double proportional = 0;
    double anonymous = 0;
};

AppMemory appMemory()
{
    return {residentMegabytes(), proportionalMegabytes(), statusMegabytes(QStringLiteral("self"), "RssAnon")};
}

void printMemory(const char *when, const AppMemory &before)
{
    const AppMemory app = appMemory();
    const EngineProcesses engine = engineProcesses();
    std::printf("  %-22s app: resident %6.1f MB (%+5.1f), proportional %6.1f MB (%+5.1f), anonymous %5.1f MB (%+5.1f)\n",
                when, app.resident, app.resident - before.resident, app.proportional,
                app.proportional - before.proportional, app.anonymous, app.anonymous - before.anonymous);
    std::printf("  %-22s engine: %d processes, %6.1f MB resident, %5.1f MB anonymous (each, by depth: %s)\n", "",
                engine.count, engine.resident, engine.anonymous, qPrintable(engine.each.join(u' ')));
}

// Takes the time when the web player says its page loaded, in the signal itself.
class LoadStamp : public QObject {
    Q_OBJECT
public:
    QElapsedTimer clock;
    double loadedAtMs = -1;

public Q_SLOTS:
    void pageLoaded()
    {
        if (loadedAtMs < 0)
            loadedAtMs = clock.nsecsElapsed() / 1e6;
    }
};

class SheetBench {
public:
    bool setUp()
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_window.resize(960, 600);
        QQmlComponent component(&m_engine);
        // As the article page holds it: a loader over the sheet while a video is selected.
        component.setData(R"(
import QtQuick
import Tunora.News
Item {
    id: page
    anchors.fill: parent
    property string selectedVideoURL: ""
    Loader {
        objectName: "sheetLoader"
        active: page.selectedVideoURL.length > 0
        sourceComponent: VideoPlayerSheet {
            parent: page
            url: page.selectedVideoURL
            title: "Rain Season"
            onClosed: page.selectedVideoURL = ""
            Component.onCompleted: open()
        }
    }
}
)",
                          QUrl());
        m_page = qobject_cast<QQuickItem *>(component.create());
        if (!m_page) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return false;
        }
        m_page->setParentItem(m_window.contentItem());
        m_loader = m_page->findChild<QObject *>(QStringLiteral("sheetLoader"));
        m_window.show();
        return true;
    }

    // Milliseconds from the selection to the web player made, and to its page loaded (-1 when
    // it did not load).
    struct Opening {
        double made = -1;
        double loaded = -1;
    };
    Opening open()
    {
        LoadStamp stamp;
        QObject *player = nullptr;
        Opening opening;
        stamp.clock.start();
        m_page->setProperty("selectedVideoURL", videoAddress);
        waitUntil([&] {
            if (!player) {
                QObject *shown = sheet();
                player = shown ? shown->findChild<QObject *>(QStringLiteral("youTubeWebPlayer")) : nullptr;
                if (!player)
                    return false;
                opening.made = stamp.clock.nsecsElapsed() / 1e6;
                if (!QObject::connect(player, SIGNAL(pageLoaded()), &stamp, SLOT(pageLoaded())))
                    return true;
            }
            return stamp.loadedAtMs >= 0;
        }, kLoadLimitMs);
        if (!player)
            std::fprintf(stderr, "no web player in the sheet\n");
        opening.loaded = stamp.loadedAtMs;
        return opening;
    }

    // Closes the sheet as its Close button does, and waits until the loader has let it go.
    bool close()
    {
        QObject *shown = sheet();
        if (!shown)
            return false;
        QMetaObject::invokeMethod(shown, "close");
        return waitUntil([this] { return !sheet(); }, kLoadLimitMs);
    }

private:
    QObject *sheet() const { return m_loader->property("item").value<QObject *>(); }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    QQuickItem *m_page = nullptr;
    QObject *m_loader = nullptr;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

int openSheet(int warmOpenings, const QUrl &origin)
{
    tunora::VideoWebPolicy::setEmbedHostForTesting(origin.authority());
    // As the app does: the embed page is asked for beside the web view, to tell an error answer.
    tunora::URLSessionHTTPClient http;
    tunora::VideoPlayerViewModel::setEmbedCheck(&http);

    SheetBench bench;
    if (!bench.setUp())
        return 1;
    idle(1000);
    const AppMemory before = appMemory();
    std::printf("memory:\n");
    printMemory("before the first video", before);

    const SheetBench::Opening cold = bench.open();
    if (cold.loaded < 0) {
        std::fprintf(stderr, "the embed page did not load within %d s\n", kLoadLimitMs / 1000);
        return 1;
    }
    idle(1000);
    printMemory("open (1 s after load)", before);
    if (!bench.close())
        return 1;
    idle(2000);
    printMemory("2 s after Close", before);

    QList<double> warm;
    QList<double> made;
    for (int i = 0; i < warmOpenings; ++i) {
        const SheetBench::Opening opening = bench.open();
        if (opening.loaded < 0) {
            std::fprintf(stderr, "the embed page did not load on opening %d\n", i + 2);
            return 1;
        }
        warm.append(opening.loaded);
        made.append(opening.made);
        idle(300);
        if (!bench.close())
            return 1;
        idle(300);
    }
    idle(2000);
    printMemory("after the last Close", before);

    QStringList each;
    for (double took : warm)
        each.append(QString::number(took, 'f', 0));
    std::printf("opening to the embed page loaded (the web player made after):\n");
    std::printf("  cold (first web view of the process): %.0f ms (%.0f ms)\n", cold.loaded, cold.made);
    std::printf("  warm: median %.0f ms of %d (%.0f ms), min %.0f, max %.0f: %s\n", median(warm), int(warm.size()),
                median(made), *std::min_element(warm.cbegin(), warm.cend()),
                *std::max_element(warm.cbegin(), warm.cend()), qPrintable(each.join(u' ')));
    tunora::VideoPlayerViewModel::setEmbedCheck(nullptr);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // As the app does where the web engine can run: its first view ends the process without it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    const int warmOpenings = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 7);

    if (qEnvironmentVariableIsSet(kOriginVariable))
        return openSheet(warmOpenings, QUrl(qEnvironmentVariable(kOriginVariable)));

    if (qEnvironmentVariableIsEmpty("TUNORA_DEVSERVER"))
        qputenv("TUNORA_DEVSERVER", TUNORA_DEVSERVER_BINARY);
    if (qEnvironmentVariableIsEmpty("TUNORA_DEVSERVER_DATA"))
        qputenv("TUNORA_DEVSERVER_DATA", TUNORA_DEVSERVER_DATA_DIR);
    tunora::test::DevServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "devserver: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    const QString program = QCoreApplication::applicationFilePath();
    tunora::test::WebEngineChildHome home;
    if (!home.prepare(server.certificateAuthorityPath(), program)) {
        std::fprintf(stderr, "%s\n", qPrintable(home.errorString()));
        return 1;
    }
    if (!home.sandboxNote().isEmpty())
        std::printf("%s\n", qPrintable(home.sandboxNote()));
    QProcessEnvironment environment = home.environment();
    environment.insert(QLatin1String(kOriginVariable), server.origin().toString());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setProcessEnvironment(environment);
    const QStringList command = home.command(program, {QString::number(warmOpenings)});
    child.start(command.first(), command.mid(1));
    if (!child.waitForStarted(-1) || !child.waitForFinished(-1)) {
        std::fprintf(stderr, "%s\n", qPrintable(child.errorString()));
        return 1;
    }
    server.stop();
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

#include "VideoSheetOpening.moc"
