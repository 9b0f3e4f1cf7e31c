#include "RealtimeEndings.h"

#include <QTest>

using tunora::devserver::RealtimeEndings;

// The realtime route's record of what ended: kept while a socket admitted before the ending may
// still arrive, and let go once none can.
class TestRealtimeEndings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void forgetsWhatNoSocketStillArrivingCanMeet_data()
    {
        // A session ended after the third socket was admitted, an account after the fifth.
        QTest::addColumn<quint64>("firstStillArriving");
        QTest::addColumn<QString>("sessionReason");
        QTest::addColumn<QString>("userReason");
        QTest::addColumn<int>("remembered");

        QTest::addRow("the first socket still arriving") << quint64(1) << "signed out" << "account deleted" << 2;
        QTest::addRow("the session's last socket still arriving") << quint64(3) << "signed out" << "account deleted" << 2;
        QTest::addRow("the session's sockets all arrived") << quint64(4) << "" << "account deleted" << 1;
        QTest::addRow("the account's sockets all arrived") << quint64(6) << "" << "" << 0;
    }

    void forgetsWhatNoSocketStillArrivingCanMeet()
    {
        QFETCH(quint64, firstStillArriving);
        QFETCH(QString, sessionReason);
        QFETCH(QString, userReason);

        RealtimeEndings endings(0);
        endings.endSession(QStringLiteral("session"), QStringLiteral("signed out"), 3);
        endings.endUser(QStringLiteral("deleted"), QStringLiteral("account deleted"), 5);
        endings.forgetBefore(firstStillArriving);
        const qint64 later = endings.now() + 3600;
        QCOMPARE(endings.reason(QStringLiteral("user"), QStringLiteral("session"), later).value_or(QString()), sessionReason);
        QCOMPARE(endings.reason(QStringLiteral("deleted"), QStringLiteral("other"), later).value_or(QString()), userReason);
        QTEST(int(endings.size()), "remembered");
    }

    // An account's ending comes before its sessions', and a token's expiry after both, on the
    // server's clock as moved.
    void reasons()
    {
        RealtimeEndings endings(0);
        endings.endSession(QStringLiteral("session"), QStringLiteral("signed out"), 1);
        endings.endUser(QStringLiteral("deleted"), QStringLiteral("account deleted"), 1);
        const qint64 inAMinute = endings.now() + 60;
        QCOMPARE(endings.reason(QStringLiteral("deleted"), QStringLiteral("session"), inAMinute), QStringLiteral("account deleted"));
        QCOMPARE(endings.reason(QStringLiteral("user"), QStringLiteral("session"), inAMinute), QStringLiteral("signed out"));
        QCOMPARE(endings.reason(QStringLiteral("user"), QStringLiteral("other"), inAMinute), std::nullopt);
        endings.moveClock(120);
        QCOMPARE(endings.reason(QStringLiteral("user"), QStringLiteral("other"), inAMinute), QStringLiteral("token expired"));
    }
};

QTEST_GUILESS_MAIN(TestRealtimeEndings)
#include "tst_realtime_endings.moc"
