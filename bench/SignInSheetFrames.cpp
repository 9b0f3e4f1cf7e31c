// The sign-in sheet on the software renderer: a click on "Log In" until the sheet's first frame
// (median of 20), and, against the devserver, the time from a bot check's callback reaching the
// app until the sheet shows the next screen (the sign-up's completion form). Build in Release
// without sanitizers and run under Xvfb:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTUNORA_SANITIZE=OFF -DTUNORA_BUILD_TESTS=ON -DTUNORA_BUILD_BENCH=ON
//   cmake --build build/release --target tunora-devserver tunora_signin_sheet_frames
//   TUNORA_DEVSERVER=build/release/tools/devserver/tunora-devserver TUNORA_DEVSERVER_DATA=build/test/devserver-data
//   QT_QUICK_BACKEND=software xvfb-run -a -s "-screen 0 1280x800x24" build/release/bench/tunora_signin_sheet_frames
#include "AuthenticationViewModel.h"
#include "ClerkAuthSession.h"
#include "ClerkClient.h"
#include "ClientStore.h"
#include "DevServerProcess.h"
#include "FrameBench.h"
#include "PageBench.h"
#include "ScopedEnvironmentVariable.h"
#include "SignInRig.h"
#include "URLSessionHTTPClient.h"
#include "UrlOpener.h"
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

// Both timings come from a frameSwapped handler that reads one shared QElapsedTimer, while the
// main code waits on the event loop for the handler's result. The first part opens and closes a
// guest's sheet over and over in a single scene. The second, which runs just when TUNORA_DEVSERVER
// is set, makes a new client, session and view for each run and plays the browser itself: it takes
// the address the client opened, posts that page's form and hands the redirect back to
// handleCallback. The two parts share the window, so the first scene goes before the second part
// adds its own. A step that fails ends the program with 1.
Q_IMPORT_QML_PLUGIN(Tunora_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

using bench::findItem;

// Sorts its own copy, so the caller keeps the order of the runs. With an even count it takes the
// upper of the two middle values: 20 runs give index 10, the 11th smallest. An empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Decodes the value fully and encodes it again, since it goes into a form body where a bare "&" or
// "+" would change its meaning. A redirect_url with "://" in it goes out as "%3A%2F%2F". A name
// the address lacks gives an empty value.
QByteArray formValue(const QUrl &page, const char *name)
{
    return QUrl::toPercentEncoding(QUrlQuery(page).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    bench::BenchWindow view;
    QQmlEngine &engine = view.engine;
    QQuickWindow &window = view.window;
    // Every measurement below waits for a swapped frame, and Qt draws none for a window that is
    // not exposed.
    if (!view.exposed())
        return 1;

    // 1. "Log In" to the sheet's first frame: a guest's account sheet, opened by the button.
    auto guest = std::make_shared<ClerkClient>(QString(), QStringLiteral("app.tunora.Tunora"), ClerkClient::Services{});
    // The scene gets this as a plain pointer, so it has to outlive the object made from the scene.
    ClerkAuthSession guestSession(guest);
    QQmlComponent scene(&engine);
    scene.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Tunora.Auth\nimport Tunora.Shell\n"
                  "Rectangle {\n color: AppPalette.background\n required property QtObject session\n property alias sheet: sheet\n"
                  " Button { objectName: \"logIn\"; text: \"Log In\"; onClicked: sheet.open() }\n"
                  " AccountSheet { id: sheet; authSession: session }\n}\n",
                  QUrl());
    // The session is a required property, so it must be there at creation; setting it afterwards
    // would be too late.
    std::unique_ptr<QObject> object(scene.createWithInitialProperties({{QStringLiteral("session"), QVariant::fromValue<QObject *>(&guestSession)}}));
    auto *root = qobject_cast<QQuickItem *>(object.get());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(scene.errorString()));
        return 1;
    }
    // This sets the visual parent only. The unique_ptr still owns the item and decides when it
    // goes.
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    auto *sheet = root->property("sheet").value<QObject *>();
    QQuickItem *logIn = findItem(root, QStringLiteral("logIn"));
    // Time for the new scene to lay out and draw, so that this work does not fall into the first
    // click's time.
    QTest::qWait(200);

    QElapsedTimer clock;
    bool waiting = false;
    double frameAt = -1;
    // Connected directly, so the clock is read as the signal is emitted and not when a queued call
    // gets its turn. Clearing waiting keeps the first frame with the sheet visible and ignores the
    // later ones of the same opening.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (waiting && sheet->property("visible").toBool()) {
            frameAt = clock.nsecsElapsed() / 1e6;
            waiting = false;
        }
    }, Qt::DirectConnection);
    QList<double> opens;
    for (int run = 0; run < 20; ++run) {
        // Reset and armed before the click, which may already deliver events. The -1 stands for no
        // frame yet.
        frameAt = -1;
        waiting = true;
        clock.start();
        QTest::mouseClick(&window, Qt::LeftButton, {}, logIn->mapToScene(QPointF(logIn->width() / 2, logIn->height() / 2)).toPoint());
        if (!QTest::qWaitFor([&] { return frameAt >= 0; }, 5000)) {
            std::fprintf(stderr, "the sheet never drew\n");
            return 1;
        }
        opens.append(frameAt);
        // The next run must start from a closed sheet: while it is still visible, any frame would
        // count as the first one of the new opening.
        QMetaObject::invokeMethod(sheet, "close");
        (void)QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }, 5000);
        QTest::qWait(50);
    }
    // The handler above stays connected and still holds the sheet's address. It tests waiting
    // first, which is false from here on, so it never gets as far as reading the sheet.
    object.reset();
    std::printf("Log In to the sheet's first frame: median %.1f ms, min %.1f ms, max %.1f ms (20 runs)\n", median(opens),
                *std::min_element(opens.cbegin(), opens.cend()), *std::max_element(opens.cbegin(), opens.cend()));
    std::fflush(stdout);

    // 2. A bot check's callback to the next screen, against the devserver.
    if (qEnvironmentVariableIsEmpty("TUNORA_DEVSERVER"))
        return 0;
    DevServerProcess server;
    server.setArguments({QStringLiteral("--session-token-lifetime"), QStringLiteral("3600")});
    if (!server.start()) {
        std::fprintf(stderr, "the devserver did not start: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // Set before the loop makes its first HTTP client.
    ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
    QList<double> resumes;
    for (int run = 0; run < 5; ++run) {
        // A new opener for each run, so its list starts empty: one address means the provider's
        // page has opened, two mean the check page has.
        auto browser = std::make_shared<CapturingUrlOpener>();
        ClerkClient::Services services;
        services.http = std::make_shared<URLSessionHTTPClient>();
        services.browser = browser;
        auto client = std::make_shared<ClerkClient>(server.authPublishableKey(), QStringLiteral("app.tunora.Tunora"), std::move(services));
        tunora::test::waitFor(client->restore());
        ClerkAuthSession session(client);
        QQmlComponent sheetScene(&engine);
        sheetScene.setData("import QtQuick\nimport Tunora.Auth\nAuthenticationView { anchors.fill: parent }\n", QUrl());
        // Declared after the client and the session, so at the end of each run it is destroyed
        // before them. The name hides the outer view, whose window is still reached through the
        // reference.
        std::unique_ptr<QObject> view(sheetScene.createWithInitialProperties({{QStringLiteral("authSession"), QVariant::fromValue<QObject *>(&session)}}));
        auto *item = qobject_cast<QQuickItem *>(view.get());
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(sheetScene.errorString()));
            return 1;
        }
        item->setParentItem(window.contentItem());
        item->setSize(window.size());
        auto *model = item->property("model").value<AuthenticationViewModel *>();
        model->startGoogleSignIn();
        if (!QTest::qWaitFor([&] { return browser->opened.size() == 1; }, 30000)) {
            std::fprintf(stderr, "the Google sign-in never opened its page\n");
            return 1;
        }
        const QUrl provider = browser->opened.first();
        // Form-encoded: a bare "+" would arrive as a space, and the address would ask for no check.
        const QByteArray email = QUrl::toPercentEncoding("bench" + QString::number(run) + "+check@tunora.test");
        const auto [posted, location] = browse(QUrl(provider.toString(QUrl::RemoveQuery)),
                                               "attempt=" + formValue(provider, "attempt") + "&email_address=" + email + "&email_verified=true");
        // This callback is not timed. It brings the client the provider's answer, after which the
        // client has to open the check page.
        if (posted != 302 || !client->handleCallback(QUrl(QString::fromUtf8(location)))) {
            std::fprintf(stderr, "the provider page answered %d: %s\n", posted, location.constData());
            return 1;
        }
        if (!QTest::qWaitFor([&] { return browser->opened.size() == 2; }, 30000)) {
            std::fprintf(stderr, "the check page never opened (%s%s)\n", qPrintable(model->continuationErrorText()),
                         qPrintable(model->errorMessageText()));
            return 1;
        }
        const QUrl check = browser->opened.at(1);
        // The answer's redirect is the callback that gets timed, so the form returns the
        // redirect_url that came with the check page's address.
        const auto [checked, callback] = browse(QUrl(check.toString(QUrl::RemoveQuery)),
                                                "attempt=" + formValue(check, "attempt") + "&redirect_url=" + formValue(check, "redirect_url"));
        if (checked != 302) {
            std::fprintf(stderr, "the check page answered %d: %s\n", checked, callback.constData());
            return 1;
        }
        double shownAt = -1;
        bool armed = true;
        // Looks through the view's items on each frame until the form is found, then armed stops
        // the search.
        auto frames = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
            if (armed && findItem(item, QStringLiteral("profileDetailsForm"))) {
                shownAt = clock.nsecsElapsed() / 1e6;
                armed = false;
            }
        }, Qt::DirectConnection);
        // Started after the check page has answered, so posting that form is not counted, but the
        // client's own requests after the callback are.
        clock.start();
        // The result is not looked at here: a callback the client turns down ends in the time-out
        // below.
        client->handleCallback(QUrl(QString::fromUtf8(callback)));
        if (!QTest::qWaitFor([&] { return shownAt >= 0; }, 30000)) {
            std::fprintf(stderr, "the completion form never showed\n");
            return 1;
        }
        // The handler refers to this run's locals, so it has to be cut off before they go out of
        // scope.
        QObject::disconnect(frames);
        resumes.append(shownAt);
    }
    std::printf("Bot check's callback to the next screen: median %.1f ms, min %.1f ms, max %.1f ms (5 runs)\n", median(resumes),
                *std::min_element(resumes.cbegin(), resumes.cend()), *std::max_element(resumes.cbegin(), resumes.cend()));
    return 0;
}
