#include "AppQmlModules.h"
#include "BillboardPicture.h"
#include "BringToFront.h"
#include "BundledFonts.h"
#include "MusicLibrary.h"
#include "BoundTask.h"
#include "FirstPageFonts.h"
#include "ImageCache.h"
#include "MacHomeViewModel.h"
#include "RendererChoice.h"
#include "RoundedImage.h"
#include "ModalWindowAccessible.h"
#include "ShownBoxAccessible.h"
#include "ClerkClient.h"
#include "SignInCallback.h"
#include "SingleInstance.h"
#include "TunoraApp.h"
#include "VideoWebEngine.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <atomic>
#include <malloc.h>
#include <memory>
#include <optional>

namespace {

const QString applicationId = tunora::TunoraApp::applicationId();

// For start-up measurements: prints the wall-clock time of the main window's first frame.
void reportFirstFrame(QQuickWindow &window)
{
    // Taken on the render thread as the frame is swapped; the next frames may already be on their
    // way when the first report runs.
    auto reported = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [reported] {
        if (reported->exchange(true))
            return;
        std::printf("first frame at %lld ms since the epoch\n", QDateTime::currentMSecsSinceEpoch());
        std::fflush(stdout);
    }, Qt::DirectConnection);
}

// For the same measurements: prints when the home section's launch load has ended.
void reportHomeLoaded(tunora::MusicLibrary &library)
{
    QObject::connect(&library, &tunora::MusicLibrary::stateChanged, &library, [&library] {
        const auto status = library.state().status();
        if (status != tunora::LoadState::Status::Loaded && status != tunora::LoadState::Status::Failed)
            return;
        std::printf("home %s at %lld ms since the epoch\n",
                    status == tunora::LoadState::Status::Loaded ? "loaded" : "failed",
                    QDateTime::currentMSecsSinceEpoch());
        std::fflush(stdout);
    });
}

// The covers of the home page that lie in the window and are still on their way.
int coversPending(QQuickItem *item, const QRectF &window)
{
    if (!item->isVisible())
        return 0;
    int pending = 0;
    if (auto *image = qobject_cast<tunora::RoundedImage *>(item); image && item->objectName() == QLatin1String("sharpLayer")
        && !image->source().isEmpty() && image->status() == tunora::RoundedImage::Status::Loading
        && item->mapRectToScene(item->boundingRect()).intersects(window))
        ++pending;
    // The billboard reads its picture off the GUI thread too.
    if (auto *billboard = qobject_cast<tunora::BillboardPicture *>(item);
        billboard && billboard->status() == tunora::BillboardPicture::Status::Loading
        && item->mapRectToScene(item->boundingRect()).intersects(window))
        ++pending;
    for (QQuickItem *child : item->childItems())
        pending += coversPending(child, window);
    return pending;
}

QQuickItem *findHome(QQuickItem *item)
{
    if (item->objectName() == QLatin1String("macHomeView") && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *home = findHome(child))
            return home;
    }
    return nullptr;
}

// For the same measurements: prints the first frame in which the home page has its catalogue and
// every cover in view is drawn (the other sections show their content or placeholders).
void reportHomeDrawn(QQuickWindow &window)
{
    auto reported = std::make_shared<bool>(false);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [window = &window, reported] {
        if (*reported)
            return;
        QQuickItem *home = findHome(window->contentItem());
        auto *model = home ? home->property("model").value<tunora::MacHomeViewModel *>() : nullptr;
        if (!model || model->homeCatalogState() != tunora::MacHomeViewModel::SectionState::Content)
            return;
        if (coversPending(home, QRectF(QPointF(0, 0), window->size())) > 0)
            return;
        *reported = true;
        std::printf("home drawn at %lld ms since the epoch\n", QDateTime::currentMSecsSinceEpoch());
        std::fflush(stdout);
    }, Qt::QueuedConnection);
}

// Once the catalogue is in, the release cards' covers are fetched into the picture cache while the
// window's types load: made later, the cards find them stored, and Home is drawn with them.
void fetchReleaseCovers(tunora::MusicLibrary &library)
{
    auto arrival = std::make_shared<QMetaObject::Connection>();
    *arrival = QObject::connect(&library, &tunora::MusicLibrary::homeCatalogChanged, &library, [&library, arrival] {
        if (!library.homeCatalog())
            return;
        QObject::disconnect(*arrival);
        for (const QUrl &address : tunora::MacHomeViewModel::releaseCoverAddresses(*library.homeCatalog())) {
            tunora::startDetached([address](std::stop_token stop) -> QCoro::Task<> {
                try {
                    co_await tunora::ImageCache::shared().localFile(address, std::move(stop));
                } catch (const tunora::ImageUnavailable &) {
                    // The card asks again, and shows its placeholder if it fails too.
                }
            });
        }
    });
}

// Where the video player's view will look for the web engine's module: the toolkit's own QML
// folder and the folders the environment adds, as the QML engine does.
QStringList webEngineImportPaths()
{
    QStringList paths = qEnvironmentVariable("QML_IMPORT_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    paths += qEnvironmentVariable("QML2_IMPORT_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    paths.append(QLibraryInfo::path(QLibraryInfo::QmlImportsPath));
    return paths;
}

} // namespace

int main(int argc, char *argv[])
{
    // Pictures are decoded and framed on several threads, in buffers of a few hundred kilobytes to
    // a few megabytes. Left to itself, glibc raises the size it maps apart each time such a buffer
    // is freed, and from then on keeps them in the threads' heaps, resident once freed: about 6 MB
    // more after Home is drawn. Mapped apart, each goes back when it is freed.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // The mini player's rounded window needs a translucent surface, chosen before any window exists.
    QQuickWindow::setDefaultAlphaBuffer(true);
    if (tunora::prefersSoftwareRenderer(QProcessEnvironment::systemEnvironment()))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // The web engine of the video player shares the windows' OpenGL context: set later, the
    // first web view ends the process. Where the web engine cannot run (no module, or as root) no
    // video view is ever made, and the shared context, which loads the whole OpenGL driver (about
    // 50 MB resident and a third of the start's CPU with Mesa's software driver), is left out.
    if (tunora::VideoWebEngine::availability(webEngineImportPaths()) == tunora::VideoWebEngine::Availability::Available)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    // Before any window: every item's accessible then tells the box that shows, and a window's
    // leaves out what an open sheet covers.
    tunora::ShownBoxAccessible::install();
    tunora::ModalWindowAccessible::install();
    QGuiApplication::setApplicationName(QStringLiteral("Tunora"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tunora"));
    QGuiApplication::setApplicationVersion(tunora::TunoraApp::version());
    QGuiApplication::setDesktopFileName(applicationId);

    tunora::SingleInstance instance(applicationId);
    if (instance.start(QGuiApplication::arguments()) == tunora::SingleInstance::Role::Secondary) {
        std::printf("Tunora is already running; it was brought to the front.\n");
        return 0;
    }

    // Made before the engine, so that the window and its views go before the objects they show.
    std::optional<tunora::TunoraApp> tunora;
    QQmlApplicationEngine engine;
    // Qt 6.4 does not yet look for modules where qt_add_qml_module puts them.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    const QUrl mainWindow(QStringLiteral("qrc:/qt/qml/Tunora/App/Main.qml"));
    // The window's types are read on the engine's loader thread while the fonts and the app's
    // objects are set up here; the window is made from them below.
    QQmlComponent windowTypes(&engine, mainWindow, QQmlComponent::Asynchronous);
    // The shell's, which the window makes after its first frame, follow them at once; Home's follow
    // the shell's, read while the shell is made (asked for together, they held up the shell's).
    QQmlComponent shellTypes(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tunora/App/AppShell.qml")),
                             QQmlComponent::Asynchronous);
    QQmlComponent homeTypes(&engine);
    QObject::connect(&shellTypes, &QQmlComponent::statusChanged, &homeTypes, [&homeTypes](QQmlComponent::Status status) {
        if (status == QQmlComponent::Ready)
            homeTypes.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Tunora/App/pages/HomePage.qml")),
                              QQmlComponent::Asynchronous);
    });

    tunora::registerBundledFonts(tunora::bundleResourcesFolder());
    tunora::resolveInterfaceFontFamily();
    tunora.emplace(tunora::TunoraApp::readConfiguration());
    const bool reportsStart = qEnvironmentVariableIsSet("TUNORA_REPORT_FIRST_FRAME");
    if (reportsStart)
        reportHomeLoaded(tunora->library());
    // The first page's catalogue is asked for at once: it comes in while the window's types load.
    fetchReleaseCovers(tunora->library());
    tunora::startDetached([&library = tunora->library()](std::stop_token stop) {
        return library.loadLaunchSections(std::move(stop));
    });
    // Sign-in callbacks, from a later start or from this start's own command line, go to the
    // client; it holds them until it has read its stored state.
    tunora::ClerkClient &clerk = tunora->clerk();
    QObject::connect(&instance, &tunora::SingleInstance::callbackReceived, &clerk,
                     [&clerk](const QUrl &url) { clerk.handleCallback(url); });
    for (const QUrl &url : tunora::SignInCallback::inArguments(QGuiApplication::arguments(), applicationId))
        clerk.handleCallback(url);
    tunora::startDetached([&clerk](std::stop_token stop) { return clerk.restore(stop); });

    while (windowTypes.isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Made from its loaded types, not by engine.load(): that adds a file selector, which looks for
    // a "+selector" variant beside every file and address the engine resolves (every picture's
    // among them), and the shell's types are still loading then. The app ships no variants.
    const std::unique_ptr<QObject> root(windowTypes.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(windowTypes.errorString()));
        return 1;
    }
    if (reportsStart) {
        reportFirstFrame(*window);
        reportHomeDrawn(*window);
    }
    // Whoever starts the app again, from the launcher or a sign-in page, wants this window.
    QObject::connect(&instance, &tunora::SingleInstance::activationRequested, window,
                     [window] { tunora::bringToFront(*window); });
    tunora->startServicesAfterFirstFrame(*window);
    // The first page's fonts are made in the event loop's turns while the shell's types load; made
    // sooner, they held up the window's own types, which load while this thread waits.
    tunora::FontWarmer fonts;
    fonts.start();
    return QGuiApplication::exec();
}
