/*
 * Sends real HTTP requests to one running devserver and compares the status codes and JSON it
 * answers with fixed expectations. Requests go through send(), usually with a token from
 * tokenFor(), while articleRow() reads the counts back through the data API, so a write over one
 * API is checked by way of the other. The server and its rows are shared by all tests, and Qt Test
 * runs the slots in the order they are declared, so what one test writes is still there for the
 * next. The counts expected of news-culture-drums hold because a test whose comment is accepted
 * there deletes it again.
 */
#include "DevServerExchange.h"
#include "DevServerProcess.h"
#include "URLSessionHTTPClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>


// JSON written with single quotes, which moc reads safely, turned into the real thing.
inline QByteArray j(const char *text)
{
    // Every single quote is replaced, so the text cannot hold an apostrophe of its own:
    // {'content':5} becomes {"content":5}. Working on bytes does not harm the emoji, as no byte of
    // a multi-byte UTF-8 sequence equals a quote.
    return QByteArray(text).replace('\'', '"');
}

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

// The news table of the data API and the web API's news routes on the devserver: what the seed
// holds, who may write, what is refused, and that the table's counts follow the writes.
class TestNewsRoutes : public QObject {
    Q_OBJECT

    DevServerProcess m_server;
    // Declared after m_server and therefore destroyed before it.
    URLSessionHTTPClient m_client;

    // An empty token stands for a signed-out visitor. The status is not judged here, so that
    // refusals can be tested as well as successes. With dataApi set, the publishable key goes
    // along, without which the table answers 401.
    Exchange send(const QByteArray &method, const QByteArray &target, const QByteArray &token,
                  std::optional<QByteArray> body = std::nullopt, bool dataApi = false)
    {
        HttpRequest request = webRequest(m_server, method, target, token, std::move(body));
        if (dataApi)
            request.setHeader("apikey", m_server.publishableKey());
        return exchange(m_client, request);
    }

    // Any name not listed, the empty one included, gives an empty token and so a signed-out
    // request. A new role needs its own branch here, or its rows would quietly run as a guest.
    QByteArray tokenFor(const QString &who)
    {
        if (who == u"ada")
            return m_server.bearerToken();
        if (who == u"admin")
            return m_server.bearerToken(QStringLiteral("kalisa@tunora.test"));
        if (who == u"listener")
            return m_server.bearerToken(QStringLiteral("listener@tunora.test"));
        return {};
    }

    // Gives the row's counts as the table holds them, apart from what the news routes claim in
    // their own answers. An id without a row gives an empty object, since first() of an empty
    // array is undefined, and the caller's comparison then fails instead of crashing.
    QJsonObject articleRow(const QByteArray &id)
    {
        // The id is put into the query as it is, so it must need no percent-encoding.
        const Exchange rows = send("GET", "/rest/v1/news_articles?select=id,comments_count,likes_count&id=eq." + id,
                                   {}, std::nullopt, true);
        return rows.array().first().toObject();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // When this fails, Qt Test runs none of the test functions, so they may take a running
        // server for granted.
        QVERIFY2(m_server.startTrusted(), qPrintable(m_server.errorString()));
    }

    // Stopping is a check too: a result other than 0 fails the program even when every test before
    // it passed.
    void cleanupTestCase() { QCOMPARE(m_server.stop(), 0); }

    void tableServesThePublishedNewestFirst()
    {
        // Sent without the key, as dataApi stays false.
        QCOMPARE(send("GET", "/rest/v1/news_articles", {}).status, 401);
        const Exchange six = send("GET", "/rest/v1/news_articles?select=id,published,published_at,image_url,badge_url"
                                         "&published=eq.true&order=published_at.desc&limit=6",
                                  {}, std::nullopt, true);
        QCOMPARE(six.status, 200);
        const QJsonArray rows = six.array();
        QCOMPARE(rows.size(), 6);
        // The list keeps the order of the answer, which is under test; the hash finds a row by id
        // wherever it stands.
        QStringList ids;
        QHash<QString, QJsonObject> byId;
        for (const QJsonValue &row : rows) {
            ids << row[u"id"].toString();
            byId.insert(ids.last(), row.toObject());
            QCOMPARE(row[u"published"], QJsonValue(true));
        }
        // As the hosted service orders: a row without a time comes first in a descending order.
        QCOMPARE(ids.first(), u"news-undated");
        QVERIFY(!ids.contains(u"news-draft"));
        QVERIFY(!ids.contains(u"news-archive"));
        // Media of the seed are served by this server; other addresses stay as written.
        const QString origin = m_server.origin().toString();
        QVERIFY(byId[QStringLiteral("news-kaze-interview")][u"image_url"].toString().startsWith(origin + QStringLiteral("/media/pictures/")));
        QVERIFY(byId[QStringLiteral("news-kaze-interview")][u"badge_url"].toString().startsWith(origin + QStringLiteral("/media/video/")));
        QVERIFY(byId[QStringLiteral("news-arena-night")][u"badge_url"].toString().startsWith(u"https://www.youtube.com/"));
        // The slug read has no publication filter.
        const Exchange draft = send("GET", "/rest/v1/news_articles?select=id,published&slug=eq.year-in-music-draft&limit=1",
                                    {}, std::nullopt, true);
        QCOMPARE(draft.array().first()[u"published"], QJsonValue(false));
    }

    // Reads the same comments as guest, as Ada and as admin; what changes with the reader is
    // canDelete and userReacted. The positions are those of the seed, so no test before this one
    // may add to or delete from this article's comments.
    void readsTakeATokenWhenThereIsOne()
    {
        const Exchange guest = send("GET", "/api/news/news-arena-night/comments", {});
        QCOMPARE(guest.status, 200);
        const QJsonArray comments = guest.object()[u"comments"].toArray();
        QCOMPARE(comments.size(), 3);
        for (const QJsonValue &comment : comments)
            QCOMPARE(comment[u"canDelete"], QJsonValue(false));
        // A comment may have no user. The key must then be there with null: a missing key would
        // read as undefined, which is not equal to null.
        QCOMPARE(comments[2][u"user"], QJsonValue(QJsonValue::Null));

        const QJsonArray asAda = send("GET", "/api/news/news-arena-night/comments", tokenFor("ada")).object()[u"comments"].toArray();
        QCOMPARE(asAda[0][u"canDelete"], QJsonValue(true));
        QCOMPARE(asAda[1][u"canDelete"], QJsonValue(false));
        QCOMPARE(asAda[0][u"reactions"][1][u"userReacted"], QJsonValue(true));
        // The count takes in everybody's reactions and userReacted just the reader's own: two
        // people gave the heart, and Ada is not one of them.
        QCOMPARE(asAda[0][u"reactions"][0], QJsonValue(QJsonObject{{"emoji", "❤️"}, {"count", 2}, {"userReacted", false}}));
        const QJsonArray asAdmin = send("GET", "/api/news/news-arena-night/comments", tokenFor("admin")).object()[u"comments"].toArray();
        // The same comment that Ada may delete as its author, now deletable through the admin's
        // role.
        QCOMPARE(asAdmin[0][u"canDelete"], QJsonValue(true));

        // Whole objects are compared, so an additional key fails as well. A guest still gets the
        // real count, with liked false.
        QCOMPARE(send("GET", "/api/news/news-arena-night/like", {}).object(),
                 (QJsonObject{{"liked", false}, {"likesCount", 2}}));
        QCOMPARE(send("GET", "/api/news/news-kaze-interview/like", tokenFor("ada")).object(),
                 (QJsonObject{{"liked", true}, {"likesCount", 1}}));
    }

    // One row for each refused request. An empty who sends it signed out, and an empty body sends
    // no body at all.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // An article without comments in the seed, so that a write let through by mistake shows in
        // its count.
        const QByteArray article = "/api/news/news-culture-drums";
        QTest::addRow("post signed out") << QByteArray("POST") << article + "/comments" << "" << QByteArray(j("{'content':'Hi'}")) << 401;
        QTest::addRow("like signed out") << QByteArray("POST") << article + "/like" << "" << QByteArray() << 401;
        QTest::addRow("react signed out") << QByteArray("POST") << QByteArray("/api/news/news-arena-night/comments/comment-ada-1/reactions")
                                          << "" << QByteArray(j("{'emoji':'👍'}")) << 401;
        QTest::addRow("delete signed out") << QByteArray("DELETE") << QByteArray("/api/news/news-arena-night/comments/comment-ada-1") << ""
                                           << QByteArray() << 401;
        // Content is judged after its outer spaces are trimmed, so two spaces count as empty.
        QTest::addRow("empty comment") << QByteArray("POST") << article + "/comments" << "ada" << QByteArray(j("{'content':'  '}")) << 400;
        // One letter above the limit of 2,000; the accepted side of that limit is in
        // commentLengthCountsWhatTheReaderSees_data().
        QTest::addRow("long comment") << QByteArray("POST") << article + "/comments" << "ada"
                                      << QByteArray(j("{'content':'") + QByteArray(2001, 'x') + j("'}")) << 400;
        // Valid JSON of the wrong type: the number must not be turned into the text 5.
        QTest::addRow("comment not text") << QByteArray("POST") << article + "/comments" << "ada" << QByteArray(j("{'content':5}")) << 400;
        QTest::addRow("not JSON") << QByteArray("POST") << article + "/comments" << "ada" << QByteArray("content=hi") << 400;
        // Only the six reactions the app's picker offers are taken.
        const QByteArray reactions = "/api/news/news-arena-night/comments/comment-ada-1/reactions";
        // Near misses, each of another kind. The offered heart is U+2764 followed by the selector
        // U+FE0F, so the bare U+2764 is a different string, and two thumbs are not one thumb: an
        // emoji must match an offered one exactly.
        const QList<std::pair<const char *, QString>> notOffered{
            {"empty emoji", u""_qs},
            {"a letter", u"x"_qs},
            {"markup", u"<b>hi</b>"_qs},
            {"a space", u" "_qs},
            {"NUL", QString(QChar(0))},
            {"right-to-left override", QString(QChar(0x202E))},
            {"heart without its selector", u"\u2764"_qs},
            {"two thumbs", u"👍👍"_qs},
            {"another emoji", u"🎉"_qs},
            {"33 bytes", QString(33, u'x')},
        };
        // Built with QJsonDocument and not j(), so that NUL is escaped and the body is valid JSON.
        // The 400 is then due to the emoji and not to a parse error.
        for (const auto &[name, emoji] : notOffered)
            QTest::addRow("reaction: %s", name) << QByteArray("POST") << reactions << "ada"
                                                << QJsonDocument(QJsonObject{{"emoji", emoji}}).toJson(QJsonDocument::Compact)
                                                << 400;
        QTest::addRow("reaction not text") << QByteArray("POST") << reactions << "ada" << QByteArray(j("{'emoji':5}")) << 400;
        // A comment that exists but belongs to someone else gives 403, whereas the unknown ids
        // below give 404.
        QTest::addRow("another's comment") << QByteArray("DELETE") << QByteArray("/api/news/news-arena-night/comments/comment-admin-1")
                                           << "ada" << QByteArray() << 403;
        QTest::addRow("unknown article") << QByteArray("GET") << QByteArray("/api/news/nope/comments") << "" << QByteArray() << 404;
        QTest::addRow("unknown article like") << QByteArray("POST") << QByteArray("/api/news/nope/like") << "ada" << QByteArray() << 404;
        QTest::addRow("unknown comment") << QByteArray("DELETE") << article + "/comments/nope" << "ada" << QByteArray() << 404;
        // The comment exists and is Ada's own, but under another article. The path must match as a
        // whole, so it counts as not found.
        QTest::addRow("comment of another article") << QByteArray("DELETE") << article + "/comments/comment-ada-1" << "ada"
                                                    << QByteArray() << 404;
        QTest::addRow("other method") << QByteArray("PUT") << article + "/like" << "ada" << QByteArray("{}") << 405;
        // 1,048,577 spaces, one byte over. They are not JSON either, so 413 instead of 400 shows
        // that the size is judged first.
        QTest::addRow("body over 1 MiB") << QByteArray("POST") << article + "/comments" << "ada"
                                         << QByteArray(1024 * 1024 + 1, ' ') << 413;
    }
    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QString, who);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const Exchange exchange = send(method, target, tokenFor(who), body.isEmpty() ? std::nullopt : std::optional(body));
        QCOMPARE(exchange.status, status);
        // Checked after every row: a refusal must leave no trace, and the count must still be that
        // of the seed.
        QCOMPARE(articleRow("news-culture-drums")[u"comments_count"], QJsonValue(0));
        // Nothing refused is listed.
        const QJsonArray comments = send("GET", "/api/news/news-arena-night/comments", {}).object()[u"comments"].toArray();
        // The seed's first comment has two kinds of reaction; a third would mean that a refused
        // emoji was stored.
        QCOMPARE(comments[0][u"reactions"].toArray().size(), 2);
    }

    // The picker's six reactions are taken, and each toggles back off.
    void offeredReactionsAreTaken()
    {
        // Works on a comment of its own, so that every emoji starts from no reactions and the
        // count of 1 is exact.
        const QByteArray path = "/api/news/news-culture-drums/comments/";
        const QByteArray ada = tokenFor("ada");
        const Exchange posted = send("POST", "/api/news/news-culture-drums/comments", ada, QByteArray(j("{'content':'Drums!'}")));
        QCOMPARE(posted.status, 201);
        const QByteArray reactions = path + posted.object()[u"id"].toString().toUtf8() + "/reactions";
        for (const QString &emoji : {u"👍"_qs, u"❤️"_qs, u"🔥"_qs, u"😂"_qs, u"👏"_qs, u"😮"_qs}) {
            const QByteArray body = QJsonDocument(QJsonObject{{"emoji", emoji}}).toJson(QJsonDocument::Compact);
            const Exchange on = send("POST", reactions, ada, body);
            QCOMPARE(on.status, 200);
            // A new kind of reaction goes to the end of the list: after thumb, heart and fire,
            // last() is the fire just sent.
            QCOMPARE(on.object()[u"reactions"].toArray().last(),
                     QJsonValue(QJsonObject{{"emoji", emoji}, {"count", 1}, {"userReacted", true}}));
        }
        for (const QString &emoji : {u"👍"_qs, u"❤️"_qs, u"🔥"_qs, u"😂"_qs, u"👏"_qs, u"😮"_qs})
            send("POST", reactions, ada, QJsonDocument(QJsonObject{{"emoji", emoji}}).toJson(QJsonDocument::Compact));
        // Brings the article back to no comments, which writesFollowTheTable() counts on when it
        // expects exactly 1 after its own post.
        const Exchange gone = send("DELETE", path + posted.object()[u"id"].toString().toUtf8(), ada);
        QCOMPARE(gone.status, 204);
    }

    // What the demo's articles point to is here: the interview's video badge, the lead story's
    // picture in its body; and each category is written one way.
    void demoArticlesWorkAsWritten()
    {
        // No filter on published, so drafts are held to the same rules.
        const Exchange rows = send("GET", "/rest/v1/news_articles?select=id,category,content,badge_url", {}, std::nullopt, true);
        QCOMPARE(rows.status, 200);
        QHash<QString, QJsonObject> byId;
        QHash<QString, QString> spellings;
        for (const QJsonValue &row : rows.array()) {
            byId.insert(row[u"id"].toString(), row.toObject());
            const QString category = row[u"category"].toString();
            // The first spelling seen is kept under its lower-case form. If Culture came first, a
            // later culture would find Culture and fail; a category not seen before is compared
            // with itself and passes.
            QCOMPARE(spellings.value(category.toLower(), category), category);
            spellings.insert(category.toLower(), category);
        }
        // Gives 0 for an address outside this server, so a comparison with 200 fails without any
        // request leaving the machine. Otherwise the origin is cut off, as send() takes the path
        // alone.
        const auto fetch = [&](const QString &address) {
            const QString origin = m_server.origin().toString();
            if (!address.startsWith(origin))
                return 0;
            return send("GET", address.mid(origin.size()).toUtf8(), {}).status;
        };
        QCOMPARE(fetch(byId[u"news-kaze-interview"_qs][u"badge_url"].toString()), 200);
        const QString body = byId[u"news-arena-night"_qs][u"content"].toString();
        const qsizetype open = body.indexOf(u"![The crowd at the arena]("_qs);
        // Must come before the arithmetic below, which would work from -1 if the picture were
        // missing.
        QVERIFY(open >= 0);
        // Finds the parenthesis that ends the marker and steps past it: with the marker at 10, the
        // parenthesis is at 35 and the address starts at 36, running up to the next closing
        // parenthesis.
        const qsizetype start = body.indexOf(u'(', open) + 1;
        const QString picture = body.mid(start, body.indexOf(u')', start) - start);
        QVERIFY2(picture.startsWith(m_server.origin().toString() + u"/media/pictures/"_qs), qPrintable(picture));
        QCOMPARE(fetch(picture), 200);
        // Links that are not to the media stay as written.
        QVERIFY(body.contains(u"[the artist's page](https://tunora.app/artists/teta-ineza)"));
    }

    void writesFollowTheTable()
    {
        const QByteArray ada = tokenFor("ada");
        const QByteArray drums = "/api/news/news-culture-drums";
        // The doubled backslash leaves a backslash and an n in the JSON, which the server's parser
        // reads as a line break. The outer spaces go, the inner break stays.
        const Exchange posted = send("POST", drums + "/comments", ada, QByteArray(j("{'content':'  Loud!\\nAnd proud.  '}")));
        QCOMPARE(posted.status, 201);
        const QJsonObject comment = posted.object();
        QCOMPARE(comment[u"content"].toString(), u"Loud!\nAnd proud.");
        QCOMPARE(comment[u"user"][u"name"].toString(), u"Ada");
        QCOMPARE(comment[u"canDelete"], QJsonValue(true));
        QCOMPARE(articleRow("news-culture-drums")[u"comments_count"], QJsonValue(1));

        const QByteArray commentPath = drums + "/comments/" + comment[u"id"].toString().toUtf8();
        const QJsonObject reacted = send("POST", commentPath + "/reactions", ada, QByteArray(j("{'emoji':'❤️'}"))).object();
        QCOMPARE(reacted, (QJsonObject{{"reactions", QJsonArray{QJsonObject{{"emoji", "❤️"}, {"count", 1}, {"userReacted", true}}}}}));
        // The same request again takes the reaction back. A kind nobody uses any more leaves the
        // list; it does not stay with a count of 0.
        QCOMPARE(send("POST", commentPath + "/reactions", ada, QByteArray(j("{'emoji':'❤️'}"))).object(),
                 (QJsonObject{{"reactions", QJsonArray{}}}));

        QCOMPARE(send("POST", drums + "/like", ada).object(), (QJsonObject{{"liked", true}, {"likesCount", 1}}));
        QCOMPARE(articleRow("news-culture-drums")[u"likes_count"], QJsonValue(1));
        // Liking toggles too: from 0 to 1 and back, which leaves the article as it was found.
        QCOMPARE(send("POST", drums + "/like", ada).object(), (QJsonObject{{"liked", false}, {"likesCount", 0}}));

        // The admin may delete anyone's comment.
        QCOMPARE(send("DELETE", commentPath, tokenFor("admin")).status, 204);
        QCOMPARE(articleRow("news-culture-drums")[u"comments_count"], QJsonValue(0));
        // Ada wrote this comment, yet gets 404 and not 204: it is gone for everyone, and a second
        // deletion does not pass for a success.
        QCOMPARE(send("DELETE", commentPath, ada).status, 404);
    }

    // The limit counts characters as the reader sees them, as the app's composer does: an emoji
    // made of several code points is one.
    void commentLengthCountsWhatTheReaderSees_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("repeats");
        QTest::addColumn<int>("status");
        // With ten marks a letter is 11 code points, so 1,999 of them make 21,989: within the
        // limit of characters, but above 20,000 code points.
        const QString marks = QString(10, QChar(0x0301));
        // Bounded in code points too: a few letters under piles of marks are slow to lay out.
        QTest::addRow("1,999 letters under 10 marks each") << "e" + marks << 1999 << 400;
        const QString marks31 = QString(31, QChar(0x0301));
        // 625 times 32 is exactly 20,000 and is taken; one letter more makes 20,032 and is
        // refused.
        QTest::addRow("625 letters under 31 marks each, 20,000 code points") << "e" + marks31 << 625 << 201;
        QTest::addRow("626 letters under 31 marks each") << "e" + marks31 << 626 << 400;
        // A single character is bounded as well: 32 code points pass in the rows above, while
        // these 33 do not, although the whole text is tiny.
        QTest::addRow("a letter under 32 marks") << "e" + QString(32, QChar(0x0301)) << 1 << 400;
        // 20,000 code points in total, which that bound alone would allow; the bound on one
        // character refuses it.
        QTest::addRow("one letter under 19,999 marks") << "e" + QString(19999, QChar(0x0301)) << 1 << 400;
        // 16,000 code points but 22,000 UTF-16 units, so a count by QString::size() would wrongly
        // go over the bound.
        QTest::addRow("2,000 kisses of 8 code points") << "👨‍❤️‍💋‍👨" << 2000 << 201;
        QTest::addRow("2,000 letters") << "x" << 2000 << 201;
        QTest::addRow("2,001 letters") << "x" << 2001 << 400;
        QTest::addRow("2,000 hearts with their selector") << "❤️" << 2000 << 201;
        QTest::addRow("2,001 hearts") << "❤️" << 2001 << 400;
        QTest::addRow("2,000 toned thumbs") << "👍🏽" << 2000 << 201;
        QTest::addRow("2,000 joined families") << "👨‍👩‍👧" << 2000 << 201;
        QTest::addRow("2,001 joined families") << "👨‍👩‍👧" << 2001 << 400;
        QTest::addRow("2,000 accented by a combining mark") << "e\u0301" << 2000 << 201;
    }
    void commentLengthCountsWhatTheReaderSees()
    {
        QFETCH(QString, unit);
        QFETCH(int, repeats);
        QFETCH(int, status);
        const QString content = unit.repeated(repeats);
        const QByteArray body = QJsonDocument(QJsonObject{{"content", content}}).toJson(QJsonDocument::Compact);
        // Accepted comments are not deleted. They go to an article whose comment count no test
        // here reads.
        QCOMPARE(send("POST", "/api/news/news-kaze-interview/comments", tokenFor("ada"), body).status, status);
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestNewsRoutes)
#include "tst_news_routes.moc"

