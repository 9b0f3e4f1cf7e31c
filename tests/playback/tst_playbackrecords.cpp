/*
 * Checks that playback records survive being written as JSON and read back, and that malformed
 * input is refused with JsonReadError instead of being read in part. The strict reading cases
 * start from one valid queue entry, change a single key and feed the result to the reader both
 * alone and inside a list. Equality and hashing of entries and pending navigations are covered
 * too, as is the repeatability of the seeded random source.
 */
#include "JsonReadError.h"
#include "PendingNavigation.h"
#include "PersistedMixState.h"
#include "PlaybackQueueEntry.h"
#include "RandomSource.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

using namespace tunora;

namespace {

// Fixed, so that the expected JSON text can be spelled out. It is given in lower case here, while
// the writer is expected to produce upper case.
const QUuid kId = QUuid::fromString(QStringLiteral("6f1c2a5e-8a3b-4d2e-9c1f-0b7a5d3e2f10"));

// Id, slug and title all follow from the argument, so the same id gives equal songs and another id
// gives a different one.
Song song(const QString &id)
{
    return Song{.id = id, .slug = id, .title = QStringLiteral("Title ") + id, .playCount = 3, .viewCount = 4,
                .hasLyrics = false};
}

// Built afresh through the writer on each call, so a row can alter its copy without touching the
// others.
QJsonObject entryObject()
{
    return QJsonDocument::fromJson(StrictJsonWriter::write(PlaybackQueueEntry{kId, song("s1"), "rec-9", "recommendation"}))
        .object();
}

} // namespace

// Holds no state between tests, so each slot can run alone or in any order.
class TestPlaybackRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entryIsWrittenWithItsUpperCaseIdAndReadBack()
    {
        const PlaybackQueueEntry withRecommendation{kId, song("s1"), "rec-9", "recommendation"};
        const QJsonObject object = entryObject();
        QCOMPARE(object.value("id").toString(), QStringLiteral("6F1C2A5E-8A3B-4D2E-9C1F-0B7A5D3E2F10"));
        QCOMPARE(object.value("recommendationID").toString(), QStringLiteral("rec-9"));
        QCOMPARE(object.value("source").toString(), QStringLiteral("recommendation"));
        QCOMPARE(object.value("song").toObject().value("id").toString(), QStringLiteral("s1"));
        QCOMPARE(StrictJsonReader::read<PlaybackQueueEntry>(StrictJsonWriter::write(withRecommendation)),
                 withRecommendation);

        const PlaybackQueueEntry plain{kId, song("s2"), std::nullopt, "catalog"};
        const QByteArray json = StrictJsonWriter::write(plain);
        // Searches the raw bytes, so an absent recommendation must leave out the key altogether;
        // writing it as null would fail here.
        QVERIFY2(!json.contains("recommendationID"), json.constData());
        QCOMPARE(StrictJsonReader::read<PlaybackQueueEntry>(json), plain);
    }

    // Each row differs from a valid entry in one key, so a refusal can only come from that key. In
    // rows that must not read, the recommendation is a filler that is never compared.
    void entryReadsStrictly_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<std::optional<QString>>("recommendation");

        QJsonObject nullRecommendation = entryObject();
        nullRecommendation.insert("recommendationID", QJsonValue::Null);
        QTest::addRow("recommendation null") << nullRecommendation << true << std::optional<QString>();
        QJsonObject lowerCase = entryObject();
        lowerCase.insert("id", "6f1c2a5e-8a3b-4d2e-9c1f-0b7a5d3e2f10");
        QTest::addRow("id in lower case") << lowerCase << true << std::optional<QString>("rec-9");
        // recommendationID is not in this list because an entry without it is valid.
        for (const char *key : {"id", "song", "source"}) {
            QJsonObject missing = entryObject();
            missing.remove(key);
            QTest::addRow("without %s", key) << missing << false << std::optional<QString>();
        }
        // QUuid::fromString itself accepts braces, so this row holds only if the reader checks the
        // form of the text as well.
        QJsonObject braces = entryObject();
        braces.insert("id", "{6f1c2a5e-8a3b-4d2e-9c1f-0b7a5d3e2f10}");
        QTest::addRow("id in braces") << braces << false << std::optional<QString>();
        QJsonObject notUuid = entryObject();
        // Exactly 36 characters, the length of a UUID without braces, so a length check alone
        // would let it through.
        notUuid.insert("id", "not-a-uuid-at-all-but-36-characters!");
        QTest::addRow("id not a uuid") << notUuid << false << std::optional<QString>();
        QJsonObject numericSource = entryObject();
        numericSource.insert("source", 3);
        QTest::addRow("source a number") << numericSource << false << std::optional<QString>();
    }

    void entryReadsStrictly()
    {
        QFETCH(QJsonObject, object);
        QFETCH(bool, reads);
        QFETCH(std::optional<QString>, recommendation);
        // Serialized by Qt and not by StrictJsonWriter, because a missing key or a numeric source
        // cannot be expressed as a PlaybackQueueEntry.
        const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
        try {
            const PlaybackQueueEntry entry = StrictJsonReader::read<PlaybackQueueEntry>(json);
            QVERIFY2(reads, json.constData());
            QCOMPARE(entry.id, kId);
            QCOMPARE(entry.recommendationID, recommendation);
        } catch (const JsonReadError &error) {
            QVERIFY2(!reads, error.what());
        }
        // One bad entry fails the list that holds it.
        const QByteArray list = "[" + StrictJsonWriter::write(PlaybackQueueEntry{kId, song("s0"), {}, "catalog"}) + ","
                              + json + "]";
        // The valid entry comes first in the list, so a reader that kept what it had before the
        // bad one would leave this true and fail the comparison.
        bool listReads = true;
        try {
            StrictJsonReader::read<QList<PlaybackQueueEntry>>(list);
        } catch (const JsonReadError &) {
            listReads = false;
        }
        QCOMPARE(listReads, reads);
    }

    void entriesCompareAndHashByAllFields()
    {
        const PlaybackQueueEntry a{kId, song("s1"), std::nullopt, "catalog"};
        QCOMPARE(a, (PlaybackQueueEntry{kId, song("s1"), std::nullopt, "catalog"}));
        QVERIFY(a != (PlaybackQueueEntry{QUuid::createUuid(), song("s1"), std::nullopt, "catalog"}));
        QVERIFY(a != (PlaybackQueueEntry{kId, song("s2"), std::nullopt, "catalog"}));
        // An empty recommendation is still a present one and must differ from none.
        QVERIFY(a != (PlaybackQueueEntry{kId, song("s1"), QString(), "catalog"}));
        QVERIFY(a != (PlaybackQueueEntry{kId, song("s1"), std::nullopt, "station"}));
        QCOMPARE(qHash(a), qHash(PlaybackQueueEntry{kId, song("s1"), std::nullopt, "catalog"}));
    }

    void mixStateIsWrittenInOrderAndReadStrictly()
    {
        const PersistedMixState state{true, std::nullopt, "seed", {"seed", "b"}, {"seed"}};
        // Compares bytes, so the order of the keys counts, and the missing mixID must not appear.
        QCOMPARE(StrictJsonWriter::write(state),
                 QByteArray(R"({"isActive":true,"seedSongID":"seed","seenSongIDs":["seed","b"],"recentSongIDs":["seed"]})"));
        QCOMPARE(StrictJsonReader::read<PersistedMixState>(StrictJsonWriter::write(state)), state);
        const PersistedMixState withMix{true, "mix-1", "seed", {}, {}};
        QCOMPARE(StrictJsonReader::read<PersistedMixState>(StrictJsonWriter::write(withMix)), withMix);
        QCOMPARE(StrictJsonReader::read<PersistedMixState>(
                     R"({"isActive":false,"mixID":null,"seedSongID":"x","seenSongIDs":[],"recentSongIDs":[]})")
                     .isActive,
                 false);
        // In turn: isActive missing, seedSongID missing, a number among the song ids, and text in
        // place of a boolean.
        for (const char *broken : {R"({"seedSongID":"x","seenSongIDs":[],"recentSongIDs":[]})",
                                   R"({"isActive":true,"seenSongIDs":[],"recentSongIDs":[]})",
                                   R"({"isActive":true,"seedSongID":"x","seenSongIDs":[1],"recentSongIDs":[]})",
                                   R"({"isActive":"yes","seedSongID":"x","seenSongIDs":[],"recentSongIDs":[]})"}) {
            QVERIFY_THROWS_EXCEPTION(JsonReadError, StrictJsonReader::read<PersistedMixState>(broken));
        }
    }

    void pendingNavigationComparesByCaseAndSlug()
    {
        QCOMPARE(PendingNavigation::song("a"), PendingNavigation::song("a"));
        QVERIFY(PendingNavigation::song("a") != PendingNavigation::artist("a"));
        QVERIFY(PendingNavigation::song("a") != PendingNavigation::song("b"));
        // Unequal values may share a hash in general; this pair has the same slug, so it differs
        // only if the case goes into the hash.
        QVERIFY(qHash(PendingNavigation::song("a")) != qHash(PendingNavigation::artist("a")));
    }

    void seededRandomSourceRepeatsAndDrawsVersion4Uuids()
    {
        SeededRandomSource a(7);
        SeededRandomSource b(7);
        QSet<QUuid> seen;
        for (int i = 0; i < 100; ++i) {
            const QUuid id = a.uuid();
            QCOMPARE(id, b.uuid());
            QCOMPARE(id.version(), QUuid::Random);
            QCOMPARE(id.variant(), QUuid::DCE);
            seen.insert(id);
            QVERIFY(a.bounded(5) < 5);
            // The result is dropped, but the draw keeps b level with a; otherwise the next pair of
            // UUIDs could come from different points of the sequence.
            b.bounded(5);
        }
        QCOMPARE(seen.size(), 100);
        // No number lies below a bound of zero, so the result is pinned to 0.
        QCOMPARE(a.bounded(0), 0u);
    }
};

// Runs without a GUI application, since nothing here needs a window or a display.
QTEST_GUILESS_MAIN(TestPlaybackRecords)
#include "tst_playbackrecords.moc"
