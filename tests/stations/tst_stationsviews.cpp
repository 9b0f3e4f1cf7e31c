/*
 * Loads the stations page and the station page from QML into a real window, with repositories
 * whose answers each test scripts. A test first tells the fake to answer, fail or hold, then
 * creates the page, waits for the state it expects and inspects items, pixels, focus or accessible
 * names. Setup builds a fresh library and player for each case, and cleanup tears them down in a
 * fixed order, then checks that no warnings were recorded. The last tests place the pages inside
 * the section stack and the full shell, to follow the focus into a station and back.
 */
#include "../catalog/FakeRepositories.h"
#include "AccessibleTree.h"
#include "CatalogError.h"
#include "FocusEventLog.h"
#include "ImageCache.h"
#include "KeyboardWalk.h"
#include "MacSidebarItem.h"
#include "MusicLibrary.h"
#include "PageViewFixture.h"
#include "PlaybackRig.h"
#include "TestPictures.h"
#include "QmlHarness.h"
#include "URLSessionHTTPClient.h"
#include "VisibleItems.h"
#include "TextsInPlace.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are static plugins, so each has to be named here to be linked in and registered.
// Without its line, an import such as Tunora.Stations in the snippets below would not resolve. The
// macros belong at global scope.
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PagesPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_DownloadsPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_StationsPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

// Builds stations numbered from 1, with differences the tests rely on: only the first has a custom
// cover, only the second is liked, and the song count equals the number. The tags in the names
// have to survive as plain characters in the texts and the accessible names.
QList<Station> someStations(int count)
{
    QList<Station> list;
    for (int i = 1; i <= count; ++i)
        list.append(Station{.id = QStringLiteral("st%1").arg(i), .name = QStringLiteral("<b>Station %1</b>").arg(i),
                            .slug = QStringLiteral("station-%1").arg(i), .hasCustomCover = i == 1,
                            .playCount = 1234567, .isLiked = i == 2, .songCount = i});
    return list;
}

// Builds a station whose total is two more than the songs it lists, so the two numbers on the page
// cannot be confused: three songs show as "3 songs" and "· 5 total". Ids and titles count from 0
// but positions from 1, and only the first song has a genre.
StationDetail someDetail(int songs)
{
    StationDetail detail{Station{.id = "st", .name = "<i>Night Drive</i>", .slug = "night-drive",
                                 .description = "City lights", .likeCount = 3, .songCount = songs + 2},
                         {}};
    for (int i = 0; i < songs; ++i)
        detail.songs.append(StationSong{.id = QStringLiteral("s%1").arg(i), .title = QStringLiteral("Song %1").arg(i),
                                        .slug = QStringLiteral("song-%1").arg(i), .artistId = "a",
                                        .artistName = "Artist", .primaryGenre = i == 0 ? std::optional<QString>("Afrobeat")
                                                                                       : std::nullopt,
                                        .position = i + 1});
    return detail;
}

// A pixel of the accent colour (255, 173, 136), give or take what antialiasing blends in.
bool showsAccent(const QImage &picture, QQuickItem *item)
{
    // Item coordinates become scene coordinates and serve directly as pixel positions, which holds
    // while one scene unit is one pixel of the picture. Clipping to the picture keeps pixelColor
    // in range for an item partly outside; an item wholly outside leaves nothing to scan and gives
    // false.
    const QRect area = item->mapRectToScene(item->boundingRect()).toAlignedRect() & picture.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // A band around the accent: red above 200, green from 131 to 199, blue from 96 to 169.
            // One matching pixel is enough, because a thin spinner or a small mark covers little
            // of its own box.
            if (c.red() > 200 && c.green() > 130 && c.green() < 200 && c.blue() > 95 && c.blue() < 170)
                return true;
        }
    }
    return false;
}

// Collects the texts below an item, parents before children, in the order of the child items. It
// reads the text property, so the result is the full string even where the drawing is cut short
// with an ellipsis.
QStringList visibleTexts(QQuickItem *root)
{
    QStringList texts;
    // A hidden item ends its whole branch, since its children cannot show either. Opacity and
    // clipping are not considered.
    if (!root->isVisible())
        return texts;
    // Matching by inheritance also takes in types derived from Text, such as Label.
    if (root->inherits("QQuickText"))
        texts.append(root->property("text").toString());
    for (QQuickItem *child : root->childItems())
        texts += visibleTexts(child);
    return texts;
}

} // namespace

// The stations page and the station page as the user meets them: no QML warning, the states and
// their texts, Tab through every control with Return acting, and the names a screen reader reads.
class StationsViewsTest : public QObject, private PageViewFixture {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test, so all the tests share one picture cache.
    void initTestCase()
    {
        openPictureCache(std::make_shared<URLSessionHTTPClient>());
    }

    // QTest calls this before every test function and again for every data row, so scripted
    // answers and call counts never carry over from one case to the next.
    void init()
    {
        openHarness();
        openNavigator();
        // The test and the library share this object, so a test can still change or release
        // answers after the page has asked for them.
        m_stations = std::make_shared<FakeStationsRepository>();
        m_library = std::make_unique<MusicLibrary>(std::make_shared<FakeCatalogRepository>(), nullptr, m_stations,
                                                   nullptr, nullptr);
        m_rig = std::make_unique<PlaybackRig>(true);
        m_rig->start();
    }

    // The order matters. The page goes first, which ends the requests it was waiting for; the
    // services it used go only after that, and the warnings are checked last so that those raised
    // during teardown count too.
    void cleanup()
    {
        m_harness.reset();
        // Held answers end as cancelled before their services go.
        QTRY_COMPARE(m_stations->stations.waiting(), 0);
        QTRY_COMPARE(m_stations->detail.waiting(), 0);
        // Objects handed to deleteLater are destroyed now, while the library and the player they
        // may refer to still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        closeHarness();
        m_library.reset();
        m_rig.reset();
        verifyNoWarnings();
    }

    // Each row pairs the repository's behaviour and the connection with the one part that has to
    // show and a text to find in it; an empty text means there is none to look for.
    void stationsPageStates_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("text");
        QTest::addRow("loading") << "held" << true << "loadingIndicator" << "";
        QTest::addRow("empty") << "empty" << true << "emptyNotice" << "No stations found";
        QTest::addRow("failed") << "failed" << true << "errorState" << "The catalog request failed (503).";
        QTest::addRow("grid") << "filled" << true << "stationGrid" << "<b>Station 1</b>";
        // Being offline replaces the spinner with the offline notice, but an answer that has
        // arrived wins: in the next row the empty list is still shown as empty.
        QTest::addRow("offline while loading") << "held" << false << "offlinePageView" << "Connect to the internet to browse stations.";
        QTest::addRow("offline and empty") << "empty" << false << "emptyNotice" << "No stations found";
    }

    // The repository is scripted before the page is created, because the page asks for its list by
    // itself once it is on screen.
    void stationsPageStates()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, online);
        QFETCH(QString, shown);
        QFETCH(QString, text);
        if (scenario == u"held")
            m_stations->stations.hold();
        else if (scenario == u"failed")
            m_stations->stations.fail(CatalogError::server(503));
        else
            m_stations->stations.answer(scenario == u"empty" ? QList<Station>{} : someStations(3));
        QQuickItem *page = showStations(online);
        QVERIFY(page);
        QQuickItem *item = findItem(page, shown);
        QVERIFY(item);
        QTRY_VERIFY(item->isVisible());
        // The states exclude each other, so the other three or four parts must be hidden once the
        // expected one is visible.
        for (const char *other : {"loadingIndicator", "emptyNotice", "errorState", "stationGrid"}) {
            if (shown != QLatin1String(other))
                QVERIFY2(!findItem(page, other)->isVisible(), other);
        }
        // Retried, since the texts may settle a little after the item becomes visible. The message
        // lists what was there instead.
        if (!text.isEmpty())
            QTRY_VERIFY2(visibleTexts(page).contains(text), qPrintable(visibleTexts(page).join(u'|')));
    }

    // Tab reaches the search field, the chips and every card; Return on a card pushes only its
    // station; the names a screen reader reads are the chips' titles (checked when selected) and
    // the cards' names.
    void stationsPageKeyboard()
    {
        // Six cards, the search field and three chips make ten stops to be found.
        m_stations->stations.answer(someStations(6));
        QQuickItem *page = showStations(true);
        QTRY_VERIFY(findItem(page, "stationGrid")->isVisible());
        QStringList reached;
        QQuickWindow &window = m_harness->window();
        // Fourteen presses leave some room beyond those ten stops. The loop ends early at the
        // first name met twice, which means the focus has come round.
        for (int i = 0; i < 14; ++i) {
            QTest::keyClick(&window, Qt::Key_Tab);
            QQuickItem *focused = window.activeFocusItem();
            QVERIFY(focused);
            // The input's text is what has been typed, here nothing, so the field gets a label of
            // its own for the list.
            const QString name = focused->objectName() == u"searchInput" ? QStringLiteral("search")
                                                                          : focused->property("text").toString();
            if (reached.contains(name))
                break;
            reached.append(name);
        }
        // The order is fixed only for the search field and the chips; the cards just have to be
        // reached.
        QCOMPARE(reached.mid(0, 4), (QStringList{"search", "Trending", "Popular", "Recent"}));
        for (int i = 1; i <= 6; ++i)
            QVERIFY2(reached.contains(QStringLiteral("<b>Station %1</b>").arg(i)), qPrintable(reached.join(u'|')));

        QQuickItem *trending = findItem(page, "sortChip_trending");
        QQuickItem *popular = findItem(page, "sortChip_popular");
        QAccessibleInterface *chip = QAccessible::queryAccessibleInterface(trending);
        QVERIFY(chip);
        QCOMPARE(chip->text(QAccessible::Name), QString("Trending"));
        // Trending is the sort a fresh page starts with, and Popular must not be marked as well.
        QVERIFY(chip->state().checked);
        QVERIFY(!QAccessible::queryAccessibleInterface(popular)->state().checked);

        // Return on the focused card opens that station.
        while (!window.activeFocusItem()->property("text").toString().contains(u"Station 2"))
            QTest::keyClick(&window, Qt::Key_Tab);
        QCOMPARE(QAccessible::queryAccessibleInterface(window.activeFocusItem())->text(QAccessible::Name),
                 QString("<b>Station 2</b>"));
        QTest::keyClick(&window, Qt::Key_Return);
        QCOMPARE(pushed().size(), 1);
        // The destination carries the slug, "station-2", and not the id "st2".
        QCOMPARE(pushed()[0].toMap(), (QVariantMap{{"kind", "station"}, {"value", "station-2"}}));
        // Opening a station must not start playing it.
        QVERIFY(m_rig->controller().queue().isEmpty());

        // Return on a chip selects it.
        popular->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, Qt::Key_Return);
        // Retried because the selection is read back through the accessible state, as a screen
        // reader would, and may follow the key a moment later.
        QTRY_VERIFY(QAccessible::queryAccessibleInterface(popular)->state().checked);
    }

    // The texts tie in with someDetail: the filled station lists 3 songs of 5, the empty one 0 of
    // 2.
    void stationPageStates_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("texts");
        QTest::addRow("loading") << "held" << "loadingIndicator" << QStringList{};
        QTest::addRow("not found") << "missing" << "errorState" << QStringList{"This item is no longer available.", "Try Again"};
        QTest::addRow("a station") << "filled" << "stationContent"
                                   << QStringList{"<i>Night Drive</i>", "City lights", "3 songs", "· 5 total", "Play Station", "Like", "Afrobeat"};
        QTest::addRow("no songs") << "empty" << "stationContent" << QStringList{"0 songs", "· 2 total", "Play Station"};
    }

    // Works like the test of the stations page, but through the detail answer. Several texts can
    // be required of one state.
    void stationPageStates()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, shown);
        QFETCH(QStringList, texts);
        if (scenario == u"held")
            m_stations->detail.hold();
        else if (scenario == u"missing")
            m_stations->detail.fail(CatalogError::notFound());
        else
            m_stations->detail.answer(someDetail(scenario == u"empty" ? 0 : 3));
        QQuickItem *page = showStation(false);
        QTRY_VERIFY(findItem(page, shown)->isVisible());
        for (const QString &text : texts)
            QTRY_VERIFY2(visibleTexts(page).contains(text), qPrintable(text + QStringLiteral(" in ") + visibleTexts(page).join(u'|')));
        // With no songs there is nothing to play, so the button stays visible but is disabled.
        if (scenario == u"empty")
            QVERIFY(!findItem(page, "playStationButton")->isEnabled());
    }

    // Tab reaches "Play Station", "Like" and every row; Return on a row plays the station from it;
    // signed out, Like opens the sign-in sheet and sends nothing.
    void stationPageKeyboard()
    {
        // Three songs give five stops: the two buttons and the rows.
        m_stations->detail.answer(someDetail(3));
        QQuickItem *page = showStation(false);
        QTRY_VERIFY(findItem(page, "stationContent")->isVisible());
        QQuickWindow &window = m_harness->window();
        QStringList reached;
        // Eight presses are more than the five stops need. The sixth Tab comes back to a name
        // already seen and ends the loop there.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(&window, Qt::Key_Tab);
            const QString name = QAccessible::queryAccessibleInterface(window.activeFocusItem())->text(QAccessible::Name);
            if (reached.contains(name))
                break;
            reached.append(name);
        }
        // Names and order are compared exactly, so an additional stop without a purpose would fail
        // here. Each row is announced by title and artist together.
        QCOMPARE(reached, (QStringList{"Play Station", "Like", "Song 0, Artist", "Song 1, Artist", "Song 2, Artist"}));

        // Tab back to the second row and play from it.
        QTest::keyClick(&window, Qt::Key_Tab, Qt::ShiftModifier);
        // The loop above ended back on "Play Station", so the first Shift+Tab goes to the last
        // row, Song 2, and this one to Song 1.
        QTest::keyClick(&window, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(window.activeFocusItem()->property("text").toString(), QString("Song 1, Artist"));
        QTest::keyClick(&window, Qt::Key_Return);
        // The whole station goes into the queue and not just the chosen song: the row after it is
        // at index 2, while playback stands at index 1, the row that was pressed.
        QTRY_VERIFY(m_rig->controller().queue().size() >= 3);
        QCOMPARE(m_rig->controller().queue().at(2).song.id, QString("s2"));
        QCOMPARE(m_rig->controller().currentIndex(), 1);

        QQuickItem *like = findItem(page, "likeButton");
        like->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, Qt::Key_Space);
        QObject *sheet = nullptr;
        // The sheet is looked for among the QObject children, because a popup need not be a visual
        // child of the page as the other items are.
        for (QObject *object : page->findChildren<QObject *>()) {
            if (object->objectName() == u"signInSheet")
                sheet = object;
        }
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("visible").toBool());
        // The like must not reach the repository while nobody is signed in.
        QCOMPARE(m_stations->like.calls(), 0);
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        // The like button that opened the sheet has the focus again.
        QTRY_COMPARE(window.activeFocusItem(), like);
    }

    // The cards as a user sees them: each one's badges and liked mark, the orange-to-pink
    // gradient running diagonally where a station has no cover, and the card's shadow.
    void stationCardLooks()
    {
        // Two stations are enough: the first is custom and not liked, the second liked and not
        // custom, so each mark is checked both present and absent.
        m_stations->stations.answer(someStations(2));
        QQuickItem *page = showStations(true);
        QTRY_VERIFY(findItem(page, "stationGrid")->isVisible());
        // The window has to be on screen before grabWindow, or the picture may hold nothing that
        // was drawn.
        QVERIFY(QTest::qWaitForWindowExposed(&m_harness->window()));
        QList<QQuickItem *> cards;
        // The list is collected again at every attempt, as the grid may not have made its cards
        // yet. The assignment keeps the last result for the checks below.
        QTRY_COMPARE((cards = findAll(page, "stationCard")).size(), 2);

        // The first is custom with one song, the second liked with two.
        QCOMPARE(visibleTexts(cards[0]).mid(0, 2), (QStringList{"Custom", "1 songs"}));
        QVERIFY(!findVisible(cards[0], "likedMark"));
        QVERIFY(!visibleTexts(cards[1]).contains("Custom"));
        QVERIFY(visibleTexts(cards[1]).contains("2 songs"));
        QVERIFY(findVisible(cards[1], "likedMark"));
        QVERIFY(showsAccent(m_harness->window().grabWindow(), findVisible(cards[1], "likedMark")));

        const QImage picture = m_harness->window().grabWindow();
        QQuickItem *card = cards[0];
        const qreal w = card->width();
        const qreal h = card->height();
        // Orange at the leading top; down one column the colour moves towards pink, which a
        // gradient running across alone would not do.
        const QColor high = pixelOf(picture, card, {w / 2 + 40, 40});
        // Taken in the same column as the pixel above it, only lower, so any difference can come
        // only from the vertical part of the gradient.
        const QColor low = pixelOf(picture, card, {w / 2 + 40, h / 2 + 30});
        QVERIFY2(high.red() > 240 && high.green() > 60 && high.blue() < 90, qPrintable(high.name()));
        // Towards pink, green falls and blue rises. Each has to move by at least 3 steps, so a
        // rounding difference of 1 or 2 does not pass for a gradient.
        QVERIFY2(high.green() - low.green() >= 3 && low.blue() - high.blue() >= 3,
                 qPrintable(high.name() + u' ' + low.name()));
        // Under the card the page is darkened by its shadow.
        const QColor background = pixelOf(picture, page, {2, page->height() - 2});
        // Two units below the card's lower edge and midway across, where only the shadow can
        // darken the page. The reference pixel lies in the page's bottom left corner, away from
        // the cards.
        const QColor shadow = pixelOf(picture, card, {w / 2, h + 2});
        QVERIFY2(sumOf(shadow) < sumOf(background) - 2, qPrintable(shadow.name() + u' ' + background.name()));
    }

    // Loading, the stations page and the station page show an accent spinner and no words.
    void loadingPlaceholders_data()
    {
        QTest::addColumn<bool>("stationPage");
        QTest::addRow("stations") << false;
        QTest::addRow("a station") << true;
    }
    void loadingPlaceholders()
    {
        QFETCH(bool, stationPage);
        // Both answers are held, so whichever page the row opens stays in its loading state for
        // the whole test.
        m_stations->stations.hold();
        m_stations->detail.hold();
        QQuickItem *page = stationPage ? showStation(false) : showStations(true);
        QVERIFY(QTest::qWaitForWindowExposed(&m_harness->window()));
        QQuickItem *placeholder = findItem(page, "loadingIndicator");
        QTRY_VERIFY(placeholder->isVisible());
        QCOMPARE(visibleTexts(placeholder), QStringList());
        // A new picture is grabbed at each attempt, because a spinner may show little of its
        // colour in a single frame.
        QTRY_VERIFY(showsAccent(m_harness->window().grabWindow(), placeholder));
    }

    // Without a cover the header is the full-width diagonal gradient from the page's very top,
    // square at its corners, under the dark scrim.
    void stationHeaderLooks()
    {
        // The detail has no cover address, which is the case in which the header draws its
        // gradient.
        m_stations->detail.answer(someDetail(2));
        QQuickItem *page = showStation(false);
        QTRY_VERIFY(findItem(page, "stationContent")->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&m_harness->window()));
        QQuickItem *header = findItem(page, "stationHeader");
        // No margin above or beside the header: its origin is the page's own, and with the width
        // check it spans the page from edge to edge.
        QCOMPARE(header->mapToItem(page, QPointF(0, 0)), QPointF(0, 0));
        QCOMPARE(header->width(), page->width());
        QCOMPARE(header->height(), 280.0);
        const QImage picture = m_harness->window().grabWindow();
        // The corner pixels are the gradient's own, darkened only by the scrim.
        const QColor corner = pixelOf(picture, page, {0, 0});
        // An outer corner pixel would show the page's background if the header were rounded. Here
        // it must be orange, with blue below 60.
        QVERIFY2(corner.red() > 200 && corner.green() > 80 && corner.blue() < 60, qPrintable(corner.name()));
        // The last pixel of the top row. Its blue has to be above 60 where the left corner's is
        // below, so the colour also changes across the width.
        const QColor trailing = pixelOf(picture, page, {page->width() - 1, 0});
        QVERIFY2(trailing.red() > 200 && trailing.blue() > 60, qPrintable(trailing.name()));
        // The station's name stands on the header's foot, 18 in.
        QQuickItem *name = findItem(page, "stationName");
        QCOMPARE(name->mapToItem(page, QPointF(0, 0)).x(), 18.0);
    }

    // Every text line of the station page keeps inside its place with 200 characters of words in
    // each text, at the page's width in the narrowest window.
    void longTextsStayInTheirPlaces()
    {
        // One string fills every name, description and genre, so each text line meets the same
        // strain.
        const QString words = longWords(200);
        StationDetail detail = someDetail(2);
        detail.station.name = words;
        detail.station.description = words;
        // Too large for 32 bits, so it needs the 64-bit count and also gives the longest number
        // the line has to hold in this file.
        detail.station.playCount = 9'876'543'210;
        detail.station.hasCustomCover = true;
        for (StationSong &song : detail.songs) {
            song.title = words;
            song.artistName = words;
            song.primaryGenre = words;
        }
        m_stations->detail.answer(detail);
        QQuickItem *page = showStation(false, {narrowestPageWidth, 900});
        QTRY_VERIFY(findItem(page, "stationContent")->isVisible());
        // The rows are made only as needed. Without waiting for one, the check below could pass on
        // a page that has no rows yet.
        QTRY_VERIFY(!findAll(page, "stationSongRow").isEmpty());
        // Gathers every misplaced text instead of stopping at the first, so one run reports them
        // all.
        const QStringList faults = textsOutOfPlace(page);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // A long station builds the rows in view, and the next ones as the page scrolls to them.
    void songRowsAreBuiltAsTheyScroll()
    {
        // With 300 songs, building every row would go far past the limits checked below.
        m_stations->detail.answer(someDetail(300));
        QQuickItem *page = showStation(false);
        QQuickItem *content = findItem(page, "stationContent");
        QTRY_VERIFY(content->isVisible());
        // Every row item in the scene, shown or not.
        const std::function<void(QQuickItem *, QStringList &)> collect = [&collect](QQuickItem *item, QStringList &titles) {
            if (item->objectName() == u"stationSongRow")
                titles.append(item->property("text").toString());
            // Walks on through hidden children as well, unlike visibleTexts, because a row that
            // was built but is not shown still costs its memory.
            for (QQuickItem *child : item->childItems())
                collect(child, titles);
        };
        // Counts afresh at each call, so it can be used inside a retry while rows come and go.
        const auto built = [&] {
            QStringList titles;
            collect(page, titles);
            return titles;
        };
        QTRY_VERIFY(built().contains("Song 0, Artist"));
        // Forty is a loose ceiling: it allows for rows prepared just outside the view, yet it is
        // far below 300.
        QVERIFY2(built().size() < 40, qPrintable(QString::number(built().size())));
        QVERIFY(!built().contains("Song 299, Artist"));
        // Jumps straight to the end: the largest contentY is the content's height less the height
        // of the view.
        content->setProperty("contentY", content->property("contentHeight").toReal() - content->height());
        QTRY_VERIFY(built().contains("Song 299, Artist"));
        // After the jump the count may be higher than before, but it must not grow with the length
        // of the station.
        QVERIFY2(built().size() < 80, qPrintable(QString::number(built().size())));
    }

    // A page opened for an empty slug asks nothing and fails as not found, with its retry.
    void anEmptySlugFails()
    {
        // Created here and not through showStation, since that helper always sets a slug.
        QQmlComponent component(&m_harness->engine());
        component.setData("import QtQuick\nimport Tunora.Stations\nStationDetailView {}", QUrl());
        QQuickItem *page = m_harness->create(component,
                                             {{"navigator", QVariant::fromValue(m_navigator.get())},
                                              {"library", QVariant::fromValue<QObject *>(m_library.get())},
                                              {"player", QVariant::fromValue<QObject *>(&m_rig->controller())},
                                              {"isOnScreen", true}},
                                             {900, 700});
        QQuickItem *error = findItem(page, "errorState");
        QTRY_VERIFY(error->isVisible());
        QVERIFY(!findItem(page, "loadingIndicator")->isVisible());
        QVERIFY(visibleTexts(error).contains("This item is no longer available."));
        QVERIFY(visibleTexts(error).contains("Try Again"));
        // Emits the button's signal directly, without a mouse or key, so the retry handler has run
        // by the time the next line reads the state.
        QMetaObject::invokeMethod(findItem(error, "retryButton"), "clicked");
        QVERIFY(error->isVisible());
        // Neither opening the page nor the retry may ask the repository, as there is no slug to
        // ask for.
        QCOMPARE(m_stations->detail.calls(), 0);
    }

    // Tab walks each page whole as a user does: every stop comes into view and has a name, past
    // what the window shows (24 cards in a lazy grid, 20 songs).
    void stationsPagesWalkByKeyboard_data()
    {
        // One flag chooses the page; the names expected for each are built in the test itself.
        QTest::addColumn<bool>("stationPage");
        QTest::addRow("stations") << false;
        QTest::addRow("a station") << true;
    }
    void stationsPagesWalkByKeyboard()
    {
        QFETCH(bool, stationPage);
        QStringList expected;
        QQuickItem *page = nullptr;
        // Both pages hold more than the 700-high window shows, so Tab has to scroll them and have
        // further items made on the way.
        if (stationPage) {
            m_stations->detail.answer(someDetail(20));
            page = showStation(true);
            QTRY_VERIFY(findItem(page, "stationContent")->isVisible());
            expected << "Play Station" << "Like";
            for (int i = 0; i < 20; ++i)
                expected << QStringLiteral("Song %1, Artist").arg(i);
        } else {
            m_stations->stations.answer(someStations(24));
            page = showStations(true);
            QTRY_VERIFY(findItem(page, "stationGrid")->isVisible());
            // These are the accessible names, so the search field appears under its spoken label
            // and not under the "search" made up in the earlier keyboard test.
            expected << "Search stations" << "Trending" << "Popular" << "Recent";
            for (int i = 1; i <= 24; ++i)
                expected << QStringLiteral("<b>Station %1</b>").arg(i);
        }
        const QStringList names = walkWithTab(m_harness->window(), page);
        // A failed check inside a helper returns only from that helper. Without this line the test
        // would go on with an incomplete walk.
        QVERIFY(!QTest::currentTestFailed());
        // Only the presence of each name is required, so the missing one is reported whatever the
        // order of the walk.
        for (const QString &name : expected)
            QVERIFY2(names.contains(name), qPrintable(name + QStringLiteral(" not in ") + names.join(u'|')));
    }

    // Every stop of both pages tells assistive tools (and a magnifier that follows them) the part
    // of it that shows, focused or not: scrolled so that a card, "Play Station" or a song row is
    // cut by the page's top, and the stops scrolled wholly out of sight say they are off screen.
    void everyStopTellsTheBoxItDraws_data()
    {
        // The cut column names the stop to scroll partly out of view, and the fraction says how
        // far. A row without a name leaves the page at its top.
        QTest::addColumn<bool>("stationPage");
        QTest::addColumn<QString>("cut");
        QTest::addColumn<qreal>("fraction");
        QTest::addRow("stations, at the top") << false << QString() << 0.0;
        QTest::addRow("stations, the first card cut") << false << "<b>Station 1</b>" << 0.6;
        QTest::addRow("stations, a card lower down cut") << false << "<b>Station 9</b>" << 0.3;
        QTest::addRow("a station, at the top") << true << QString() << 0.0;
        QTest::addRow("a station, Play Station cut") << true << "Play Station" << 0.6;
        QTest::addRow("a station, a song row cut") << true << "Song 4, Artist" << 0.8;
    }

    void everyStopTellsTheBoxItDraws()
    {
        QFETCH(bool, stationPage);
        QFETCH(QString, cut);
        QFETCH(qreal, fraction);
        // Switches accessibility on as an assistive tool would, before the page exists, so that
        // its items are created with it active.
        QAccessible::setActive(true);
        QQuickItem *page = nullptr;
        if (stationPage) {
            m_stations->detail.answer(someDetail(20));
            page = showStation(true);
            QTRY_VERIFY(findItem(page, "stationContent")->isVisible());
        } else {
            m_stations->stations.answer(someStations(24));
            page = showStations(true);
            QTRY_VERIFY(findItem(page, "stationGrid")->isVisible());
        }
        QVERIFY(QTest::qWaitForWindowExposed(&m_harness->window()));
        if (!cut.isEmpty()) {
            // Found by the name a screen reader would read, the same one the table uses.
            QQuickItem *stop = tabStopNamed(page, cut);
            QVERIFY2(stop, qPrintable(cut));
            QVERIFY(scrollPartlyOut(stop, fraction));
            // The case holds: the stop shows in part.
            const QRectF shown = shownPartOf(stop);
            // Guards the test itself: at least one unit must show and at least one must be hidden.
            // Otherwise the comparison below would say nothing about a stop that is cut.
            QVERIFY2(shown.height() >= 1 && shown.height() < stop->height() - 1,
                     qPrintable(QStringLiteral("%1 shows %2 of %3").arg(cut).arg(shown.height()).arg(stop->height())));
        }
        // Compares the boxes told with those drawn for the page's stops, and returns the ones that
        // differ as readable lines.
        const QStringList unlike = boxesUnlikeDrawn(page);
        QVERIFY2(unlike.isEmpty(), qPrintable(unlike.join(QStringLiteral("; "))));
    }

    // Return on a card of the stations page opens the station in the section's stack: the focus goes
    // straight to "Play Station", and a screen reader hears of no pane without a name on the way.
    void aStationOpensOnItsNamedControl_data()
    {
        // The heard names are the complete list in order, so a slow load adds the page's own name
        // before the button's.
        QTest::addColumn<bool>("loadsLater");
        QTest::addColumn<QStringList>("heardNames");
        QTest::addRow("loaded at once") << false << QStringList{"Play Station"};
        // The page holds the focus while its station loads: it is heard by its name, never empty.
        QTest::addRow("still loading") << true << QStringList{"Station", "Play Station"};
    }

    void aStationOpensOnItsNamedControl()
    {
        QFETCH(bool, loadsLater);
        QFETCH(QStringList, heardNames);
        m_stations->stations.answer(someStations(3));
        // A held detail keeps the opened page loading until the test releases it, which is the
        // only difference between the two rows.
        if (loadsLater)
            m_stations->detail.hold();
        else
            m_stations->detail.answer(someDetail(3));
        QQmlComponent component(&m_harness->engine());
        // The smallest scene with real navigation: a section stack whose root page is the stations
        // page and whose station destination is the detail page. The view model has Stations
        // selected, so that this stack is the current section.
        component.setData("import QtQuick\nimport Tunora.Shell\nimport Tunora.Stations\n"
                          "Item {\n"
                          "    id: holder\n"
                          "    required property QtObject library\n"
                          "    required property QtObject player\n"
                          "    MacRootViewModel { id: sections; selectedSidebar: MacSidebarItem.Stations }\n"
                          "    SectionStack {\n"
                          "        objectName: \"stack\"\n"
                          "        anchors.fill: parent\n"
                          "        item: MacSidebarItem.Stations\n"
                          "        title: \"Stations\"\n"
                          "        rootModel: sections\n"
                          "        rootPage: Component { StationsView { library: holder.library\n"
                          "            downloads: QtObject { property bool isOnline: true } } }\n"
                          "        destinationPages: ({ station: stationPage })\n"
                          "    }\n"
                          "    Component { id: stationPage; StationDetailView { library: holder.library; player: holder.player } }\n"
                          "}\n",
                          QUrl());
        QQuickItem *root = m_harness->create(component,
                                             {{"library", QVariant::fromValue<QObject *>(m_library.get())},
                                              {"player", QVariant::fromValue<QObject *>(&m_rig->controller())}},
                                             {900, 700});
        // A mistake in the QML snippet shows up here with the component's own message.
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow &window = m_harness->window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQuickItem *stack = findItem(root, "stack");
        // Before anything is opened, the current item of the stack is its root, the stations page.
        QQuickItem *stations = stack->property("currentItem").value<QQuickItem *>();
        QVERIFY(stations);
        QTRY_VERIFY(findItem(stations, "stationGrid")->isVisible());
        // Bounded at 20 presses, so a card that cannot be reached fails the check below and does
        // not loop for ever.
        for (int press = 0; press < 20 && !window.activeFocusItem()->property("text").toString().contains(u"Station 2"); ++press)
            QTest::keyClick(&window, Qt::Key_Tab);
        QVERIFY(window.activeFocusItem()->property("text").toString().contains(u"Station 2"));

        // Created only now, so the stops passed on the way to the card are not part of what is
        // heard.
        FocusEventLog heard;
        QTest::keyClick(&window, Qt::Key_Return);
        if (loadsLater) {
            // The answer can be released only once the page has asked for it, so the test waits
            // for exactly one pending request.
            QTRY_COMPARE(m_stations->detail.waiting(), 1);
            m_stations->detail.release(someDetail(3));
        }
        QQuickItem *play = nullptr;
        // The current item changes when the page is pushed and the button appears only with the
        // content, so both are looked up again at each attempt.
        QTRY_VERIFY((play = findItem(stack->property("currentItem").value<QQuickItem *>(), "playStationButton")));
        QTRY_COMPARE(window.activeFocusItem(), play);
        // The ring must show as well: the station was opened with a key, and the user has to see
        // where the focus went.
        QVERIFY(play->property("visualFocus").toBool());
        // An exact match, so a nameless pane or a name announced twice fails too.
        QVERIFY2(heard.names() == heardNames, qPrintable(heard.describe()));
    }

    // The way back from a station as a keyboard user takes it, in the whole shell: the toolbar's
    // Back reached by Shift+Tab, or Escape. The focus lands on the card the station was opened from,
    // ringed, and that card is the first and only thing a screen reader hears of on the way.
    // Coming back on screen, the page loads its list again and shows the loading indicator
    // meanwhile: its cards go and are made anew when the list comes (at once, or later).
    void backFromAStationLandsOnItsCard_data()
    {
        // The late list matters because the old cards are gone by the time it arrives, so the
        // focus has to find its card among new ones.
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<bool>("listLate");
        QTest::addRow("Back") << false << false;
        QTest::addRow("Escape") << true << false;
        QTest::addRow("Escape, the list coming late") << true << true;
    }

    // Goes into Station 2 by keyboard, comes back by one of the two ways, and then checks the
    // focus, its ring, what was announced and where the next Tab leads.
    void backFromAStationLandsOnItsCard()
    {
        QFETCH(bool, byEscape);
        QFETCH(bool, listLate);
        m_stations->stations.answer(someStations(3));
        m_stations->detail.answer(someDetail(3));
        QQmlComponent component(&m_harness->engine());
        // The complete shell this time, since the Back button belongs to its toolbar. The pages
        // are handed over by section name and by destination kind.
        component.setData("import QtQuick\nimport Tunora.Shell\nimport Tunora.Stations\n"
                          "MacRootView {\n"
                          "    id: root\n"
                          "    sectionPages: ({ \"Stations\": stationsPage })\n"
                          "    destinationPages: ({ \"station\": stationPage })\n"
                          "    Component { id: stationsPage; StationsView { library: root.library\n"
                          "        downloads: QtObject { property bool isOnline: true } } }\n"
                          "    Component { id: stationPage; StationDetailView { library: root.library; player: root.player } }\n"
                          "}\n",
                          QUrl());
        QQuickItem *shell = m_harness->create(component,
                                              {{"library", QVariant::fromValue<QObject *>(m_library.get())},
                                               {"player", QVariant::fromValue<QObject *>(&m_rig->controller())}},
                                              {1100, 720});
        QVERIFY2(shell, qPrintable(component.errorString()));
        QQuickWindow &window = m_harness->window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Selects the section through the model, as the shell starts without this test choosing
        // one. Its stack is then waited for.
        shell->property("model").value<QObject *>()->setProperty("selectedSidebar", int(MacSidebarItem::Stations));
        QQuickItem *stack = nullptr;
        QTRY_VERIFY((stack = findItem(shell, "stack:Stations")));
        // Looks up the page on top at each call, since it changes with every push and pop.
        const auto top = [stack] { return stack->property("currentItem").value<QQuickItem *>(); };
        QQuickItem *stations = top();
        QTRY_VERIFY(findItem(stations, "stationGrid")->isVisible());
        const auto focusedName = [&window] { return accessibleName(window.activeFocusItem()); };
        // As the shell has stops of its own, up to 40 presses are allowed. If the card is not
        // found, the compare after the loop fails.
        for (int press = 0; press < 40 && focusedName() != u"<b>Station 2</b>"; ++press)
            QTest::keyClick(&window, Qt::Key_Tab);
        QCOMPARE(focusedName(), u"<b>Station 2</b>");
        QTest::keyClick(&window, Qt::Key_Return);
        QQuickItem *play = nullptr;
        // The first condition holds the search back until the new page is on top; before that, the
        // top is still the stations page.
        QTRY_VERIFY(top() != stations && (play = findItem(top(), "playStationButton")));
        QTRY_COMPARE(window.activeFocusItem(), play);

        if (!byEscape) {
            // There is one stop between "Play Station" and the toolbar's Back button, hence two
            // presses.
            QTest::keyClick(&window, Qt::Key_Tab, Qt::ShiftModifier);
            QTest::keyClick(&window, Qt::Key_Tab, Qt::ShiftModifier);
            QCOMPARE(window.activeFocusItem(), findItem(shell, "backButton"));
        }
        // Starts after the walk to the Back button, so that only the return itself is recorded.
        FocusEventLog heard;
        // Has to come before the key: the page asks for its list again on its return, and that
        // request is the one to be held.
        if (listLate)
            m_stations->stations.hold();
        QTest::keyClick(&window, byEscape ? Qt::Key_Escape : Qt::Key_Return);
        // The same page object comes back on top; the stack kept it and did not build another.
        QTRY_COMPARE(top(), stations);
        if (listLate) {
            // First the request has to be open and the grid gone, so the release really makes new
            // cards and does not find the old ones still in place.
            QTRY_COMPARE(m_stations->stations.unanswered(), 1);
            QTRY_VERIFY(!findItem(stations, "stationGrid")->isVisible());
            m_stations->stations.release(someStations(3));
        }
        QTRY_COMPARE(focusedName(), u"<b>Station 2</b>");
        // Read only after the name matches, because the card focused earlier may have been
        // destroyed with the old list.
        QQuickItem *card = window.activeFocusItem();
        QVERIFY(card->property("visualFocus").toBool());
        // Exactly one name: the focus must not rest anywhere else on the way, not even on the page
        // while it loads.
        QVERIFY2(heard.names() == QStringList{"<b>Station 2</b>"}, qPrintable(heard.describe()));
        // The next Tab goes on from the card.
        QTest::keyClick(&window, Qt::Key_Tab);
        // The focus has to be a true place in the Tab order, leading on to the next card and not
        // back to the start of the page.
        QCOMPARE(focusedName(), u"<b>Station 3</b>");
    }

private:
    // Opens the stations page alone, without shell or stack; pushes go to the fixture's navigator.
    // The snippet feeds the online flag into a small object with the one property the page is
    // given for downloads.
    QQuickItem *showStations(bool online)
    {
        QQmlComponent component(&m_harness->engine());
        component.setData("import QtQuick\nimport Tunora.Stations\n"
                          "StationsView { property bool online: true; downloads: QtObject { property bool isOnline: online } }",
                          QUrl());
        return m_harness->create(component,
                                 {{"navigator", QVariant::fromValue(m_navigator.get())},
                                  {"library", QVariant::fromValue<QObject *>(m_library.get())},
                                  {"online", online},
                                  {"isOnScreen", true}},
                                 {900, 700});
    }

    // Opens the detail page for one fixed slug, so the scripted detail is what it shows. The size
    // can be changed for the tests that depend on the window's width.
    QQuickItem *showStation(bool signedIn, QSize size = {900, 700})
    {
        QQmlComponent component(&m_harness->engine());
        component.setData("import QtQuick\nimport Tunora.Stations\nStationDetailView {}", QUrl());
        return m_harness->create(component,
                                 {{"navigator", QVariant::fromValue(m_navigator.get())},
                                  {"library", QVariant::fromValue<QObject *>(m_library.get())},
                                  {"player", QVariant::fromValue<QObject *>(&m_rig->controller())},
                                  {"slug", "night-drive"},
                                  {"isSignedIn", signedIn},
                                  {"isOnScreen", true}},
                                 size);
    }

    // Shared with the library, and renewed by init for each case. The other two are owned here
    // alone and released in cleanup after the page has gone.
    std::shared_ptr<FakeStationsRepository> m_stations;
    std::unique_ptr<MusicLibrary> m_library;
    std::unique_ptr<PlaybackRig> m_rig;
};

// These tests create windows and send them keys, so they need a GUI application and not just an
// event loop.
QTEST_MAIN(StationsViewsTest)
#include "tst_stationsviews.moc"
