/*
 * Exercises a typed key-value store kept in a JSON file: exact round trips, damaged entries and
 * files, deferred and background writes, failed saves and cleanup at start. Many tests write
 * through one UserDefaults, then open another on the same path to see what reached the disk. They
 * share one temporary folder, which init() empties before each run. readAs() and write() map a
 * variant's alternative to the matching typed getter or setter, so one table of values can cover
 * all the types.
 */
#include "TestFiles.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>

#include <sys/resource.h>

using namespace tunora;
using tunora::test::readFile;
using tunora::test::writeFile;

// Test columns hold their values as QVariant, which needs the variant registered as a metatype.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(tunora::UserDefaults::Value)

namespace {

// Exact equality: doubles bit for bit, so -0.0 and NaN count.
bool sameValue(const UserDefaults::Value &a, const UserDefaults::Value &b)
{
    // Equal indexes are required first, so std::get<double>(b) below cannot throw once a is known
    // to hold a double.
    if (a.index() != b.index())
        return false;
    if (const double *x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        // With ==, NaN would differ from itself and -0.0 would equal 0.0, so the NaN row would
        // fail and a lost sign would go unnoticed.
        return std::memcmp(x, &y, sizeof y) == 0;
    }
    return a == b;
}

// Takes the index of an alternative in UserDefaults::Value, so the case numbers must follow the
// variant's order. With bool at 0 and qint64 at 1, a value of qint64(7) has index 1 and is read by
// integer(). An index past 5 gives nullopt, the same answer as an absent value.
std::optional<UserDefaults::Value> readAs(const UserDefaults &defaults, const QString &key, std::size_t type)
{
    switch (type) {
    case 0: if (auto v = defaults.boolValue(key)) return *v; break;
    case 1: if (auto v = defaults.integer(key)) return *v; break;
    case 2: if (auto v = defaults.doubleValue(key)) return *v; break;
    case 3: if (auto v = defaults.string(key)) return *v; break;
    case 4: if (auto v = defaults.data(key)) return *v; break;
    case 5: if (auto v = defaults.stringList(key)) return *v; break;
    }
    return std::nullopt;
}

void write(UserDefaults &defaults, const QString &key, const UserDefaults::Value &value)
{
    // The branch is chosen at compile time for each alternative, because a QStringList, say, could
    // not be passed to setBool(). The last else has no type check: an alternative added to the
    // variant would land in setStringList().
    std::visit(
        [&](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) defaults.setBool(key, v);
            else if constexpr (std::is_same_v<T, qint64>) defaults.setInteger(key, v);
            else if constexpr (std::is_same_v<T, double>) defaults.setDouble(key, v);
            else if constexpr (std::is_same_v<T, QString>) defaults.setString(key, v);
            else if constexpr (std::is_same_v<T, QByteArray>) defaults.setData(key, v);
            else defaults.setStringList(key, v);
        },
        value);
}

// Lowers the process's file-size limit for its lifetime; writes past it fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // By default SIGXFSZ ends the process. It is ignored before the limit drops, so that an
        // oversized write comes back as an error instead.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Starting from the old limits keeps rlim_max, so only the soft limit is lowered and the
        // destructor can raise it again without privileges.
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the signal handler; in the other order a write in between
        // could still kill the process.
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // A copy would restore the limit when it died, perhaps while the original was still meant to
    // hold it down.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace

class TestUserDefaults : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString &name = QStringLiteral("defaults.json")) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // QtTest calls this before each test function and again before each data row.
    // removeRecursively() deletes the folder itself as well, so it is made anew. Without this, a
    // file, or the folder some tests put at path(), would leak into the next run.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void valueKeepsItsExactTypeAcrossRestart_data()
    {
        QTest::addColumn<UserDefaults::Value>("value");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addRow("bool true") << UserDefaults::Value(true);
        QTest::addRow("bool false") << UserDefaults::Value(false);
        QTest::addRow("integer 0") << UserDefaults::Value(qint64(0));
        QTest::addRow("integer -4") << UserDefaults::Value(qint64(-4));
        // 2^53+1 is the first positive integer a double cannot hold: passed through one,
        // 9007199254740993 would come back as 9007199254740992.
        QTest::addRow("integer 2^53+1") << UserDefaults::Value(qint64(9007199254740993));
        QTest::addRow("integer max") << UserDefaults::Value(std::numeric_limits<qint64>::max());
        QTest::addRow("integer min") << UserDefaults::Value(std::numeric_limits<qint64>::min());
        // A whole-numbered double must not turn into an integer on the way through the file.
        QTest::addRow("double 12.0") << UserDefaults::Value(12.0);
        QTest::addRow("double 0.1") << UserDefaults::Value(0.1);
        QTest::addRow("double 1/3") << UserDefaults::Value(1.0 / 3.0);
        QTest::addRow("double -0") << UserDefaults::Value(-0.0);
        QTest::addRow("double denormal") << UserDefaults::Value(5e-324);
        QTest::addRow("double max") << UserDefaults::Value(std::numeric_limits<double>::max());
        // JSON numbers can express neither NaN nor an infinity, so these two rows need a stored
        // form other than a plain number.
        QTest::addRow("double nan") << UserDefaults::Value(nan);
        QTest::addRow("double -inf") << UserDefaults::Value(-inf);
        // sameValue() uses == here, under which a null and an empty QString are equal; the test
        // does not tell them apart.
        QTest::addRow("string empty") << UserDefaults::Value(QString());
        QTest::addRow("string unicode") << UserDefaults::Value(QStringLiteral("Ikirenga • “Intore” ✓ 🎵\n\t\"\\"));
        QTest::addRow("string numeric text") << UserDefaults::Value(QStringLiteral("true"));
        QTest::addRow("data json") << UserDefaults::Value(QByteArray(R"([{"id":"A1","song":{"title":"Ndagukunda"}}])"));
        QTest::addRow("data empty") << UserDefaults::Value(QByteArray());
        // The length is given because the first byte is NUL, at which a plain C string would end:
        // 4 escaped bytes and 6 of text make 10.
        QTest::addRow("data binary") << UserDefaults::Value(QByteArray("\x00\xff\xfe\x80 bytes", 10));
        // Decoding bytes as UTF-8 text may swallow a leading byte order mark, which would return 2
        // bytes instead of 5.
        QTest::addRow("data with bom") << UserDefaults::Value(QByteArray("\xef\xbb\xbf[]"));
        QTest::addRow("data with nul") << UserDefaults::Value(QByteArray("a\0b", 3));
        QTest::addRow("data with inner bom") << UserDefaults::Value(QByteArray("x\xef\xbb\xbfy"));
        // \xc3 opens a two-byte sequence that never ends, so a trip through text would replace it
        // with another character.
        QTest::addRow("data truncated utf-8") << UserDefaults::Value(QByteArray("caf\xc3"));
        QTest::addRow("string list") << UserDefaults::Value(QStringList{"a", "", "Ü ✓"});
        QTest::addRow("string list empty") << UserDefaults::Value(QStringList{});
    }

    void valueKeepsItsExactTypeAcrossRestart()
    {
        QFETCH(UserDefaults::Value, value);
        const QString key = QStringLiteral("tunora.test.value");
        {
            // The inner block destroys the first store before the second opens. Nothing here calls
            // sync() or runs the event loop, so the value reaches the file only if destruction
            // writes pending changes.
            UserDefaults defaults(path());
            write(defaults, key, value);
            // In memory at once, before any write.
            QVERIFY(sameValue(*readAs(defaults, key, value.index()), value));
        }
        UserDefaults reopened(path());
        const auto back = readAs(reopened, key, value.index());
        QVERIFY2(back.has_value(), "the value was lost");
        QVERIFY(sameValue(*back, value));
        // Getters do not convert: an integer 0 must not read as false, nor the string "true" as a
        // bool.
        for (std::size_t other = 0; other < std::variant_size_v<UserDefaults::Value>; ++other) {
            if (other != value.index())
                QVERIFY2(!readAs(reopened, key, other), "a value read as another type");
        }
    }

    void storedEntryOfAnotherShapeReadsAsAbsent_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addRow("bool as text") << QByteArray(R"({"type":"bool","value":"true"})");
        // Integers are stored as text, as the "good" entry below shows, so a JSON number under
        // that type is a mismatch.
        QTest::addRow("integer as number") << QByteArray(R"({"type":"integer","value":7})");
        // Digits followed by anything else are refused rather than read as 7.
        QTest::addRow("integer not a number") << QByteArray(R"({"type":"integer","value":"7x"})");
        // One above the largest qint64, 9223372036854775807; it must read as absent, not wrap or
        // clamp.
        QTest::addRow("integer overflow") << QByteArray(R"({"type":"integer","value":"9223372036854775808"})");
        QTest::addRow("unknown type") << QByteArray(R"({"type":"date","value":"2024-01-01"})");
        QTest::addRow("no type") << QByteArray(R"({"value":true})");
        QTest::addRow("bare value") << QByteArray("true");
        QTest::addRow("bad base64") << QByteArray(R"({"type":"data","base64":"***"})");
        // One element that is not a string voids the whole list instead of being skipped.
        QTest::addRow("list with a number") << QByteArray(R"({"type":"stringList","value":["a",1]})");
    }

    void storedEntryOfAnotherShapeReadsAsAbsent()
    {
        QFETCH(QByteArray, entry);
        // The entry is spliced in as raw JSON beside a sound one, to show that a bad entry does
        // not take its neighbours with it.
        writeFile(path(), R"({"values":{"bad":)" + entry
                              + R"(,"good":{"type":"integer","value":"3"}}})");
        UserDefaults defaults(path());
        for (std::size_t type = 0; type < std::variant_size_v<UserDefaults::Value>; ++type)
            QVERIFY(!readAs(defaults, QStringLiteral("bad"), type));
        // contains() has to agree with the getters: an entry that none of them can read does not
        // count as stored.
        QVERIFY(!defaults.contains(QStringLiteral("bad")));
        QCOMPARE(defaults.integer(QStringLiteral("good")), std::optional<qint64>(3));
    }

    void corruptFileReadsAsEmptyAndIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("garbage") << QByteArray("\x00\x01 not json", 11);
        QTest::addRow("truncated") << QByteArray("{\"values\":{\"tunora.playbackShuffle.v1\":{\"type\":\"bo");
        QTest::addRow("array") << QByteArray("[1,2]");
        // This row and the one before it are valid JSON of the wrong shape, so parsing without an
        // error is not enough.
        QTest::addRow("values not an object") << QByteArray(R"({"values":[]})");
    }

    void corruptFileReadsAsEmptyAndIsKeptAside()
    {
        QFETCH(QByteArray, contents);
        writeFile(path(), contents);
        {
            UserDefaults defaults(path());
            QVERIFY(defaults.keys().isEmpty());
            QVERIFY(!defaults.boolValue(QStringLiteral("tunora.playbackShuffle.v1")));
            // This change makes the store write a new file over the damaged one, so the old bytes
            // survive only if they were set aside first.
            defaults.setBool(QStringLiteral("tunora.playbackShuffle.v1"), true);
        }
        QCOMPARE(readFile(path() + QStringLiteral(".corrupt")), contents);
        UserDefaults reopened(path());
        QCOMPARE(reopened.boolValue(QStringLiteral("tunora.playbackShuffle.v1")), std::optional<bool>(true));
    }

    void removeForgetsTheKeyAcrossRestart()
    {
        {
            UserDefaults defaults(path());
            defaults.setData(QStringLiteral("tunora.playbackQueue.v2"), "[]");
            defaults.setInteger(QStringLiteral("tunora.playbackQueueIndex.v2"), 0);
            // Puts both keys on disk first, so that remove() has to take one out of the file and
            // not merely cancel an unsaved change.
            QVERIFY(defaults.sync());
            defaults.remove(QStringLiteral("tunora.playbackQueue.v2"));
            // Removing a key that was never set must do no harm.
            defaults.remove(QStringLiteral("never.stored"));
            QVERIFY(!defaults.contains(QStringLiteral("tunora.playbackQueue.v2")));
        }
        UserDefaults reopened(path());
        QVERIFY(!reopened.data(QStringLiteral("tunora.playbackQueue.v2")));
        QCOMPARE(reopened.integer(QStringLiteral("tunora.playbackQueueIndex.v2")), std::optional<qint64>(0));
    }

    void keysListsByPrefixInOrder()
    {
        UserDefaults defaults(path());
        defaults.setData(QStringLiteral("tunora.pendingDownload.b"), "{}");
        defaults.setBool(QStringLiteral("tunora.playbackShuffle.v1"), false);
        defaults.setData(QStringLiteral("tunora.pendingDownload.a"), "{}");
        // "b" was stored before "a", with an unrelated key in between, so the result shows sorting
        // by key and not by time of insertion.
        QCOMPARE(defaults.keys(QStringLiteral("tunora.pendingDownload.")),
                 (QStringList{"tunora.pendingDownload.a", "tunora.pendingDownload.b"}));
        QCOMPARE(defaults.keys().size(), 3);
    }

    // A burst of changes in one operation is one file write, made on the next event-loop turn.
    void changesOfOneTurnAreWrittenTogetherOnTheNextTurn()
    {
        UserDefaults defaults(path());
        for (int i = 0; i < 100; ++i)
            defaults.setInteger(QStringLiteral("tunora.playbackQueueIndex.v2"), i);
        defaults.setBool(QStringLiteral("tunora.playbackShuffle.v1"), true);
        // No event loop has run since the setters, so the file cannot exist yet if writing is
        // deferred. QTRY_VERIFY below spins the loop until it appears.
        QVERIFY(!QFile::exists(path()));
        QTRY_VERIFY(QFile::exists(path()));
        UserDefaults other(path());
        // The last of the 100 values, 99, is the one that counts.
        QCOMPARE(other.integer(QStringLiteral("tunora.playbackQueueIndex.v2")), std::optional<qint64>(99));
        QCOMPARE(other.boolValue(QStringLiteral("tunora.playbackShuffle.v1")), std::optional<bool>(true));
    }

    // The file is replaced by a rename, never rewritten in place: a reader (or a crash) in the
    // middle of a write sees the old file or the new one, never a mix.
    // A background write reports the ticket it was given once the file holds every change made
    // before it; a failed one says so, keeps the values and is tried again by the next sync().
    void backgroundSyncReportsWhenTheChangesAreWritten_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addRow("written") << true;
        QTest::addRow("cannot be written") << false;
    }

    void backgroundSyncReportsWhenTheChangesAreWritten()
    {
        QFETCH(bool, writable);
        if (!writable)
            QDir().mkpath(path()); // a folder where the file should be
        const QString key = QStringLiteral("tunora.pendingDownload.s1");
        UserDefaults defaults(path());
        // Connected before the first background write, so that no report is missed.
        QSignalSpy synced(&defaults, &UserDefaults::synced);
        defaults.setData(key, "{}");
        const quint64 first = defaults.syncInBackground();
        defaults.setData(key, "{\"a\":1}");
        const quint64 second = defaults.syncInBackground();
        // Tickets start above 0 and grow with each new change, which leaves 0 free to mean that
        // there was nothing to write.
        QVERIFY(first > 0);
        QVERIFY(second > first);
        if (!writable)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write"));
        // Waits for the second ticket alone. The first may have a report of its own or be covered
        // by the later one; the test accepts both.
        QTRY_VERIFY(!synced.isEmpty() && synced.last().at(0).toULongLong() == second);
        // Argument 0 of a report is the ticket and argument 1 tells whether the write succeeded.
        for (const QList<QVariant> &report : std::as_const(synced))
            QCOMPARE(report.at(1).toBool(), writable);
        QCOMPARE(defaults.data(key), std::optional<QByteArray>("{\"a\":1}"));
        if (writable) {
            QCOMPARE(defaults.syncInBackground(), quint64(0));
            // A second store reads the file itself, so this checks the disk and not the memory of
            // the first.
            QCOMPARE(UserDefaults(path()).data(key), std::optional<QByteArray>("{\"a\":1}"));
        } else {
            // Not written: the next background sync writes again.
            QVERIFY(defaults.syncInBackground() > second);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write"));
            QVERIFY(!defaults.sync());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write"));
        }
    }

    void writeReplacesTheFileWhole()
    {
        const QString key = QStringLiteral("tunora.recentlyPlayed");
        {
            UserDefaults defaults(path());
            defaults.setData(key, QByteArray(4096, 'a'));
        }
        const QByteArray before = readFile(path());
        // An open handle stays with the old file when a rename puts another in its place. Had the
        // save rewritten the file, the readAll() below would return the new bytes.
        QFile held(path());
        QVERIFY(held.open(QIODevice::ReadOnly));
        {
            UserDefaults defaults(path());
            // The new value is far shorter than the old 4096 bytes, so an old tail left behind
            // would also break the JSON.
            defaults.setData(key, QByteArray(10, 'b'));
            QVERIFY(defaults.sync());
        }
        QCOMPARE(held.readAll(), before);
        QVERIFY(QJsonDocument::fromJson(readFile(path())).isObject());
        // Hidden files are listed too, so a temporary file left by the save would show up.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"defaults.json"});
        UserDefaults reopened(path());
        QCOMPARE(reopened.data(key), std::optional<QByteArray>(QByteArray(10, 'b')));
    }

    void unwritableLocationKeepsValuesInMemory()
    {
        // A folder where the file should be: every write fails.
        QDir().mkpath(path());
        UserDefaults defaults(path());
        defaults.setString(QStringLiteral("k"), QStringLiteral("v"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write"));
        QVERIFY(!defaults.sync());
        QCOMPARE(defaults.string(QStringLiteral("k")), std::optional<QString>(QStringLiteral("v")));
        // Registered for the destructor: the value is still unsaved, so it tries once more and
        // warns again. ignoreMessage() covers one message per call, and the test fails if that
        // message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write"));
    }

    // A full disk, made real by the kernel's file-size limit: every byte past `limit` fails to
    // write, as it does on a full filesystem. A save that cannot be written whole reports failure
    // and leaves the previous file as it was; the values stay in memory for the next try.
    void aSaveThatDoesNotFitKeepsThePreviousFile_data()
    {
        QTest::addColumn<int>("stateBytes");
        // Below Qt's 16 KB write buffer the bytes would only reach the disk at commit().
        QTest::addRow("small state") << 3000;
        QTest::addRow("state larger than the write buffer") << 40000;
    }

    void aSaveThatDoesNotFitKeepsThePreviousFile()
    {
        QFETCH(int, stateBytes);
        const QString key = QStringLiteral("tunora.recentlyPlayed");
        {
            UserDefaults defaults(path());
            defaults.setData(key, QByteArray(500, 'a'));
        }
        const QByteArray before = readFile(path());
        QVERIFY(before.size() > 500);

        // Lives outside the block below, because the same store must retry its unsaved change once
        // the limit is gone.
        UserDefaults defaults(path());
        defaults.setData(key, QByteArray(stateBytes, 'b'));
        bool saved = true;
        {
            // The limit is the old file's size plus 100 bytes, so the larger state fails partway
            // through, after some bytes have been accepted.
            const FileSizeLimit full(before.size() + 100);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write"));
            // The result is carried out of the block, so that the checks run after the limit on
            // the whole process is lifted.
            saved = defaults.sync();
        }
        QVERIFY(!saved);
        QCOMPARE(readFile(path()), before);
        // The partial temporary file of the failed save must be gone as well.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"defaults.json"});
        QCOMPARE(UserDefaults(path()).data(key), std::optional<QByteArray>(QByteArray(500, 'a')));

        // Room again: the pending change is written.
        QVERIFY(defaults.sync());
        QCOMPARE(UserDefaults(path()).data(key), std::optional<QByteArray>(QByteArray(stateBytes, 'b')));
    }

    // A write cut short by a kill leaves QSaveFile's temporary file beside the store; the next
    // start removes it, and nothing else.
    void leftoverTemporaryFilesAreRemovedAtStart()
    {
        // A leftover is the store's file name, a dot and exactly six letters or digits.
        const QStringList leftovers{"defaults.json.AbCdEf", "defaults.json.x1Y2z3"};
        // Each name misses that pattern in one way: "corrupt" and "backup7" have seven characters,
        // "abc" has three, "other.json" is another file, and the last has an "X" where the dot
        // should be.
        const QStringList kept{"defaults.json.corrupt", "defaults.json.backup7", "defaults.json.abc",
                               "other.json.AbCdEf", "defaults.jsonXAbCdE"};
        for (const QString &name : leftovers + kept)
            writeFile(path(name), "{");
        writeFile(path(), R"({"values":{"k":{"type":"bool","value":true}}})");

        // Opening the store does the cleanup; no other call is made before the folder is listed.
        UserDefaults defaults(path());
        QCOMPARE(defaults.boolValue(QStringLiteral("k")), std::optional<bool>(true));
        QStringList expected = kept;
        expected.append(QStringLiteral("defaults.json"));
        // Both lists are in name order, so the comparison depends only on which files remain.
        expected.sort();
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }

    void standardFileLivesInTheXdgConfigFolder()
    {
        // The variable is set just before the call, so the path has to be worked out from the
        // environment at that moment. It is unset afterwards because it applies to the whole
        // process.
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
        QCOMPARE(UserDefaults::standardFilePath(), m_dir.path() + QStringLiteral("/tunora/user-defaults.json"));
        qunsetenv("XDG_CONFIG_HOME");
    }
};

// Runs with a QCoreApplication, which supplies the event loop that deferred writes and signal
// reports rely on, without needing a display.
QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"
