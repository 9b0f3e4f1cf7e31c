#include "AppConfiguration.h"
#include "CatalogError.h"

#include <QJsonObject>
#include <QTest>

using namespace tunora;

Q_DECLARE_METATYPE(std::optional<QUrl>)

namespace {

const QJsonObject minimal{{"SupabaseHost", "data.example.org"}, {"SupabasePublishableKey", "pk-1"}};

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
            QFAIL("live() accepted a bad dictionary");
        } catch (const CatalogError &error) {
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
        const auto configuration = AppConfiguration::live(with(minimal, "SupabasePublishableKey", " pk 2 "));
        QCOMPARE(configuration.supabaseKey, QString(" pk 2 "));
    }

    void optionalHosts_data()
    {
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
        QVERIFY(CatalogError::server(404) == CatalogError::server(404));
        QVERIFY(!(CatalogError::server(404) == CatalogError::server(500)));
        QVERIFY(!(CatalogError::server(404) == CatalogError::notFound()));
    }

    void fallbackLineNamesTheCase()
    {
        QVERIFY(AppConfiguration::fallbackLine(CatalogError::invalidConfiguration())
                    .startsWith("[Tunora] AppConfiguration.live() failed: invalidConfiguration. Using fallback config. "));
        const auto fallback = AppConfiguration::fallback();
        QCOMPARE(fallback.supabaseKey, QString("qzmtv"));
        QVERIFY(!fallback.searchAPIURL && !fallback.recommendationsAPIURL && !fallback.clerkPublishableKey);
        QCOMPARE(fallback.tunoraAPIURL->scheme(), QString("https"));
    }
};

QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
