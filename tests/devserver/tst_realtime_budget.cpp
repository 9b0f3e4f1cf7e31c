#include "RealtimeBudget.h"

#include <QMap>
#include <QTest>

using tunora::devserver::RealtimeBudget;

namespace {

constexpr qint64 kib = 1024;
// What the network takes of a reader that stopped reading, before anything waits in the server.
constexpr qint64 networkHolds = 64 * kib;
constexpr qint64 messageBytes = 256 * kib;

// Readers as a table: what each was sent, and what it has taken of it.
class TableReadings final : public RealtimeBudget::Readings {
public:
    qint64 waiting(RealtimeBudget::Reader reader) const override { return m_waiting.value(reader); }
    qint64 inNetwork(RealtimeBudget::Reader reader) const override { return m_network.value(reader); }

    // `untaken` bytes of what `reader` was sent it has not taken: the network holds the first of
    // them, the rest waits in the server.
    void setUntaken(RealtimeBudget::Reader reader, qint64 untaken, qint64 networkTakes = networkHolds)
    {
        m_network[reader] = std::min(untaken, networkTakes);
        m_waiting[reader] = untaken - m_network[reader];
    }

private:
    QHash<RealtimeBudget::Reader, qint64> m_waiting;
    QHash<RealtimeBudget::Reader, qint64> m_network;
};

using Kind = RealtimeBudget::Step::Kind;
// How much of something each named reader has.
using PerReader = QMap<QString, int>;

} // namespace

// The budget of what the realtime route's readers hold, and who goes when it is full, as a table
// of readers of two users: which messages each was sent, one a turn, how many of its own it took,
// then whether one more message may wait for one of them, and if not, who goes first.
class TestRealtimeBudget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nextStep_data()
    {
        QTest::addColumn<QStringList>("readers");
        // The readers of a second user; the others are the first user's.
        QTest::addColumn<QStringList>("secondUser");
        // Each turn serves one message of `messageBytes`, written by the first reader, to these.
        QTest::addColumn<QList<QStringList>>("turns");
        // How many of the messages it was sent each reader took; absent: all of them.
        QTest::addColumn<PerReader>("takes");
        QTest::addColumn<QStringList>("closed");
        // What the network takes of each reader that stopped, in KiB; absent: 64.
        QTest::addColumn<PerReader>("networkKib");
        QTest::addColumn<int>("totalKib");
        QTest::addColumn<int>("perReaderKib");
        // One more message for this reader.
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("expectedKind");
        QTest::addColumn<QString>("expectedReader");
        // What the user holding the most leaves to the others, in KiB.
        QTest::addColumn<int>("othersRoomKib");

        const QStringList both{"writer", "stalled"};
        const QList<QStringList> sixTurns(6, both);
        const PerReader stalledTakesOne{{"stalled", 1}};
        QTest::addRow("room left: it waits")
            << both << QStringList() << sixTurns << stalledTakesOne << QStringList() << PerReader() << 8192 << 16384 << "writer"
            << int(Kind::queue) << "writer" << 0;
        // Another user's reader that stopped holds the budget: it goes, and the one served, which
        // reads, keeps its socket.
        QTest::addRow("a stalled reader of another user makes room for one that reads")
            << QStringList{"writer", "other user"} << QStringList{"other user"} << QList<QStringList>(6, {"writer", "other user"})
            << PerReader{{"other user", 1}} << QStringList() << PerReader() << 2048 << 16384
            << "writer" << int(Kind::closeBehind) << "other user" << 0;
        QTest::addRow("the reader served is the one behind: it goes")
            << both << QStringList() << sixTurns << stalledTakesOne << QStringList() << PerReader() << 2048 << 16384 << "stalled"
            << int(Kind::closeThis) << "stalled" << 0;
        QTest::addRow("a closed reader's queue goes first")
            << QStringList{"writer", "stalled", "closed"} << QStringList() << QList<QStringList>(6, {"writer", "stalled", "closed"})
            << PerReader{{"stalled", 1}, {"closed", 1}} << QStringList{"closed"} << PerReader() << 2048
            << 16384 << "writer" << int(Kind::dropClosed) << "closed" << 0;
        // One that stopped at an early message of a quiet channel, one that stopped later on a busy
        // one and holds four times as much: the first one stopped is furthest behind.
        QList<QStringList> quietAndBusy(2, {"writer", "quiet", "busy"});
        quietAndBusy += QList<QStringList>(6, {"writer", "busy"});
        QTest::addRow("where it stopped ranks before what it holds")
            << QStringList{"writer", "quiet", "busy"} << QStringList() << quietAndBusy << PerReader{{"quiet", 1}, {"busy", 4}}
            << QStringList() << PerReader() << 2048 << 16384 << "writer" << int(Kind::closeBehind) << "quiet" << 0;
        QTest::addRow("past what one reader may hold")
            << both << QStringList() << sixTurns << stalledTakesOne << QStringList() << PerReader() << 8192 << 1024 << "stalled"
            << int(Kind::tooFarBehind) << "stalled" << 0;
        // A reader that stopped with a large receive window: the network holds all it has not
        // taken, nothing waits here, but its encryption's buffer does, and it stopped first.
        QList<QStringList> stoppedWithAWideWindow(2, {"writer", "wide window", "stalled"});
        stoppedWithAWideWindow += QList<QStringList>(6, {"writer", "stalled"});
        QTest::addRow("one behind only in the network still goes first")
            << QStringList{"writer", "wide window", "stalled"} << QStringList() << stoppedWithAWideWindow
            << PerReader{{"wide window", 0}, {"stalled", 1}} << QStringList() << PerReader{{"wide window", 4096}} << 2048
            << 16384 << "writer" << int(Kind::closeBehind) << "wide window" << 0;
        // A reader of the second user stopped first, at a message of its own user's, and holds one
        // message; the first user's stalled reader stopped later and holds five: whichever of them
        // is served, the first user, which holds the most, makes the room.
        QList<QStringList> otherStoppedFirst{{"writer", "stalled", "stopped first"}};
        otherStoppedFirst += QList<QStringList>(5, both);
        const QStringList withOther{"writer", "stalled", "stopped first"};
        const PerReader bothStopped{{"stalled", 1}, {"stopped first", 0}};
        QTest::addRow("the user that holds the most makes room for its own message")
            << withOther << QStringList{"stopped first"} << otherStoppedFirst << bothStopped << QStringList() << PerReader()
            << 2048 << 16384 << "writer" << int(Kind::closeBehind) << "stalled" << 0;
        QTest::addRow("the user that holds the most makes room for another user's message")
            << withOther << QStringList{"stopped first"} << otherStoppedFirst << bothStopped << QStringList() << PerReader()
            << 2048 << 16384 << "stopped first" << int(Kind::closeBehind) << "stalled" << 0;
        // The same readers of one user: the one that stopped first goes.
        QTest::addRow("within one user, the reader that stopped first goes")
            << withOther << QStringList() << otherStoppedFirst << bothStopped << QStringList() << PerReader() << 2048 << 16384
            << "writer" << int(Kind::closeBehind) << "stopped first" << 0;
        // The first user's stalled reader holds most of the budget; what is left is less than the
        // first user leaves to the others, not less than one more message.
        const QStringList withQuiet{"writer", "stalled", "quiet"};
        const QList<QStringList> quietReads(6, withQuiet);
        QTest::addRow("another user's message takes the room left to it, closing nothing")
            << withQuiet << QStringList{"quiet"} << quietReads << stalledTakesOne << QStringList() << PerReader() << 2560
            << 16384 << "quiet" << int(Kind::queue) << "quiet" << 512;
        QTest::addRow("the user that holds the most makes room before the others run short")
            << withQuiet << QStringList{"quiet"} << quietReads << stalledTakesOne << QStringList() << PerReader() << 2560
            << 16384 << "writer" << int(Kind::closeBehind) << "stalled" << 512;
        QTest::addRow("past the whole budget, another user's message still closes the first user's reader")
            << withQuiet << QStringList{"quiet"} << quietReads << stalledTakesOne << QStringList() << PerReader() << 2304
            << 16384 << "quiet" << int(Kind::closeBehind) << "stalled" << 512;
    }

    void nextStep()
    {
        QFETCH(QStringList, readers);
        QFETCH(QStringList, secondUser);
        QFETCH(QList<QStringList>, turns);
        QFETCH(PerReader, takes);
        QFETCH(QStringList, closed);
        QFETCH(PerReader, networkKib);
        QFETCH(int, totalKib);
        QFETCH(int, perReaderKib);
        QFETCH(QString, reader);
        QFETCH(int, expectedKind);
        QFETCH(QString, expectedReader);
        QFETCH(int, othersRoomKib);

        TableReadings readings;
        RealtimeBudget budget({totalKib * kib, perReaderKib * kib, othersRoomKib * kib}, readings);
        const auto id = [&](const QString &name) { return RealtimeBudget::Reader(readers.indexOf(name) + 1); };
        for (const QString &name : readers)
            budget.add(id(name), secondUser.contains(name) ? QStringLiteral("second") : QStringLiteral("first"));
        QHash<QString, int> sent;
        for (const QStringList &receivers : turns) {
            budget.beginTurn();
            budget.served(id(readers.first()));
            for (const QString &name : receivers) {
                budget.queued(id(name), messageBytes);
                ++sent[name];
            }
            budget.endTurn();
            for (const QString &name : readers)
                readings.setUntaken(id(name), (sent.value(name) - std::min(sent.value(name), takes.value(name, sent.value(name))))
                                                  * messageBytes,
                                    networkKib.value(name, networkHolds / kib) * kib);
        }
        for (const QString &name : closed)
            budget.close(id(name));

        budget.beginTurn();
        const quint64 message = budget.served(id(readers.first()));
        const RealtimeBudget::Step step = budget.nextStep(id(reader), messageBytes, message);
        QCOMPARE(int(step.kind), expectedKind);
        QCOMPARE(readers.value(int(step.reader) - 1), expectedReader);
    }

    // A message queued: the budget counts it (with what its encryption keeps) until its reader
    // takes it, and a reader gone counts for nothing.
    void countsWhatWaitsUntilTaken()
    {
        TableReadings readings;
        RealtimeBudget budget({8192 * kib, 16384 * kib}, readings);
        budget.add(1, QStringLiteral("user"));
        budget.add(2, QStringLiteral("user"));
        budget.beginTurn();
        budget.served(1);
        budget.queued(2, messageBytes);
        budget.endTurn();
        readings.setUntaken(2, messageBytes);
        const qint64 kept = messageBytes * 4 / 3;
        QCOMPARE(budget.held(2), messageBytes - networkHolds + kept);
        QCOMPARE(budget.behind(2), messageBytes);
        QCOMPARE(budget.total(), budget.held(2));
        readings.setUntaken(2, 0);
        QCOMPARE(budget.total(), kept);
        budget.remove(2);
        QCOMPARE(budget.total(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRealtimeBudget)
#include "tst_realtime_budget.moc"
