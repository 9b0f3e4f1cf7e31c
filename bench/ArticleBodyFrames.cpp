// A long article body in a page-sized column: from the body's text arriving to the first frame
// that draws it, then a steady scroll to the end and back, one step per frame. Pictures point at
// a host that does not answer, so they stay on their placeholders. Run under Xvfb with the
// software renderer:
//   QT_QUICK_BACKEND=software xvfb-run -a -s "-screen 0 1280x800x24" tunora_article_frames
#include "BenchPictures.h"
#include "FrameBench.h"
#include "PageBench.h"
#include "URLSessionHTTPClient.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_News_MarkdownPlugin)

using namespace tunora;

namespace {

QString longArticle()
{
    QString text;
    for (int section = 0; section < 12; ++section) {
        text += QStringLiteral("## Part %1 of the story\n\n").arg(section + 1);
        for (int p = 0; p < 4; ++p)
            text += QStringLiteral("The **festival** opened with *twelve* acts across three stages, and "
                                   "[the programme](https://tunora.app/events/kigali-jazz) sold out in two days. "
                                   "Organisers said `early-bird` passes went fastest, and the ~~old~~ new venue "
                                   "held eight thousand people through the night.\n\n");
        text += QStringLiteral("> \"Every song should feel like a street corner at dusk,\" the singer said.\n\n"
                               "- Three new stages\n- Free entry before 6 PM\n- Shuttle buses from town\n\n"
                               "```text\n01 Imvura\n02 Umutima\n03 Kigali by night\n```\n\n");
        text += QStringLiteral("![Stage %1](https://pictures.invalid/stage-%1.jpg)\n\n---\n\n").arg(section);
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The app's picture cache, as the page has it; the pictures' host does not answer.
    const bench::BenchPictures pictures(std::make_shared<URLSessionHTTPClient>());
    bench::BenchWindow view;
    QQmlEngine &engine = view.engine;
    QQuickWindow &window = view.window;
    window.setColor(QColor(22, 21, 26));
    if (!view.exposed())
        return 1;
    // As the app's window does: views made asynchronously are made between its frames.
    engine.setIncubationController(window.incubationController());
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tunora.News.Markdown\n"
                      "Flickable {\n"
                      "    property alias content: body.content\n"
                      "    contentHeight: body.height + 48\n"
                      "    MarkdownArticleRenderer { id: body; x: 32; y: 24; width: 760 }\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create()));
    if (!page) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    page->setParentItem(window.contentItem());
    page->setSize(window.size());
    int frames = 0;
    QElapsedTimer sinceFrame;
    QList<double> intervals;
    bool scrolling = false;
    double step = 12;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        ++frames;
        if (!scrolling)
            return;
        intervals.append(sinceFrame.nsecsElapsed() / 1e6);
        sinceFrame.restart();
        const double end = page->property("contentHeight").toDouble() - page->height();
        double y = page->property("contentY").toDouble() + step;
        if (y >= end || y <= 0)
            step = -step;
        page->setProperty("contentY", std::clamp(y, 0.0, end));
    });
    bench::runEventLoop(300);
    // The page has drawn text before an article arrives in the app: fonts and the block views'
    // types are loaded by then, so a short body with every kind goes first.
    page->setProperty("content", QStringLiteral("# A\n\n## B\n\n### C\n\nText **b** *i* `c` ~~s~~ [l](https://x.test)\n\n"
                                                "> q\n\n- b\n\n```\ncode\n```\n\n---\n"));
    bench::runEventLoop(300);
    page->setProperty("content", QString());
    bench::runEventLoop(100);

    QString article = longArticle();
    // --without-pictures: the same body without its picture lines, to tell their cost apart.
    if (QCoreApplication::arguments().contains(QStringLiteral("--without-pictures")))
        article.remove(QRegularExpression(QStringLiteral("!\\[[^\n]*\n")));
    QElapsedTimer clock;
    clock.start();
    const int before = frames;
    page->setProperty("content", article);
    const double madeMs = clock.nsecsElapsed() / 1e6;
    bench::waitUntil([&] { return frames > before; }, 5000);
    const double firstFrame = clock.nsecsElapsed() / 1e6;

    scrolling = true;
    sinceFrame.start();
    page->setProperty("contentY", 1.0);
    bench::waitUntil([&] { return intervals.size() >= 600; }, 60000);
    intervals.removeFirst();
    double total = 0;
    int over33 = 0;
    int within = 0;
    for (double interval : intervals) {
        total += interval;
        over33 += interval > 33.0;
        within += interval <= 16.7;
    }
    std::printf("article of %lld characters, %.0f px tall\n", qlonglong(article.size()),
                page->property("contentHeight").toDouble());
    std::printf("text to first frame: %.1f ms (%.1f ms of it making the blocks)\n", firstFrame, madeMs);
    std::printf("scroll: %lld frames, %.1f fps, %.1f%% within 16.7 ms, median %.1f / 95th %.1f / longest %.1f ms, "
                "%d over 33 ms\n",
                qlonglong(intervals.size()), 1000.0 * intervals.size() / total, 100.0 * within / intervals.size(),
                bench::percentile(intervals, 0.5), bench::percentile(intervals, 0.95),
                bench::percentile(intervals, 1.0), over33);
    page.reset();
    return 0;
}
