/*
 * Checks how AppConfiguration::live() turns a JSON dictionary into hosts and keys, what
 * CatalogError says and when two errors are equal, and which web addresses webLink() and
 * PublicSite let through. Most tests come as a pair: a _data slot fills a table and the slot of
 * the same name runs once per row. The configuration rows start from one valid dictionary and
 * change a single key, so a failing row points at one rule. A bad required key throws, while a bad
 * optional value only leaves its field absent.
 */
#include "AppConfiguration.h"
#include "CatalogError.h"
#include "PublicSite.h"

#include <QJsonObject>
#include <QTest>

using namespace tunora;

// addColumn and QFETCH carry values through the meta-type system, which has to know this type.
Q_DECLARE_METATYPE(std::optional<QUrl>)

namespace {

// Holds the two required keys and nothing else, so a row that spoils one of them cannot fail for
// another reason.
const QJsonObject minimal{{"SupabaseHost", "data.example.org"}, {"SupabasePublishableKey", "pk-1"}};

// Takes the dictionary by value, so the shared minimal one stays as it is. Inserting a key that is
// already there replaces its value.
QJsonObject with(QJsonObject dictionary, const QString &key, const QJsonValue &value)
{
    dictionary.insert(key, value);
    return dictionary;
}

} // namespace

class TestConfiguration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requiredKeysFailTheWholeRead_data()
    {
        QTest::addColumn<QJsonObject>("dictionary");
        QTest::addRow("empty dictionary (no Info.json)") << QJsonObject{};
        QTest::addRow("host with a scheme") << with(minimal, "SupabaseHost", "https://data.example.org");
        // The separator is refused at any position, not just at the start: here it sits behind a
        // host and a path.
        QTest::addRow("scheme anywhere in the host") << with(minimal, "SupabaseHost", "data.example.org/x://y");
        QTest::addRow("empty host") << with(minimal, "SupabaseHost", "");
        QTest::addRow("numeric host") << with(minimal, "SupabaseHost", 42);
        QTest::addRow("host with a leading space") << with(minimal, "SupabaseHost", " data.example.org");
        QTest::addRow("empty key") << with(minimal, "SupabasePublishableKey", "");
        QTest::addRow("numeric key") << with(minimal, "SupabasePublishableKey", 7);
        QTest::addRow("missing key") << QJsonObject{{"SupabaseHost", "data.example.org"}};
    }

    void requiredKeysFailTheWholeRead()
    {
        QFETCH(QJsonObject, dictionary);
        try {
            AppConfiguration::live(dictionary);
            // Reached when live() returns instead of throwing. QFAIL leaves the slot, so the row
            // ends as failed.
            QFAIL("live() accepted a bad dictionary");
        } catch (const CatalogError &error) {
            // An exception of another type is not caught here and also fails the row.
            QCOMPARE(error, CatalogError::invalidConfiguration());
        }
    }

    void minimalDictionaryLeavesOptionalsAbsent()
    {
        const auto configuration = AppConfiguration::live(minimal);
        QCOMPARE(configuration.supabaseURL, QUrl("https://data.example.org"));
        QCOMPARE(configuration.supabaseKey, QString("pk-1"));
        QVERIFY(!configuration.searchAPIURL);
        QVERIFY(!configuration.recommendationsAPIURL);
        QVERIFY(!configuration.tunoraAPIURL);
        QVERIFY(!configuration.clerkPublishableKey);
    }

    void keyIsUsedExactlyAsWritten()
    {
        // Blanks at both ends and in the middle survive, unlike those around the Clerk key, which
        // are trimmed.
        const auto configuration = AppConfiguration::live(with(minimal, "SupabasePublishableKey", " pk 2 "));
        QCOMPARE(configuration.supabaseKey, QString(" pk 2 "));
    }

    void optionalHosts_data()
    {
        // The value column is a QJsonValue rather than a string so that rows can hold a number or
        // nothing at all. An empty expected optional means the value was ignored without an error.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<std::optional<QUrl>>("expected");
        QTest::addRow("bare host") << QJsonValue("search.example.org") << std::optional(QUrl("https://search.example.org"));
        QTest::addRow("host with a port") << QJsonValue("127.0.0.1:8443") << std::optional(QUrl("https://127.0.0.1:8443"));
        QTest::addRow("host with a path") << QJsonValue("example.org/api") << std::optional(QUrl("https://example.org/api"));
        QTest::addRow("full address") << QJsonValue("https://search.example.org") << std::optional<QUrl>();
        QTest::addRow("empty") << QJsonValue("") << std::optional<QUrl>();
        QTest::addRow("number") << QJsonValue(3) << std::optional<QUrl>();
        QTest::addRow("leading space, not trimmed") << QJsonValue(" example.org") << std::optional<QUrl>();
        QTest::addRow("missing") << QJsonValue(QJsonValue::Undefined) << std::optional<QUrl>();
    }

    void optionalHosts()
    {
        QFETCH(QJsonValue, value);
        QFETCH(std::optional<QUrl>, expected);
        // One rule serves three keys. Each pass sets one of them on a fresh copy of the minimal
        // dictionary, so a value read from the wrong key would come out absent.
        for (const QString key : {"SearchAPIHost", "RecommendationsAPIHost", "TunoraAPIHost"}) {
            QJsonObject dictionary = minimal;
            if (!value.isUndefined())
                dictionary.insert(key, value);
            const auto configuration = AppConfiguration::live(dictionary);
            const auto actual = key == "SearchAPIHost"            ? configuration.searchAPIURL
                              : key == "RecommendationsAPIHost" ? configuration.recommendationsAPIURL
                                                                  : configuration.tunoraAPIURL;
            QCOMPARE(actual, expected);
        }
    }

    void clerkKey_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<std::optional<QString>>("expected");
        // Outer white space goes, the line break included: "  pk_live_1 \n" becomes "pk_live_1". A
        // value that is blank after trimming counts as absent, as the next row shows.
        QTest::addRow("spaces around") << QJsonValue("  pk_live_1 \n") << std::optional<QString>("pk_live_1");
        QTest::addRow("only white space") << QJsonValue(" \t\n") << std::optional<QString>();
        QTest::addRow("unexpanded build variable") << QJsonValue("$(CLERK_KEY)") << std::optional<QString>();
        QTest::addRow("number") << QJsonValue(12) << std::optional<QString>();
    }

    void clerkKey()
    {
        QFETCH(QJsonValue, value);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(AppConfiguration::live(with(minimal, "ClerkPublishableKey", value)).clerkPublishableKey, expected);
    }

    void errorTextsAndEquality()
    {
        QCOMPARE(CatalogError::server(503).userFacingText(), QString("The catalog request failed (503)."));
        QCOMPARE(CatalogError::server(-1).userFacingText(), QString("The catalog request failed (-1)."));
        QCOMPARE(CatalogError::invalidConfiguration().userFacingText(), QString("The catalog is not configured."));
        QCOMPARE(CatalogError::invalidResponse().userFacingText(),
                 QString("Tunora returned data the app could not read."));
        QCOMPARE(CatalogError::notFound().userFacingText(), QString("This item is no longer available."));
        // Equality covers the status code as well as the case: 404 equals 404, but neither 500 nor
        // notFound.
        QVERIFY(CatalogError::server(404) == CatalogError::server(404));
        QVERIFY(!(CatalogError::server(404) == CatalogError::server(500)));
        QVERIFY(!(CatalogError::server(404) == CatalogError::notFound()));
    }

    void fallbackLineNamesTheCase()
    {
        // Compares just the start, because the rest of the line is not fixed by this test.
        QVERIFY(AppConfiguration::fallbackLine(CatalogError::invalidConfiguration())
                    .startsWith("[Tunora] AppConfiguration.live() failed: invalidConfiguration. Using fallback config. "));
        const auto fallback = AppConfiguration::fallback();
        QCOMPARE(fallback.supabaseKey, QString("qzmtv"));
        QVERIFY(!fallback.searchAPIURL && !fallback.recommendationsAPIURL && !fallback.clerkPublishableKey);
        QCOMPARE(fallback.tunoraAPIURL->scheme(), QString("https"));
    }

    void webLinkOpensOnlyAbsoluteWebAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link");
        QTest::addRow("https") << "https://tickets.test/e/42?x=1" << "https://tickets.test/e/42?x=1";
        // QUrl lower-cases the scheme while parsing, so the expected link differs from the text.
        QTest::addRow("http, upper-case scheme") << "HTTP://maps.test/p" << "http://maps.test/p";
        QTest::addRow("relative") << "tickets/42" << "";
        QTest::addRow("host-relative") << "//tickets.test/42" << "";
        QTest::addRow("javascript") << "javascript:alert(1)" << "";
        QTest::addRow("file") << "file:///etc/hostname" << "";
        QTest::addRow("no host") << "https:///path" << "";
        QTest::addRow("blank") << "   " << "";
        QTest::addRow("empty") << "" << "";
        QTest::addRow("space inside, not strict") << "https://a b.test/" << "";
    }

    void webLinkOpensOnlyAbsoluteWebAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);
        // A refused text gives an empty QUrl, whose string is empty. That is why the link column
        // is "" in those rows.
        QCOMPARE(webLink(text).toString(), link);
    }

    void publicPagesTakeTheSlugAsOneSegment_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("news");
        QTest::addRow("plain") << "kigali-jazz" << "https://tunora.app/events/kigali-jazz" << "https://tunora.app/news/kigali-jazz";
        // Characters that would split the address are escaped: "/" becomes %2F, "?" becomes %3F
        // and "#" becomes %23. The dots stay, harmless between escaped slashes because the whole
        // slug is one segment.
        QTest::addRow("path and query") << "a/../b?c#d" << "https://tunora.app/events/a%2F..%2Fb%3Fc%23d"
                                        << "https://tunora.app/news/a%2F..%2Fb%3Fc%23d";
        // A slug of only dots would be read as a step within the path, and escaping does not
        // change a dot, so no page is given for it.
        QTest::addRow("dot dot") << ".." << "" << "";
        QTest::addRow("dot") << "." << "" << "";
        QTest::addRow("empty") << "" << "" << "";
    }

    void publicPagesTakeTheSlugAsOneSegment()
    {
        QFETCH(QString, slug);
        QFETCH(QString, event);
        QFETCH(QString, news);
        // FullyEncoded keeps the escapes in the text. The default form could decode some of them
        // and hide the difference the test is after.
        QCOMPARE(PublicSite::eventPage(slug).toString(QUrl::FullyEncoded), event);
        QCOMPARE(PublicSite::newsPage(slug).toString(QUrl::FullyEncoded), news);
    }
};

QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
