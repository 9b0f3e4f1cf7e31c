#include "AccessibleTree.h"
#include "ArticlePageServices.h"
#include "ClerkAuthSession.h"
#include "FakeRepositories.h"
#include "FixtureServer.h"
#include "FocusEventLog.h"
#include "KeyboardWalk.h"
#include "ManualClock.h"
#include "MusicLibrary.h"
#include "NewsDetailViewModel.h"
#include "NewsQmlModules.h"
#include "QmlHarness.h"
#include "ScriptedAuthClient.h"
#include "SupabaseNewsRepository.h"
#include "TextsInPlace.h"
#include "TransportError.h"
#include "WaitFor.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

NewsArticle article(const QString &id)
{
    NewsArticle a;
    a.id = id;
    a.title = "Headline " + id;
    a.slug = "slug-" + id;
    a.category = "Interviews";
    a.excerpt = "The lead of " + id;
    a.content = "First paragraph.\r\n\r\nSecond paragraph.";
    a.badgeLabel = "Watch";
    a.badgeUrl = "https://www.youtube.com/watch?v=x";
    a.authorName = "Desk";
    a.likesCount = 3;
    a.publishedAt = "2025-01-01T00:00:00Z";
    return a;
}

NewsComment comment(const QString &id, bool canDelete)
{
    NewsComment c;
    c.id = id;
    c.articleId = "a1";
    c.content = "Comment " + id;
    c.createdAt = "not a time";
    c.canDelete = canDelete;
    c.user.name = "Eric";
    c.user.role = "ADMIN";
    c.reactions = {{"❤️", 2, true}};
    return c;
}

QList<QQuickItem *> findAll(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            found.append(child);
        found += findAll(child, name);
    }
    return found;
}

bool shown(QQuickItem *item)
{
    for (QQuickItem *it = item; it; it = it->parentItem()) {
        if (!it->isVisible())
            return false;
    }
    return true;
}

// What a screen reader is told of `item` besides its name.
QString accessibleDescription(QQuickItem *item)
{
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->text(QAccessible::Description) : QString();
}

// Article a1 as the data API's table has it.
const QByteArray articleRow = R"([{"id":"a1","title":"Headline a1","slug":"slug-a1","category":"Interviews",
    "author_name":"Desk","likes_count":3,"published_at":"2025-01-01T00:00:00Z"}])";

} // namespace

// The article page as the user meets it: in its sheet, with its sections, keyboard and names.
class TestNewsViews : public QObject, private ArticlePageServices {
    Q_OBJECT

    std::unique_ptr<WarningCollector> m_warnings;
    std::unique_ptr<QmlHarness> m_harness;
    ManualClock m_clock;
    // For pages on the real news service: its server, whose web requests keep time on m_clock.
    std::unique_ptr<FixtureServer> m_server;

    // The library loads its news through the real repository from m_server.
    bool useServer()
    {
        m_server = std::make_unique<FixtureServer>();
        m_server->respond("GET", "/rest/v1/news_articles", FixtureResponse::ok(articleRow));
        AppConfiguration configuration;
        configuration.supabaseURL = m_server->baseUrl();
        configuration.supabaseKey = "anon-key";
        configuration.tunoraAPIURL = m_server->baseUrl();
        auto repository = std::make_shared<SupabaseNewsRepository>(configuration, nullptr);
        repository->setClock(&m_clock);
        m_library = std::make_unique<MusicLibrary>(std::make_shared<FakeCatalogRepository>(), nullptr, nullptr,
                                                   nullptr, repository);
        tunora::test::waitFor(m_library->loadNews(true));
        return m_library->news().size() == 1;
    }

    // Article a1 for a signed-in reader whose like state could not be read, its comments in.
    QQuickItem *showPageWithUnreadLike()
    {
        signIn();
        m_news->article.answer(article("a1"));
        m_news->comments.answer({});
        m_news->likeStatus.fail(std::runtime_error("offline"));
        QQuickItem *page = showPage("a1");
        if (page && !QTest::qWaitFor([page] { return !shown(findItem(page, "commentsLoading")); }))
            return nullptr;
        return page;
    }

    QQuickItem *showPage(const QString &articleId, QSize size = {720, 900})
    {
        QQmlComponent component(&m_harness->engine());
        component.setData("import QtQuick\nimport Tunora.News\nNewsDetailView {}", QUrl());
        if (component.isError())
            qWarning().noquote() << component.errorString();
        QQuickItem *page = m_harness->create(component, {{"width", size.width()}, {"height", size.height()}}, size);
        if (!page)
            return nullptr;
        auto *model = page->property("model").value<NewsDetailViewModel *>();
        model->setLibrary(m_library.get());
        model->setClerk(m_clerk.get());
        model->setClock(&m_clock);
        page->setProperty("articleId", articleId);
        return page;
    }

private Q_SLOTS:
    void init()
    {
        openServices();
        QList<NewsArticle> list{article("a1"), article("a2"), article("a3")};
        list[2].imageUrl.reset();
        list[2].excerpt = " \n ";
        list[2].content.reset();
        m_news->articles.answer(list);
        tunora::test::waitFor(m_library->loadNews(true));
        m_warnings = std::make_unique<WarningCollector>();
        m_harness = std::make_unique<QmlHarness>();
    }
    void cleanup()
    {
        m_harness.reset();
        const QStringList warnings = m_warnings->take();
        m_warnings.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
        m_library.reset();
        m_server.reset();
    }

    void pageShowsItsSectionsAndLoads()
    {
        m_news->article.hold();
        m_news->comments.hold();
        m_news->likeStatus.answer({false, 0});
        NewsArticle withHero = article("a1");
        withHero.imageUrl = QUrl("https://img.example/a1.jpg");
        m_library.reset();
        m_library = std::make_unique<MusicLibrary>(std::make_shared<FakeCatalogRepository>(), nullptr, nullptr,
                                                   nullptr, m_news);
        m_news->articles.answer({withHero, article("a2"), article("a3")});
        tunora::test::waitFor(m_library->loadNews(true));
        QQuickItem *page = showPage("a1");
        QVERIFY(page);
        QTRY_COMPARE(m_news->article.waiting(), 1);
        // While the page task runs: the stored count, not liked, the comments loading with no
        // count, read while the article is.
        QCOMPARE(m_news->comments.waiting(), 1);
        QCOMPARE(findItem(page, "commentsHeading")->property("text").toString(), u"Comments");
        QVERIFY(shown(findItem(page, "commentsLoading")));
        QCOMPARE(findItem(page, "likesCount")->property("text").toString(), u"3");
        QCOMPARE(findItem(page, "navigationTitle")->property("text").toString(), u"Interviews");
        QVERIFY(shown(findItem(page, "heroSection")));
        QVERIFY(shown(findItem(page, "lead")));
        QVERIFY(shown(findItem(page, "badgeLink")));
        QCOMPARE(findAll(page, "moreStoryCard").size(), 2);

        m_news->article.release(withHero);
        m_news->comments.release({comment("c1", true), comment("c2", false)});
        QTRY_COMPARE(findItem(page, "commentsHeading")->property("text").toString(), u"Comments (2)");
        QVERIFY(!shown(findItem(page, "commentsLoading")));
        const QList<QQuickItem *> deletes = findAll(page, "deleteButton");
        QCOMPARE(deletes.size(), 2);
        QVERIFY(shown(deletes[0]));
        QVERIFY(!shown(deletes[1]));
        // It names the comment it deletes.
        QCOMPARE(deletes[0]->property("accessibleName").toString(), u"Delete the comment by Eric, recently");
        QCOMPARE(findItem(page, "toolbarShareButton")->property("accessibleName").toString(), u"Share article");
        QVERIFY(shown(findItem(page, "adminBadge")));
        // A short name stands whole beside its badge, with the row's room to spare.
        QTRY_VERIFY(findItem(page, "commentList")->height() > 0);
        m_harness->window().grabWindow();
        for (QQuickItem *row : findAll(page, "commentRow")) {
            QQuickItem *name = findItem(row, "authorName");
            QCOMPARE(name->property("text").toString(), u"Eric");
            QVERIFY2(!name->property("truncated").toBool(),
                     qPrintable(QStringLiteral("%1 of %2").arg(name->width()).arg(name->implicitWidth())));
        }
        QCOMPARE(findItem(page, "commentTime")->property("text").toString(), u"recently");
        QVERIFY(shown(findItem(page, "signInPrompt")));

        QTRY_VERIFY(countPixelsUnlike(m_harness->window().grabWindow(), QColor(22, 21, 26)) > 1000);
        // Short texts are whole, the publication line at the header's end.
        QQuickItem *header = findItem(page, "headerRow");
        QQuickItem *meta = findItem(header, "metaRow");
        QCOMPARE(meta->mapToItem(header, QPointF(meta->width(), 0)).x(), header->width());
        for (const char *name : {"categoryText", "badgeText", "authorName"})
            QVERIFY2(!findItem(header, name)->property("truncated").toBool(), name);
    }

    void withoutHeroOrLeadTheHeaderComesFirst()
    {
        m_news->article.fail(std::runtime_error("offline"));
        m_news->comments.fail(std::runtime_error("offline"));
        m_news->likeStatus.fail(std::runtime_error("offline"));
        QQuickItem *page = showPage("a3");
        QVERIFY(page);
        QTRY_VERIFY(!shown(findItem(page, "commentsLoading")));
        QVERIFY(!shown(findItem(page, "heroSection")));
        QVERIFY(!shown(findItem(page, "lead")));
        // A blank excerpt still stands in for the missing body.
        QVERIFY(shown(findItem(page, "bodySlot")));
        // A first load that failed says so, with a retry, instead of "no comments".
        QVERIFY(shown(findItem(page, "commentsFailed")));
        QVERIFY(!shown(findItem(page, "commentsEmptyState")));
        QQuickItem *header = findItem(page, "headerRow");
        auto *content = findItem(page, "scroller")->property("contentItem").value<QQuickItem *>();
        QVERIFY(header->mapToItem(content, QPointF(0, 0)).y() < 40);
    }

    void tabReachesEveryControl()
    {
        signIn();
        m_news->article.answer(article("a1"));
        m_news->comments.answer({comment("c1", true)});
        m_news->likeStatus.answer({true, 4});
        QQuickItem *page = showPage("a1");
        QVERIFY(page);
        QTRY_VERIFY(shown(findItem(page, "commentList")));
        page->forceActiveFocus();
        QSet<QString> reached;
        QQuickWindow &window = m_harness->window();
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(&window, Qt::Key_Tab);
            if (QQuickItem *focused = window.activeFocusItem())
                reached.insert(focused->objectName());
        }
        for (const char *name : {"closeButton", "toolbarShareButton", "badgeLink", "likeButton", "commentsButton",
                                 "shareButton", "commentField", "deleteButton", "reactionChip",
                                 "reactionPickerButton", "moreStoryCard"})
            QVERIFY2(reached.contains(QString::fromLatin1(name)), name);

        // Space on the share capsule copies and shows "Copied!".
        QQuickItem *share = findItem(page, "shareButton");
        share->forceActiveFocus();
        QTest::keyClick(&window, Qt::Key_Space);
        QTRY_COMPARE(findItem(page, "shareText")->property("text").toString(), u"Copied!");
        m_clock.advance(std::chrono::seconds(2));
        QTRY_COMPARE(findItem(page, "shareText")->property("text").toString(), u"Share");
    }

    void sheetClosesOrGoesBack()
    {
        QQmlComponent component(&m_harness->engine());
        component.setData("import QtQuick\nimport Tunora.News\nItem { width: 900; height: 800\n"
                          "property alias sheet: sheet\nproperty alias opener: opener\n"
                          "Item { id: opener; width: 10; height: 10; activeFocusOnTab: true }\n"
                          "NewsArticleSheet { id: sheet } }",
                          QUrl());
        m_news->article.fail(std::runtime_error("offline"));
        m_news->comments.answer({});
        m_news->likeStatus.answer({false, 0});
        QQuickItem *root = m_harness->create(component, {}, QSize(900, 800));
        QVERIFY(root);
        auto *sheet = root->property("sheet").value<QObject *>();
        sheet->setProperty("library", QVariant::fromValue<QObject *>(m_library.get()));
        sheet->setProperty("article", QVariantMap{{"id", "a1"}});
        // The card that opens the sheet has the focus.
        auto *opener = root->property("opener").value<QQuickItem *>();
        opener->forceActiveFocus(Qt::TabFocusReason);
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        // Modal: Tab goes round the sheet's own controls and never behind it.
        auto *popupItem = sheet->property("contentItem").value<QQuickItem *>()->parentItem();
        const QStringList names = walkWithTab(m_harness->window(), popupItem);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY2(names.contains("Close") && names.contains("Share article"), qPrintable(names.join(u'|')));
        QVERIFY(popupItem->isAncestorOf(m_harness->window().activeFocusItem()));
        QCOMPARE(sheet->property("width").toInt(), 820);
        auto *stack = sheet->findChild<QQuickItem *>("articleStack");
        QVERIFY(stack);
        QCOMPARE(sheet->findChild<QQuickItem *>("sheetTitle")->property("text").toString(), u"Headline a1");
        // The sheet is a dialog named by the article on top.
        QAccessible::setActive(true);
        QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(popupItem);
        QVERIFY(dialog);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        QCOMPARE(dialog->text(QAccessible::Name), u"Headline a1");
        QTRY_COMPARE(findAll(stack, "moreStoryCard").size(), 2);
        QMetaObject::invokeMethod(findAll(stack, "moreStoryCard").first(), "clicked");
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        const QString next = findItem(stack->property("currentItem").value<QQuickItem *>(), "sheetTitle")->property("text").toString();
        QVERIFY(next.startsWith(u"Headline a") && next != u"Headline a1");
        QTRY_COMPARE(dialog->text(QAccessible::Name), next);
        QTest::keyClick(&m_harness->window(), Qt::Key_Escape);
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
        QVERIFY(sheet->property("visible").toBool());
        QTest::keyClick(&m_harness->window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QTRY_COMPARE(m_harness->window().activeFocusItem(), opener);
    }

    void theSheetOpensOnANamedControl_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::addRow("opened by a click") << false;
        QTest::addRow("opened by Space") << true;
    }

    // The sheet opens with the focus on its first control, named for a screen reader, rather than
    // on its pane; the control rings only when the sheet was opened from the keyboard.
    void theSheetOpensOnANamedControl()
    {
        QFETCH(bool, byKeyboard);
        QQmlComponent component(&m_harness->engine());
        component.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Tunora.News\nItem { width: 900; height: 800\n"
                          "property alias sheet: sheet\nproperty alias opener: opener\n"
                          "Button { id: opener; text: \"Headline a1\"; onClicked: sheet.open() }\n"
                          "NewsArticleSheet { id: sheet } }",
                          QUrl());
        m_news->article.answer(article("a1"));
        m_news->comments.answer({});
        m_news->likeStatus.answer({false, 0});
        QQuickItem *root = m_harness->create(component, {}, QSize(900, 800));
        QVERIFY(root);
        QQuickWindow &window = m_harness->window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *sheet = root->property("sheet").value<QObject *>();
        sheet->setProperty("library", QVariant::fromValue<QObject *>(m_library.get()));
        sheet->setProperty("article", QVariantMap{{"id", "a1"}});
        auto *opener = root->property("opener").value<QQuickItem *>();
        FocusEventLog heard;
        if (byKeyboard) {
            opener->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(&window, Qt::Key_Space);
        } else {
            QTest::mouseClick(&window, Qt::LeftButton, {}, opener->mapToScene(opener->boundingRect().center()).toPoint());
        }
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *popupItem = sheet->property("contentItem").value<QQuickItem *>()->parentItem();
        QTRY_VERIFY(window.activeFocusItem() && window.activeFocusItem()->activeFocusOnTab());
        QQuickItem *focused = window.activeFocusItem();
        QVERIFY(popupItem->isAncestorOf(focused));
        QCOMPARE(accessibleName(focused), QStringLiteral("Close"));
        QCOMPARE(focused->property("visualFocus").toBool(), byKeyboard);
        // A screen reader hears of the opener, then "Close": no pane without a name in between.
        QStringList heardNames;
        for (const FocusEventLog::Event &event : heard.events()) {
            if (event.target != opener)
                heardNames.append(event.name);
        }
        QVERIFY2(heardNames == QStringList{QStringLiteral("Close")}, qPrintable(heard.describe()));
        // What holds the control is a dialog named by the article.
        QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(popupItem);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Headline a1"));
    }

    // The More Stories strip is as high as its cards: under a two-line title the time line is
    // inside the strip, not clipped by it.
    void moreStoriesShowEachCardWhole()
    {
        m_news->article.fail(std::runtime_error("offline"));
        m_news->comments.answer({});
        m_news->likeStatus.answer({false, 0});
        QList<NewsArticle> list{article("a1"), article("a2"), article("a3")};
        list[1].title = "A headline long enough that its card needs a second line, and then some more words";
        list[2].imageUrl.reset();
        m_news->articles.answer(list);
        tunora::test::waitFor(m_library->loadNews(true));
        QQuickItem *page = showPage("a1");
        QVERIFY(page);
        QTRY_COMPARE(findAll(page, "moreStoryCard").size(), 2);
        QQuickItem *strip = findItem(page, "moreStoriesStrip");
        QVERIFY(shown(strip));
        // Laid out: the second card stands beside the first.
        QTRY_VERIFY(findAll(strip, "moreStoryCard").at(1)->x() > 200);
        const QList<QQuickItem *> titles = findAll(strip, "moreStoryTitle");
        QTRY_COMPARE(titles[0]->property("lineCount").toInt(), 2);
        QCOMPARE(titles[1]->property("lineCount").toInt(), 1);
        // The cards share their top edge, whatever their titles' lengths.
        const QList<QQuickItem *> cards = findAll(strip, "moreStoryCard");
        QCOMPARE(cards[1]->mapToScene({0, 0}).y(), cards[0]->mapToScene({0, 0}).y());
        QCOMPARE(titles[1]->mapToScene({0, 0}).y(), titles[0]->mapToScene({0, 0}).y());
        for (QQuickItem *time : findAll(strip, "moreStoryTime")) {
            QVERIFY(!time->property("text").toString().isEmpty());
            const QRectF inStrip = time->mapRectToItem(strip, QRectF(0, 0, time->width(), time->height()));
            QVERIFY2(inStrip.top() >= 0 && inStrip.bottom() <= strip->height(),
                     qPrintable(QStringLiteral("time line at %1..%2 in a strip %3 high")
                                    .arg(inStrip.top()).arg(inStrip.bottom()).arg(strip->height())));
        }
    }

    // A signed-out reader's like opens the sign-in sheet over the page, with the page's message;
    // nothing is sent, and closing the sheet clears the page's request for it.
    void signedOutLikeOpensTheSignInSheet()
    {
        auto client = std::make_shared<ScriptedAuthClient>();
        ClerkAuthSession session(client);
        NewsDetailViewModel::setDefaults(m_library.get(), &session);
        m_news->article.answer(article("a1"));
        m_news->comments.answer({});
        m_news->likeStatus.answer({false, 3});
        QQuickItem *page = showPage("a1");
        NewsDetailViewModel::setDefaults(nullptr, nullptr);
        QVERIFY(page);
        QTRY_VERIFY(!shown(findItem(page, "commentsLoading")));
        auto *sheet = page->findChild<QObject *>("authSheet");
        QVERIFY(sheet);
        QVERIFY(!sheet->property("visible").toBool());
        QQuickItem *like = findItem(page, "likeButton");
        like->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&m_harness->window(), Qt::Key_Space);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QVERIFY(session.isAuthenticationPresented());
        QCOMPARE(sheet->property("contextMessage").toString(), u"Sign in to like articles and join the conversation.");
        QCOMPARE(m_news->like.calls(), 0);
        QCOMPARE(findItem(page, "likesCount")->property("text").toString(), u"3");
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!sheet->property("visible").toBool());
        auto *model = page->property("model").value<NewsDetailViewModel *>();
        QVERIFY(!model->showAuthSheet());
    }

    // A tap that sends nothing says why on the page, under the actions.
    void aTapThatSendsNothingSaysWhy()
    {
        QQuickItem *page = showPageWithUnreadLike();
        QVERIFY(page);
        QQuickItem *line = findItem(page, "failureLine");
        QVERIFY(!shown(line));
        QQuickItem *like = findItem(page, "likeButton");
        like->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&m_harness->window(), Qt::Key_Space);
        QTRY_VERIFY(shown(line));
        QVERIFY(line->property("text").toString().startsWith(u"Couldn't check whether you like this article. "));
        QCOMPARE(m_news->like.calls(), 0);
        // The next tap that goes through clears it: it reads the state, and the one after toggles.
        m_news->likeStatus.answer({false, 3});
        m_news->like.answer({true, 4});
        QTest::keyClick(&m_harness->window(), Qt::Key_Space);
        QTRY_VERIFY(!shown(line));
        QCOMPARE(accessibleName(like), u"Like, 3 Likes");
        QCOMPARE(m_news->like.calls(), 0);
        QTest::keyClick(&m_harness->window(), Qt::Key_Space);
        QTRY_COMPARE(findItem(page, "likesCount")->property("text").toString(), u"4");
        QVERIFY(!shown(line));
    }

    // A like tapped on a state that could not be read shows at once that it is being checked, and
    // when it gives up says so under the actions, its spinner gone.
    void aLikeShowsItIsWorkingAtOnce()
    {
        QQuickItem *page = showPageWithUnreadLike();
        QVERIFY(page);
        QQuickItem *like = findItem(page, "likeButton");
        QQuickItem *working = findItem(page, "likeWorking");
        QVERIFY(working);
        QVERIFY(!shown(working));
        m_news->likeStatus.hold();
        like->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&m_harness->window(), Qt::Key_Space);
        QTRY_COMPARE(m_news->likeStatus.waiting(), 1);
        QVERIFY(shown(working));
        QVERIFY(like->hasActiveFocus());
        // It reads the state again and sends nothing: it says it checks.
        QCOMPARE(accessibleDescription(like), u"Checking…");
        m_news->likeStatus.releaseWithError(TransportError(TransportError::Kind::TimedOut));
        QQuickItem *line = findItem(page, "failureLine");
        QTRY_VERIFY(shown(line));
        QVERIFY(line->property("text").toString().startsWith(u"Couldn't check whether you like this article. The request timed out."));
        QCOMPARE(accessibleDescription(like), line->property("text").toString());
        QVERIFY(!shown(working));
        QVERIFY(like->isEnabled());
        QCOMPARE(m_news->like.calls(), 0);
    }

    // A like state that could not be read is neither drawn nor said as "not liked": the button
    // says it was not checked, as a song's does, and a press reads it again, sending nothing.
    void anUnreadLikeIsNotClaimed()
    {
        QQuickItem *page = showPageWithUnreadLike();
        QVERIFY(page);
        QQuickItem *like = findItem(page, "likeButton");
        QVERIFY(like);
        FocusEventLog heard;
        like->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(!heard.events().isEmpty());
        const FocusEventLog::Event said = heard.events().constLast();
        QCOMPARE(said.target, like);
        QCOMPARE(said.name, u"Like, not checked, 3 Likes");
        QCOMPARE(said.description, u"Couldn't check whether you like this article. Select to check again.");
        QVERIFY(!findAll(like, "heartSymbol").isEmpty());
        QCOMPARE(findAll(like, "heartSymbol").constFirst()->property("name").toString(), u"questionmark.circle");

        m_news->likeStatus.answer({true, 3});
        QTest::keyClick(&m_harness->window(), Qt::Key_Space);
        QTRY_COMPARE(accessibleName(like), u"Unlike, 3 Likes");
        QCOMPARE(accessibleDescription(like), QString());
        QCOMPARE(findAll(like, "heartSymbol").constFirst()->property("name").toString(), u"heart.fill");
        QCOMPARE(m_news->like.calls(), 0);
        QVERIFY(like->hasActiveFocus());
    }

    // While the reader's like state is being read, the button says so, not "Like" (not liked); a
    // press meanwhile is a like being sent. The state read, it is said as it is.
    void aLikeStateBeingReadIsSaidToBeChecked()
    {
        signIn();
        m_news->article.answer(article("a1"));
        m_news->comments.answer({});
        m_news->likeStatus.hold();
        QQuickItem *page = showPage("a1");
        QVERIFY(page);
        QTRY_COMPARE(m_news->likeStatus.waiting(), 1);
        QQuickItem *like = findItem(page, "likeButton");
        QCOMPARE(accessibleName(like), u"Like, checking, 3 Likes");
        QCOMPARE(accessibleDescription(like), u"Checking whether you like this article.");
        like->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&m_harness->window(), Qt::Key_Space);
        QTRY_VERIFY(shown(findItem(page, "likeWorking")));
        QCOMPARE(accessibleName(like), u"Like, checking, 3 Likes");
        QCOMPARE(accessibleDescription(like), u"Sending…");
        // The tap joined the read under way.
        QCOMPARE(m_news->likeStatus.waiting(), 1);
        m_news->likeStatus.release({true, 3});
        // Liked already: the tap had nothing to send.
        QTRY_VERIFY(!shown(findItem(page, "likeWorking")));
        QCOMPARE(accessibleName(like), u"Unlike, 3 Likes");
        QCOMPARE(accessibleDescription(like), QString());
        QCOMPARE(m_news->like.calls(), 0);
    }

    // Comments that could not be loaded are said: the line is in the accessibility tree with its
    // words, before Try Again, as an alert, which Qt reports as shown when it shows (the bus's
    // side is tst_failures_atspi's).
    void aFailedCommentsLoadIsHeard()
    {
        m_news->article.answer(article("a1"));
        m_news->comments.fail(std::runtime_error("offline"));
        m_news->likeStatus.answer({false, 3});
        QQuickItem *page = showPage("a1");
        QVERIFY(page);
        QTRY_VERIFY(shown(findItem(page, "commentsFailed")));
        const QString alert = treeEntry(QAccessible::AlertMessage, QStringLiteral("Comments could not be loaded."));
        const QString retry = treeEntry(QAccessible::Button, QStringLiteral("Try Again"));
        const QStringList tree = accessibleTree(m_harness->window());
        QVERIFY2(tree.contains(alert), qPrintable(tree.join(u" | ")));
        QVERIFY2(tree.indexOf(alert) < tree.indexOf(retry), qPrintable(tree.join(u" | ")));
    }

    // Return on Like while the server is silent: the button keeps the focus and says it is
    // working; when the request gives up on its time, the heart goes back and the words of the
    // failure are said, on the page's alert line and on the focused button.
    void aLikeByKeyboardKeepsTheFocusAndSaysHowItEnded()
    {
        QVERIFY(useServer());
        m_server->respond("GET", "/api/news/a1/comments", FixtureResponse::ok(R"({"comments":[]})"));
        m_server->respond("GET", "/api/news/a1/like", FixtureResponse::ok(R"({"liked":false,"likesCount":3})"));
        m_server->respond("POST", "/api/news/a1/like", FixtureResponse::stall());
        signIn();
        QQuickItem *page = showPage("a1");
        QVERIFY(page);
        QTRY_COMPARE(m_server->requestsTo("GET", "/api/news/a1/like").size(), 1);
        QTRY_VERIFY(!page->property("model").value<NewsDetailViewModel *>()->isLoadingComments());
        QQuickItem *like = findItem(page, "likeButton");
        QTRY_COMPARE(accessibleDescription(like), QString());
        like->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&m_harness->window(), Qt::Key_Return);
        QTRY_COMPARE(m_server->requestsTo("POST", "/api/news/a1/like").size(), 1);
        QCOMPARE(findItem(page, "likesCount")->property("text").toString(), u"4");
        QVERIFY(shown(findItem(page, "likeWorking")));
        QVERIFY(like->hasActiveFocus());
        QCOMPARE(accessibleDescription(like), u"Sending…");

        QTRY_VERIFY(m_clock.sleeperCount() > 0);
        m_clock.advance(SupabaseNewsRepository::webTimeout);
        QQuickItem *line = findItem(page, "failureLine");
        QTRY_VERIFY(shown(line));
        const QString said = QStringLiteral("Couldn't like the article. The request timed out. Try again.");
        QCOMPARE(line->property("text").toString(), said);
        QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(line);
        QVERIFY(alert);
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QCOMPARE(alert->text(QAccessible::Name), said);
        QCOMPARE(findItem(page, "likesCount")->property("text").toString(), u"3");
        QVERIFY(like->hasActiveFocus());
        QCOMPARE(accessibleDescription(like), said);
        QCOMPARE(m_server->requestsTo("POST", "/api/news/a1/like").size(), 1);
    }

    // With the server silent, the comments give up within their own request's time, not after
    // the article's refresh as well; while they load and when they could not be read, neither
    // the heading nor the comments capsule claims a count. Read at last, the count is back.
    void commentsNotReadClaimNoCount()
    {
        QVERIFY(useServer());
        QQuickItem *page = nullptr;
        m_server->respond("GET", "/rest/v1/news_articles", FixtureResponse::stall());
        m_server->respond("GET", "/api/news/a1/comments", FixtureResponse::stall());
        page = showPage("a1");
        QVERIFY(page);
        QQuickItem *heading = findItem(page, "commentsHeading");
        QQuickItem *capsule = findItem(page, "commentsButton");
        QTRY_COMPARE(m_server->requestsTo("GET", "/api/news/a1/comments").size(), 1);
        QVERIFY(shown(findItem(page, "commentsLoading")));
        QCOMPARE(heading->property("text").toString(), u"Comments");
        QCOMPARE(accessibleName(capsule), u"Comments");
        QVERIFY(!shown(findItem(capsule, "commentsCount")));

        QTRY_VERIFY(m_clock.sleeperCount() > 0);
        m_clock.advance(SupabaseNewsRepository::webTimeout);
        QTRY_VERIFY(shown(findItem(page, "commentsFailed")));
        QCOMPARE(heading->property("text").toString(), u"Comments");
        QCOMPARE(accessibleName(heading), u"Comments");
        QCOMPARE(accessibleName(capsule), u"Comments");
        QVERIFY(!shown(findItem(capsule, "commentsCount")));

        m_server->respond("GET", "/api/news/a1/comments", FixtureResponse::ok(R"({"comments":[]})"));
        findItem(page, "commentsRetryButton")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&m_harness->window(), Qt::Key_Return);
        QTRY_VERIFY(shown(findItem(page, "commentsEmptyState")));
        QCOMPARE(heading->property("text").toString(), u"Comments (0)");
        QCOMPARE(accessibleName(capsule), u"0 Comments");
        QVERIFY(shown(findItem(capsule, "commentsCount")));
    }

    // A comments load that failed stands where the empty state would, drawn as it is: a card across
    // the section, its words and Try Again centred, 28 points in from its top.
    void aFailedCommentsLoadStandsAsTheEmptyStateWould()
    {
        m_news->article.answer(article("a1"));
        m_news->comments.fail(std::runtime_error("offline"));
        m_news->likeStatus.answer({false, 3});
        QQuickItem *page = showPage("a1");
        QVERIFY(page);
        QQuickItem *failed = findItem(page, "commentsFailed");
        QTRY_VERIFY(shown(failed));
        // Nothing was read: no count of none, in the heading or on the comments capsule.
        QCOMPARE(findItem(page, "commentsHeading")->property("text").toString(), u"Comments");
        QCOMPARE(accessibleName(findItem(page, "commentsButton")), u"Comments");
        QQuickItem *section = findItem(page, "commentsSection");
        QTRY_COMPARE(failed->width(), section->width());
        QCOMPARE(failed->mapToItem(section, QPointF(0, 0)).x(), 0.0);
        QCOMPARE(failed->property("radius").toReal(), 12.0);
        QCOMPARE(failed->property("color").value<QColor>(), QColor::fromRgbF(1, 1, 1, 0.02));
        QQuickItem *words = findItem(failed, "commentsFailedText");
        QVERIFY(words);
        QCOMPARE(words->mapToItem(failed, QPointF(0, 0)).y(), 28.0);
        const qreal middle = failed->width() / 2;
        const QRectF drawn = words->mapRectToItem(failed, QRectF(0, 0, words->width(), words->height()));
        QCOMPARE(qRound(drawn.center().x()), qRound(middle));
        QCOMPARE(words->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
        QQuickItem *retry = findItem(failed, "commentsRetryButton");
        QCOMPARE(qRound(retry->mapToItem(failed, QPointF(retry->width() / 2, 0)).x()), qRound(middle));
        QCOMPARE(qRound(failed->height() - retry->mapToItem(failed, QPointF(0, retry->height())).y()), 28);
    }

    // The Comments button brings the comments block's top to the top of the page's view.
    void commentsButtonScrollsToTheComments()
    {
        m_news->article.answer(article("a1"));
        QList<NewsComment> comments;
        for (int i = 1; i <= 12; ++i)
            comments.append(comment(QStringLiteral("c%1").arg(i), false));
        m_news->comments.answer(comments);
        m_news->likeStatus.answer({false, 3});
        QQuickItem *page = showPage("a1");
        QVERIFY(page);
        QTRY_COMPARE(findAll(page, "commentRow").size(), 12);
        QQuickItem *scroller = findItem(page, "scroller");
        QQuickItem *section = findItem(page, "commentsSection");
        QTRY_VERIFY(scroller->property("contentHeight").toReal() > scroller->height() + 400);
        const auto sectionTop = [&] { return section->mapToItem(scroller, QPointF(0, 0)).y(); };
        QVERIFY(sectionTop() > 100);
        QQuickItem *button = findItem(page, "commentsButton");
        button->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&m_harness->window(), Qt::Key_Return);
        QTRY_VERIFY2(qAbs(sectionTop()) < 1, qPrintable(QString::number(sectionTop())));
    }

    // The badge opens the video sheet with the article's title as the refresh left it.
    void badgeOpensTheVideoWithTheRefreshedTitle()
    {
        NewsArticle fresh = article("a1");
        fresh.title = "Refreshed headline";
        // An address the player does not take: the sheet opens without starting playback.
        fresh.badgeUrl = "ftp://media.example/session";
        m_news->article.answer(fresh);
        m_news->comments.answer({});
        m_news->likeStatus.answer({false, 3});
        QQuickItem *page = showPage("a1");
        QVERIFY(page);
        QTRY_COMPARE(findItem(page, "sheetTitle")->property("text").toString(), u"Refreshed headline");
        QQuickItem *badge = findItem(page, "badgeLink");
        badge->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&m_harness->window(), Qt::Key_Space);
        auto *loader = findItem(page, "videoSheet");
        QTRY_VERIFY(loader->property("item").value<QObject *>());
        auto *sheet = loader->property("item").value<QObject *>();
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("title").toString(), u"Refreshed headline");
        QCOMPARE(sheet->property("url").toUrl(), QUrl("ftp://media.example/session"));
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!loader->property("item").value<QObject *>());
    }

    // Tab walks the whole page as a user does: every stop comes into view and has a name, down
    // through a dozen comments below the window's edge.
    void articlePageWalkByKeyboard()
    {
        signIn();
        m_news->article.answer(article("a1"));
        QList<NewsComment> comments;
        for (int i = 1; i <= 12; ++i)
            comments.append(comment(QStringLiteral("c%1").arg(i), i % 2 == 1));
        m_news->comments.answer(comments);
        m_news->likeStatus.answer({false, 3});
        QQuickItem *page = showPage("a1");
        QVERIFY(page);
        QTRY_COMPARE(findAll(page, "commentRow").size(), 12);
        page->forceActiveFocus();
        const QStringList names = walkWithTab(m_harness->window(), page);
        QVERIFY(!QTest::currentTestFailed());
        for (const char *name : {"Close", "Share article", "Write a comment…"})
            QVERIFY2(names.contains(QString::fromUtf8(name)), qPrintable(names.join(u'|')));
        QCOMPARE(names.count("Add reaction to the comment by Eric, recently"), 12);
        QCOMPARE(names.count("Delete the comment by Eric, recently"), 6);
    }

    // Every stop of the article page tells assistive tools (and a magnifier that follows them)
    // the part of it that shows, focused or not: at the top, where the window's foot cuts the
    // page, and scrolled so that the page's top cuts a stop, down to the comments.
    void articlePageTellsTheBoxesItDraws_data()
    {
        QTest::addColumn<qreal>("cut"); // how much of a stop the page's top hides; none at 0
        QTest::addRow("at the top") << 0.0;
        QTest::addRow("a stop cut by the top") << 0.6;
        QTest::addRow("a stop barely shown") << 0.9;
    }

    void articlePageTellsTheBoxesItDraws()
    {
        QFETCH(qreal, cut);
        QAccessible::setActive(true);
        signIn();
        m_news->article.answer(article("a1"));
        QList<NewsComment> comments;
        for (int i = 1; i <= 12; ++i)
            comments.append(comment(QStringLiteral("c%1").arg(i), i % 2 == 1));
        m_news->comments.answer(comments);
        m_news->likeStatus.answer({false, 3});
        QQuickItem *page = showPage("a1", {720, 480});
        QVERIFY(page);
        QTRY_COMPARE(findAll(page, "commentRow").size(), 12);
        QVERIFY(QTest::qWaitForWindowExposed(&m_harness->window()));
        if (cut > 0) {
            const QString uncut = cutAStopPartlyOut(page, cut);
            QVERIFY2(uncut.isEmpty(), qPrintable(uncut));
        }
        QTRY_VERIFY2(boxesUnlikeDrawn(page).isEmpty(), qPrintable(boxesUnlikeDrawn(page).join(QStringLiteral("; "))));
    }

    // Every text line of the article page keeps inside the page with 200 characters of words in
    // each field the server fills, at the page's width in the narrowest window: the header's
    // category, badge and author, the title, the lead, the body as Markdown or as the excerpt, a
    // comment's author, words and reaction, and the More Stories cards.
    void longTextsStayInTheirPlaces_data()
    {
        QTest::addColumn<bool>("markdownBody");
        QTest::addRow("markdown body") << true;
        QTest::addRow("excerpt as body") << false;
    }
    void longTextsStayInTheirPlaces()
    {
        QFETCH(bool, markdownBody);
        const QString words = longWords(200);
        NewsArticle long1 = article("a1");
        long1.title = words;
        long1.category = words;
        long1.excerpt = words;
        long1.badgeLabel = words;
        long1.authorName = words;
        if (markdownBody)
            long1.content = "## " + words + "\n\n" + words + "\n\n- " + words + "\n\n> " + words;
        else
            long1.content.reset();
        NewsArticle long2 = article("a2");
        long2.title = words;
        m_news->articles.answer({long1, long2});
        tunora::test::waitFor(m_library->loadNews(true));
        m_news->article.answer(long1);
        NewsComment said = comment("c1", true);
        said.user.name = words;
        said.content = words;
        said.reactions.append({words, 7, false});
        m_news->comments.answer({said});
        m_news->likeStatus.answer({false, 3});
        QQuickItem *page = showPage("a1", {narrowestPageWidth, 900});
        QVERIFY(page);
        QTRY_VERIFY(shown(findItem(page, "commentList")));
        QTRY_VERIFY(shown(findItem(page, "moreStoryCard")));
        QVERIFY(!shownTexts(findItem(page, "bodySlot")).isEmpty());
        // Drawing the window lays the page out to its end.
        m_harness->window().grabWindow();
        const QStringList faults = textsOutOfPlace(page);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        // The header's three texts end in an ellipsis, none squeezed below a fifth of the row (less
        // the padding and symbol around a badge's words).
        QQuickItem *header = findItem(page, "headerRow");
        for (const char *name : {"categoryText", "badgeText", "authorName"}) {
            QQuickItem *text = findItem(header, name);
            QVERIFY2(text->property("truncated").toBool(), name);
            QVERIFY2(text->width() >= header->width() / 5 - 20 - 13 - 6,
                     qPrintable(QStringLiteral("%1: %2 of %3").arg(name).arg(text->width()).arg(header->width())));
        }
    }

    // Posting and deleting change one row: the other rows stay as they were, with the reader's
    // focus and scroll; a deleted comment's focus goes to the comment that takes its place.
    void commentChangesKeepFocusAndScroll()
    {
        signIn();
        m_news->article.answer(article("a1"));
        QList<NewsComment> comments;
        for (int i = 1; i <= 12; ++i)
            comments.append(comment(QStringLiteral("c%1").arg(i), true));
        m_news->comments.answer(comments);
        m_news->likeStatus.answer({false, 3});
        QQuickItem *page = showPage("a1");
        QVERIFY(page);
        QTRY_COMPARE(findAll(page, "commentRow").size(), 12);
        QQuickWindow &window = m_harness->window();
        QQuickItem *scroller = findItem(page, "scroller");
        const auto commentOf = [](QQuickItem *item) {
            for (; item; item = item->parentItem()) {
                if (item->objectName() == u"commentRow")
                    return item->property("comment").value<QObject *>()->property("commentId").toString();
            }
            return QString();
        };
        const auto controlOf = [&](const QString &name, const QString &commentId) -> QQuickItem * {
            for (QQuickItem *item : findAll(page, name)) {
                if (commentOf(item) == commentId)
                    return item;
            }
            return nullptr;
        };

        // Laid out: the comments reach below the window.
        QTRY_VERIFY(scroller->property("contentHeight").toReal() > scroller->height() + 400);
        QQuickItem *picker = controlOf("reactionPickerButton", "c11");
        QVERIFY(picker);
        picker->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(isShownIn(picker, page));
        const qreal scrolled = scroller->property("contentY").toReal();
        QVERIFY(scrolled > 0);
        auto *model = page->property("model").value<NewsDetailViewModel *>();
        m_news->post.answer(comment("c99", true));
        model->setCommentText("Another");
        model->submitComment();
        QTRY_COMPARE(findAll(page, "commentRow").size(), 13);
        QCOMPARE(window.activeFocusItem(), picker);
        QCOMPARE(scroller->property("contentY").toReal(), scrolled);

        QQuickItem *remove = controlOf("deleteButton", "c11");
        remove->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(isShownIn(remove, page));
        const qreal before = scroller->property("contentY").toReal();
        m_news->remove.answer(true);
        QTest::keyClick(&window, Qt::Key_Space);
        QTRY_COMPARE(findAll(page, "commentRow").size(), 12);
        QTRY_COMPARE(window.activeFocusItem(), controlOf("deleteButton", "c12"));
        QCOMPARE(scroller->property("contentY").toReal(), before);
        QCOMPARE(model->comments().size(), 12);
    }
};

QTEST_MAIN(TestNewsViews)
#include "tst_newsviews.moc"
