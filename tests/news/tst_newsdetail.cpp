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

Q_DECLARE_METATYPE(tunora::CommentReactionSummary)

// The article page's state and rules over a scripted repository; answers are held and released
// so the state in between is seen.
class TestNewsDetail : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeNewsRepository> m_news;
    std::unique_ptr<MusicLibrary> m_library;
    std::unique_ptr<ScriptedAuthClient> m_clerk;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<NewsDetailViewModel> m_page;

    void signIn() { m_clerk->setUser(ClerkUser{.id = "u1", .firstName = "Ada"}); }

private Q_SLOTS:
    void init()
    {
        m_news = std::make_shared<FakeNewsRepository>();
        m_library = std::make_unique<MusicLibrary>(std::make_shared<FakeCatalogRepository>(), nullptr, nullptr,
                                                   nullptr, m_news);
        m_clerk = std::make_unique<ScriptedAuthClient>();
        m_clock = std::make_unique<ManualClock>();
        m_page = std::make_unique<NewsDetailViewModel>();
        m_page->setLibrary(m_library.get());
        m_page->setClerk(m_clerk.get());
        m_page->setClock(m_clock.get());
        m_page->setArticle(article("a1", 5));
    }
    void cleanup()
    {
        m_page.reset();
        m_library.reset();
        m_news.reset();
        m_clerk.reset();
    }

    void categoryColors_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QColor>("color");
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
        QCOMPARE(NewsDetailViewModel::optimisticLikes(false, 0), 1);
        QCOMPARE(NewsDetailViewModel::optimisticLikes(true, 0), 0);
        QCOMPARE(NewsDetailViewModel::optimisticLikes(true, 7), 6);

        NewsComment byMe = comment("c", {}, "u1");
        QVERIFY(NewsDetailViewModel::offersDelete(byMe, "u1"));
        QVERIFY(!NewsDetailViewModel::offersDelete(byMe, ""));
        byMe.userId = "";
        QVERIFY(!NewsDetailViewModel::offersDelete(byMe, ""));
        byMe.canDelete = true;
        QVERIFY(NewsDetailViewModel::offersDelete(byMe, ""));

        QCOMPARE(NewsDetailViewModel::avatarLetter(std::nullopt), u"U");
        QCOMPARE(NewsDetailViewModel::avatarLetter(QString()), u"");
        QCOMPARE(NewsDetailViewModel::avatarLetter(u"Ada"_qs), u"A");
        QCOMPARE(NewsDetailViewModel::avatarLetter(u"😀 Joy"_qs), u"😀");
        QVERIFY(NewsDetailViewModel::isAdmin(u"aDmIn"_qs));
        QVERIFY(!NewsDetailViewModel::isAdmin(u"editor"_qs));
        QVERIFY(!NewsDetailViewModel::isAdmin(std::nullopt));
        QCOMPARE(NewsDetailViewModel::postText(" \n Hi\nthere \t\n"), u"Hi\nthere");
        QCOMPARE(NewsDetailViewModel::postText(" \n\t "), u"");
    }

    void reactionUpdate_data()
    {
        QTest::addColumn<Reactions>("before");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<Reactions>("after");
        QTest::addRow("new emoji goes last") << Reactions{{"👍", 2, false}} << "🔥" << Reactions{{"👍", 2, false}, {"🔥", 1, true}};
        QTest::addRow("join") << Reactions{{"👍", 2, false}} << "👍" << Reactions{{"👍", 3, true}};
        QTest::addRow("withdraw") << Reactions{{"👍", 3, true}} << "👍" << Reactions{{"👍", 2, false}};
        QTest::addRow("withdraw the last") << Reactions{{"❤️", 1, true}, {"👍", 1, false}} << "❤️"
                                           << Reactions{{"👍", 1, false}};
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
        QTest::addRow("six with this one") << QStringList{"a2", "a1", "a3", "a4", "a5", "a6"}
                                           << QStringList{"a2", "a3", "a4", "a5"};
        QTest::addRow("this one absent") << QStringList{"a2", "a3", "a4", "a5", "a6"} << QStringList{"a2", "a3", "a4", "a5"};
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
        QTest::addRow("both") << Text("Sum") << Text("\n# Body\n") << true << true << false << "\n# Body\n";
        QTest::addRow("excerpt only") << Text("Sum") << Text() << true << false << true << "Sum";
        QTest::addRow("blank content") << Text("Sum") << Text(" \r\n ") << true << false << true << "Sum";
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
        QVERIFY(m_page->isLoadingComments());
        QCOMPARE(m_page->commentCount(), 0);
        m_page->setOnScreen(true);
        QTRY_COMPARE(m_news->comments.waiting(), 1);
        QCOMPARE(m_page->title(), u"Fresh");
        QCOMPARE(m_page->likesCount(), 9);
        QVERIFY(m_page->isLoadingComments());
        m_news->comments.release({comment("c1"), comment("c2")});
        QTRY_COMPARE(m_news->calls.size(), 3);
        QTRY_VERIFY(m_page->isLiked());
        // A like state without a count keeps the article's own.
        QCOMPARE(m_page->likesCount(), 9);
        QCOMPARE(m_page->commentCount(), 2);
        QVERIFY(!m_page->isLoadingComments());
        QCOMPARE(m_news->calls, (QStringList{"article slug-a1", "comments a1", "like status a1"}));
    }

    void failedStepsKeepWhatThePageHad()
    {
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
        tunora::test::waitFor(m_page->loadComments());
        QVERIFY(!m_page->commentsFailed());
        QCOMPARE(m_page->commentCount(), 1);
    }

    void likeIsOptimisticThenTheServers()
    {
        m_page->setArticle(article("a1", 0));
        tunora::test::waitFor(m_page->toggleLikeNow());
        QVERIFY(m_page->showAuthSheet());
        QVERIFY(m_news->calls.isEmpty());
        QCOMPARE(m_page->likesCount(), 0);

        signIn();
        m_news->likeStatus.answer({true, 0});
        tunora::test::waitFor(m_page->loadLikeState());
        m_news->like.hold();
        auto like = m_page->toggleLikeNow();
        QCOMPARE(m_page->likesCount(), 0);
        QVERIFY(!m_page->isLiked());
        QVERIFY(m_page->isLikeInFlight());
        // A second tap while the first is out sends nothing.
        tunora::test::waitFor(m_page->toggleLikeNow());
        m_news->like.release({false, 41});
        tunora::test::waitFor(std::move(like));
        QCOMPARE(m_page->likesCount(), 41);
        QVERIFY(!m_page->isLikeInFlight());
        QCOMPARE(m_news->like.calls(), 1);

        m_news->like.fail(CatalogError::server(500));
        tunora::test::waitFor(m_page->toggleLikeNow());
        QCOMPARE(m_page->likesCount(), 41);
        QVERIFY(!m_page->isLiked());
    }

    // An unread like state is read before a tap toggles it: a liked article is never unliked blindly.
    void unreadLikeStateIsReadFirst()
    {
        signIn();
        m_news->likeStatus.fail(CatalogError::server(503));
        tunora::test::waitFor(m_page->loadLikeState());
        tunora::test::waitFor(m_page->toggleLikeNow());
        QCOMPARE(m_news->like.calls(), 0);
        QVERIFY(!m_page->isLikeInFlight());

        m_news->likeStatus.answer({true, 8});
        m_news->like.answer({false, 7});
        tunora::test::waitFor(m_page->toggleLikeNow());
        QCOMPARE(m_news->calls.mid(m_news->calls.size() - 2), (QStringList{"like status a1", "like a1"}));
        QVERIFY(!m_page->isLiked());
        QCOMPARE(m_page->likesCount(), 7);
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
        QCOMPARE(m_page->commentText(), u" \n Loud!\nProud \n");
        QVERIFY(!m_page->isSubmittingComment());

        m_news->post.hold();
        auto first = m_page->submitCommentNow();
        QVERIFY(m_page->isSubmittingComment());
        QVERIFY(!m_page->canPost());
        tunora::test::waitFor(m_page->submitCommentNow());
        m_news->post.release(comment("c9", {}, "u1"));
        tunora::test::waitFor(std::move(first));
        QCOMPARE(m_news->post.calls(), 2);
        QCOMPARE(m_news->calls.last(), u"post a1 Loud!\nProud");
        QCOMPARE(m_page->commentText(), QString());
        QCOMPARE(m_page->comments().last().id, u"c9");
        QAbstractItemModel *rows = m_page->commentModel();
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
        tunora::test::waitFor(m_page->reactNow("c1", "👍"));
        QVERIFY(m_page->showAuthSheet());
        QCOMPARE(m_news->reaction.calls(), 0);
        signIn();

        m_news->reaction.hold();
        auto react = m_page->reactNow("c2", "❤️");
        QCOMPARE(m_page->comments()[1].reactions, Reactions{});
        m_news->reaction.release({{"❤️", 4, false}});
        tunora::test::waitFor(std::move(react));
        QCOMPARE(m_page->comments()[1].reactions, (Reactions{{"❤️", 4, false}}));

        // A refusal reloads the comments: the server's counts replace the guess.
        m_news->reaction.fail(CatalogError::server(400));
        m_news->comments.answer({comment("c1", {{"👍", 1, false}}), comment("c2", {{"❤️", 9, false}})});
        tunora::test::waitFor(m_page->reactNow("c1", "🔥"));
        QTRY_COMPARE(m_page->comments()[1].reactions, (Reactions{{"❤️", 9, false}}));
        QCOMPARE(m_page->comments()[0].reactions, (Reactions{{"👍", 1, false}}));

        m_news->remove.fail(CatalogError::server(403));
        tunora::test::waitFor(m_page->deleteCommentNow("c1"));
        QCOMPARE(m_page->commentCount(), 2);
        m_news->remove.answer(true);
        tunora::test::waitFor(m_page->deleteCommentNow("c1"));
        QCOMPARE(m_page->commentCount(), 1);
        QCOMPARE(m_page->comments().first().id, u"c2");
    }

    void pickerIsOneAtATime()
    {
        m_news->comments.answer({comment("c1"), comment("c2")});
        tunora::test::waitFor(m_page->loadComments());
        m_page->toggleReactionPicker("c1");
        m_page->toggleReactionPicker("c2");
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
        QTest::addRow("first load") << QStringList{} << QStringList{"c1", "c2"} << 2 << 0;
        QTest::addRow("all gone") << QStringList{"c1", "c2"} << QStringList{} << 0 << 2;
        QTest::addRow("reordered") << QStringList{"c1", "c2", "c3"} << QStringList{"c3", "c1", "c2"} << 0 << 0;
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
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        rows.setComments(comments(after));
        QCOMPARE(rows.comments(), comments(after));
        QTEST(int(inserted.size()), "inserted");
        QTEST(int(removed.size()), "removed");
        QCOMPARE(reset.size(), 0);
        QCOMPARE(changed.size(), 0);
        for (int i = 0; i < before.size(); ++i) {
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
        QVERIFY(!rows.setReactions("nope", {}));
        rows.setPickerCommentId(u"c1"_qs);
        rows.setPickerCommentId(u"c2"_qs);
        QCOMPARE(changed.size(), 5);
        QCOMPARE(changed[1][0].toModelIndex().row(), 1);
        QCOMPARE(changed[1][2].value<QList<int>>(), QList<int>{NewsCommentListModel::ReactionsRole});
        QVERIFY(!rows.index(0).data(NewsCommentListModel::PickerOpenRole).toBool());
        QVERIFY(rows.index(1).data(NewsCommentListModel::PickerOpenRole).toBool());
        // A changed comment's text reaches its row, and that row only.
        NewsComment edited = comment("c1", {}, "u1");
        edited.content = "Edited";
        changed.clear();
        rows.setComments({edited, rows.comments()[1]});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(rows.index(0).data(NewsCommentListModel::ContentRole).toString(), u"Edited");
    }

    // A comments load overtaken by a newer one, or stopped as the page left, writes nothing.
    void anOvertakenCommentsLoadWritesNothing()
    {
        m_news->comments.hold();
        auto first = m_page->loadComments();
        m_news->comments.answer({comment("c2")});
        tunora::test::waitFor(m_page->loadComments());
        QCOMPARE(m_page->comments().first().id, u"c2");
        m_news->comments.release({comment("c1")});
        tunora::test::waitFor(std::move(first));
        QCOMPARE(m_page->commentCount(), 1);
        QCOMPARE(m_page->comments().first().id, u"c2");
        QVERIFY(!m_page->isLoadingComments());

        m_news->article.fail(CatalogError::notFound());
        m_news->comments.hold();
        m_page->setOnScreen(true);
        QTRY_COMPARE(m_news->comments.waiting(), 1);
        // Leaving stops the held load; it ends as stopped and says nothing of a failure.
        m_page->setOnScreen(false);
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
        QTest::addRow("2,000 letters") << "x" << 2000 << 2000 << true;
        QTest::addRow("2,001 letters") << "x" << 2001 << 2001 << false;
        QTest::addRow("2,000 hearts with their selector") << "❤️" << 2000 << 2000 << true;
        QTest::addRow("2,001 hearts") << "❤️" << 2001 << 2001 << false;
        QTest::addRow("2,000 toned thumbs") << "👍🏽" << 2000 << 2000 << true;
        QTest::addRow("2,000 joined families") << "👨‍👩‍👧" << 2000 << 2000 << true;
        QTest::addRow("2,001 joined families") << "👨‍👩‍👧" << 2001 << 2001 << false;
        QTest::addRow("2,000 accented by a combining mark") << "e\u0301" << 2000 << 2000 << true;
        QTest::addRow("a flag") << "🇷🇼" << 1 << 1 << true;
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
        QCOMPARE(m_page->isCommentTooLong(), !m_page->canPost());
    }

    // The copied feedback ends 2 s after the first of two shares, on the page's clock.
    void shareCopiesTheLinkAndResetsOnTheClock()
    {
        QGuiApplication::clipboard()->setText("something else");
        m_page->shareArticle();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"https://tunora.app/news/slug-a1"_qs);
        QVERIFY(m_page->showCopiedAlert());
        m_clock->advance(1500ms);
        m_page->shareArticle();
        m_clock->advance(499ms);
        QVERIFY(m_page->showCopiedAlert());
        m_clock->advance(1ms);
        QTRY_VERIFY(!m_page->showCopiedAlert());
        // Closing the page leaves the pending reset harmless.
        m_page->shareArticle();
        m_page.reset();
        m_clock->advance(2s);
    }

    void badgeOpensOnlyAnAddress()
    {
        NewsArticle a = article("a1");
        a.badgeLabel = "Watch";
        m_page->setArticle(a);
        QVERIFY(m_page->hasBadge());
        m_page->openBadgeLink();
        QVERIFY(m_page->selectedVideoURL().isEmpty());
        a.badgeUrl = "https://www.youtube.com/watch?v=x";
        m_page->setArticle(a);
        m_page->openBadgeLink();
        QCOMPARE(m_page->selectedVideoURL(), QUrl("https://www.youtube.com/watch?v=x"));
        a.badgeLabel = "";
        m_page->setArticle(a);
        QVERIFY(!m_page->hasBadge());
    }

    // A page closed while its like is out: the request ends, nothing is written into it.
    void closedPageTakesNoAnswer()
    {
        signIn();
        m_news->likeStatus.answer({false, 1});
        tunora::test::waitFor(m_page->loadLikeState());
        m_news->like.hold();
        m_page->toggleLike();
        QTRY_COMPARE(m_news->like.waiting(), 1);
        m_page.reset();
        m_news->like.release({true, 2});
        QTRY_COMPARE(m_news->like.waiting(), 0);
    }
};

QTEST_MAIN(TestNewsDetail)
#include "tst_newsdetail.moc"
