// The events pages over 100 scripted events: each keystroke of a ten-letter query typed into the
// events page's search field, timed to the frame that shows its filtered list, and an event pushed
// to its page, timed to the first frame of its loaded content. Run with the offscreen platform and
// the software renderer:
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software tunora_events_frames
#include "../tests/catalog/FakeRepositories.h"
#include "EventDetailViewModel.h"
#include "EventsViewModel.h"
#include "FrameBench.h"
#include "MusicLibrary.h"
#include "PageBench.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Measures how quickly the events pages reach the screen, with scripted repositories answering in
// place of a backend. One library, filled once at the start, feeds both measurements, and both
// draw into the same window. The search page is timed first and destroyed before the detail pages
// are made one after another. Pages get the library and navigator as plain pointers, so those
// objects have to outlive every page.
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PagesPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_EventsPlugin)

using namespace tunora;

namespace {

// Longest wait for one sample, in ms. With 30 keystrokes and 20 pages, waits that all ran out
// would add 100 s to the run.
constexpr int frameLimitMs = 2000;

// Both lists hold five entries, so a name always comes with the same venue: event 7 is "Kigali Up
// 7" at "Camp Kigali". Dates step three days, from 2025-01-01 to 2025-10-25 for event 99.
QList<Event> scriptedEvents()
{
    const QStringList venues{"Kigali Arena", "BK Arena", "Camp Kigali", "Rubavu Beach", "Freedom Hall"};
    const QStringList names{"Afrobeat Night", "Jazz Junction", "Kigali Up", "Acoustic Evening", "Open Mic"};
    QList<Event> events;
    for (int i = 0; i < 100; ++i) {
        Event event;
        event.id = QStringLiteral("event-%1").arg(i);
        event.slug = event.id;
        event.title = QStringLiteral("%1 %2").arg(names.at(i % names.size())).arg(i);
        event.eventDate = QDate(2025, 1, 1).addDays(i * 3).toString(Qt::ISODate);
        event.eventTime = QStringLiteral("7 PM");
        event.venue = venues.at(i % venues.size());
        event.address = QStringLiteral("KG %1 Ave, Kigali").arg(i);
        // Events 0, 3, 6 and so on have no link, so pages are drawn both with and without one.
        event.ctaUrl = i % 3 ? std::optional<QString>(QStringLiteral("https://tickets.example/%1").arg(i)) : std::nullopt;
        events.append(event);
    }
    return events;
}

void report(const char *what, const QList<double> &timings)
{
    std::printf("%s: %lld, median %.1f ms, worst %.1f ms\n", what, qint64(timings.size()),
                bench::percentile(timings, 0.5), bench::percentile(timings, 1.0));
    for (double timing : timings)
        std::printf("  %.1f", timing);
    std::printf("\n");
    // Flushed so that the keystroke figures appear before the page runs begin, even when output
    // goes to a pipe.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    auto events = std::make_shared<tunora::test::FakeEventsRepository>();
    MusicLibrary library(std::make_shared<tunora::test::FakeCatalogRepository>(), nullptr, nullptr, events, nullptr);
    // The answer has to be in place before the load below asks for it.
    events->all.answer(scriptedEvents());
    QCoro::waitFor(library.loadAllEvents(true));

    bench::BenchWindow view;
    QQuickWindow &window = view.window;
    if (!view.exposed())
        return 1;
    QObject *navigator = view.navigator();

    const auto make = [&](const QByteArray &type, const QVariantMap &properties) {
        QQmlComponent component(&view.engine);
        component.setData("import Tunora.Events\n" + type + " {}\n", QUrl());
        std::unique_ptr<QQuickItem> page = view.makePage(component, properties);
        if (!page)
            std::exit(1);
        return page;
    };

    // Typing: each key press into the focused search field to the frame that follows it.
    std::unique_ptr<QQuickItem> list = make("EventsView", {{"navigator", QVariant::fromValue(navigator)},
                                                           {"library", QVariant::fromValue<QObject *>(&library)},
                                                           {"isOnScreen", true}});
    auto *model = list->property("model").value<EventsViewModel *>();
    model->setActiveTab(QStringLiteral("All"));
    bench::runEventLoop(200);
    QQuickItem *field = bench::findItem(list.get(), QStringLiteral("searchField"));
    // Key events go to the window, which passes them to the item holding focus.
    field->forceActiveFocus();
    bench::runEventLoop(100);
    QList<double> keystrokes;
    const QString query = QStringLiteral("kigaliaren"); // ten letters; the list narrows, then empties
    for (int round = 0; round < 3; ++round) {
        for (const QChar letter : query) {
            QElapsedTimer clock;
            double shown = -1;
            const QString before = model->query();
            QMetaObject::Connection frames = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
                // A frame swapped before the model has taken the letter doesn't count, and only
                // the first one after it sets the time.
                if (shown < 0 && model->query() != before)
                    shown = clock.nsecsElapsed() / 1e6;
            }, Qt::DirectConnection);
            clock.start();
            QTest::keyClick(&window, letter.toLatin1());
            (void)bench::waitUntil([&] { return shown >= 0; }, frameLimitMs);
            // The handler captures this iteration's locals while the window lives on, so it must
            // go before they do. A key whose frame never came is recorded as -1.
            QObject::disconnect(frames);
            keystrokes.append(shown);
        }
        // Without this the next round would add to the ten letters already typed.
        model->resetFilters();
        bench::runEventLoop(100);
    }
    report("keystroke to its list's frame", keystrokes);
    // Also ends the life of `model` and `field`, which belong to this page.
    list.reset();

    // An event pushed to its page: made on screen, to the first frame of its content.
    QList<double> pages;
    const QList<Event> all = library.allEvents();
    for (int i = 0; i < 20; ++i) {
        // Scripted before the page is made, since the page may ask for its event while being
        // built. Steps of five reach event 95, within the 100.
        events->event.answer(all.at(i * 5));
        bench::ContentFrame content(window);
        std::unique_ptr<QQuickItem> page =
            make("EventDetailView", {{"navigator", QVariant::fromValue(navigator)},
                                     {"library", QVariant::fromValue<QObject *>(&library)},
                                     {"slug", all.at(i * 5).slug},
                                     {"isOnScreen", true}});
        auto *detail = page->property("model").value<EventDetailViewModel *>();
        const auto check = [&] { content.check(detail->content() == EventDetailViewModel::Content::Loaded); };
        QMetaObject::Connection state = QObject::connect(detail, &EventDetailViewModel::stateChanged, check);
        // The content may already have loaded inside make(), before the connection existed, and
        // then no further signal need come.
        check();
        (void)bench::waitUntil([&] { return content.shown() >= 0; }, frameLimitMs);
        QObject::disconnect(state);
        pages.append(content.shown());
    }
    report("event page pushed to its drawn content", pages);
    return 0;
}
