#include "ArticlePageServices.h"
#include "AtspiBus.h"
#include "HeardOnTheBus.h"
#include "FakeRepositories.h"
#include "MusicLibrary.h"
#include "NewsDetailViewModel.h"
#include "NewsQmlModules.h"
#include "QmlHarness.h"
#include "ScriptedAuthClient.h"
#include "SkipMissing.h"
#include "WaitFor.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;
using namespace Qt::StringLiterals;

namespace {

NewsArticle article()
{
    NewsArticle a;
    a.id = "a1";
    a.title = "Headline a1";
    a.slug = "slug-a1";
    a.category = "Interviews";
    a.content = "First paragraph.";
    a.authorName = "Desk";
    a.likesCount = 3;
    a.publishedAt = "2025-01-01T00:00:00Z";
    return a;
}

NewsComment comment(const QString &id, const QString &author, const QString &content,
                    QList<CommentReactionSummary> reactions, bool canDelete)
{
    NewsComment c;
    c.id = id;
    c.articleId = "a1";
    c.content = content;
    c.createdAt = "not a time";
    c.canDelete = canDelete;
    c.user.name = author;
    c.reactions = std::move(reactions);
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

} // namespace

// What a screen reader hears of the article page's failures, read through the accessibility bus.
class TestNewsViewsAtspi : public QObject, private ArticlePageServices {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        registerAtspiTypes();
        m_address = accessibilityBusAddress();
        if (m_address.isEmpty())
            TUNORA_SKIP_MISSING("No accessibility bus in this session (at-spi2-core).");
        m_bus.emplace(QDBusConnection::connectToBus(m_address, QStringLiteral("atspi-reader")));
        QVERIFY(m_bus->isConnected());
    }

    // Comments that could not be loaded: the bus carries an alert with the words, and tells a
    // screen reader that it shows when it appears.
    void aFailedCommentsLoadIsAnnounced()
    {
        openServices();
        m_news->articles.answer({article()});
        tunora::test::waitFor(m_library->loadNews(true));
        QmlHarness harness;
        m_news->article.answer(article());
        m_news->likeStatus.answer({false, 3});
        m_news->comments.hold();
        QQmlComponent component(&harness.engine());
        component.setData("import QtQuick\nimport Tunora.News\nNewsDetailView {}", QUrl());
        QQuickItem *page = harness.create(component, {{"width", 720}, {"height", 900}}, {720, 900});
        QVERIFY2(page, qPrintable(component.errorString()));
        auto *model = page->property("model").value<NewsDetailViewModel *>();
        model->setLibrary(m_library.get());
        model->setClerk(m_clerk.get());
        page->setProperty("articleId", "a1");
        page->setProperty("isOnScreen", true);
        harness.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));

        EventListener listener(m_address);
        QVERIFY(listener.listen());
        AtspiReader reader(*m_bus);
        // The bridge learns of the listener on its own time: the comments capsule's name, changed
        // until the change is heard, says when it sends events.
        QQuickItem *capsule = findItem(page, "commentsButton");
        QAccessibleInterface *capsuleObject = QAccessible::queryAccessibleInterface(capsule);
        QVERIFY(capsuleObject);
        const QString capsulePath = QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(capsuleObject));
        int attempt = 0;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     capsule->setProperty("accessibleName", QStringLiteral("probe %1").arg(++attempt));
                                     return std::any_of(listener.events().cbegin(), listener.events().cend(),
                                                        [&](const EventListener::Event &event) {
                                                            return event.kind == u"Object.PropertyChange" && event.path == capsulePath;
                                                        });
                                 })(),
                                 30'000);
        QTRY_COMPARE(m_news->comments.waiting(), 1);
        QQuickItem *line = findItem(page, "commentsFailedText");
        QVERIFY(line);
        QVERIFY(!line->isVisible());
        m_news->comments.releaseWithError(std::runtime_error("offline"));
        QTRY_VERIFY(line->isVisible());
        // The line's object on the bus, where the bridge puts it: the page is too large to walk
        // over the bus within the test's time.
        const std::optional<AtspiObject> said = onTheBus(reader, line);
        QVERIFY(said);
        QCOMPARE(reader.roleName(*said), QStringLiteral("alert"));
        QCOMPARE(reader.name(*said), QStringLiteral("Comments could not be loaded."));
        // Shown: the bridge says so of the alert's own object.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(listener.events().cbegin(), listener.events().cend(),
                                             [&](const EventListener::Event &event) {
                                                 return event.kind == u"Object.StateChanged" && event.path == said->path.path()
                                                     && event.strings.contains(QStringLiteral("showing"));
                                             }),
                                 30'000);
    }

    // A reader moving through an article's comments hears each one whole: who, when, what, and
    // its reactions with the reader's own among them; every control on a comment names it.
    void eachCommentIsReadWithItsControls()
    {
        QmlHarness harness;
        QQuickItem *page = showCommentsOfASignedInReader(
            harness, {comment("c1", "Eric", "Thanks for coming, everyone.", {{"❤️", 2, true}, {"🔥", 1, false}}, true),
                      comment("c2", "Ana", "Who played bass?", {}, false),
                      comment("c3", "Mo", "See you next year", {{"🔥", 1, false}}, false)});
        QVERIFY(page);
        QTRY_COMPARE(findAll(page, "commentRow").size(), 3);
        QTRY_VERIFY(findItem(page, "commentList")->isVisible());

        AtspiReader reader(*m_bus);
        const std::optional<AtspiObject> list = onTheBus(reader, findItem(page, "commentList"));
        QVERIFY(list);
        QCOMPARE(roleWord(reader, *list), u"list");
        const QList<AtspiObject> rows = reader.children(*list);
        const QStringList said{
            "Eric, recently: Thanks for coming, everyone. Reactions: ❤️ 2, including yours; 🔥 1.",
            "Ana, recently: Who played bass?",
            "Mo, recently: See you next year. Reactions: 🔥 1.",
        };
        const QList<QStringList> controls{
            {"Delete the comment by Eric, recently", "❤️ 2, including yours, on the comment by Eric, recently",
             "🔥 1, on the comment by Eric, recently", "Add reaction to the comment by Eric, recently"},
            {"Add reaction to the comment by Ana, recently"},
            {"🔥 1, on the comment by Mo, recently", "Add reaction to the comment by Mo, recently"},
        };
        QStringList heard;
        for (const AtspiObject &row : rows)
            heard.append(roleWord(reader, row) + u": "_s + reader.name(row));
        QCOMPARE(heard, QStringList({u"list item: "_s + said[0], u"list item: "_s + said[1], u"list item: "_s + said[2]}));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QStringList named;
            collectNames(reader, rows[i], named);
            QCOMPARE(named, controls[i]);
        }
    }

    // A control the user is not offered is not read: a comment the user may not delete has no
    // delete button in the tree, a closed picker none of its reactions, and nothing under a
    // comment is there without showing. The picker opened brings its reactions in, closed takes
    // them out again.
    void whatIsNotShownIsNotRead()
    {
        QmlHarness harness;
        QQuickItem *page = showCommentsOfASignedInReader(
            harness, {comment("c1", "Eric", "Mine", {{"🔥", 1, true}}, true), comment("c2", "Ana", "Not mine", {}, false)});
        QVERIFY(page);
        QTRY_COMPARE(findAll(page, "commentRow").size(), 2);
        QTRY_VERIFY(findItem(page, "commentList")->isVisible());

        AtspiReader reader(*m_bus);
        const std::optional<AtspiObject> list = onTheBus(reader, findItem(page, "commentList"));
        QVERIFY(list);
        const auto inTree = [&](qsizetype row) {
            QStringList named;
            collectNames(reader, reader.children(*list).value(row), named, Shown::Any);
            return named;
        };
        const QStringList eric{"Delete the comment by Eric, recently", "🔥 1, including yours, on the comment by Eric, recently",
                               "Add reaction to the comment by Eric, recently"};
        const QStringList ana{"Add reaction to the comment by Ana, recently"};
        QCOMPARE(inTree(0), eric);
        QCOMPARE(inTree(1), ana);

        auto *model = page->property("model").value<NewsDetailViewModel *>();
        QVERIFY(model);
        model->toggleReactionPicker(QStringLiteral("c2"));
        QStringList opened = ana;
        for (const QString &emoji : model->availableEmojis())
            opened.append(u"React "_s + emoji + u" to the comment by Ana, recently"_s);
        QTRY_COMPARE(inTree(1), opened);
        QStringList shown;
        collectNames(reader, reader.children(*list).value(1), shown, Shown::Only);
        QCOMPARE(shown, opened);
        model->toggleReactionPicker(QStringLiteral("c2"));
        QTRY_COMPARE(inTree(1), ana);
    }

    // With a sheet open, a reader meets only the sheet: the window's children are the sheet's
    // dialog alone, and the page under it is back when it closes.
    void whatASheetCoversIsNotRead()
    {
        openServices();
        m_news->articles.answer({article()});
        tunora::test::waitFor(m_library->loadNews(true));
        QmlHarness harness;
        m_news->article.answer(article());
        m_news->likeStatus.answer({false, 3});
        m_news->comments.answer({});
        QObject *sheet = showSheet(harness);
        QVERIFY(sheet);

        AtspiReader reader(*m_bus);
        const std::optional<AtspiObject> window = onTheBus(reader, &harness.window());
        QVERIFY(window);
        const auto children = [&] {
            QStringList found;
            for (const AtspiObject &child : reader.children(*window))
                found.append(roleWord(reader, child) + u": "_s + reader.name(child));
            return found;
        };
        QCOMPARE(children(), QStringList{u"push button: Open the article"_s});
        // The button as a reader that met it before keeps it, and asks it directly.
        const AtspiObject opener = reader.children(*window).constFirst();
        const QRect windowBox = *reader.extents(*window);
        constexpr int showingState = 25;
        const auto shows = [&] {
            const auto states = reader.states(opener);
            const auto box = reader.extents(opener);
            return states && box && AtspiReader::hasState(*states, showingState) && windowBox.intersects(*box);
        };
        QVERIFY(shows());
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTRY_COMPARE(children(), QStringList{u"dialog: Headline a1"_s});
        QVERIFY(!shows());
        const auto coveredBox = reader.extents(opener);
        QVERIFY(coveredBox && !coveredBox->isEmpty());
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(children(), QStringList{u"push button: Open the article"_s});
        QVERIFY(shows());
    }

    // Deleting a comment from its own delete button hands the focus to the comment that takes its
    // place: a screen reader hears that control, once, and not the sheet's pane on the way.
    void aDeletedCommentHandsTheFocusOn()
    {
        openServices();
        m_news->articles.answer({article()});
        tunora::test::waitFor(m_library->loadNews(true));
        QmlHarness harness;
        m_news->article.answer(article());
        m_news->likeStatus.answer({false, 3});
        m_news->comments.answer({comment("c1", "Eric", "Thanks for coming, everyone.", {}, true),
                                 comment("c2", "Ana", "Who played bass?", {}, true),
                                 comment("c3", "Mo", "See you next year", {}, false)});
        QObject *sheet = showSheet(harness);
        QVERIFY(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *content = sheet->property("contentItem").value<QQuickItem *>();
        QTRY_COMPARE(findAll(content, "commentRow").size(), 3);
        QTRY_VERIFY(findItem(content, "commentList")->isVisible());
        const auto deleteButtons = [&] { return findAll(content, "deleteButton"); };
        QQuickItem *first = deleteButtons().constFirst();
        first->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(harness.window().activeFocusItem(), first);

        HeardOnTheBus bus(&harness.engine(), &harness.window(), m_address);
        QVERIFY(bus.listen());
        const qsizetype from = bus.mark();
        QVERIFY(from >= 0);
        AtspiReader reader(*m_bus);
        const std::optional<AtspiObject> said = onTheBus(reader, first);
        QVERIFY(said);
        QCOMPARE(reader.name(*said), u"Delete the comment by Eric, recently"_s);
        m_news->remove.answer(true);
        QVERIFY(reader.doAction(*said, QStringLiteral("Press")));
        QTRY_COMPARE(findAll(content, "commentRow").size(), 2);
        QQuickItem *next = deleteButtons().constFirst();
        QTRY_COMPARE(harness.window().activeFocusItem(), next);
        const qsizetype until = bus.mark();
        QVERIFY(until >= 0);
        QAccessibleInterface *nextObject = QAccessible::queryAccessibleInterface(next);
        QVERIFY(nextObject);
        QCOMPARE(nextObject->text(QAccessible::Name), u"Delete the comment by Ana, recently"_s);
        const QStringList heard = bus.focusHeard(from, until);
        QVERIFY2(heard == QStringList{HeardOnTheBus::describe(nextObject)}, qPrintable(heard.join(u"; "_s)));
    }

private:
    // The article sheet, closed, over a window that holds a button to open it; set to show the
    // article "a1". Null when it did not come up.
    QObject *showSheet(QmlHarness &harness)
    {
        QQmlComponent component(&harness.engine());
        component.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Tunora.News\nItem { width: 900; height: 800\n"
                          "property alias sheet: sheet\nproperty alias opener: opener\n"
                          "Button { id: opener; text: \"Open the article\"; onClicked: sheet.open() }\n"
                          "NewsArticleSheet { id: sheet } }",
                          QUrl());
        QQuickItem *root = harness.create(component, {}, {900, 800});
        if (!root) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        harness.window().requestActivate();
        if (!QTest::qWaitForWindowExposed(&harness.window()))
            return nullptr;
        auto *sheet = root->property("sheet").value<QObject *>();
        sheet->setProperty("library", QVariant::fromValue<QObject *>(m_library.get()));
        sheet->setProperty("article", QVariantMap{{"id", "a1"}, {"title", "Headline a1"}});
        return sheet;
    }

    // The article page of a signed-in reader, its comments answered with `comments`.
    QQuickItem *showCommentsOfASignedInReader(QmlHarness &harness, const QList<NewsComment> &comments)
    {
        openServices();
        signIn();
        m_news->articles.answer({article()});
        tunora::test::waitFor(m_library->loadNews(true));
        m_news->article.answer(article());
        m_news->likeStatus.answer({false, 3});
        m_news->comments.answer(comments);
        return showPage(harness);
    }

    QQuickItem *showPage(QmlHarness &harness)
    {
        QQmlComponent component(&harness.engine());
        component.setData("import QtQuick\nimport Tunora.News\nNewsDetailView {}", QUrl());
        QQuickItem *page = harness.create(component, {{"width", 720}, {"height", 900}}, {720, 900});
        if (!page) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        auto *model = page->property("model").value<NewsDetailViewModel *>();
        model->setLibrary(m_library.get());
        model->setClerk(m_clerk.get());
        page->setProperty("articleId", "a1");
        page->setProperty("isOnScreen", true);
        harness.window().requestActivate();
        return QTest::qWaitForWindowExposed(&harness.window()) ? page : nullptr;
    }

    // The object of `object` on the bus, where the bridge puts it: a whole page is too large to
    // walk over the bus within the test's time.
    std::optional<AtspiObject> onTheBus(AtspiReader &reader, QObject *object)
    {
        // Asked for after the bus call, which runs the event loop.
        const std::optional<AtspiObject> application = reader.application();
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
        if (!accessible || !application)
            return std::nullopt;
        return AtspiReader::objectOf(*application, QAccessible::uniqueId(accessible));
    }

    // The role's word as the bridge gives it ("push button", "list item").
    static QString roleWord(AtspiReader &reader, const AtspiObject &object)
    {
        const auto reply = reader.call(object, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRoleName"));
        return reply && !reply->arguments().isEmpty() ? reply->arguments().constFirst().toString() : QString();
    }

    // Whether the bridge says the object shows (AT-SPI's state "showing").
    static bool showing(AtspiReader &reader, const AtspiObject &object)
    {
        const auto reply = reader.call(object, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
        if (!reply || reply->arguments().isEmpty())
            return false;
        const QList<uint> states = qdbus_cast<QList<uint>>(reply->arguments().constFirst());
        constexpr uint showingBit = 25;
        return !states.isEmpty() && (states.constFirst() & (1U << showingBit)) != 0;
    }

    enum class Shown { Only, Any };

    // The names of the objects under `object` that have one, in the tree's order: only those
    // that show, or every one the tree holds (one that does not show is named with a mark).
    static void collectNames(AtspiReader &reader, const AtspiObject &object, QStringList &names, Shown shown = Shown::Only,
                             int depth = 0)
    {
        if (depth > 20)
            return;
        for (const AtspiObject &child : reader.children(object)) {
            const bool shows = showing(reader, child);
            if (!shows && shown == Shown::Only)
                continue;
            if (const QString name = reader.name(child); !name.isEmpty())
                names.append(shows ? name : name + u" (not showing)"_s);
            collectNames(reader, child, names, shown, depth + 1);
        }
    }

    QString m_address;
    std::optional<QDBusConnection> m_bus;
};

int main(int argc, char *argv[])
{
    // The bridge to the accessibility bus starts with the application only when asked to, or
    // when a screen reader runs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication application(argc, argv);
    TestNewsViewsAtspi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_newsviews_atspi.moc"
