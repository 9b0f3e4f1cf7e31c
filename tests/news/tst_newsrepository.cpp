/*
 * Drives the news repository over HTTP against a local fixture server and checks both the requests
 * that leave and the results that come back. outcome() folds a result or a failure into one text,
 * so a table can expect either in the same column, and routeFor() ties an operation's name to its
 * method, path and call. The server shows what arrived, while the recording client shows settings
 * that are not sent, such as time and size limits. Both are made anew by init(), and repository()
 * reads the server's address, so it can be called only after that.
 */
#include "../catalog/CatalogTestSupport.h"
#include "CatalogError.h"
#include "FixtureServer.h"
#include "JsonReadError.h"
#include "ManualClock.h"
#include "ScriptedAuthSession.h"
#include "SupabaseNewsRepository.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"
#include "Wakeup.h"
#include "BoundTask.h"
#include "WaitFor.h"

#include <QTest>
#include <QUrlQuery>


// JSON written with single quotes, which moc reads safely, turned into the real thing.
inline QByteArray j(const char *text)
{
    // Each single quote is replaced, so text passed here can't contain an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

namespace {

// What an operation ended with, as one comparable text.
using Operation = std::function<QCoro::Task<QString>(NewsRepository &)>;

// "<kind> <id>,<id>,...": a list of records by their ids.
template<typename Record>
QString idsOf(const QString &kind, const QList<Record> &records)
{
    QStringList ids;
    for (const Record &record : records)
        ids << record.id;
    // An empty list still gives the kind and a space, as in "comments ", which the rows for empty
    // results expect.
    return kind + u' ' + ids.join(u',');
}

// Declared without a body on purpose of the build: a result type without its own specialisation
// below can't be compared by some general default.
template<typename T>
QString describe(const T &value);
template<>
QString describe(const QList<NewsArticle> &articles)
{
    return idsOf(u"articles"_qs, articles);
}
template<>
QString describe(const NewsArticle &article)
{
    return u"article "_qs + article.id;
}
template<>
QString describe(const QList<NewsComment> &comments)
{
    return idsOf(u"comments"_qs, comments);
}
template<>
QString describe(const NewsComment &comment)
{
    return u"comment "_qs + comment.id;
}
template<>
QString describe(const NewsLikeStatus &status)
{
    // The flag prints as 0 or 1, so an article not liked by the user, with three likes, reads
    // "like 0 3".
    return u"like %1 %2"_qs.arg(status.liked).arg(status.likesCount);
}
template<>
QString describe(const QList<CommentReactionSummary> &reactions)
{
    QStringList parts;
    // A star marks the user's own reaction: a count of 2 that includes the user reads as the emoji
    // followed by "2*".
    for (const CommentReactionSummary &r : reactions)
        parts << u"%1%2%3"_qs.arg(r.emoji).arg(r.count).arg(r.userReacted ? u"*"_qs : QString());
    return u"reactions "_qs + parts.join(u',');
}

// Takes the task by value and moves it into the await, so the task lives in this coroutine's own
// frame while it runs. Exceptions other than the three types caught here pass on to whoever awaits
// the outcome.
template<typename T>
QCoro::Task<QString> outcome(QCoro::Task<T> task)
{
    try {
        // The choice is made at compile time because describe() can't be given a void result; an
        // operation without a value, such as deleting a comment, reports "done" instead.
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return u"done"_qs;
        } else {
            co_return describe(co_await std::move(task));
        }
    } catch (const CatalogError &error) {
        // A status from the server keeps its number, so "server 404" stays distinct from "not
        // found", which means that the reads succeeded but gave no row.
        switch (error.kind()) {
        case CatalogError::Kind::Server: co_return u"server %1"_qs.arg(error.statusCode());
        case CatalogError::Kind::InvalidConfiguration: co_return u"no address"_qs;
        case CatalogError::Kind::InvalidResponse: co_return u"unreadable"_qs;
        case CatalogError::Kind::NotFound: co_return u"not found"_qs;
        }
    } catch (const JsonReadError &) {
        co_return u"undecodable"_qs;
    } catch (const TransportError &) {
        co_return u"transport"_qs;
    }
    // Running off the end of a coroutine that returns a value is undefined, so an error kind
    // outside the four cases ends here with an empty text.
    co_return QString();
}

// Leaves out author, category and counts, so reading it relies on the defaults for them.
const QByteArray row = j("{'id':'a1','title':'T','slug':'s1','published_at':'2025-03-01T10:00:00Z'}");
const QByteArray comment =
    j("{'id':'c1','content':'Hi','created_at':'2025-03-01T10:00:00Z','can_delete':true,'user':{'id':'u1','name':'Ada'},'reactions':[{'emoji':'👍'}]}");

// Keeps the method and path to prepare on the server next to the call that should reach them, so a
// table row needs just a name.
struct Route {
    QByteArray method;
    QString path;
    Operation operation;
};

// The ids used in the calls must agree with those in the paths, or the prepared answer isn't
// reached. A name that matches no branch ends at the reaction toggle, so a new operation needs its
// own branch before that last return.
Route routeFor(const QString &name)
{
    if (name == u"articles")
        return {"GET", "/rest/v1/news_articles", [](NewsRepository &r) { return outcome(r.fetchArticles(6)); }};
    // Shares its path with the list read and differs from it in the query alone.
    if (name == u"article")
        return {"GET", "/rest/v1/news_articles", [](NewsRepository &r) { return outcome(r.fetchArticle("s1")); }};
    if (name == u"comments")
        return {"GET", "/api/news/a1/comments", [](NewsRepository &r) { return outcome(r.fetchComments("a1")); }};
    if (name == u"post")
        return {"POST", "/api/news/a1/comments", [](NewsRepository &r) { return outcome(r.postComment("a1", "Hi")); }};
    if (name == u"delete")
        return {"DELETE", "/api/news/a1/comments/c1",
                [](NewsRepository &r) { return outcome(r.deleteComment("a1", "c1")); }};
    if (name == u"like status")
        return {"GET", "/api/news/a1/like", [](NewsRepository &r) { return outcome(r.fetchLikeStatus("a1")); }};
    if (name == u"toggle like")
        return {"POST", "/api/news/a1/like", [](NewsRepository &r) { return outcome(r.toggleLike("a1")); }};
    return {"POST", "/api/news/a1/comments/c1/reactions",
            [](NewsRepository &r) { return outcome(r.toggleReaction("a1", "c1", "👍")); }};
}

// A signed-in session whose token renewal answers only when the test says so, or when its
// caller stops waiting.
class HeldTokenSession final : public AuthSession {
public:
    bool isSignedIn() const override { return true; }
    QCoro::Task<std::optional<QString>> sessionToken(std::stop_token stop = {}) override
    {
        // Counted before the wait, so a test can tell that a call has got this far while it is
        // still pending.
        ++asked;
        if (!given) {
            // Each waiting call has its own wake-up, linked to the shared one: giving the token
            // reaches all waiting calls, while a stop reaches just the caller that asked for it.
            Wakeup mine;
            QObject::connect(&arrival, &Wakeup::fired, &mine, &Wakeup::fire);
            // Declared after the wake-up it refers to, so it is destroyed first. If the stop was
            // requested earlier, the callback runs inside this constructor, before the co_await
            // below is listening, hence the deferred firing.
            const std::stop_callback onStop(stop, [&mine] { mine.fireLater(); });
            co_await qCoro(&mine, &Wakeup::fired);
        }
        // A given token and a stop both lead here, so the stop token tells them apart; if both
        // have happened, the stop wins.
        if (stop.stop_requested())
            throw Cancelled{};
        co_return std::optional<QString>(QStringLiteral("late-token"));
    }
    void give()
    {
        // Set before firing, so a later call, which can no longer catch this wake-up, skips the
        // wait.
        given = true;
        arrival.fire();
    }

    Wakeup arrival;
    bool given = false;
    int asked = 0;
};

} // namespace

// The tables below hold answers, singly and in lists, as column values, which QTest stores through
// the meta-type system.
Q_DECLARE_METATYPE(tunora::test::FixtureResponse)

class TestNewsRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<FixtureServer> m_server;
    // Shared with the repository, so the test can read the recorded requests after the calls.
    std::shared_ptr<RecordingHTTPClient> m_client;

    // Both addresses lead to the one fixture server, so the path alone tells a data read from a
    // web request. Without the web API its address keeps its default value, while article reads
    // still have theirs.
    AppConfiguration configuration(bool withWebApi = true) const
    {
        AppConfiguration c;
        c.supabaseURL = m_server->baseUrl();
        c.supabaseKey = "anon-key";
        if (withWebApi)
            c.tunoraAPIURL = m_server->baseUrl();
        return c;
    }
    // The default token "tok" is the one the header checks expect as "Bearer tok". The client
    // comes from init(), so its record covers the current test row only.
    SupabaseNewsRepository repository(std::shared_ptr<AuthSession> auth = ScriptedAuthSession::signedIn("tok"),
                                      bool withWebApi = true)
    {
        return SupabaseNewsRepository(configuration(withWebApi), std::move(auth), m_client);
    }

private Q_SLOTS:
    // Runs before each data row, not just each test function, so request counts start from zero
    // every time.
    void init()
    {
        m_server = std::make_unique<FixtureServer>();
        m_client = std::make_shared<RecordingHTTPClient>();
    }
    void cleanup()
    {
        m_server.reset();
        m_client.reset();
    }

    void articleReadsSendTheirExactQuery()
    {
        m_server->respond("GET", "/rest/v1/news_articles", FixtureResponse::ok("[" + row + "]"));
        auto repo = repository();
        QCOMPARE(tunora::test::waitFor(outcome(repo.fetchArticles(6))), u"articles a1");
        QCOMPARE(tunora::test::waitFor(outcome(repo.fetchArticles(-2))), u"articles a1");
        const auto &requests = m_server->requests();
        QCOMPARE(requests.size(), 2);
        // Lists compare by position, so this fixes the order of the parameters as well as their
        // values, and an extra one fails the check.
        const QList<std::pair<QString, QString>> expected{{"select", SupabaseNewsRepository::articleSelect},
                                                          {"published", "eq.true"},
                                                          {"order", "published_at.desc"},
                                                          {"limit", "6"}};
        QCOMPARE(QUrlQuery(QString::fromLatin1(requests[0].query)).queryItems(QUrl::FullyDecoded), expected);
        // The limit is not clamped: -2 goes out as it was given.
        QVERIFY(requests[1].query.endsWith("limit=-2"));
        // The publishable key, never the user's token, and no Accept header.
        QCOMPARE(requests[0].header("apikey"), "anon-key");
        QCOMPARE(requests[0].header("Authorization"), "Bearer anon-key");
        QVERIFY(!requests[0].hasHeader("Accept"));
        // Neither limit is visible in what the server receives, so they are read from the client's
        // record.
        QCOMPARE(m_client->requests[0].timeout, 20s);
        QCOMPARE(m_client->requests[0].maximumBodyBytes, SupabaseNewsRepository::maxArticleBytes);
    }

    void rowsMapWithTheirDefaults()
    {
        // The first row leaves out or nulls what it can, and its created_at is no time. The second
        // has values of its own, among them an image address that can't be used.
        m_server->respond("GET", "/rest/v1/news_articles", FixtureResponse::ok(j("[\n            {'id':'a1','title':'T','slug':'s1','category':null,'created_at':'x'},\n            {'id':'a2','title':'U','slug':'s2','image_url':'not a url','badge_label':'','likes_count':4,\n             'published':false,'published_at':'2025-03-01T10:00:00Z'}]")));
        auto repo = repository();
        const QList<NewsArticle> articles = tunora::test::waitFor(repo.fetchArticles(6));
        QCOMPARE(articles.size(), 2);
        const NewsArticle &bare = articles[0];
        // This default replaces an explicit null, the next one a missing key.
        QCOMPARE(bare.category, u"Music");
        QCOMPARE(bare.authorName, u"Tunora Editorial");
        QCOMPARE(bare.viewsCount + bare.commentsCount + bare.likesCount, 0);
        QVERIFY(bare.published);
        QVERIFY(!bare.imageUrl);
        // No time stays no time: it reads "recently", and a second load equals the first.
        QCOMPARE(bare.publishedAt, QString());
        QCOMPARE(bare.relativePublishedText(), u"recently");
        QCOMPARE(tunora::test::waitFor(repo.fetchArticles(6)), articles);
        // An unusable image address costs the article its image, not the whole row or list.
        QVERIFY(!articles[1].imageUrl);
        QCOMPARE(articles[1].badgeLabel, u"");
        QCOMPARE(articles[1].likesCount, 4);
        QVERIFY(!articles[1].published);
    }

    // The filters column names the filter of each expected request in order, so its length is also
    // the number of requests.
    void articleIsFoundBySlugThenById_data()
    {
        QTest::addColumn<QList<FixtureResponse>>("answers");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("filters");
        const auto ok = [](const QByteArray &body) { return FixtureResponse::ok(body); };
        QTest::addRow("by slug") << QList{ok("[" + row + "]")} << "article a1" << QStringList{"slug"};
        // An empty array is a valid answer without a match, and that is what leads to the second
        // read by id.
        QTest::addRow("by id") << QList{ok("[]"), ok("[" + row + "]")} << "article a1" << QStringList{"slug", "id"};
        QTest::addRow("neither") << QList{ok("[]"), ok("[]")} << "not found" << QStringList{"slug", "id"};
        // A failed read, or an answer that isn't an array, ends the lookup: one filter is listed,
        // so a second request would fail the row.
        QTest::addRow("first read fails") << QList{FixtureResponse::withStatus(500)} << "server 500"
                                          << QStringList{"slug"};
        QTest::addRow("not an array") << QList{ok("{}")} << "unreadable" << QStringList{"slug"};
    }
    void articleIsFoundBySlugThenById()
    {
        QFETCH(QList<FixtureResponse>, answers);
        QFETCH(QString, expected);
        QFETCH(QStringList, filters);
        m_server->respondInOrder("GET", "/rest/v1/news_articles", answers);
        auto repo = repository();
        QCOMPARE(tunora::test::waitFor(outcome(repo.fetchArticle("s1"))), expected);
        QCOMPARE(m_server->requests().size(), filters.size());
        for (int i = 0; i < filters.size(); ++i) {
            const QUrlQuery query(QString::fromLatin1(m_server->requests()[i].query));
            const QStringList names{query.queryItems()[0].first, query.queryItems()[1].first,
                                    query.queryItems()[2].first};
            QCOMPARE(names, (QStringList{"select", filters[i], "limit"}));
            // The same text is tried first as a slug and then as an id, so the value is eq.s1 in
            // both requests.
            QCOMPARE(query.queryItemValue(filters[i], QUrl::FullyDecoded), u"eq.s1");
        }
    }

    void webRequestsCarryTheirHeadersAndBody_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<FixtureHeaders>("headers");
        QTest::addColumn<QByteArray>("body");
        const FixtureHeaders accept{{"Accept", "application/json"}, {"Authorization", "Bearer tok"}};
        // Content-Type goes with the two operations that send a body. The like toggle is a POST
        // too but has none, so it uses the shorter list.
        const FixtureHeaders json{{"Content-Type", "application/json"},
                                  {"Accept", "application/json"},
                                  {"Authorization", "Bearer tok"}};
        QTest::addRow("comments") << "comments" << accept << QByteArray();
        QTest::addRow("post") << "post" << json << QByteArray(j("{'content':'Hi'}"));
        // A delete has no result to read, so it names no accepted type.
        QTest::addRow("delete") << "delete" << FixtureHeaders{{"Authorization", "Bearer tok"}} << QByteArray();
        QTest::addRow("like status") << "like status" << accept << QByteArray();
        QTest::addRow("toggle like") << "toggle like" << accept << QByteArray();
        QTest::addRow("reaction") << "reaction" << json << QByteArray(j("{'emoji':'👍'}"));
    }
    void webRequestsCarryTheirHeadersAndBody()
    {
        QFETCH(QString, operation);
        QFETCH(FixtureHeaders, headers);
        QFETCH(QByteArray, body);
        const Route route = routeFor(operation);
        // One empty answer serves every row, since just the request is checked. Where an operation
        // can't read it, outcome() turns the failure into a text that is ignored here.
        m_server->respond(route.method, route.path, FixtureResponse::withStatus(204));
        auto repo = repository();
        tunora::test::waitFor(route.operation(repo));
        // Checked before index 0 is used: a failed comparison leaves the test, so the lines below
        // always have a request to look at.
        QCOMPARE(m_client->requests.size(), 1);
        QCOMPARE(m_client->requests[0].headers, headers);
        QCOMPARE(m_client->requests[0].timeout, 15s);
        QCOMPARE(m_client->requests[0].maximumBodyBytes, SupabaseNewsRepository::maxWebAnswerBytes);
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests()[0].method, route.method);
        QCOMPARE(m_server->requests()[0].path, route.path);
        QCOMPARE(m_server->requests()[0].body, body);
    }

    // No token, an empty one or a failing session: the request still goes, as a guest.
    void tokenlessRequestsGoWithoutAuthorization_data()
    {
        QTest::addColumn<std::shared_ptr<AuthSession>>("auth");
        QTest::addRow("no session") << std::shared_ptr<AuthSession>();
        // The cast is needed because QTest requires a streamed value to have exactly the column's
        // type, not that of a derived session.
        QTest::addRow("signed out") << std::shared_ptr<AuthSession>(std::make_shared<ScriptedAuthSession>());
        QTest::addRow("empty token") << std::shared_ptr<AuthSession>(ScriptedAuthSession::signedIn(""));
        QTest::addRow("failing") << std::shared_ptr<AuthSession>(ScriptedAuthSession::failing());
    }
    void tokenlessRequestsGoWithoutAuthorization()
    {
        QFETCH(std::shared_ptr<AuthSession>, auth);
        // The count is spelled likes_count here and likesCount in a row of badAnswers; the reader
        // knows both.
        m_server->respond("GET", "/api/news/a1/like", FixtureResponse::ok(j("{'liked':false,'likes_count':3}")));
        auto repo = repository(auth);
        QCOMPARE(tunora::test::waitFor(outcome(repo.fetchLikeStatus("a1"))), u"like 0 3");
        QCOMPARE(m_server->requests().size(), 1);
        QVERIFY(!m_server->requests()[0].hasHeader("Authorization"));
    }

    // Each id is one segment: "/", "?" and "#" stay inside it; "", "." and ".." reach no route.
    void idsAreSinglePathSegments()
    {
        // The path is given in its decoded form here; the escapes show up only in the raw target
        // checked below.
        m_server->respond("GET", "/api/news/a/b?#c/comments", FixtureResponse::ok(j("{'comments':[]}")));
        auto repo = repository();
        QCOMPARE(tunora::test::waitFor(outcome(repo.fetchComments("a/b?#c"))), u"comments ");
        QCOMPARE(m_server->requests()[0].target, "/api/news/a%2Fb%3F%23c/comments");
        // With an id that can't form an address, reading comments gives an empty list, while the
        // two changes that follow report the missing address.
        QCOMPARE(tunora::test::waitFor(outcome(repo.fetchComments(".."))), u"comments ");
        QCOMPARE(tunora::test::waitFor(outcome(repo.deleteComment("a1", "."))), u"no address");
        QCOMPARE(tunora::test::waitFor(outcome(repo.toggleLike(""))), u"no address");
        // Still the one request from the first call, so the other three sent nothing.
        QCOMPARE(m_server->requests().size(), 1);
    }

    void withoutWebAddressNothingIsSent_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("expected");
        // Reading comments or a like status falls back to an empty value, while the four changes
        // fail. The article reads have no row, as they use the other address, which stays set.
        QTest::addRow("comments") << "comments" << "comments ";
        QTest::addRow("post") << "post" << "no address";
        QTest::addRow("delete") << "delete" << "no address";
        QTest::addRow("like status") << "like status" << "like 0 0";
        QTest::addRow("toggle like") << "toggle like" << "no address";
        QTest::addRow("reaction") << "reaction" << "no address";
    }
    void withoutWebAddressNothingIsSent()
    {
        QFETCH(QString, operation);
        QFETCH(QString, expected);
        auto repo = repository(ScriptedAuthSession::signedIn("tok"), false);
        QCOMPARE(tunora::test::waitFor(routeFor(operation).operation(repo)), expected);
        QVERIFY(m_server->requests().isEmpty());
    }

    // Every operation against the answers a broken or hostile server gives.
    void badAnswers_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<FixtureResponse>("answer");
        QTest::addColumn<QString>("expected");
        const auto ok = [](const QByteArray &body) { return FixtureResponse::ok(body); };
        const QStringList web{"comments", "post", "delete", "like status", "toggle like", "reaction"};
        // Eight operations with four status codes and a cut answer each, plus two bad bodies for
        // all but delete, make 8 × 5 + 7 × 2 = 54 rows.
        for (const QString &op : QStringList{"articles", "article"} + web) {
            // The same broken body surfaces as a CatalogError from the article reads and as a
            // JsonReadError from the web operations, hence the two expected texts.
            const bool data = op == u"articles" || op == u"article";
            // The body {} would be a good answer for a like status, so these rows also show that
            // the status decides before the body does.
            for (int status : {401, 403, 404, 500})
                QTest::addRow("%s %d", qPrintable(op), status)
                    << op << FixtureResponse::withStatus(status, "{}") << u"server %1"_qs.arg(status);
            // Delete yields no value to decode, so these two bodies have no row for it.
            if (op != u"delete") {
                QTest::addRow("%s malformed", qPrintable(op))
                    << op << ok("{\"comments\":[") << (data ? u"unreadable"_qs : u"undecodable"_qs);
                QTest::addRow("%s empty 200", qPrintable(op))
                    << op << ok("") << (data ? u"unreadable"_qs : u"undecodable"_qs);
            }
            // The connection ends with part of the body missing, and this must count as a
            // transport failure for every operation, delete included.
            QTest::addRow("%s cut", qPrintable(op))
                << op << ok("[" + row + "]").closedAfter(10) << u"transport"_qs;
        }
        // Types are not converted: the number 1 is no true, and in the next row the text '3' is no
        // number.
        QTest::addRow("liked 1") << "like status" << ok(j("{'liked':1}")) << "undecodable";
        QTest::addRow("likesCount text") << "toggle like" << ok(j("{'likesCount':'3'}")) << "undecodable";
        // An object without members is a complete like status, with both values at their defaults,
        // but not a comments answer, where the list itself is required.
        QTest::addRow("empty like answer") << "like status" << ok("{}") << "like 0 0";
        QTest::addRow("{} as comments") << "comments" << ok("{}") << "undecodable";
        // Comments are read from an envelope, but a posted comment must come back bare.
        QTest::addRow("post in an envelope") << "post" << ok("{\"comment\":" + comment + "}") << "undecodable";
        QTest::addRow("bare post") << "post" << ok(comment) << "comment c1";
        // A null count reads as 1, not 0, and without a user flag no star follows.
        QTest::addRow("reaction without count") << "reaction" << ok(j("{'reactions':[{'emoji':'🔥','count':null}]}"))
                                                << "reactions 🔥1";
        QTest::addRow("reaction 400") << "reaction" << FixtureResponse::withStatus(400) << "server 400";
        QTest::addRow("delete 204") << "delete" << FixtureResponse::withStatus(204) << "done";
        // One row without a title makes the whole list unreadable; the row is not skipped.
        QTest::addRow("row without title") << "articles" << ok(j("[{'id':'a','slug':'s'}]")) << "unreadable";
    }
    void badAnswers()
    {
        QFETCH(QString, operation);
        QFETCH(FixtureResponse, answer);
        QFETCH(QString, expected);
        const Route route = routeFor(operation);
        m_server->respond(route.method, route.path, answer);
        auto repo = repository();
        QCOMPARE(tunora::test::waitFor(route.operation(repo)), expected);
    }

    void oversizedAnswersAreUnreadable()
    {
        // Spaces after the JSON keep it valid, so only its size can be the cause. The padding
        // alone is as long as the limit, and the 15 bytes of {"comments":[]} take the body over
        // it.
        const QByteArray padding(SupabaseNewsRepository::maxWebAnswerBytes, ' ');
        m_server->respond("GET", "/api/news/a1/comments", FixtureResponse::ok(j("{'comments':[]}") + padding));
        auto repo = repository();
        QCOMPARE(tunora::test::waitFor(outcome(repo.fetchComments("a1"))), u"unreadable");
        // Built the same way for the article reads, which have a limit of their own.
        const QByteArray rows = "[" + row + "]" + QByteArray(SupabaseNewsRepository::maxArticleBytes, ' ');
        m_server->respond("GET", "/rest/v1/news_articles", FixtureResponse::ok(rows));
        QCOMPARE(tunora::test::waitFor(outcome(repo.fetchArticles(6))), u"unreadable");
    }

    // A silent server, the token's renewal included, fails a like within the request's own
    // time, sent once: the renewal's wait is part of that time, not added to it.
    void aSilentServerFailsTheRequestWithinItsTime_data()
    {
        // Milliseconds on the manual clock until the token is given; -1 means that it never is.
        QTest::addColumn<int>("tokenAfterMs");
        QTest::addRow("the token never comes") << -1;
        QTest::addRow("the token comes late, then the server is silent") << 10'000;
        QTest::addRow("the token comes at once, then the server is silent") << 0;
    }
    void aSilentServerFailsTheRequestWithinItsTime()
    {
        QFETCH(int, tokenAfterMs);
        m_server->respond("POST", "/api/news/a1/like", FixtureResponse::stall());
        auto session = std::make_shared<HeldTokenSession>();
        // Declared before the repository, which is given its address, so that it is destroyed
        // after it. Time moves only when the test advances it.
        ManualClock clock;
        SupabaseNewsRepository repo(configuration(), session, m_client);
        repo.setClock(&clock);
        // Shared with the detached coroutine, so the text stays valid whichever of the two ends
        // first.
        auto result = std::make_shared<QString>();
        startDetached([&repo, result](std::stop_token) -> QCoro::Task<> {
            try {
                co_await repo.toggleLike("a1");
                *result = u"liked"_qs;
            } catch (const TransportError &error) {
                *result = error.kind() == TransportError::Kind::TimedOut ? u"timed out"_qs : u"transport"_qs;
            } catch (...) {
                *result = u"other"_qs;
            }
        });
        // The call has to stand at the token step before the clock is moved.
        QTRY_COMPARE(session->asked, 1);
        // Turns -1 into 0, so the sum below also holds for the row without a token.
        const std::chrono::milliseconds tokenAfter(std::max(0, tokenAfterMs));
        if (tokenAfterMs >= 0) {
            // Something must already be sleeping on the clock, or the step forward would not count
            // towards its wait.
            QTRY_VERIFY(clock.sleeperCount() > 0);
            clock.advance(tokenAfter);
            session->give();
            QTRY_COMPARE(m_server->requests().size(), 1);
        }
        // Until the request's time is up, it waits; then it fails as timed out.
        QTRY_VERIFY(clock.sleeperCount() > 0);
        // Stops 100 ms short of the limit, counted from the start of the call: with a token after
        // 10 s, those 10 s are taken off. The later 200 ms then pass the limit by 100 ms, which
        // would not be enough if the time began anew with the token.
        clock.advance(SupabaseNewsRepository::webTimeout - tokenAfter - 100ms);
        // Lets a failure that came too early reach the result before it is checked to be still
        // empty.
        QCoreApplication::processEvents();
        QCOMPARE(*result, QString());
        clock.advance(200ms);
        QTRY_COMPARE(*result, u"timed out"_qs);
        // No second try is made: one request if a token came, and none if the call was still
        // waiting for it.
        QCOMPARE(m_server->requests().size(), tokenAfterMs >= 0 ? 1 : 0);
    }

    void commentsMapWithTheirDefaults()
    {
        // The first comment mixes key spellings, createdAt and canDelete beside avatar_url and
        // user_reacted, and both forms must be read.
        m_server->respond("GET", "/api/news/a1/comments", FixtureResponse::ok(j("{'comments':[\n            {'id':'c1','content':'Hi','createdAt':'2025-03-01T10:00:00Z','canDelete':true,\n             'user':{'id':'u7','avatar_url':'not a url','role':'ADMIN'},'reactions':[{'emoji':'❤️','count':2,'user_reacted':true}]},\n            {'id':'c2','content':'Yo','created_at':'later','user':null,'user_id':'u9','article_id':'other'}]}")));
        auto repo = repository();
        const QList<NewsComment> comments = tunora::test::waitFor(repo.fetchComments("a1"));
        QCOMPARE(comments.size(), 2);
        // The answer names no article for this comment, so the id that was asked for fills in; the
        // second comment's own article_id takes precedence over it.
        QCOMPARE(comments[0].articleId, u"a1");
        // Without a user_id the id inside user is taken; the second comment has a null user and
        // relies on its user_id.
        QCOMPARE(comments[0].userId, u"u7");
        QVERIFY(comments[0].canDelete);
        QVERIFY(!comments[0].user.avatarUrl);
        QCOMPARE(comments[0].reactions, (QList<CommentReactionSummary>{{"❤️", 2, true}}));
        QCOMPARE(comments[1].articleId, u"other");
        QCOMPARE(comments[1].userId, u"u9");
        // A null user becomes a default one instead of failing the list.
        QCOMPARE(comments[1].user, NewsCommentUser{});
        QVERIFY(!comments[1].canDelete);
        // Its created_at is the word "later", which can't be read as a time.
        QCOMPARE(comments[1].relativeCreatedText(), u"recently");
    }
};

QTEST_GUILESS_MAIN(TestNewsRepository)
#include "tst_newsrepository.moc"

