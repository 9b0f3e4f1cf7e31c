/*
 * Checks the article page's view model and its comment list model without a network. Each
 * repository operation is scripted to answer, to fail, or to hold its callers until released, so a
 * test can look at the page between a request and its answer. init() builds a new page on article
 * a1 with 5 likes for every test, and cleanup() takes it down. Tests await the methods ending in
 * Now, or put the page on screen to run its whole task, then compare the page's state with
 * m_news->calls, the log of what was asked in order. Time moves only when the manual clock is
 * advanced.
 */
#include "ArticlePageServices.h"
#include "CatalogError.h"
#include "FakeRepositories.h"
#include "ManualClock.h"
#include "MusicLibrary.h"
#include "NewsDetailViewModel.h"
#include "ScriptedAuthClient.h"
#include "WaitFor.h"

#include <QClipboard>
#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

Q_DECLARE_METATYPE(tunora::NewsArticle)

namespace {

// Title and slug are built from the id, so article "a1" is asked for as "article slug-a1" in the
// call log. Excerpt, content and badge stay at their defaults; tests that need them set them on
// the result.
NewsArticle article(const QString &id, qint64 likes = 0)
{
    NewsArticle a;
    a.id = id;
    a.title = "Title " + id;
    a.slug = "slug-" + id;
    a.category = "Features";
    a.likesCount = likes;
    return a;
}

// The default author u2 is not u1, the id the tests give the reader, so a comment is the reader's
// own only where a test passes "u1". A reaction is written as emoji, count, and whether the reader
// is among them. articleId stays "a1" even in lists that answer for another article.
NewsComment comment(const QString &id, QList<CommentReactionSummary> reactions = {}, const QString &userId = "u2")
{
    NewsComment c;
    c.id = id;
    c.articleId = "a1";
    c.userId = userId;
    c.content = "Text " + id;
    c.createdAt = "2025-01-01T00:00:00Z";
    c.reactions = std::move(reactions);
    return c;
}

using Reactions = QList<CommentReactionSummary>;

} // namespace

// QtTest stores table cells by their meta type, which is how the tables below can hold reaction
// lists and optional answers as they are, with an empty optional standing for a read that fails.
Q_DECLARE_METATYPE(tunora::CommentReactionSummary)
Q_DECLARE_METATYPE(std::optional<tunora::NewsLikeStatus>)
Q_DECLARE_METATYPE(std::optional<QList<tunora::CommentReactionSummary>>)

// The article page's state and rules over a scripted repository; answers are held and released
// so the state in between is seen.
class TestNewsDetail : public QObject, private ArticlePageServices {
    Q_OBJECT

    std::unique_ptr<ManualClock> m_clock;
    // Holds plain pointers to the library, the clerk and the clock, so it has to be destroyed
    // before them.
    std::unique_ptr<NewsDetailViewModel> m_page;

private Q_SLOTS:
    void init()
    {
        // Comes first, because the library and clerk handed to the page below are used right after
        // it. The article is set last, when the page already has everything it works with.
        openServices();
        m_clock = std::make_unique<ManualClock>();
        m_page = std::make_unique<NewsDetailViewModel>();
        m_page->setLibrary(m_library.get());
        m_page->setClerk(m_clerk.get());
        m_page->setClock(m_clock.get());
        m_page->setArticle(article("a1", 5));
    }
    void cleanup()
    {
        // The page goes first because it points into the rest, and the library goes before the
        // test's own hold on the repository. The clock is left alone: init() replaces it when no
        // page is using it any more.
        m_page.reset();
        m_library.reset();
        m_news.reset();
        m_clerk.reset();
    }

    void categoryColors_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QColor>("color");
        // The rows vary the case of the names to show that it doesn't matter. A category without a
        // colour of its own, such as "Videos", and an empty one get the same blue as "features".
        QTest::addRow("features") << "features" << QColor(37, 99, 235);
        QTest::addRow("Interviews") << "Interviews" << QColor(124, 58, 237);
        QTest::addRow("CULTURE") << "CULTURE" << QColor(5, 150, 105);
        QTest::addRow("releases") << "releases" << QColor(217, 119, 6);
        QTest::addRow("Videos") << "Videos" << QColor(37, 99, 235);
        QTest::addRow("empty") << "" << QColor(37, 99, 235);
    }
    void categoryColors()
    {
        QFETCH(QString, category);
        QFETCH(QColor, color);
        QCOMPARE(NewsDetailViewModel::categoryColor(category), color);
    }

    void pageRules()
    {
        // The first argument is whether the article is liked now, so the guess goes the other way:
        // not liked at 0 gives 1, liked at 7 gives 6. Liked at 0 stays at 0 and doesn't become -1,
        // since a like state can arrive without a usable count.
        QCOMPARE(NewsDetailViewModel::optimisticLikes(false, 0), 1);
        QCOMPARE(NewsDetailViewModel::optimisticLikes(true, 0), 0);
        QCOMPARE(NewsDetailViewModel::optimisticLikes(true, 7), 6);

        NewsComment byMe = comment("c", {}, "u1");
        // Delete is offered when the author's id equals the reader's. Two empty ids are equal too,
        // but a signed-out reader must not own a comment without an author, so an empty id never
        // matches. A canDelete flag on the comment offers it whoever reads.
        QVERIFY(NewsDetailViewModel::offersDelete(byMe, "u1"));
        QVERIFY(!NewsDetailViewModel::offersDelete(byMe, ""));
        byMe.userId = "";
        QVERIFY(!NewsDetailViewModel::offersDelete(byMe, ""));
        byMe.canDelete = true;
        QVERIFY(NewsDetailViewModel::offersDelete(byMe, ""));

        // The role is compared without regard to case, and a user with no role at all is no admin.
        QVERIFY(NewsDetailViewModel::isAdmin(u"aDmIn"_qs));
        QVERIFY(!NewsDetailViewModel::isAdmin(u"editor"_qs));
        QVERIFY(!NewsDetailViewModel::isAdmin(std::nullopt));
        // Space is trimmed at both ends only: the line break between "Hi" and "there" is part of
        // the comment and stays. Text of nothing but space becomes empty, which is how a blank
        // comment is recognised.
        QCOMPARE(NewsDetailViewModel::postText(" \n Hi\nthere \t\n"), u"Hi\nthere");
        QCOMPARE(NewsDetailViewModel::postText(" \n\t "), u"");
    }

    // The avatar letter is the first character as the reader sees it, whatever its code points.
    void avatarLetters_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("letter");
        using Name = std::optional<QString>;
        // No name and an empty name differ: the first falls back to "U", the second gives an empty
        // letter.
        QTest::addRow("no name") << Name() << "U";
        QTest::addRow("empty name") << Name(u""_qs) << "";
        QTest::addRow("a letter") << Name(u"Ada"_qs) << "A";
        // This emoji takes two UTF-16 units, so taking the first QChar of the name would give half
        // a character.
        QTest::addRow("an emoji beyond the first plane") << Name(u"😀 Joy"_qs) << "😀";
        QTest::addRow("a flag") << Name(u"🇷🇼 Kigali"_qs) << "🇷🇼";
        QTest::addRow("an emoji with its selector") << Name(u"❤️ fan"_qs) << "❤️";
        QTest::addRow("a letter with a combining accent") << Name(u"e\u0301mile"_qs) << "e\u0301";
        // Three people and two zero-width joiners make 5 code points, or 8 UTF-16 units, yet the
        // reader sees one picture. The letter has to end at that boundary, before the space.
        QTest::addRow("a joined family") << Name(u"👨‍👩‍👧 home"_qs) << "👨‍👩‍👧";
        QTest::addRow("a toned thumb") << Name(u"👍🏽"_qs) << "👍🏽";
    }
    void avatarLetters()
    {
        QFETCH(std::optional<QString>, name);
        // The expected letter is checked twice: from the function itself, and below from the row
        // of a loaded comment, so a row that worked out its letter in another way would fail here.
        QTEST(NewsDetailViewModel::avatarLetter(name), "letter");
        NewsComment c = comment("c1");
        c.user.name = name;
        m_news->comments.answer({c});
        tunora::test::waitFor(m_page->loadComments());
        QTEST(m_page->commentModel()->index(0, 0).data(NewsCommentListModel::LetterRole).toString(), "letter");
    }

    void reactionUpdate_data()
    {
        QTest::addColumn<Reactions>("before");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<Reactions>("after");
        // An emoji nobody used yet starts a chip of its own at the end with a count of 1, and the
        // chips before it keep their order and counts.
        QTest::addRow("new emoji goes last") << Reactions{{"👍", 2, false}} << "🔥" << Reactions{{"👍", 2, false}, {"🔥", 1, true}};
        QTest::addRow("join") << Reactions{{"👍", 2, false}} << "👍" << Reactions{{"👍", 3, true}};
        QTest::addRow("withdraw") << Reactions{{"👍", 3, true}} << "👍" << Reactions{{"👍", 2, false}};
        // Withdrawing the reader's own from a count of 1 leaves 0, and a chip at 0 is removed
        // instead of being shown empty.
        QTest::addRow("withdraw the last") << Reactions{{"❤️", 1, true}, {"👍", 1, false}} << "❤️"
                                           << Reactions{{"👍", 1, false}};
        // A count of 0 marked as the reader's own contradicts itself, but can be passed in.
        // Withdrawing from it drops the chip and doesn't produce -1.
        QTest::addRow("never below zero") << Reactions{{"👍", 0, true}} << "👍" << Reactions{};
    }
    void reactionUpdate()
    {
        QFETCH(Reactions, before);
        QFETCH(QString, emoji);
        QFETCH(Reactions, after);
        QCOMPARE(NewsDetailViewModel::toggledReactions(before, emoji), after);
    }

    void moreStoriesPick_data()
    {
        QTest::addColumn<QStringList>("news");
        QTest::addColumn<QStringList>("shown");
        QTest::addRow("empty") << QStringList{} << QStringList{};
        QTest::addRow("only this one") << QStringList{"a1"} << QStringList{};
        // Leaving out a1 gives a2, a3, a4, a5, a6, and the first four of those are shown in their
        // order. The open article is taken out before the cut, or this row would end up with three
        // stories.
        QTest::addRow("six with this one") << QStringList{"a2", "a1", "a3", "a4", "a5", "a6"}
                                           << QStringList{"a2", "a3", "a4", "a5"};
        QTest::addRow("this one absent") << QStringList{"a2", "a3", "a4", "a5", "a6"} << QStringList{"a2", "a3", "a4", "a5"};
        // Every entry with the open article's id is left out, not just the first one.
        QTest::addRow("this one twice") << QStringList{"a1", "a2", "a1"} << QStringList{"a2"};
    }
    void moreStoriesPick()
    {
        QFETCH(QStringList, news);
        QFETCH(QStringList, shown);
        QList<NewsArticle> list;
        for (const QString &id : news)
            list.append(article(id));
        QStringList picked;
        for (const NewsArticle &a : NewsDetailViewModel::pickMoreStories(list, "a1"))
            picked << a.id;
        QCOMPARE(picked, shown);
    }

    void bodyRules_data()
    {
        QTest::addColumn<std::optional<QString>>("excerpt");
        QTest::addColumn<std::optional<QString>>("content");
        QTest::addColumn<bool>("lead");
        QTest::addColumn<bool>("markdown");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("body");
        using Text = std::optional<QString>;
        // The lead needs an excerpt with visible text, and the markdown body needs such content.
        // Both are passed on untrimmed, line breaks at the ends included.
        QTest::addRow("both") << Text("Sum") << Text("\n# Body\n") << true << true << false << "\n# Body\n";
        QTest::addRow("excerpt only") << Text("Sum") << Text() << true << false << true << "Sum";
        // Content of nothing but space and line ends counts as missing, so the excerpt becomes the
        // plain body while it is also the lead.
        QTest::addRow("blank content") << Text("Sum") << Text(" \r\n ") << true << false << true << "Sum";
        // The plain body asks only whether there is an excerpt, the lead also whether it has
        // visible text. A blank excerpt is therefore a plain body without a lead.
        QTest::addRow("blank excerpt") << Text(" \n ") << Text() << false << false << true << " \n ";
        QTest::addRow("neither") << Text() << Text() << false << false << false << "";
    }
    void bodyRules()
    {
        QFETCH(std::optional<QString>, excerpt);
        QFETCH(std::optional<QString>, content);
        NewsArticle a = article("a1");
        a.excerpt = excerpt;
        a.content = content;
        m_page->setArticle(a);
        QTEST(m_page->hasLead(), "lead");
        QTEST(m_page->hasMarkdownBody(), "markdown");
        QTEST(m_page->hasPlainBody(), "plain");
        QTEST(m_page->bodyContent(), "body");
    }

    void pageTaskRefreshesThenLoads()
    {
        NewsArticle fresh = article("a1", 9);
        fresh.title = "Fresh";
        m_news->article.answer(fresh);
        m_news->comments.hold();
        m_news->likeStatus.answer({true, 0});
        QCOMPARE(m_page->likesCount(), 5);
        // Nothing has been asked for yet, but the page already counts as loading. With no comments
        // to show, it would otherwise look like an article nobody commented on.
        QVERIFY(m_page->isLoadingComments());
        QCOMPARE(m_page->commentCount(), 0);
        m_page->setOnScreen(true);
        // The page task is now stopped at the held comments. The refreshed title and the count of
        // 9 are on the page by this point, so the article doesn't wait for its comments to be
        // shown.
        QTRY_COMPARE(m_news->comments.waiting(), 1);
        QCOMPARE(m_page->title(), u"Fresh");
        QCOMPARE(m_page->likesCount(), 9);
        QVERIFY(m_page->isLoadingComments());
        m_news->comments.release({comment("c1"), comment("c2")});
        // The third call is the like status, which is asked for after the comments have been
        // answered; while they are held, the log stays at two entries.
        QTRY_COMPARE(m_news->calls.size(), 3);
        QTRY_VERIFY(m_page->isLiked());
        // A like state without a count keeps the article's own.
        QCOMPARE(m_page->likesCount(), 9);
        QCOMPARE(m_page->commentCount(), 2);
        QVERIFY(!m_page->isLoadingComments());
        QCOMPARE(m_news->calls, (QStringList{"article slug-a1", "comments a1", "like status a1"}));
    }

    // The comments are read for the article as opened, alongside its refresh; a refresh that finds
    // another record reads that one's comments, and its like state. The count is one only once
    // a list was read.
    void commentsAreReadAlongsideTheRefresh()
    {
        m_news->article.hold();
        m_news->comments.hold();
        m_news->likeStatus.answer({false, 0});
        QSignalSpy counted(m_page.get(), &NewsDetailViewModel::commentsChanged);
        m_page->setOnScreen(true);
        // Both operations are held, so one caller waiting in each shows that the comments request
        // doesn't wait for the article's answer.
        QTRY_COMPARE(m_news->comments.waiting(), 1);
        QCOMPARE(m_news->article.waiting(), 1);
        QVERIFY(!m_page->commentCountKnown());
        m_news->comments.release({comment("c1")});
        QTRY_VERIFY(m_page->commentCountKnown());
        QVERIFY(!counted.isEmpty());
        QCOMPARE(m_page->commentCount(), 1);
        // Scripted before the article is released, because finding a9 in the answer sets off the
        // second comments read at once.
        m_news->comments.answer({comment("c9"), comment("c8")});
        m_news->article.release(article("a9", 2));
        // The four calls are the article, the comments of a1, and then the comments and like state
        // of a9. The like state is read once, for the record the refresh settled on, and not for
        // a1.
        QTRY_COMPARE(m_news->calls.size(), 4);
        QCOMPARE(m_news->calls, (QStringList{"article slug-a1", "comments a1", "comments a9", "like status a9"}));
        QTRY_COMPARE(m_page->commentCount(), 2);
        QVERIFY(m_page->commentCountKnown());

        // A failed read leaves no count; another article starts without one.
        m_news->comments.fail(CatalogError::server(500));
        // The page is still on screen, so a new article starts its own reads without another call.
        // The count is unknown from the moment the article changes, before the failing read has
        // ended.
        m_page->setArticle(article("a2"));
        QVERIFY(!m_page->commentCountKnown());
        QTRY_VERIFY(m_page->commentsFailed());
        QVERIFY(!m_page->commentCountKnown());
    }

    void failedStepsKeepWhatThePageHad()
    {
        // The refresh and the comments both fail, yet the like state is still asked for and its 12
        // shown: one failed step doesn't end the page task. The title stays the one the page was
        // opened with.
        m_news->article.fail(CatalogError::notFound());
        m_news->comments.fail(CatalogError::server(500));
        m_news->likeStatus.answer({false, 12});
        tunora::test::waitFor(m_page->loadPage());
        QCOMPARE(m_page->title(), u"Title a1");
        QVERIFY(m_page->commentsFailed());
        QVERIFY(!m_page->isLoadingComments());
        QCOMPARE(m_page->likesCount(), 12);
        QVERIFY(!m_page->isLiked());
        m_news->comments.answer({comment("c1")});
        // Reading the comments again clears the failure mark once the read succeeds, without
        // running the page task again.
        tunora::test::waitFor(m_page->loadComments());
        QVERIFY(!m_page->commentsFailed());
        QCOMPARE(m_page->commentCount(), 1);
    }

    void likeIsOptimisticThenTheServers()
    {
        m_page->setArticle(article("a1", 0));
        // No user is signed in yet, so the tap ends at the sheet: no call is logged and the count
        // doesn't move, not even for a moment.
        tunora::test::waitFor(m_page->toggleLikeNow());
        QVERIFY(m_page->showAuthSheet());
        QVERIFY(m_news->calls.isEmpty());
        QCOMPARE(m_page->likesCount(), 0);

        signIn();
        // Liked with a count of 0 is the awkward start for an unlike: the guess below must show 0,
        // not -1.
        m_news->likeStatus.answer({true, 0});
        tunora::test::waitFor(m_page->loadLikeState());
        m_news->like.hold();
        // A QCoro task runs up to its first real wait before it is returned, so the guessed heart
        // and count can be checked on the next lines while the request is held.
        auto like = m_page->toggleLikeNow();
        QCOMPARE(m_page->likesCount(), 0);
        QVERIFY(!m_page->isLiked());
        QVERIFY(m_page->isLikeInFlight());
        QCOMPARE(m_page->likeStatusText(), u"Sending…");
        // A second tap while the first is out sends nothing.
        tunora::test::waitFor(m_page->toggleLikeNow());
        // The answer of 41 differs from the guess of 0, which shows that the server's count
        // replaces the page's own arithmetic.
        m_news->like.release({false, 41});
        tunora::test::waitFor(std::move(like));
        QCOMPARE(m_page->likesCount(), 41);
        QVERIFY(!m_page->isLikeInFlight());
        QCOMPARE(m_news->like.calls(), 1);

        // The tap guesses liked, then the refusal takes that back: the heart is empty again and
        // the count returns to the 41 it had before.
        m_news->like.fail(CatalogError::server(500));
        tunora::test::waitFor(m_page->toggleLikeNow());
        QCOMPARE(m_page->likesCount(), 41);
        QVERIFY(!m_page->isLiked());
        // The heart going back is said in words, to the page and to the button's reader.
        QCOMPARE(m_page->failureText(), u"Couldn't like the article. The catalog request failed (500).");
        QCOMPARE(m_page->likeStatusText(), m_page->failureText());
        // Until the page says something else.
        m_page->setArticle(article("a1", 0));
        QCOMPARE(m_page->likeStatusText(), QString());
    }

    // A like state that could not be read is unknown, not "not liked"; a tap on it reads it again
    // and shows what the server holds, sending nothing, as a song's does. When that read fails
    // too, the failure line says why and the state stays unknown.
    void tapOnAnUnreadLikeState_data()
    {
        using Status = std::optional<NewsLikeStatus>;
        QTest::addColumn<Status>("read");
        QTest::addColumn<bool>("liked");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("failure");
        // With no answer to go by, the page keeps the 5 likes it was opened with and an empty
        // heart.
        QTest::addRow("read fails again") << Status() << false << qint64(5)
                                          << "Couldn't check whether you like this article. The catalog request failed (503).";
        QTest::addRow("not liked") << Status({false, 4}) << false << qint64(4) << "";
        QTest::addRow("liked") << Status({true, 8}) << true << qint64(8) << "";
    }
    void tapOnAnUnreadLikeState()
    {
        QFETCH(std::optional<NewsLikeStatus>, read);
        QFETCH(QString, failure);
        signIn();
        // A state nobody has asked for yet isn't reported as unknown; it becomes so when a read
        // fails.
        QVERIFY(!m_page->isLikeUnknown());
        m_news->likeStatus.fail(CatalogError::server(503));
        tunora::test::waitFor(m_page->loadLikeState());
        // This read was not the reader's doing, so its failure isn't told. The same failure after
        // a tap is, as the first row of the table expects.
        QVERIFY(m_page->failureText().isEmpty());
        QVERIFY(m_page->isLikeUnknown());
        m_news->calls.clear();
        // With no value in the row, the failure scripted above stays in place and meets the tap's
        // own read as well.
        if (read)
            m_news->likeStatus.answer(*read);
        // No like is expected from the first tap, but one is scripted, so a tap sent by mistake
        // would finish and show up in the log instead of waiting for an answer.
        m_news->like.answer({true, 5});
        tunora::test::waitFor(m_page->toggleLikeNow());
        QCOMPARE(m_news->calls, QStringList{"like status a1"});
        QTEST(m_page->isLiked(), "liked");
        QTEST(m_page->likesCount(), "count");
        QCOMPARE(m_page->failureText(), failure);
        QCOMPARE(m_page->isLikeUnknown(), !read.has_value());
        QVERIFY(!m_page->isLikeInFlight());
        // Known again, the next tap toggles.
        if (read) {
            tunora::test::waitFor(m_page->toggleLikeNow());
            QCOMPARE(m_news->calls, (QStringList{"like status a1", "like a1"}));
        }
    }

    // A reader who signs in on the page gets their own like state and reactions read before a
    // tap is sent: a tap that comes first waits for that read, and a tap whose wish the server
    // already holds (the reader had liked as the guest's empty heart hid) sends nothing.
    void signingInReadsTheReadersOwnState()
    {
        // As a guest the page shows an empty heart over a count of 1. That one like turns out to
        // be the reader's own once the state is read for them.
        m_news->article.answer(article("a1", 1));
        m_news->comments.answer({comment("c1", {{"❤️", 2, false}})});
        m_news->likeStatus.answer({false, 1});
        m_page->setOnScreen(true);
        QTRY_COMPARE(m_news->calls.size(), 3);
        QTRY_VERIFY(!m_page->isLoadingComments());
        QVERIFY(!m_page->isLiked());

        m_news->calls.clear();
        m_news->likeStatus.hold();
        m_news->comments.hold();
        // These two answers are for the last two taps of the test. Until then, using either would
        // add an entry to the log and fail the comparison there.
        m_news->like.answer({false, 0});
        m_news->reaction.answer({{"❤️", 1, false}});
        signIn();
        QTRY_COMPARE(m_news->likeStatus.waiting(), 1);
        // Taps before the read answers wait for it and send nothing of their own yet.
        auto like = m_page->toggleLikeNow();
        // The tap counts as in flight while it waits for the read, although no like has been sent,
        // so the button can show that it was taken.
        QVERIFY(m_page->isLikeInFlight());
        // The tap on an empty heart asked for a like, and the answer says it is already liked.
        // Wish and state agree, so there is nothing to send; toggling from this state would have
        // taken the like away.
        m_news->likeStatus.release({true, 1});
        QTRY_COMPARE(m_news->comments.waiting(), 1);
        auto react = m_page->reactNow("c1", "❤️");
        m_news->comments.release({comment("c1", {{"❤️", 2, true}})});
        tunora::test::waitFor(std::move(like));
        tunora::test::waitFor(std::move(react));
        // Two reads and no write: "like a1" and "react a1 c1 ❤️" are both missing. The counts
        // below stay at 1 and 2 for the same reason, with no guess added to them.
        QCOMPARE(m_news->calls, (QStringList{"like status a1", "comments a1"}));
        QVERIFY(m_page->isLiked());
        QCOMPARE(m_page->likesCount(), 1);
        QCOMPARE(m_page->comments().first().reactions, (Reactions{{"❤️", 2, true}}));
        QVERIFY(!m_page->isLikeInFlight());

        // A tap on the reader's own state now toggles it.
        tunora::test::waitFor(m_page->toggleLikeNow());
        tunora::test::waitFor(m_page->reactNow("c1", "❤️"));
        // mid(2) skips the two reads already checked. Both taps now take something back: the like
        // goes from 1 to 0 and the heart from 2 with the reader's own to 1 without it.
        QCOMPARE(m_news->calls.mid(2), (QStringList{"like a1", "react a1 c1 ❤️"}));
        QVERIFY(!m_page->isLiked());
        QCOMPARE(m_page->likesCount(), 0);
        QCOMPARE(m_page->comments().first().reactions, (Reactions{{"❤️", 1, false}}));
    }

    // Reactions not read for this reader are read before a tap is sent; the tap sends nothing
    // when the read fails (and says so) or shows the reader's wish already holds.
    void tapOnUnreadReactions_data()
    {
        QTest::addColumn<std::optional<Reactions>>("read");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<Reactions>("shown");
        QTest::addColumn<QString>("failure");
        using Read = std::optional<Reactions>;
        // The chip keeps the count of 2 from the guest's read: no guess is shown for a reaction
        // that could not be decided.
        QTest::addRow("read fails") << Read() << QStringList{"comments a1"} << Reactions{{"🔥", 2, false}}
                                    << "Your reaction was not sent. Comments could not be loaded.";
        // The reader isn't among the 2, so the wish is still open and the reaction goes out after
        // the read, giving 3 with their own.
        QTest::addRow("not reacted yet") << Read(Reactions{{"🔥", 2, false}}) << QStringList{"comments a1", "react a1 c1 🔥"}
                                         << Reactions{{"🔥", 3, true}} << "";
        QTest::addRow("already reacted") << Read(Reactions{{"🔥", 2, true}}) << QStringList{"comments a1"}
                                         << Reactions{{"🔥", 2, true}} << "";
    }
    void tapOnUnreadReactions()
    {
        QFETCH(std::optional<Reactions>, read);
        m_news->comments.answer({comment("c1", {{"🔥", 2, false}})});
        // This list is read as a guest and so can't say which reactions are the reader's. Signing
        // in afterwards makes it stale. The page is not put on screen here, so no page task is
        // running to refresh it.
        tunora::test::waitFor(m_page->loadComments());
        signIn();
        m_news->calls.clear();
        if (read)
            m_news->comments.answer({comment("c1", *read)});
        else
            m_news->comments.fail(CatalogError::server(500));
        // Scripted for every row, though one row uses it. In the other two a reaction sent by
        // mistake would be seen in the log.
        m_news->reaction.answer({{"🔥", 3, true}});
        tunora::test::waitFor(m_page->reactNow("c1", "🔥"));
        QTEST(m_news->calls, "sent");
        QTEST(m_page->comments().first().reactions, "shown");
        QTEST(m_page->failureText(), "failure");
    }

    // Taps waiting for the new reader's read end quietly when the page leaves: nothing is sent
    // and no failure is shown.
    void tapsWaitingWhenThePageLeavesEndQuietly()
    {
        m_news->article.answer(article("a1", 5));
        m_news->comments.answer({comment("c1", {{"🔥", 1, false}})});
        m_news->likeStatus.answer({false, 5});
        m_page->setOnScreen(true);
        // The guest's page has to finish loading first, so that the operations held next stop only
        // the reads that follow the sign-in.
        QTRY_COMPARE(m_news->calls.size(), 3);
        QTRY_VERIFY(!m_page->isLoadingComments());
        m_news->likeStatus.hold();
        m_news->comments.hold();
        signIn();
        QTRY_COMPARE(m_news->likeStatus.waiting(), 1);
        auto like = m_page->toggleLikeNow();
        auto react = m_page->reactNow("c1", "🔥");
        // Both reads are held now and a tap waits on each, so leaving has to end the reads and the
        // taps together. Neither read is ever released by this test; if leaving didn't stop them,
        // the waits below would not finish.
        QTRY_COMPARE(m_news->comments.waiting(), 1);
        m_page->setOnScreen(false);
        tunora::test::waitFor(std::move(like));
        tunora::test::waitFor(std::move(react));
        QCOMPARE(m_news->like.calls(), 0);
        QCOMPARE(m_news->reaction.calls(), 0);
        // A read that was stopped is not a read that failed. If the two were treated alike, the
        // reader would find a message about a tap they had walked away from.
        QVERIFY(m_page->failureText().isEmpty());
        QVERIFY(!m_page->isLikeInFlight());
        QVERIFY(!m_page->commentsFailed());
    }

    // A like read for the reader before is not taken once another has signed in, even when it
    // answers last.
    void aReadForTheReaderBeforeIsDropped()
    {
        m_news->likeStatus.hold();
        auto guestRead = m_page->loadLikeState();
        signIn();
        // Changes what later calls get, while the guest's call stays held. That lets the newer
        // read finish before the older one.
        m_news->likeStatus.answer({true, 3});
        tunora::test::waitFor(m_page->loadLikeState());
        QVERIFY(m_page->isLiked());
        m_news->likeStatus.release({false, 9});
        // Awaited to its end, so the guest's read has had its chance to write before the checks.
        // Had it been taken, the heart would be empty and the count 9 instead of 3.
        tunora::test::waitFor(std::move(guestRead));
        QVERIFY(m_page->isLiked());
        QCOMPARE(m_page->likesCount(), 3);
    }

    void postingKeepsTheTextUntilItWorks()
    {
        m_page->setCommentText(" \n Loud!\nProud \n");
        tunora::test::waitFor(m_page->submitCommentNow());
        QVERIFY(m_page->showAuthSheet());
        QCOMPARE(m_news->post.calls(), 0);

        signIn();
        m_news->post.fail(CatalogError::server(401));
        tunora::test::waitFor(m_page->submitCommentNow());
        // A refused post leaves the text exactly as typed, outer space and line breaks included,
        // so the reader can try again. Trimming happens on what is sent, not in the field.
        QCOMPARE(m_page->commentText(), u" \n Loud!\nProud \n");
        QVERIFY(!m_page->isSubmittingComment());

        m_news->post.hold();
        auto first = m_page->submitCommentNow();
        QVERIFY(m_page->isSubmittingComment());
        QVERIFY(!m_page->canPost());
        // Sent while the first is still held, this one returns without a request. The two calls
        // counted below are the refused post and the held one.
        tunora::test::waitFor(m_page->submitCommentNow());
        m_news->post.release(comment("c9", {}, "u1"));
        tunora::test::waitFor(std::move(first));
        QCOMPARE(m_news->post.calls(), 2);
        // The outer space is gone from what was sent and the line break inside is kept. After
        // success the field is emptied and the new comment stands last in the list.
        QCOMPARE(m_news->calls.last(), u"post a1 Loud!\nProud");
        QCOMPARE(m_page->commentText(), QString());
        QCOMPARE(m_page->comments().last().id, u"c9");
        QAbstractItemModel *rows = m_page->commentModel();
        // The comment came back with u1 as its author, the signed-in reader, so its row offers
        // Delete without the list being read again.
        QVERIFY(rows->index(rows->rowCount() - 1, 0).data(NewsCommentListModel::CanDeleteRole).toBool());

        m_page->setCommentText(" \n\t");
        QVERIFY(!m_page->canPost());
        tunora::test::waitFor(m_page->submitCommentNow());
        QCOMPARE(m_news->post.calls(), 2);
    }

    void deleteAndReact()
    {
        m_news->comments.answer({comment("c1", {{"👍", 1, false}}), comment("c2", {{"❤️", 1, true}})});
        tunora::test::waitFor(m_page->loadComments());
        // A reaction by a signed-out reader opens the sheet and stops there, like a like or a
        // comment does.
        tunora::test::waitFor(m_page->reactNow("c1", "👍"));
        QVERIFY(m_page->showAuthSheet());
        QCOMPARE(m_news->reaction.calls(), 0);
        signIn();

        m_news->reaction.hold();
        auto react = m_page->reactNow("c2", "❤️");
        // The guess takes the reader's own away from a count of 1, which leaves no chip. The
        // server then answers with 4 from others, and that answer is shown in place of the guess.
        QCOMPARE(m_page->comments()[1].reactions, Reactions{});
        m_news->reaction.release({{"❤️", 4, false}});
        tunora::test::waitFor(std::move(react));
        QCOMPARE(m_page->comments()[1].reactions, (Reactions{{"❤️", 4, false}}));

        // A refusal reloads the comments: the server's counts replace the guess.
        m_news->reaction.fail(CatalogError::server(400));
        // Set before the tap, because the refusal itself starts this reload. The 9 on c2, a
        // comment the tap didn't touch, shows that the whole list was read again.
        m_news->comments.answer({comment("c1", {{"👍", 1, false}}), comment("c2", {{"❤️", 9, false}})});
        tunora::test::waitFor(m_page->reactNow("c1", "🔥"));
        // Waits instead of comparing at once, since the reload may still be running when the tap's
        // own task has ended. The guessed 🔥 on c1 is gone with it.
        QTRY_COMPARE(m_page->comments()[1].reactions, (Reactions{{"❤️", 9, false}}));
        QCOMPARE(m_page->comments()[0].reactions, (Reactions{{"👍", 1, false}}));

        m_news->remove.fail(CatalogError::server(403));
        // A refused delete leaves the row in the list; it takes the successful answer below to
        // remove it.
        tunora::test::waitFor(m_page->deleteCommentNow("c1"));
        QCOMPARE(m_page->commentCount(), 2);
        m_news->remove.answer(true);
        tunora::test::waitFor(m_page->deleteCommentNow("c1"));
        QCOMPARE(m_page->commentCount(), 1);
        QCOMPARE(m_page->comments().first().id, u"c2");
    }

    // A list the server sent with a comment twice loses both rows when it is deleted.
    void deletingRemovesEveryRowOfTheComment()
    {
        m_news->comments.answer({comment("c1"), comment("c2"), comment("c1"), comment("c3"), comment("c1")});
        tunora::test::waitFor(m_page->loadComments());
        QCOMPARE(m_page->commentCount(), 5);
        // Checks the model's own signals as rows go. The copies of c1 stand at rows 0, 2 and 4, so
        // removing them shifts the rows in between, and a wrong index in a removal would be
        // reported here.
        QAbstractItemModelTester tester(m_page->commentModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counted(m_page.get(), &NewsDetailViewModel::commentsChanged);
        m_news->remove.answer(true);
        tunora::test::waitFor(m_page->deleteCommentNow("c1"));
        QStringList ids;
        for (const NewsComment &c : m_page->comments())
            ids << c.id;
        QCOMPARE(ids, (QStringList{"c2", "c3"}));
        QCOMPARE(m_page->commentCount(), 2);
        QVERIFY(!counted.isEmpty());
    }

    void pickerIsOneAtATime()
    {
        m_news->comments.answer({comment("c1"), comment("c2")});
        tunora::test::waitFor(m_page->loadComments());
        m_page->toggleReactionPicker("c1");
        m_page->toggleReactionPicker("c2");
        // Opening c2 closes c1, because the page keeps a single id and not a flag on each comment.
        // Tapping the open one again empties the id.
        QCOMPARE(m_page->selectedReactionCommentID(), u"c2");
        QAbstractItemModel *rows = m_page->commentModel();
        QVERIFY(!rows->index(0, 0).data(NewsCommentListModel::PickerOpenRole).toBool());
        QVERIFY(rows->index(1, 0).data(NewsCommentListModel::PickerOpenRole).toBool());
        m_page->toggleReactionPicker("c2");
        QCOMPARE(m_page->selectedReactionCommentID(), QString());
    }

    // A new list is merged row by row: rows kept keep their place in the views (their persistent
    // index), so a post, a delete or a reload moves neither the reader's scroll nor their focus.
    void commentRowsChangeRowByRow_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addRow("same list") << QStringList{"c1", "c2"} << QStringList{"c1", "c2"} << 0 << 0;
        QTest::addRow("one posted elsewhere") << QStringList{"c1", "c2"} << QStringList{"c1", "c2", "c3"} << 1 << 0;
        QTest::addRow("one in the middle") << QStringList{"c1", "c3"} << QStringList{"c1", "c2", "c3"} << 1 << 0;
        QTest::addRow("one deleted elsewhere") << QStringList{"c1", "c2", "c3"} << QStringList{"c1", "c3"} << 0 << 1;
        // The expected numbers count signals, not rows: two new rows are told in two insertions,
        // one at a time.
        QTest::addRow("first load") << QStringList{} << QStringList{"c1", "c2"} << 2 << 0;
        QTest::addRow("all gone") << QStringList{"c1", "c2"} << QStringList{} << 0 << 2;
        // No insertion and no removal is allowed here, so the rows have to be moved. Taking c3 out
        // and putting it back would lose the place of whatever view item stood on it.
        QTest::addRow("reordered") << QStringList{"c1", "c2", "c3"} << QStringList{"c3", "c1", "c2"} << 0 << 0;
        // c1 goes and c4 comes, while c2 moves from row 1 to row 0 and is still the same row to a
        // view.
        QTest::addRow("one in, one out") << QStringList{"c1", "c2"} << QStringList{"c2", "c4"} << 1 << 1;
    }
    void commentRowsChangeRowByRow()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        NewsCommentListModel rows;
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto comments = [](const QStringList &ids) {
            QList<NewsComment> list;
            for (const QString &id : ids)
                list.append(comment(id));
            return list;
        };
        rows.setComments(comments(before));
        QList<QPersistentModelIndex> kept;
        for (int row = 0; row < rows.rowCount(); ++row)
            kept.append(rows.index(row));
        // The spies are attached after the first list is in, so they count the change to the
        // second list alone.
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        rows.setComments(comments(after));
        QCOMPARE(rows.comments(), comments(after));
        QTEST(int(inserted.size()), "inserted");
        QTEST(int(removed.size()), "removed");
        // A reset would make every persistent index invalid and send the views back to the start,
        // which is what merging avoids.
        QCOMPARE(reset.size(), 0);
        // comment() builds equal comments from equal ids, so a kept row has nothing new to tell. A
        // signal here would have views redraw rows that didn't change.
        QCOMPARE(changed.size(), 0);
        for (int i = 0; i < before.size(); ++i) {
            // An index is still valid exactly when its comment is in the new list, and it then has
            // to lead to that same comment, wherever the row now stands.
            QCOMPARE(kept[i].isValid(), after.contains(before[i]));
            if (kept[i].isValid())
                QCOMPARE(kept[i].data(NewsCommentListModel::CommentIdRole).toString(), before[i]);
        }
    }

    void commentRowsTellWhatChanged()
    {
        NewsCommentListModel rows;
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        rows.setComments({comment("c1", {}, "u1"), comment("c2")});
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        rows.setCurrentUserId("u1");
        QVERIFY(rows.index(0).data(NewsCommentListModel::CanDeleteRole).toBool());
        QVERIFY(!rows.index(1).data(NewsCommentListModel::CanDeleteRole).toBool());
        QVERIFY(rows.setReactions("c2", {{"👍", 1, true}}));
        // An unknown id returns false and tells the views nothing.
        QVERIFY(!rows.setReactions("nope", {}));
        rows.setPickerCommentId(u"c1"_qs);
        rows.setPickerCommentId(u"c2"_qs);
        // One signal for the user, one for the reactions, one for opening the picker on c1, and
        // two for moving it to c2, where c1 closes and c2 opens: five in all.
        QCOMPARE(changed.size(), 5);
        QCOMPARE(changed[1][0].toModelIndex().row(), 1);
        // A dataChanged signal carries the first index, the last index and the roles. The spoken
        // text is among the roles because it reads the reactions out; without it a screen reader
        // would keep the old words.
        QCOMPARE(changed[1][2].value<QList<int>>(),
                 (QList<int>{NewsCommentListModel::ReactionsRole, NewsCommentListModel::SpokenTextRole}));
        QVERIFY(!rows.index(0).data(NewsCommentListModel::PickerOpenRole).toBool());
        QVERIFY(rows.index(1).data(NewsCommentListModel::PickerOpenRole).toBool());
        // A changed comment's text reaches its row, and that row only.
        NewsComment edited = comment("c1", {}, "u1");
        edited.content = "Edited";
        changed.clear();
        // The second comment is passed back as the model holds it, so the one signal counted next
        // can only be for the edited row.
        rows.setComments({edited, rows.comments()[1]});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(rows.index(0).data(NewsCommentListModel::ContentRole).toString(), u"Edited");
    }

    void aCommentIsSaidWhole_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("isAdmin");
        QTest::addColumn<QString>("content");
        QTest::addColumn<Reactions>("reactions");
        QTest::addColumn<QString>("said");
        QTest::addRow("no reactions") << "2h ago" << false << "Who played bass?" << Reactions{}
                                      << "Eric, 2h ago: Who played bass?";
        QTest::addRow("the reader's own among them")
            << "2h ago" << false << "Thanks for coming, everyone." << Reactions{{"❤️", 2, true}, {"🔥", 1, false}}
            << "Eric, 2h ago: Thanks for coming, everyone. Reactions: ❤️ 2, including yours; 🔥 1.";
        // The outer space is trimmed, and a full stop is put after words that have none, so the
        // reactions start a new sentence. The role is said between the name and the time.
        QTest::addRow("an admin, words without an end") << "1d ago" << true << "  see you there\n" << Reactions{{"👍", 1, false}}
                                                        << "Eric, admin, 1d ago: see you there. Reactions: 👍 1.";
        // Without a time its comma goes as well. With no reactions following, "Hi" gets no full
        // stop.
        QTest::addRow("no time") << "" << false << "Hi" << Reactions{} << "Eric: Hi";
    }
    // What a screen reader hears of a comment: who, when, what, and its reactions with the
    // reader's own among them.
    void aCommentIsSaidWhole()
    {
        QFETCH(QString, time);
        QFETCH(bool, isAdmin);
        QFETCH(QString, content);
        QFETCH(Reactions, reactions);
        QTEST(NewsCommentListModel::spokenComment(u"Eric"_qs, isAdmin, time, content, reactions), "said");
    }

    // The row gives the reader's words for the comment and its controls, and tells them again
    // when its reactions change.
    void commentRowsSayTheirComment()
    {
        NewsCommentListModel rows;
        NewsComment c = comment("c1", {{"❤️", 2, true}});
        c.user.name = u"Eric"_qs;
        c.content = u"Who played bass?"_qs;
        // A time that can't be parsed is said as "recently". That keeps the expected words the
        // same whenever the test is run.
        c.createdAt = u"not a time"_qs;
        rows.setComments({c});
        QCOMPARE(rows.index(0).data(NewsCommentListModel::SpokenReferenceRole).toString(), u"the comment by Eric, recently");
        QCOMPARE(rows.index(0).data(NewsCommentListModel::SpokenTextRole).toString(),
                 u"Eric, recently: Who played bass? Reactions: ❤️ 2, including yours.");
        const QVariantList chips = rows.index(0).data(NewsCommentListModel::ReactionsRole).toList();
        QCOMPARE(chips.size(), 1);
        // The chip names its comment as well, since a reader moving from button to button hears it
        // away from the row it belongs to.
        QCOMPARE(chips[0].toMap().value(u"spokenName"_qs).toString(), u"❤️ 2, including yours, on the comment by Eric, recently");
        // Nothing but the reactions is set here, so the new spoken text below shows that it is
        // built from the current reactions and not kept from the first time.
        QVERIFY(rows.setReactions("c1", {{"❤️", 1, false}}));
        QCOMPARE(rows.index(0).data(NewsCommentListModel::SpokenTextRole).toString(),
                 u"Eric, recently: Who played bass? Reactions: ❤️ 1.");
    }

    // A comments load overtaken by a newer one, or stopped as the page left, writes nothing.
    void anOvertakenCommentsLoadWritesNothing()
    {
        m_news->comments.hold();
        auto first = m_page->loadComments();
        m_news->comments.answer({comment("c2")});
        tunora::test::waitFor(m_page->loadComments());
        QCOMPARE(m_page->comments().first().id, u"c2");
        // The first load answers last, with c1. By then c2 from the newer load is on the page, and
        // taking the late answer would put an older list over it.
        m_news->comments.release({comment("c1")});
        tunora::test::waitFor(std::move(first));
        QCOMPARE(m_page->commentCount(), 1);
        QCOMPARE(m_page->comments().first().id, u"c2");
        QVERIFY(!m_page->isLoadingComments());

        // With the refresh failing, the page stays on a1 and keeps its c2 while the held comments
        // load is stopped.
        m_news->article.fail(CatalogError::notFound());
        m_news->comments.hold();
        m_page->setOnScreen(true);
        QTRY_COMPARE(m_news->comments.waiting(), 1);
        // Leaving stops the held load; it ends as stopped and says nothing of a failure.
        m_page->setOnScreen(false);
        // The count of waiting callers falls to 0 without a release, so the load was cancelled and
        // not answered. The comment already shown stays.
        QTRY_COMPARE(m_news->comments.waiting(), 0);
        QCOMPARE(m_page->commentCount(), 1);
        QVERIFY(!m_page->commentsFailed());
    }

    // A comment holds up to 2,000 characters as the reader sees them, counted as the server counts.
    void commentLengthCountsWhatTheReaderSees_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("repeats");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("canPost");
        QTest::addColumn<QString>("message");
        const QString tooLong = u"Comments can be up to 2,000 characters."_qs;
        const QString tooHeavy = u"This comment holds too many accents and symbols to post."_qs;
        const QString marks = QString(10, QChar(0x0301));
        QTest::addRow("2,000 letters") << "x" << 2000 << 2000 << true << "";
        QTest::addRow("2,001 letters") << "x" << 2001 << 2001 << false << tooLong;
        // A heart with its selector is two code points but one character to the reader, so 2,000
        // of them still fit.
        QTest::addRow("2,000 hearts with their selector") << "❤️" << 2000 << 2000 << true << "";
        QTest::addRow("2,001 hearts") << "❤️" << 2001 << 2001 << false << tooLong;
        QTest::addRow("2,000 toned thumbs") << "👍🏽" << 2000 << 2000 << true << "";
        QTest::addRow("2,000 joined families") << "👨‍👩‍👧" << 2000 << 2000 << true << "";
        QTest::addRow("2,001 joined families") << "👨‍👩‍👧" << 2001 << 2001 << false << tooLong;
        // 2,000 times 8 code points is 16,000, below the 20,000 that a comment may hold in all.
        QTest::addRow("2,000 kisses of 8 code points") << "👨‍❤️‍💋‍👨" << 2000 << 2000 << true << "";
        QTest::addRow("2,000 accented by a combining mark") << "e\u0301" << 2000 << 2000 << true << "";
        QTest::addRow("a flag") << "🇷🇼" << 1 << 1 << true << "";
        // A letter and its 10 marks are 11 code points, and 1,999 times 11 is 21,989. The count
        // the reader sees is under 2,000, so the message speaks of accents and symbols and not of
        // length.
        QTest::addRow("1,999 letters under 10 marks each, 21,989 code points")
            << "e" + marks << 1999 << 1999 << false << tooHeavy;
        const QString marks31 = QString(31, QChar(0x0301));
        // 32 code points times 625 is exactly 20,000, which still passes; one more letter in the
        // next row makes it 20,032.
        QTest::addRow("625 letters under 31 marks each, 20,000 code points") << "e" + marks31 << 625 << 625 << true << "";
        QTest::addRow("626 letters under 31 marks each") << "e" + marks31 << 626 << 626 << false << tooHeavy;
        // One character of 33 code points is refused though the comment as a whole is tiny, so
        // there is a limit for a single character too. The rows above show 32 passing.
        QTest::addRow("a letter under 32 marks") << "e" + QString(32, QChar(0x0301)) << 1 << 1 << false << tooHeavy;
        // 20,000 code points would fit the limit for the whole comment, so it is the limit for a
        // single character that refuses this one.
        QTest::addRow("one letter under 19,999 marks") << "e" + QString(19999, QChar(0x0301)) << 1 << 1 << false
                                                       << tooHeavy;
    }
    void commentLengthCountsWhatTheReaderSees()
    {
        QFETCH(QString, unit);
        QFETCH(int, repeats);
        const QString text = unit.repeated(repeats);
        QTEST(int(NewsDetailViewModel::commentLength(text)), "length");
        signIn();
        // Space around the text is not sent, so it does not count.
        m_page->setCommentText("  " + text + "\n");
        QTEST(m_page->canPost(), "canPost");
        // The mark covers both limits, the visible length and the code points. The reader is
        // signed in and the text isn't blank, so nothing else can hold the post back here.
        QCOMPARE(m_page->isCommentTooLong(), !m_page->canPost());
        QTEST(m_page->commentLimitMessage(), "message");
        if (!m_page->canPost()) {
            // The rule holds in the submit itself and not just in the button's state: calling it
            // on a refused text sends nothing.
            tunora::test::waitFor(m_page->submitCommentNow());
            QCOMPARE(m_news->post.calls(), 0);
        }
    }

    // The copied feedback ends 2 s after the first of two shares, on the page's clock.
    void shareCopiesTheLinkAndResetsOnTheClock()
    {
        // Puts known text there first, so a link left over from an earlier share can't pass for
        // this one's.
        QGuiApplication::clipboard()->setText("something else");
        m_page->shareArticle();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"https://tunora.app/news/slug-a1"_qs);
        QVERIFY(m_page->showCopiedAlert());
        m_clock->advance(1500ms);
        m_page->shareArticle();
        // 1,500 and 499 ms make 1,999 ms since the first share, so the feedback still shows; the
        // next millisecond ends it. The second share, 500 ms old by then, doesn't extend it.
        m_clock->advance(499ms);
        QVERIFY(m_page->showCopiedAlert());
        m_clock->advance(1ms);
        QTRY_VERIFY(!m_page->showCopiedAlert());
        // The clock now stands at 3,500 ms, two seconds after the second share, so no sleeper of
        // either share may be left.
        m_clock->advance(1500ms);
        QTRY_COMPARE(m_clock->sleeperCount(), 0);
        // A page closed with its reset pending: the reset still runs to its end. Were it to touch
        // the closed page, AddressSanitizer would report the use after free.
        m_page->shareArticle();
        m_page.reset();
        QCOMPARE(m_clock->sleeperCount(), 1);
        m_clock->advance(2s);
        QTRY_COMPARE(m_clock->sleeperCount(), 0);
    }

    // The link is the site's, "/news/" and the slug as one path segment. An article without a
    // slug has no link: the clipboard keeps what it held, no "Copied!", and the page says why.
    void shareLinks_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QString>("failure");
        QTest::addRow("plain") << "festival-season" << "https://tunora.app/news/festival-season" << true << "";
        QTest::addRow("spaced") << "kigali nights" << "https://tunora.app/news/kigali%20nights" << true << "";
        // The é is two bytes in UTF-8, C3 and A9, and each is percent-encoded.
        QTest::addRow("not ASCII") << "umuhanzi-mwiza-é" << "https://tunora.app/news/umuhanzi-mwiza-%C3%A9" << true << "";
        // Left as it is, the slash would split the slug into two path segments and the link would
        // lead to another page.
        QTest::addRow("a slash stays in its segment") << "a/b" << "https://tunora.app/news/a%2Fb" << true << "";
        QTest::addRow("empty") << "" << "held before" << false << "This article has no link to share.";
        // In a path, ".." means one level up, and encoding doesn't help because it holds nothing
        // to encode. It is treated like a missing slug.
        QTest::addRow("dot dot") << ".." << "held before" << false << "This article has no link to share.";
    }
    void shareLinks()
    {
        QFETCH(QString, slug);
        NewsArticle a = article("a1");
        a.slug = slug;
        m_page->setArticle(a);
        QGuiApplication::clipboard()->setText("held before");
        m_page->shareArticle();
        QTEST(QGuiApplication::clipboard()->text(), "clipboard");
        QTEST(m_page->showCopiedAlert(), "copied");
        QTEST(m_page->failureText(), "failure");
        // Lets the reset of a copied link run out before the page is taken down. For the rows
        // without a link the alert is already off.
        m_clock->advance(2s);
        QTRY_VERIFY(!m_page->showCopiedAlert());
    }

    void badgeOpensOnlyAnAddress()
    {
        NewsArticle a = article("a1");
        a.badgeLabel = "Watch";
        m_page->setArticle(a);
        QVERIFY(m_page->hasBadge());
        // A label alone is enough to show the badge, but with no address behind it a tap opens
        // nothing.
        m_page->openBadgeLink();
        QVERIFY(m_page->selectedVideoURL().isEmpty());
        a.badgeUrl = "https://www.youtube.com/watch?v=x";
        m_page->setArticle(a);
        m_page->openBadgeLink();
        QCOMPARE(m_page->selectedVideoURL(), QUrl("https://www.youtube.com/watch?v=x"));
        // The address is still set here. Without a label there is nothing to show, so the badge
        // goes.
        a.badgeLabel = "";
        m_page->setArticle(a);
        QVERIFY(!m_page->hasBadge());
    }

    // A page closed while its like is out: the request ends, nothing is written into it.
    void closedPageTakesNoAnswer()
    {
        signIn();
        m_news->likeStatus.answer({false, 1});
        // The like state is read first, so that the tap below is a plain toggle that goes straight
        // to the like request.
        tunora::test::waitFor(m_page->loadLikeState());
        m_news->like.hold();
        // The form without a task to await, so the test holds no part of the running like and
        // closing the page is all that happens to it.
        m_page->toggleLike();
        QTRY_COMPARE(m_news->like.waiting(), 1);
        m_page.reset();
        const QStringList sent = m_news->calls;
        // The request is not cancelled: the reader's like reaches the server. A cancelled call
        // would end in the queued wake-up that its stop sends.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_news->like.unanswered(), 1);
        m_news->like.release({true, 2});
        QTRY_COMPARE(m_news->like.waiting(), 0);
        // And the answer starts nothing: no read again, no reload (the page writes no store; the
        // library's news change only through a reload).
        QCoreApplication::processEvents();
        QCOMPARE(m_news->calls, sent);
    }

    // Leaving the screen at any step of the page task ends it quietly: no later step starts,
    // no failure is recorded, and coming back loads the page.
    void leavingEndsThePageTaskQuietly_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("sent");
        // The comments are read while the article is refreshed.
        QTest::addRow("refresh") << "article" << QStringList{"article slug-a1", "comments a1"};
        // The log is the same as for the refresh, since both requests go out together. The like
        // status is missing from both rows because neither held answer ever arrives.
        QTest::addRow("comments") << "comments" << QStringList{"article slug-a1", "comments a1"};
        QTest::addRow("like state") << "like status" << QStringList{"article slug-a1", "comments a1", "like status a1"};
    }
    void leavingEndsThePageTaskQuietly()
    {
        QFETCH(QString, step);
        m_news->article.answer(article("a1", 5));
        m_news->comments.answer({comment("c1")});
        m_news->likeStatus.answer({true, 6});
        // Holds one operation and returns a way to ask how many callers wait in it. The operations
        // have different answer types, so std::function gives the three one common type. Just the
        // chosen branch of the condition runs, so the other two operations keep their answers.
        const auto held = [&](auto &operation) {
            operation.hold();
            return [&operation] { return operation.waiting(); };
        };
        std::function<qsizetype()> waiting = step == u"article" ? std::function<qsizetype()>(held(m_news->article))
                                             : step == u"comments" ? std::function<qsizetype()>(held(m_news->comments))
                                                                   : std::function<qsizetype()>(held(m_news->likeStatus));
        m_page->setOnScreen(true);
        QTRY_COMPARE(waiting(), 1);
        m_page->setOnScreen(false);
        // Nothing is released, so the count can fall to 0 only because leaving cancelled the call.
        QTRY_COMPARE(waiting(), 0);
        // Gives a later step that was wrongly started the chance to reach the log before it is
        // compared.
        QCoreApplication::processEvents();
        QTEST(m_news->calls, "sent");
        QVERIFY(!m_page->commentsFailed());
        QVERIFY(m_page->failureText().isEmpty());

        // Replaces the hold from the first visit, so the second one gets its answers. The log is
        // emptied too, and the three calls counted below are a full load from the start.
        m_news->article.answer(article("a1", 5));
        m_news->comments.answer({comment("c1")});
        m_news->likeStatus.answer({true, 6});
        m_news->calls.clear();
        m_page->setOnScreen(true);
        QTRY_COMPARE(m_news->calls.size(), 3);
        QTRY_VERIFY(m_page->isLiked());
        QVERIFY(!m_page->isLoadingComments());
        QVERIFY(!m_page->commentsFailed());
        QCOMPARE(m_page->commentCount(), 1);
    }
};

// The share tests use the clipboard, which needs a QGuiApplication; this macro creates the
// application object before the tests run.
QTEST_MAIN(TestNewsDetail)
#include "tst_newsdetail.moc"
