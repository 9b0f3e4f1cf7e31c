/*
 * Runs the catalogue client over HTTPS against a devserver started for this test class.
 * initTestCase starts the server and then names its certificate authority in
 * TUNORA_EXTRA_CA_CERTS; the tests build their repositories after that. Some tests call the
 * repository directly, others go through MusicLibrary and check the load state it ends in. The
 * expected titles, slugs and counts are those of the demo seed, so a change there can fail tests
 * here.
 */
#include "AppConfiguration.h"
#include "CatalogError.h"
#include "DevServerProcess.h"
#include "MusicLibrary.h"
#include "ScopedEnvironmentVariable.h"
#include "SupabaseCatalogRepository.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QJsonObject>
#include <QSet>
#include <QTest>

using namespace tunora;
using tunora::test::DevServerProcess;

// The app's own repository and store against the local backend: a route and a client that
// disagree on a path, a filter or a row shape fail here.
class TestCatalogueEndToEnd : public QObject {
    Q_OBJECT

    DevServerProcess m_server;
    // Optional because the certificate path is taken from the server once it has started, in
    // initTestCase.
    std::optional<test::ScopedEnvironmentVariable> m_trust;

    // Each call builds a new repository and HTTP client, so tests share the server but no client
    // state. An empty `key` stands for the server's own publishable key;
    // wrongKeyIsRefusedAndShownAsAServerError passes another.
    std::shared_ptr<SupabaseCatalogRepository> repository(bool withSearchWorker,
                                                          const QByteArray &key = {}) const
    {
        QJsonObject info{{"SupabaseHost", m_server.host()},
                         {"SupabasePublishableKey", QString::fromUtf8(key.isEmpty() ? m_server.publishableKey() : key)}};
        // The presence of SearchAPIHost selects the search worker. It is the same host, since the
        // devserver answers for both.
        if (withSearchWorker)
            info.insert("SearchAPIHost", m_server.host());
        return std::make_shared<SupabaseCatalogRepository>(AppConfiguration::live(info),
                                                           std::make_shared<URLSessionHTTPClient>());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // When this fails, Qt Test runs none of the test functions, so they need not check for a
        // server themselves.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        m_trust.emplace("TUNORA_EXTRA_CA_CERTS", m_server.certificateAuthorityPath().toLocal8Bit());
    }

    void storeLoadsTheHomeCatalogueAndAllSongs()
    {
        MusicLibrary library(repository(false), nullptr, nullptr, nullptr, nullptr);
        test::waitFor(library.loadHome(false));
        QCOMPARE(library.state(), LoadState::loaded());
        const HomeCatalog &home = *library.homeCatalog();
        QCOMPARE(home.trending.size(), 12);
        QCOMPARE(home.newReleases.size(), 12);
        QCOMPARE(home.featuredArtists.size(), 12);
        // Equal view counts may follow one another; a rise from one song to the next fails.
        for (qsizetype i = 1; i < home.trending.size(); ++i)
            QVERIFY(home.trending[i - 1].viewCount >= home.trending[i].viewCount);
        QVERIFY(home.trending.first().artist.has_value());
        QVERIFY(home.trending.first().coverURL.has_value());

        test::waitFor(library.loadAllSongs(false));
        QCOMPARE(library.allSongsState(), LoadState::loaded());
        const QList<Song> &songs = library.allCatalogSongs();
        QVERIFY(songs.size() >= 40);
        QSet<QString> slugs;
        for (const Song &song : songs) {
            // Inserted before the skip below, so songs without a length count in the comparison of
            // slugs with songs, which finds duplicates.
            slugs.insert(song.slug);
            // The demo songs whose audio a download refuses have no length and no preview.
            if (!song.durationSeconds)
                continue;
            QVERIFY2(song.audioUrl && song.audioUrl->startsWith("https://"), qPrintable(song.slug));
            QVERIFY(song.previewDurationSeconds.value_or(0) > 0);
        }
        QCOMPARE(slugs.size(), songs.size());
        QVERIFY(library.knownSongs().size() >= songs.size());
    }

    void songDetailCarriesTimedLyricsInsideTheSong()
    {
        const SongDetail detail = test::waitFor(repository(false)->songDetail("kigali-nights"));
        QCOMPARE(detail.song.title, QString("Kigali Nights"));
        QVERIFY(detail.song.hasLyrics);
        QVERIFY(detail.lyrics.has_value());
        const QList<LyricLine> &lines = detail.lyrics->lines;
        QVERIFY(lines.size() >= 8);
        // Below zero, so that a first line starting at 0 passes the strict comparison.
        double previousStart = -1;
        for (const LyricLine &line : lines) {
            QVERIFY2(line.time && line.endTime, qPrintable(line.text));
            QVERIFY(*line.time > previousStart);
            // The hundredth of a second allows for rounding between the line's end and the song's
            // length.
            QVERIFY(*line.endTime <= *detail.song.durationSeconds + 0.01);
            previousStart = *line.time;
        }
        QVERIFY(!detail.lyrics->plainText.contains("{"));
        // Just after the third line starts, that line is the active one: with a start of 9.00 s
        // the position is 9.01 s and the index 2.
        QCOMPARE(activeLineIndex(lines, *lines[2].time + 0.01, detail.song.durationSeconds), 2);
    }

    void artistWithOwnAndCreditedSongs()
    {
        const auto repo = repository(false);
        const Artist artist = test::waitFor(repo->artist("kaze-umuhire"));
        QCOMPARE(artist.name, QString("Kaze Umuhire"));
        QVERIFY(!artist.socialLinks.isEmpty());
        const QList<Song> songs = test::waitFor(repo->songs(artist));
        QStringList slugs;
        for (const Song &song : songs)
            slugs << song.slug;
        QVERIFY(slugs.contains("kigali-nights"));
        // Credited on another artist's song.
        QVERIFY(slugs.contains("imvura-remix-x-kaze"));
        // A song reachable both as the artist's own and through a credit must be listed once.
        QCOMPARE(QSet<QString>(slugs.begin(), slugs.end()).size(), slugs.size());
    }

    void unknownSlugsAreNotFound()
    {
        const auto repo = repository(false);
        // Commas, parentheses and quotes have a meaning in the data API's filters. Sent unescaped
        // they could break the filter and give another error than notFound.
        for (const char *slug : {"no-such-song", "a,b)", "\"quoted\""}) {
            try {
                test::waitFor(repo->songDetail(QString::fromUtf8(slug)));
                QFAIL("a missing song was found");
            } catch (const CatalogError &error) {
                QCOMPARE(error, CatalogError::notFound());
            }
        }
    }

    void searchFindsWhatWasTyped_data()
    {
        QTest::addColumn<bool>("worker");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expectedSlug");
        for (const bool worker : {false, true}) {
            const char *path = worker ? "worker" : "data API";
            // These characters get lost when a query is not escaped: parentheses and commas are
            // filter syntax, an unescaped plus in a URL query is commonly read as a space, and a
            // percent sign is both the URL escape and a wildcard in SQL patterns. The last row
            // needs trimming.
            QTest::addRow("%s: parentheses and a comma", path) << worker << "(Remix), x" << "imvura-remix-x-kaze";
            QTest::addRow("%s: plus signs", path) << worker << "C++" << "c-plus-plus-love-song";
            QTest::addRow("%s: percent sign", path) << worker << "100%" << "100-percent-kigali";
            QTest::addRow("%s: spaces around", path) << worker << "  kigali nights \n" << "kigali-nights";
        }
    }

    void searchFindsWhatWasTyped()
    {
        QFETCH(bool, worker);
        QFETCH(QString, query);
        QFETCH(QString, expectedSlug);
        const SearchCatalog result = test::waitFor(repository(worker)->search(query));
        QStringList slugs;
        for (const Song &song : result.songs)
            slugs << song.slug;
        QVERIFY2(slugs.contains(expectedSlug), qPrintable(slugs.join(", ")));
        if (worker)
            QVERIFY(!result.topResults.isEmpty());
    }

    void wrongKeyIsRefusedAndShownAsAServerError()
    {
        MusicLibrary library(repository(false, "not-the-key"), nullptr, nullptr, nullptr, nullptr);
        // The store does not let the error escape to the caller; it ends in the failed state with
        // the HTTP status in its message.
        test::waitFor(library.loadAllSongs(false));
        QCOMPARE(library.allSongsState(), LoadState::failed("The catalog request failed (401)."));
    }

    void cleanupTestCase() { QCOMPARE(m_server.stop(), 0); }
};

QTEST_GUILESS_MAIN(TestCatalogueEndToEnd)
#include "tst_catalogue_end_to_end.moc"
