// How long the profile takes to show its header with the library counts once the account button
// opens it: from the screen's creation (what the click on the account button does: the account
// sheet makes the profile screen) to the first frame drawn after the summary arrived, 20 openings
// each. Against the devserver as the demo user, and against a fixture answering a summary of
// 1,000 liked songs. Software renderer, offscreen. Build in Release without sanitizers:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTUNORA_SANITIZE=OFF \
//         -DTUNORA_BUILD_TESTS=ON -DTUNORA_BUILD_BENCH=ON
//   cmake --build build/release --target tunora-devserver tunora_devserver_data tunora_profile_opening
//   TUNORA_DEVSERVER=build/release/tools/devserver/tunora-devserver \
//   TUNORA_DEVSERVER_DATA=build/release/devserver-data QT_QPA_PLATFORM=offscreen \
//       build/release/bench/tunora_profile_opening

#include "AuthSession.h"
#include "ClerkAuthSession.h"
#include "ClerkClient.h"
#include "ClientStore.h"
#include "DevServerProcess.h"
#include "FixtureServer.h"
#include "ProfileViewModel.h"
#include "ScopedEnvironmentVariable.h"
#include "URLSessionHTTPClient.h"
#include "UrlOpener.h"
#include "WaitFor.h"
#include "WebProfileRepository.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Tunora_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

class NoBrowser final : public UrlOpener {
public:
    bool open(const QUrl &) override { return false; }
};

class FixedToken final : public AuthSession {
public:
    bool isSignedIn() const override { return true; }
    QCoro::Task<std::optional<QString>> sessionToken(std::stop_token) override
    {
        std::optional<QString> token = QStringLiteral("bench-token");
        co_return token;
    }
};

QByteArray largeSummary(int liked)
{
    QJsonArray songs;
    for (int i = 0; i < liked; ++i)
        songs.append(QJsonObject{{"created_at", QStringLiteral("2026-11-%1T10:00:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
                                 {"song", QJsonObject{{"id", QStringLiteral("s%1").arg(i)},
                                                      {"title", QStringLiteral("Song %1").arg(i)},
                                                      {"slug", QStringLiteral("song-%1").arg(i)},
                                                      {"artist", QJsonObject{{"id", "a1"}, {"name", "Artist"}, {"slug", "artist"}}}}}});
    return QJsonDocument(QJsonObject{{"profile", QJsonObject{{"id", "p1"}, {"email", "bench@tunora.test"}}},
                                     {"counts", QJsonObject{{"likes", liked}, {"saves", 0}, {"playlists", 0}}},
                                     {"likedSongs", songs},
                                     {"savedSongs", QJsonArray()},
                                     {"playlists", QJsonArray()}})
        .toJson(QJsonDocument::Compact);
}

// Milliseconds of each opening: created, summary in, next frame drawn.
QList<double> measureOpenings(QQmlEngine &engine, QQuickWindow &window, AuthClient *clerk, ProfileRepository *repository, int openings)
{
    QQmlComponent component(&engine);
    component.setData("import Tunora.Library\nProfileView {}", QUrl("qrc:/bench_profile.qml"));
    QList<double> times;
    for (int i = 0; i < openings; ++i) {
        QElapsedTimer timer;
        timer.start();
        QObject *object = component.createWithInitialProperties(
            {{"clerk", QVariant::fromValue<QObject *>(clerk)}, {"environmentRepository", QVariant::fromValue<QObject *>(repository)}});
        auto *view = qobject_cast<QQuickItem *>(object);
        if (!view) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return {};
        }
        view->setParentItem(window.contentItem());
        view->setSize(window.size());
        auto *model = view->property("model").value<ProfileViewModel *>();
        QEventLoop loop;
        bool drawnAfterSummary = false;
        const auto frame = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
            if (model->hasSummary()) {
                drawnAfterSummary = true;
                loop.quit();
            }
        }, Qt::QueuedConnection);
        const auto summary = QObject::connect(model, &ProfileViewModel::summaryChanged, &window, &QQuickWindow::update);
        window.update();
        if (!drawnAfterSummary)
            loop.exec();
        times.append(timer.nsecsElapsed() / 1e6);
        QObject::disconnect(frame);
        QObject::disconnect(summary);
        delete view;
        QCoreApplication::processEvents();
    }
    return times;
}

void report(const char *name, QList<double> times)
{
    std::sort(times.begin(), times.end());
    if (times.isEmpty())
        return;
    const double median = times.at(times.size() / 2);
    const double p95 = times.at(std::min<qsizetype>(times.size() - 1, qsizetype(times.size() * 0.95)));
    std::printf("%-40s n=%lld  median %.1f ms  p95 %.1f ms  min %.1f ms  max %.1f ms\n", name, qlonglong(times.size()),
                median, p95, times.first(), times.last());
}

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(560, 640);
    window.show();

    DevServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "devserver: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
    ClerkClient::Services services;
    services.http = std::make_shared<URLSessionHTTPClient>();
    services.store = std::make_shared<MemoryClientStore>();
    services.browser = std::make_shared<NoBrowser>();
    services.wallClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    auto clerk = std::make_shared<ClerkClient>(server.authPublishableKey(), QStringLiteral("app.tunora.Tunora"), std::move(services));
    test::waitFor(clerk->restore());
    const ClerkSignIn signIn = test::waitFor(clerk->signInWithPassword(QStringLiteral("ada"), QString::fromLatin1(DevServerProcess::demoPassword)));
    test::waitFor(clerk->setActive(*signIn.createdSessionId));
    auto session = std::make_shared<ClerkAuthSession>(clerk);
    WebProfileRepository devserver(server.origin(), session, std::make_shared<URLSessionHTTPClient>());
    measureOpenings(engine, window, clerk.get(), &devserver, 3); // warm-up: connection, QML cache
    report("devserver, demo user", measureOpenings(engine, window, clerk.get(), &devserver, 20));

    FixtureServer fixture;
    fixture.respond("GET", "/api/library/summary", FixtureResponse::ok(largeSummary(1000)));
    fixture.respond("GET", "/api/user/news-email-preference",
                    FixtureResponse::ok(R"({"subscribed":true,"promptCompleted":true,"syncStatus":"synced"})"));
    WebProfileRepository large(fixture.baseUrl(), std::make_shared<FixedToken>(), std::make_shared<URLSessionHTTPClient>());
    measureOpenings(engine, window, clerk.get(), &large, 3);
    report("fixture, 1,000 liked songs", measureOpenings(engine, window, clerk.get(), &large, 20));
    return server.stop();
}
