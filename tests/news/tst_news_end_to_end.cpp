/*
 * Runs the news repository, library and article page through an HTTP client against a devserver
 * process. The server starts once, and one library, client and signed-in repository then serve the
 * tests, which Qt runs in the order they are declared. Pages are opened, tapped and opened again,
 * so that the second page shows what the server kept and not what the first one remembered. Since
 * the server's data lives across the tests, those that write end by putting the likes, comments
 * and reactions they touched back as found.
 */
#include "../catalog/CatalogTestSupport.h"
#include "DevServerProcess.h"
#include "FakeRepositories.h"
#include "MusicLibrary.h"
#include "NewsDetailViewModel.h"
#include "ScriptedAuthClient.h"
#include "ScriptedAuthSession.h"
#include "SupabaseNewsRepository.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QSet>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

// The news feature against the devserver: the store's list, and the article page as ada and as a
// reader who is signed out.
class TestNewsEndToEnd : public QObject {
    Q_OBJECT

    DevServerProcess m_server;
    // Both repositories of these tests send through this client, so the size of its request list
    // tells whether anything left for the server.
    std::shared_ptr<RecordingHTTPClient> m_client;
    std::unique_ptr<MusicLibrary> m_library;
    // The user the pages see. It is separate from the token in the repository's session, so
    // clearing it signs the page out while the repository still holds ada's token.
    ScriptedAuthClient m_clerk;

    // Both base URLs are the devserver's origin, so requests meant for either service reach the
    // same process. The origin and key are read from the running server, so this is called after
    // start().
    AppConfiguration configuration() const
    {
        AppConfiguration c;
        c.supabaseURL = m_server.origin();
        c.supabaseKey = QString::fromLatin1(m_server.publishableKey());
        c.tunoraAPIURL = m_server.origin();
        return c;
    }

    // Awaits loadPage() directly, so the page comes back with its reads finished; it is not put on
    // screen.
    std::unique_ptr<NewsDetailViewModel> openPage(const QString &articleId)
    {
        auto page = std::make_unique<NewsDetailViewModel>();
        page->setLibrary(m_library.get());
        page->setClerk(&m_clerk);
        page->setArticleId(articleId);
        tunora::test::waitFor(page->loadPage());
        return page;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes Qt skip the test functions, so none of them meets a missing server
        // or library.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        // Set before the HTTP client is made, so the server's own certificate authority is in the
        // environment by the first request.
        qputenv("TUNORA_EXTRA_CA_CERTS", m_server.certificateAuthorityPath().toUtf8());
        const QByteArray token = m_server.bearerToken();
        QVERIFY(!token.isEmpty());
        m_client = std::make_shared<RecordingHTTPClient>();
        auto repository = std::make_shared<SupabaseNewsRepository>(
            configuration(), ScriptedAuthSession::signedIn(QString::fromLatin1(token)), m_client);
        m_library = std::make_unique<MusicLibrary>(std::make_shared<FakeCatalogRepository>(), nullptr, nullptr, nullptr,
                                                   repository);
        tunora::test::waitFor(m_library->loadNews(true));
    }

    void cleanupTestCase()
    {
        m_library.reset();
        QCOMPARE(m_server.stop(), 0);
    }

    void storeHoldsTheSixNewest()
    {
        QStringList ids;
        for (const NewsArticle &article : m_library->news())
            ids << article.id;
        QCOMPARE(ids, (QStringList{"news-undated", "news-arena-night", "news-kaze-interview", "news-release-week",
                                   "news-culture-drums", "news-festival"}));
        const NewsArticle &undated = m_library->news().first();
        QCOMPARE(undated.relativePublishedText(), u"recently");
        // Every article of the demo has a picture of its own, served here.
        QSet<QUrl> pictures;
        for (const NewsArticle &article : m_library->news()) {
            QVERIFY2(article.imageUrl && article.imageUrl->toString().startsWith(m_server.origin().toString() + "/media/pictures/"),
                     qPrintable(article.id));
            // Equal addresses collapse in the set: two articles sharing a picture would leave 5
            // entries against 6 articles.
            pictures.insert(*article.imageUrl);
        }
        QCOMPARE(pictures.size(), m_library->news().size());
        QVERIFY(m_library->news()[1].content->contains(u"\r\n"));
    }

    void adasChangesPersist()
    {
        m_clerk.setUser(ClerkUser{.id = "user_ada", .firstName = "Ada"});
        auto page = openPage("news-festival");
        QCOMPARE(page->commentCount(), 0);
        QVERIFY(!page->isLiked());

        tunora::test::waitFor(page->toggleLikeNow());
        QVERIFY(page->isLiked());
        QCOMPARE(page->likesCount(), 1);
        page->setCommentText("  What a weekend!  ");
        tunora::test::waitFor(page->submitCommentNow());
        QCOMPARE(page->commentCount(), 1);
        const QString posted = page->comments().first().id;
        QCOMPARE(page->comments().first().content, u"What a weekend!");
        tunora::test::waitFor(page->reactNow(posted, u"❤️"_qs));
        QCOMPARE(page->comments().first().reactions, (QList<CommentReactionSummary>{{"❤️", 1, true}}));

        // A new page knows nothing of the first one's taps, so equal likes, comment ids and
        // reactions must have come from the server.
        auto reopened = openPage("news-festival");
        QVERIFY(reopened->isLiked());
        QCOMPARE(reopened->likesCount(), 1);
        QCOMPARE(reopened->comments(), page->comments());

        tunora::test::waitFor(reopened->deleteCommentNow(posted));
        tunora::test::waitFor(reopened->toggleLikeNow());
        auto third = openPage("news-festival");
        QCOMPARE(third->commentCount(), 0);
        QVERIFY(!third->isLiked());
        QCOMPARE(third->likesCount(), 0);
    }

    // Ada had liked the interview and reacted 🔥 to her own comment on the arena night. She opens
    // both signed out (an empty heart, a plain chip), signs in on the page and taps at once: the
    // taps wait for her own state, which already is what she asks for, so her like and her
    // reaction stand on the server and on the page. Her next taps undo them.
    void signingInOnThePageKeepsTheReadersOwnState()
    {
        // This test has its own session, library and clerk because it starts with no token.
        // m_client stays shared, so requests can still be counted.
        auto session = std::make_shared<ScriptedAuthSession>();
        auto repository = std::make_shared<SupabaseNewsRepository>(configuration(), session, m_client);
        MusicLibrary library(std::make_shared<FakeCatalogRepository>(), nullptr, nullptr, nullptr, repository);
        tunora::test::waitFor(library.loadNews(true));
        ScriptedAuthClient clerk;
        const auto open = [&](const QString &articleId) {
            auto page = std::make_unique<NewsDetailViewModel>();
            page->setLibrary(&library);
            page->setClerk(&clerk);
            page->setArticleId(articleId);
            const qsizetype sent = m_client->requests.size();
            page->setOnScreen(true);
            // The page task's three requests.
            [&] { QTRY_COMPARE(m_client->requests.size(), sent + 3); }();
            // QTRY macros return without a value on failure, which a lambda returning a page can't
            // do; the inner lambda takes that return.
            [&] { QTRY_VERIFY(!page->isLoadingComments()); }();
            return page;
        };
        const auto serverLike = [&] {
            return tunora::test::waitFor(repository->fetchLikeStatus(u"news-kaze-interview"_qs));
        };
        // Gives nullopt both when the comment is missing and when it has no 🔥 chip.
        const auto adasFire = [](const NewsDetailViewModel &page) {
            for (const NewsComment &comment : page.comments()) {
                if (comment.id != u"comment-ada-1")
                    continue;
                for (const CommentReactionSummary &reaction : comment.reactions) {
                    if (reaction.emoji == u"🔥")
                        return std::optional(reaction);
                }
            }
            return std::optional<CommentReactionSummary>();
        };

        auto interview = open("news-kaze-interview");
        auto arena = open("news-arena-night");
        QVERIFY(!interview->isLiked());
        QCOMPARE(interview->likesCount(), 1);
        QCOMPARE(adasFire(*arena), (std::optional<CommentReactionSummary>({"🔥", 1, false})));

        // The token comes before the user: the change of user sets the pages reading again, and
        // those reads must already carry ada's token.
        session->token = QString::fromLatin1(m_server.bearerToken());
        clerk.setUser(ClerkUser{.id = "user_ada", .firstName = "Ada"});
        // Both taps start before either is awaited. Had they been sent as plain toggles, the like
        // would end as not liked with 0 and the 🔥 chip would be gone, 1 less 1.
        auto like = interview->toggleLikeNow();
        auto react = arena->reactNow(u"comment-ada-1"_qs, u"🔥"_qs);
        tunora::test::waitFor(std::move(like));
        tunora::test::waitFor(std::move(react));
        QVERIFY(interview->isLiked());
        QCOMPARE(interview->likesCount(), 1);
        QCOMPARE(serverLike(), (NewsLikeStatus{true, 1}));
        QCOMPARE(adasFire(*arena), (std::optional<CommentReactionSummary>({"🔥", 1, true})));
        const auto reread = open("news-arena-night");
        QCOMPARE(adasFire(*reread), (std::optional<CommentReactionSummary>({"🔥", 1, true})));

        // On her own state, a tap is hers to undo.
        tunora::test::waitFor(interview->toggleLikeNow());
        QVERIFY(!interview->isLiked());
        QCOMPARE(serverLike(), (NewsLikeStatus{false, 0}));
        tunora::test::waitFor(interview->toggleLikeNow());
        // Liking again restores the count of 1 found at the start, as the second 🔥 below does for
        // the reaction.
        QCOMPARE(serverLike(), (NewsLikeStatus{true, 1}));
        tunora::test::waitFor(arena->reactNow(u"comment-ada-1"_qs, u"🔥"_qs));
        QCOMPARE(adasFire(*arena), std::nullopt);
        tunora::test::waitFor(arena->reactNow(u"comment-ada-1"_qs, u"🔥"_qs));
        QCOMPARE(adasFire(*arena), (std::optional<CommentReactionSummary>({"🔥", 1, true})));
        clerk.setUser(std::nullopt);
    }

    void signedOutWritesOpenTheSheetAndSendNothing()
    {
        m_clerk.setUser(std::nullopt);
        auto page = openPage("news-arena-night");
        QCOMPARE(page->commentCount(), 3);
        const qsizetype sent = m_client->requests.size();
        page->setCommentText("Hello");
        for (const auto &action : QList<std::function<QCoro::Task<>()>>{
                 [&] { return page->toggleLikeNow(); }, [&] { return page->submitCommentNow(); },
                 [&] { return page->reactNow(u"comment-ada-1"_qs, u"👍"_qs); }}) {
            // Cleared before each action, or the sheet opened by the first would satisfy the check
            // for the other two.
            page->setShowAuthSheet(false);
            tunora::test::waitFor(action());
            QVERIFY(page->showAuthSheet());
        }
        QCOMPARE(m_client->requests.size(), sent);
    }
};

QTEST_MAIN(TestNewsEndToEnd)
#include "tst_news_end_to_end.moc"
