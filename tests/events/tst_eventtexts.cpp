/*
 * Checks, table by table, the texts, day keys, links and badges worked out from an Event, and its
 * equality and hash. A function ending in _data fills a table, and the test of the same name
 * fetches each row, calls the code and compares. Events are built by one helper and then given
 * just the fields a test is about. The current day is passed in as a key or as a callable clock,
 * so results do not hang on the machine's date. The time zone is the one piece of process state
 * that is changed, and a scoped object puts it back.
 */
#include "Event.h"
#include "EventLinks.h"

#include <QTest>
#include <QTimeZone>

#include <time.h>

using namespace tunora;

namespace {

using OptionalText = std::optional<QString>;

// Passed in explicitly, so the expected month names and their order do not depend on the locale of
// the machine.
const QLocale english(QLocale::English, QLocale::UnitedStates);

// Runs with the process in another time zone, then puts the old one back.
class ScopedTimeZone {
public:
    // The old value is read in the initialiser list, before the body overwrites TZ; read any
    // later, it would be the new zone.
    explicit ScopedTimeZone(const QByteArray &zone) : m_before(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // qputenv changes only the environment; tzset makes the C library read the zone from it
        // again.
        tzset();
    }
    // Also runs when a QCOMPARE fails, because the macro returns from the test function. A failing
    // row therefore does not leave its zone to the next one.
    ~ScopedTimeZone()
    {
        // A null array means TZ was not set at all, which is not the same as set to nothing, so
        // the variable is then removed rather than written.
        m_before.isNull() ? qunsetenv("TZ") : qputenv("TZ", m_before);
        tzset();
    }

private:
    QByteArray m_before;
};

// Reads ISO text, milliseconds included, and moves it to UTC: "2025-03-07T20:00:00-05:00" becomes
// 01:00 on March 8. Give a Z or an offset; without one the text would be read as local time and
// the row would depend on the machine.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC();
}

// The id, title and slug are fixed, so two events made with the same days are equal; fields not
// set here keep the defaults of Event.
Event eventOn(const QString &start, const OptionalText &end = {})
{
    Event event;
    event.id = QStringLiteral("e1");
    event.title = QStringLiteral("Show");
    event.slug = QStringLiteral("show");
    event.eventDate = start;
    event.endDate = end;
    return event;
}

} // namespace

// QTest keeps column values by their metatype. The macro specialises a template of the global
// namespace, so it has to stand outside the unnamed one above.
Q_DECLARE_METATYPE(OptionalText)

// The day, date, time, place and link texts every event surface shows, and the badges built on
// them.
class EventTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs the private slots in this order and finds a test's table by its name plus _data,
    // so the two must be renamed together.
    void dates_data();
    void dates();
    void timeZonesChangeNoText_data();
    void timeZonesChangeNoText();
    void dayKeysEitherSideOfUtcMidnight_data();
    void dayKeysEitherSideOfUtcMidnight();
    void parseReadsOnlyRealDays_data();
    void parseReadsOnlyRealDays();
    void times_data();
    void times();
    void places_data();
    void places();
    void happening_data();
    void happening();
    void linksAndBadges_data();
    void linksAndBadges();
    void cardBadgesFollowTheDay_data();
    void cardBadgesFollowTheDay();
    void outsideLinksAreWebLinksOnly();
    void equalityAndHashCoverEveryField();
};

// A range names the parts its two days share just once: the same month drops the second month
// name, the same year drops the first year, and two years write both dates in full.
void EventTextsTest::dates_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<OptionalText>("end");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one day") << "2025-03-07" << OptionalText() << "Mar 7, 2025";
    // Without its time part the start is the same day as the end, so one date is shown and not a
    // range.
    QTest::newRow("same day with a time part") << "2025-03-07T19:00:00" << OptionalText("2025-03-07") << "Mar 7, 2025";
    QTest::newRow("same month") << "2025-03-05" << OptionalText("2025-03-07") << "Mar 5 \u2013 7, 2025";
    QTest::newRow("two months") << "2025-03-30" << OptionalText("2025-04-02") << "Mar 30 \u2013 Apr 2, 2025";
    QTest::newRow("two years") << "2025-12-30" << OptionalText("2026-01-02") << "Dec 30, 2025 \u2013 Jan 2, 2026";
    // The two sides differ: an end that cannot be read is dropped, while a start that cannot be
    // read is shown as it came and the end is ignored.
    QTest::newRow("unreadable end") << "2025-03-07" << OptionalText("soon") << "Mar 7, 2025";
    QTest::newRow("unreadable start") << "TBA" << OptionalText("2025-03-07") << "TBA";
    // The days are neither swapped nor cut to one; they are written in the order given.
    QTest::newRow("end before start") << "2025-03-09" << OptionalText("2025-03-07") << "Mar 9 \u2013 7, 2025";
    // The shape is right but February has no day 30, so the text must come back unchanged and not
    // roll over into March.
    QTest::newRow("no such day stays text") << "2025-02-30" << OptionalText() << "2025-02-30";
    QTest::newRow("a year before 1000 is still four digits") << "0999-01-02" << OptionalText() << "Jan 2, 0999";
}

void EventTextsTest::dates()
{
    QFETCH(QString, start);
    QFETCH(OptionalText, end);
    QFETCH(QString, expected);
    QCOMPARE(Event::dateText(start, end, english), expected);
}

// One zone on each side of UTC: a day that takes a detour through local time would slip in at
// least one of them.
void EventTextsTest::timeZonesChangeNoText_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("west of UTC") << QByteArray("America/Los_Angeles");
    QTest::newRow("fourteen hours east") << QByteArray("Pacific/Kiritimati");
}

void EventTextsTest::timeZonesChangeNoText()
{
    QFETCH(QByteArray, zone);
    // Needs a name: an unnamed temporary would be destroyed at the end of this line and the old
    // zone would be back before the first comparison.
    const ScopedTimeZone inZone(zone);
    // A bare day has no zone. Read as local midnight in Kiritimati and shown in UTC it would be
    // March 6, and so would UTC midnight shown in Los Angeles.
    QCOMPARE(Event::dateText(QStringLiteral("2025-03-07"), std::nullopt, english), QStringLiteral("Mar 7, 2025"));
    QCOMPARE(Event::dateText(QStringLiteral("2025-12-31"), QStringLiteral("2026-01-01"), english),
             QStringLiteral("Dec 31, 2025 \u2013 Jan 1, 2026"));
    // 23:30 UTC is already the next day in Kiritimati and still the same in Los Angeles: the key
    // is the UTC day in both.
    QCOMPARE(EventFormatters::dayKey(utc("2025-03-07T23:30:00Z")), QStringLiteral("2025-03-07"));
    // This clock answers in local time, 15:30 on March 7 in Los Angeles but 13:30 on March 8 in
    // Kiritimati, so todayKey has to go back to UTC before it takes the day.
    QCOMPARE(EventFormatters::todayKey([] { return utc("2025-03-07T23:30:00Z").toLocalTime(); }),
             QStringLiteral("2025-03-07"));
}

void EventTextsTest::dayKeysEitherSideOfUtcMidnight_data()
{
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("key");
    // Milliseconds from the instant to the next UTC midnight.
    QTest::addColumn<qint64>("toNextDay");

    QTest::newRow("last millisecond") << utc("2025-03-07T23:59:59.999Z") << "2025-03-07" << qint64(1);
    // Midnight belongs to the day it starts, so a whole day of 24 x 3,600,000 is left, not zero.
    QTest::newRow("midnight") << utc("2025-03-08T00:00:00Z") << "2025-03-08" << qint64(86'400'000);
    // 20:00 at five hours behind UTC is 01:00 UTC on the next day, which leaves 23 hours, or
    // 82,800,000 ms.
    QTest::newRow("given with an offset") << utc("2025-03-07T20:00:00-05:00") << "2025-03-08" << qint64(82'800'000);
    QTest::newRow("new year") << utc("2025-12-31T23:00:00Z") << "2025-12-31" << qint64(3'600'000);
}

void EventTextsTest::dayKeysEitherSideOfUtcMidnight()
{
    QFETCH(QDateTime, instant);
    QFETCH(QString, key);
    QFETCH(qint64, toNextDay);
    QCOMPARE(EventFormatters::dayKey(instant), key);
    // The same instant through a clock must give the same key as when it is handed over directly.
    QCOMPARE(EventFormatters::todayKey([instant] { return instant; }), key);
    QCOMPARE(EventFormatters::millisecondsToNextDay(instant), toNextDay);
}

void EventTextsTest::parseReadsOnlyRealDays_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("day");

    QTest::newRow("a key") << "2025-03-07" << QDate(2025, 3, 7);
    // What follows the day must not stop the day from being read.
    QTest::newRow("a key and a time") << "2025-03-07T18:00:00+02:00" << QDate(2025, 3, 7);
    QTest::newRow("leap day") << "2024-02-29" << QDate(2024, 2, 29);
    // 2025 is not a leap year, so a text of the right shape is still refused.
    QTest::newRow("no leap day") << "2025-02-29" << QDate();
    QTest::newRow("short") << "2025-3-7" << QDate();
    QTest::newRow("words") << "TBA" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void EventTextsTest::parseReadsOnlyRealDays()
{
    QFETCH(QString, text);
    QFETCH(QDate, day);
    // No value turns into a null QDate, which is what the refused rows hold in their day column.
    QCOMPARE(EventFormatters::parse(text).value_or(QDate()), day);
}

void EventTextsTest::times_data()
{
    QTest::addColumn<OptionalText>("start");
    QTest::addColumn<OptionalText>("end");
    // Optional, because a time that is absent and one that is present but blank are told apart.
    QTest::addColumn<OptionalText>("expected");

    QTest::newRow("range") << OptionalText("7 PM") << OptionalText("11 PM") << OptionalText("7 PM \u2013 11 PM");
    QTest::newRow("start alone, trimmed") << OptionalText(" 7 PM ") << OptionalText() << OptionalText("7 PM");
    QTest::newRow("end alone, trimmed") << OptionalText() << OptionalText(" 11 PM") << OptionalText("11 PM");
    // When both ends say the same, the spelling of the start is kept.
    QTest::newRow("equal ignoring case") << OptionalText("8pm") << OptionalText("8PM") << OptionalText("8pm");
    // A start with a dash in it already counts as a range, so the end is not added, even though
    // 23:30 differs from 23:00.
    QTest::newRow("start holds a dash") << OptionalText("19:00-23:00") << OptionalText("23:30")
                                        << OptionalText("19:00-23:00");
    QTest::newRow("start holds an en dash") << OptionalText("7\u20139") << OptionalText("11") << OptionalText("7\u20139");
    QTest::newRow("blank start, no end") << OptionalText("  ") << OptionalText() << OptionalText();
    // Unlike the row above, a value is present here, so callers cannot take has_value alone as
    // proof that there is a time to show.
    QTest::newRow("no start, blank end") << OptionalText() << OptionalText(" ") << OptionalText("");
}

void EventTextsTest::times()
{
    QFETCH(OptionalText, start);
    QFETCH(OptionalText, end);
    QFETCH(OptionalText, expected);
    QCOMPARE(Event::timeText(start, end), expected);
}

void EventTextsTest::places_data()
{
    QTest::addColumn<OptionalText>("venue");
    QTest::addColumn<OptionalText>("address");
    QTest::addColumn<OptionalText>("place");
    QTest::addColumn<OptionalText>("startTime");
    QTest::addColumn<OptionalText>("eventTime");
    QTest::addColumn<OptionalText>("endTime");
    QTest::addColumn<QString>("dateLine");

    // Both startTime and eventTime are set, and startTime wins; the next row leaves it out and
    // eventTime steps in.
    QTest::newRow("venue alone, time from startTime")
        << OptionalText(" Arena ") << OptionalText() << OptionalText("Arena") << OptionalText("7 PM")
        << OptionalText("9 PM") << OptionalText() << "Mar 7, 2025 \u00B7 7 PM";
    QTest::newRow("venue and address, time from eventTime")
        << OptionalText("Arena") << OptionalText("Main Street") << OptionalText("Arena \u00B7 Main Street")
        << OptionalText() << OptionalText("9 PM") << OptionalText() << "Mar 7, 2025 \u00B7 9 PM";
    // Blank venue and address give no place at all, not an empty one.
    QTest::newRow("both blank, no time") << OptionalText(" ") << OptionalText("\n") << OptionalText()
                                         << OptionalText() << OptionalText() << OptionalText() << "Mar 7, 2025";
    // An empty time is no time: no dangling separator.
    QTest::newRow("blank end time alone") << OptionalText() << OptionalText("Main Street")
                                          << OptionalText("Main Street") << OptionalText() << OptionalText()
                                          << OptionalText("  ") << "Mar 7, 2025";
}

void EventTextsTest::places()
{
    QFETCH(OptionalText, venue);
    QFETCH(OptionalText, address);
    QFETCH(OptionalText, place);
    QFETCH(OptionalText, startTime);
    QFETCH(OptionalText, eventTime);
    QFETCH(OptionalText, endTime);
    QFETCH(QString, dateLine);
    Event event = eventOn(QStringLiteral("2025-03-07"));
    event.venue = venue;
    event.address = address;
    event.startTime = startTime;
    event.eventTime = eventTime;
    event.endTime = endTime;
    QCOMPARE(event.placeText(), place);
    QCOMPARE(event.dateLine(english), dateLine);
    // The date itself holds no middle dot, so a dot in the line means a time was added. That must
    // happen exactly when displayTime has a value.
    QCOMPARE(event.displayTime().has_value(), dateLine.contains(u'\u00B7'));
}

void EventTextsTest::happening_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<OptionalText>("end");
    QTest::addColumn<QString>("today");
    QTest::addColumn<bool>("happening");
    QTest::addColumn<bool>("upcoming");

    QTest::newRow("today") << "2025-03-07" << OptionalText() << "2025-03-07" << true << true;
    // Upcoming covers an event already under way: it began on the 5th and ends on the 8th, so on
    // the 7th both answers are yes.
    QTest::newRow("within a range") << "2025-03-05" << OptionalText("2025-03-08") << "2025-03-07" << true << true;
    QTest::newRow("tomorrow") << "2025-03-08" << OptionalText() << "2025-03-07" << false << true;
    QTest::newRow("yesterday") << "2025-03-06" << OptionalText() << "2025-03-07" << false << false;
    // The event of the first row seen one day later; nothing but the key passed in has changed.
    QTest::newRow("the next UTC day") << "2025-03-07" << OptionalText() << "2025-03-08" << false << false;
    // Compared as plain text, the start would sort after "2025-03-07" and look like a later day,
    // so the time part has to go first.
    QTest::newRow("a time part is ignored") << "2025-03-07T23:00:00" << OptionalText() << "2025-03-07" << true << true;
}

void EventTextsTest::happening()
{
    QFETCH(QString, start);
    QFETCH(OptionalText, end);
    QFETCH(QString, today);
    QFETCH(bool, happening);
    QFETCH(bool, upcoming);
    const Event event = eventOn(start, end);
    QCOMPARE(event.isHappening(today), happening);
    QCOMPARE(event.isUpcoming(today), upcoming);
}

// The link column is what is read out of ctaUrl, whatever its scheme; the badge is stricter and
// offers tickets only for a web link.
void EventTextsTest::linksAndBadges_data()
{
    QTest::addColumn<QString>("ctaType");
    QTest::addColumn<OptionalText>("ctaUrl");
    QTest::addColumn<OptionalText>("link");
    QTest::addColumn<QString>("badge");

    QTest::newRow("JSON url member, relative") << "buy_ticket" << OptionalText(R"({"url": "tickets/42"})")
                                               << OptionalText("tickets/42") << "Details";
    QTest::newRow("JSON url member, https") << "buy_ticket" << OptionalText(R"({"url": "https://t.example/42"})")
                                            << OptionalText("https://t.example/42") << "Buy ticket";
    // Text that parses as JSON but has no url gives no link; it does not fall back to the raw
    // text, as the row with mere braces does.
    QTest::newRow("JSON without url") << "buy_ticket" << OptionalText(R"({"href": "https://t.example"})")
                                      << OptionalText() << "Details";
    QTest::newRow("JSON url not a string") << "buy_ticket" << OptionalText(R"({"url": 42})") << OptionalText()
                                           << "Details";
    QTest::newRow("braces but not JSON") << "buy_ticket" << OptionalText("{tickets}") << OptionalText("{tickets}")
                                         << "Details";
    QTest::newRow("plain link, trimmed") << "" << OptionalText("  https://t.example/42 ")
                                         << OptionalText("https://t.example/42") << "Buy ticket";
    QTest::newRow("javascript") << "buy_ticket" << OptionalText("javascript:alert(1)")
                                << OptionalText("javascript:alert(1)") << "Details";
    QTest::newRow("file") << "buy_ticket" << OptionalText("file:///etc/passwd") << OptionalText("file:///etc/passwd")
                          << "Details";
    QTest::newRow("blank") << "buy_ticket" << OptionalText("  ") << OptionalText() << "Details";
    QTest::newRow("absent") << "other" << OptionalText() << OptionalText() << "Details";
    // Sold out is matched in any case and outranks a usable link.
    QTest::newRow("sold out in capitals, with a link") << "SOLD_Out" << OptionalText("https://t.example")
                                                       << OptionalText("https://t.example") << "Sold out";
    // The underscore is part of the match, so a space in its place makes this an ordinary event.
    QTest::newRow("sold out with a blank is not sold out") << "sold out" << OptionalText() << OptionalText()
                                                           << "Details";
}

void EventTextsTest::linksAndBadges()
{
    QFETCH(QString, ctaType);
    QFETCH(OptionalText, ctaUrl);
    QFETCH(OptionalText, link);
    QFETCH(QString, badge);
    QCOMPARE(Event::linkURLString(ctaUrl), link);
    Event event = eventOn(QStringLiteral("2025-03-09"));
    event.ctaType = ctaType;
    event.ctaUrl = ctaUrl;
    QCOMPARE(eventBadgeText(eventBadge(event)), badge);
    // A sold out event keeps its ticket link in this table, so code that opens the link has to ask
    // isSoldOut itself.
    QCOMPARE(ticketLink(event).isEmpty(), badge != u"Buy ticket" && !event.isSoldOut());
}

// Unlike eventBadge, the card's badge depends on the day: on the event's own day "Details" is left
// out, while "Buy ticket" and "Sold out" stay.
void EventTextsTest::cardBadgesFollowTheDay_data()
{
    QTest::addColumn<QString>("ctaType");
    QTest::addColumn<OptionalText>("ctaUrl");
    QTest::addColumn<QString>("today");
    QTest::addColumn<QString>("badge"); // "" for none

    QTest::newRow("no link, another day") << "buy_ticket" << OptionalText() << "2025-03-06" << "Details";
    QTest::newRow("no link, on the day") << "buy_ticket" << OptionalText() << "2025-03-07" << "";
    QTest::newRow("link, on the day") << "buy_ticket" << OptionalText("https://t.example") << "2025-03-07"
                                      << "Buy ticket";
    QTest::newRow("sold out, on the day") << "sold_out" << OptionalText("https://t.example") << "2025-03-07"
                                          << "Sold out";
    // A relative link counts as no link, so this ends like the row without one.
    QTest::newRow("relative link, on the day") << "buy_ticket" << OptionalText("tickets/42") << "2025-03-07" << "";
}

void EventTextsTest::cardBadgesFollowTheDay()
{
    QFETCH(QString, ctaType);
    QFETCH(OptionalText, ctaUrl);
    QFETCH(QString, today);
    QFETCH(QString, badge);
    Event event = eventOn(QStringLiteral("2025-03-07"));
    event.ctaType = ctaType;
    event.ctaUrl = ctaUrl;
    const auto shown = eventCardBadge(event, today);
    // No badge becomes a null QString, which compares equal to an empty one.
    QCOMPARE(shown ? eventBadgeText(*shown) : QString(), badge);
}

void EventTextsTest::outsideLinksAreWebLinksOnly()
{
    Event event = eventOn(QStringLiteral("2025-03-07"));
    event.venueMapUrl = QStringLiteral("https://maps.example/?q=arena");
    QCOMPARE(mapLink(event), QUrl(QStringLiteral("https://maps.example/?q=arena")));
    // Other schemes, a relative path, and a web scheme without a host must all give an empty URL.
    for (const char *unsafe : {"javascript:alert(1)", "file:///tmp/x", "maps/arena", "", "https://"}) {
        event.venueMapUrl = QString::fromLatin1(unsafe);
        QVERIFY2(mapLink(event).isEmpty(), unsafe);
    }

    // Designated initialisers must follow the order in which the members are declared; members
    // left out keep their defaults.
    EventArtist guest{.id = "a1", .name = "Guest", .slug = "guest", .externalUrl = "https://guest.example",
                      .isGuest = true};
    QCOMPARE(guestLink(guest), QUrl(QStringLiteral("https://guest.example")));
    guest.externalUrl = QStringLiteral("javascript:alert(1)");
    QVERIFY(guestLink(guest).isEmpty());
    // A performer of the catalogue opens its artist page, never an outside link.
    EventArtist member{.id = "a2", .name = "Member", .slug = "member", .externalUrl = "https://member.example"};
    // The URL itself is a valid web link, so only the missing guest mark can be what empties the
    // result.
    QVERIFY(guestLink(member).isEmpty());
}

void EventTextsTest::equalityAndHashCoverEveryField()
{
    Event base = eventOn(QStringLiteral("2025-03-07"));
    base.artists = {EventArtist{.id = "a1", .name = "One", .slug = "one"}};
    // Each entry changes one thing, and to a value the base does not have; isPublished is set to
    // false, so it has to start out true. A field added to Event or EventArtist needs an entry
    // here, or its absence from equality or hash goes unnoticed.
    const QList<std::function<void(Event &)>> changes{
        [](Event &e) { e.id = "x"; },
        [](Event &e) { e.title = "x"; },
        [](Event &e) { e.slug = "x"; },
        [](Event &e) { e.eventDate = "2025-03-08"; },
        [](Event &e) { e.endDate = "2025-03-08"; },
        [](Event &e) { e.eventTime = "7 PM"; },
        [](Event &e) { e.startTime = "7 PM"; },
        [](Event &e) { e.endTime = "9 PM"; },
        [](Event &e) { e.venue = "Arena"; },
        [](Event &e) { e.address = "Main Street"; },
        [](Event &e) { e.venueMapUrl = "https://maps.example"; },
        [](Event &e) { e.imageUrl = QUrl("https://img.example/a.jpg"); },
        [](Event &e) { e.ctaType = "sold_out"; },
        [](Event &e) { e.ctaUrl = "https://t.example"; },
        [](Event &e) { e.isPublished = false; },
        [](Event &e) { e.artists.first().slug = "other"; },
        [](Event &e) { e.artists.first().avatarUrl = QUrl("https://img.example/b.jpg"); },
        [](Event &e) { e.artists.first().externalUrl = "https://x.example"; },
        [](Event &e) { e.artists.first().isGuest = true; },
        [](Event &e) { e.artists.append(EventArtist{.id = "a2"}); },
    };
    for (qsizetype i = 0; i < changes.size(); ++i) {
        // A fresh copy each round, so one change cannot hide behind an earlier one.
        Event changed = base;
        changes.at(i)(changed);
        QVERIFY2(!(changed == base), qPrintable(QStringLiteral("change %1").arg(i)));
        // Unequal values may share a hash in general; asking for a different one here shows that
        // the changed field goes into it. The index in the message tells which entry failed,
        // counted from 0.
        QVERIFY2(qHash(changed) != qHash(base), qPrintable(QStringLiteral("change %1").arg(i)));
    }
    Event copy = base;
    QCOMPARE(copy, base);
    // QHash and QSet rely on this: equal values with different hashes would not be found again.
    QCOMPARE(qHash(copy), qHash(base));
}

// The guiless main creates a QCoreApplication, so the test needs no display. The moc file is
// included after it because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(EventTextsTest)
#include "tst_eventtexts.moc"
