// The article page over the local backend's news, in its sheet in a 1180 x 720 window:
//  - a card to its article's first frame: the time from opening the sheet on an article of the
//    store's list to the first frame that shows the article's page, 10 rounds over every article;
//  - the longest article scrolled from top to bottom, one step per frame, after its comments have
//    loaded: frames per second and the longest frame.
// Run with the offscreen platform and the software renderer:
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software tunora_news_frames
#include "FrameBench.h"
#include "MusicLibrary.h"
#include "NewsDetailViewModel.h"
#include "PageBench.h"
#include "SupabaseCatalogRepository.h"
#include "SupabaseNewsRepository.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_NewsPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_News_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PlaybackPlugin)

using namespace tunora;

int main(int argc, char **argv)
{
    bench::PageBench harness(argc, argv, {.devserver = TUNORA_DEVSERVER_BINARY, .data = TUNORA_DEVSERVER_DATA_DIR,
                                          .cachePictures = false});
    if (!harness.backend.started())
        return 1;
    AppConfiguration configuration = harness.configuration();
    configuration.tunoraAPIURL = harness.server().origin();
    auto news = std::make_shared<SupabaseNewsRepository>(configuration, nullptr, harness.http);
    MusicLibrary library(std::make_shared<SupabaseCatalogRepository>(configuration, std::make_shared<URLSessionHTTPClient>()),
                         nullptr, nullptr, nullptr, news);
    tunora::test::waitFor(library.loadNews(true));
    if (library.news().isEmpty()) {
        std::fprintf(stderr, "the backend answered no news\n");
        return 1;
    }
    NewsDetailViewModel::setDefaults(&library, nullptr);
    if (!harness.showWindow())
        return 1;

    QQuickWindow &window = harness.window();
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.News\nItem { anchors.fill: parent\n"
                      "property alias sheet: sheet\nNewsArticleSheet { id: sheet } }",
                      QUrl());
    std::unique_ptr<QObject> rootObject(component.create());
    auto *root = qobject_cast<QQuickItem *>(rootObject.get());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    QObject *sheet = root->property("sheet").value<QObject *>();

    const auto pageOnScreen = [&]() -> QQuickItem * {
        auto *stack = sheet->findChild<QQuickItem *>(QStringLiteral("articleStack"));
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    };

    // A card's tap: the sheet opens on the article; timed to the first frame with its page.
    QList<double> opens;
    for (int round = 0; round < 10; ++round) {
        for (const NewsArticle &article : library.news()) {
            QElapsedTimer clock;
            double shown = -1;
            bool present = false;
            QMetaObject::Connection frames = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
                if (present && shown < 0)
                    shown = clock.nsecsElapsed() / 1e6;
            }, Qt::DirectConnection);
            clock.start();
            sheet->setProperty("article", QVariantMap{{"id", article.id}});
            QMetaObject::invokeMethod(sheet, "open");
            present = pageOnScreen() != nullptr;
            window.requestUpdate();
            (void)bench::waitUntil([&] {
                if (!present && pageOnScreen()) {
                    present = true;
                    window.requestUpdate();
                }
                return shown >= 0;
            }, 5000);
            QObject::disconnect(frames);
            opens.append(shown);
            QMetaObject::invokeMethod(sheet, "close");
            bench::runEventLoop(30);
        }
    }
    std::printf("card to article, %lld opens: median %.1f ms, 90th %.1f ms, worst %.1f ms\n", qint64(opens.size()),
                bench::percentile(opens, 0.5), bench::percentile(opens, 0.9), bench::percentile(opens, 1.0));

    // The longest article, scrolled one step per frame once its comments are in.
    const NewsArticle *longest = &library.news().first();
    for (const NewsArticle &article : library.news()) {
        if (article.content.value_or(QString()).size() > longest->content.value_or(QString()).size())
            longest = &article;
    }
    sheet->setProperty("article", QVariantMap{{"id", longest->id}});
    QMetaObject::invokeMethod(sheet, "open");
    (void)bench::waitUntil([&] { return pageOnScreen() != nullptr; }, 5000);
    QQuickItem *page = pageOnScreen();
    auto *model = page->property("model").value<NewsDetailViewModel *>();
    (void)bench::waitUntil([&] { return !model->isLoadingComments(); }, 10000);
    QQuickItem *scroller = bench::findItem(page, QStringLiteral("scroller"));
    bench::runEventLoop(300);
    const double end = scroller->property("contentHeight").toDouble() - scroller->height();
    QList<double> frameTimes;
    QElapsedTimer since;
    bool done = false;
    double y = 0;
    QMetaObject::Connection frames = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (since.isValid())
            frameTimes.append(since.nsecsElapsed() / 1e6);
        since.start();
        y += 12;
        if (y >= end) {
            done = true;
            return;
        }
        QMetaObject::invokeMethod(scroller, [&] { scroller->setProperty("contentY", y); }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    // A first step of its own: a position the view already has draws no frame.
    y = 1;
    scroller->setProperty("contentY", y);
    window.requestUpdate();
    (void)bench::waitUntil([&] { return done; }, 60000);
    QObject::disconnect(frames);
    double total = 0;
    for (double t : frameTimes)
        total += t;
    const qsizetype over = std::count_if(frameTimes.begin(), frameTimes.end(), [](double t) { return t > 33; });
    std::printf("scrolling \"%s\" (%.0f px), %lld frames: %.1f fps, median %.1f ms, worst %.1f ms, %lld over 33 ms\n",
                qPrintable(longest->title), end, qint64(frameTimes.size()),
                frameTimes.isEmpty() ? 0 : 1000.0 * frameTimes.size() / total, bench::percentile(frameTimes, 0.5),
                bench::percentile(frameTimes, 1.0), qint64(over));
    NewsDetailViewModel::setDefaults(nullptr, nullptr);
    return 0;
}
