/*
 * Runs QML account views in a real window and checks what a user would see, focus, press or hear
 * from a screen reader. For each test row, a new harness supplies the engine and window, and a
 * collector turns any QML warning into a failure at the end. Most tests give a ClerkAuthSession
 * over a scripted client to a small inline QML scene, then drive it with key presses, clicks or
 * model calls. Changes travel from the client through the session or a view model to the items,
 * often through the event loop, so many checks poll with QTRY macros instead of reading once. A
 * test that holds a request or a browser sign-in open has to end it before its local objects go.
 */
#include "AccessibleTree.h"
#include "AuthenticationViewModel.h"
#include "ClerkAuthSession.h"
#include "ClerkError.h"
#include "FocusEventLog.h"
#include "FocusMoves.h"
#include "NewsletterConsentPromptModel.h"
#include "KeyboardWalk.h"
#include "QmlHarness.h"
#include "RequireNameDialogModel.h"
#include "ScriptedAuthClient.h"
#include "ScriptedProfileRepository.h"
#include "TextsInPlace.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The plugins are linked statically, so nothing would pull them into the executable without these
// references, and the scenes' imports of Tunora.Auth and Tunora.Shell could then not be resolved.
Q_IMPORT_QML_PLUGIN(Tunora_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

// Constant, so tests can share it. Tests that need a user without a name build their own ClerkUser
// and leave its second and third members empty.
const ClerkUser ada{QStringLiteral("user_ada"), QStringLiteral("Ada"), QStringLiteral("Uwase"), QStringLiteral("ada"),
                    std::nullopt, QStringLiteral("ada@tunora.test")};

// Whether a visible item below `root` shows exactly `text`.
// How many shown items show `text`.
int countShown(QQuickItem *root, const QString &text)
{
    // Item visibility in Qt Quick takes the ancestors into account, so everything under a hidden
    // item is hidden too and the whole branch can be skipped. A null root counts as nothing shown.
    if (!root || !root->isVisible())
        return 0;
    // An item without a text property gives an invalid QVariant, which reads as an empty string. A
    // search for a real text therefore passes over it, while a search for an empty text would
    // count plain containers too.
    int count = root->property("text").toString() == text ? 1 : 0;
    // Walks the visual children rather than the QObject children, so items reparented into the
    // window's overlay are found from the window's content item. A title drawn by both a header
    // and a body gives 2.
    for (QQuickItem *child : root->childItems())
        count += countShown(child, text);
    return count;
}

} // namespace

// Lets the enum be stored in a QVariant, which the test tables need for their "kind" column and
// QFETCH. It has to stand at global scope, ahead of the first addColumn that uses it.
Q_DECLARE_METATYPE(tunora::AuthenticationViewModel::ContinuationKind)

// The account button, the account sheet and the playback sheet as the user sees them.
class TestAuthViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every row of a data-driven test, not just once per function, so no
    // row inherits the window, engine or warnings of the one before.
    void init()
    {
        // Collecting starts before the harness is made, so warnings raised while the engine is set
        // up count against the test as well.
        m_warnings.emplace();
        m_harness = std::make_unique<QmlHarness>();
    }

    void cleanup()
    {
        // The harness goes first, while the collector still listens, so bindings that complain
        // during teardown are caught. The list is then taken out before the collector is reset.
        // Swapping these steps would lose those late warnings.
        m_harness.reset();
        const QStringList warnings = m_warnings->take();
        m_warnings.reset();
        // A failure here fails the row that has just run, even if its own checks passed. It also
        // runs after a row that failed early, so the warnings may explain that failure.
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // Values are streamed in the order of the addColumn calls. The last row has a non-empty
    // picture string that is no usable address: it must look like the row without a picture, so
    // the avatar can't depend on the string being non-empty alone.
    void accountButton_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("imageUrl");
        QTest::addColumn<bool>("avatar");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("tooltip");
        QTest::addRow("guest") << false << QString() << false << "Log In" << "Sign In";
        QTest::addRow("signed in, picture") << true << "https://img.example.org/a.jpg" << true << "Profile" << "Profile & Account";
        QTest::addRow("signed in, no picture") << true << QString() << false << "Profile" << "Profile & Account";
        QTest::addRow("signed in, unusable picture") << true << "not an address" << false << "Profile" << "Profile & Account";
    }

    void accountButton()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, imageUrl);
        QFETCH(bool, avatar);
        QFETCH(QString, pill);
        QFETCH(QString, tooltip);
        QQuickItem *root = m_harness->show(QStringLiteral("MacRootView"), {{"isSignedIn", signedIn}, {"userImageUrl", imageUrl}},
                                           {1180, 720});
        QVERIFY(root);
        QQuickItem *button = findItem(root, QStringLiteral("accountButton"));
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->property("showsAvatar").toBool(), avatar);
        // The avatar and pill items are looked up in every row, guest included, so they must exist
        // even when not shown. Only their visibility and text may change.
        QCOMPARE(findItem(root, QStringLiteral("accountAvatar"))->isVisible(), avatar);
        QCOMPARE(findItem(root, QStringLiteral("accountPillText"))->property("text").toString(), pill);
        // The tooltip text is an attached property, which QObject::property cannot reach.
        // QQmlProperty needs the button's own QML context to resolve the name "ToolTip" through
        // the imports in force there.
        QCOMPARE(QQmlProperty::read(button, QStringLiteral("ToolTip.text"), qmlContext(button)).toString(), tooltip);
        // A screen reader says what the pill reads; the picture, which reads nothing, by its tooltip.
        QCOMPARE(accessibleName(button), avatar ? tooltip : pill);
        // The signal is named by string because the static type here is only QQuickItem, which has
        // no accountRequested to point to.
        QSignalSpy requested(root, SIGNAL(accountRequested()));
        button->forceActiveFocus();
        QTest::keyClick(&m_harness->window(), Qt::Key_Space);
        QTest::keyClick(&m_harness->window(), Qt::Key_Return);
        // Expects one request for Space and one for Return. The second key reaches the button only
        // if the first press has not moved the focus away.
        QCOMPARE(requested.size(), 2);
    }

    void aSheetOpensOnItsFirstControlAndGivesTheFocusBack_data()
    {
        // The four rows are every pairing of the two flags. They are independent because the ring
        // inside the sheet follows how it was opened, while the ring on the opener follows how it
        // was closed.
        QTest::addColumn<bool>("openByKeyboard");
        QTest::addColumn<bool>("signOutByKeyboard");
        QTest::addRow("opened by a click, signed out by a click") << false << false;
        QTest::addRow("opened by a click, signed out by Space") << false << true;
        QTest::addRow("opened by Space, signed out by a click") << true << false;
        QTest::addRow("opened by Space, signed out by Space") << true << true;
    }

    // The account sheet opens with the focus on its first control, so that a screen reader says
    // where the user is; signing out there closes it and gives the focus back to the button that
    // opened it, which takes no focus on a click. Each control rings only when reached by a key.
    void aSheetOpensOnItsFirstControlAndGivesTheFocusBack()
    {
        QFETCH(bool, openByKeyboard);
        QFETCH(bool, signOutByKeyboard);
        auto client = std::make_shared<ScriptedAuthClient>();
        client->setUser(ada);
        ClerkAuthSession session(client);
        // The user is set before the session is made, but the session is still given time to
        // report it. Opening the sheet before that would show the sign-in view instead of the
        // profile page.
        QTRY_VERIFY(session.isSignedIn());
        QQmlComponent component(&m_harness->engine());
        // "elsewhere" stands well to the right so that a click on the opener cannot hit it.
        // openFrom is handed the opener itself, which is how the sheet knows where to return the
        // focus. The profile page has a second button, so landing on "signOut" shows that the
        // first control was chosen and not merely the only one.
        component.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Tunora.Auth\nimport Tunora.Shell\n"
                          "Rectangle {\n color: AppPalette.background\n required property QtObject session\n"
                          " property alias sheet: sheet\n"
                          " Button { objectName: \"elsewhere\"; text: \"Elsewhere\"; x: 600 }\n"
                          " PlainButton { id: opener; objectName: \"opener\"; accessibleName: \"Profile\"\n"
                          "   contentItem: Text { text: \"Profile\" }\n   onClicked: sheet.openFrom(opener) }\n"
                          " AccountSheet { id: sheet; authSession: session\n"
                          "   profilePage: Component { Rectangle { color: \"#3a3942\"\n"
                          "     Text { text: \"the app's profile\" }\n"
                          "     Button { objectName: \"signOut\"; text: \"Sign out\"; Accessible.name: text; y: 40\n"
                          "       onClicked: session.signOut() }\n"
                          "     Button { text: \"Delete my account\"; y: 90 } } } }\n}\n", QUrl());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The session is passed as a plain QObject pointer to match the scene's QtObject property.
        // That property is marked required, so creating the scene without it would fail.
        QQuickItem *root = m_harness->create(component, {{"session", QVariant::fromValue<QObject *>(&session)}}, {900, 720});
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow &window = m_harness->window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *sheet = root->property("sheet").value<QObject *>();
        QQuickItem *opener = findItem(root, QStringLiteral("opener"));
        // The window expects a position in its own coordinates, so the item's centre is mapped to
        // the scene first. Using the item's local centre would click near the window's top left
        // corner for any item.
        const auto clickOn = [&window](QQuickItem *item) {
            QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(item->boundingRect().center()).toPoint());
        };
        // visualFocus is true only while a control has the focus and got it for a keyboard reason,
        // so it tells a Tab or key move from a click.
        const auto ringed = [](QQuickItem *item) { return item->property("visualFocus").toBool(); };

        // Another control holds the focus: a click on the button leaves it there.
        findItem(root, QStringLiteral("elsewhere"))->forceActiveFocus(Qt::TabFocusReason);
        if (openByKeyboard) {
            opener->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(&window, Qt::Key_Space);
        } else {
            clickOn(opener);
        }
        // A popup's "opened" turns true once its enter transition has ended, so the checks below
        // do not run against a sheet still on its way in.
        QTRY_VERIFY(sheet->property("opened").toBool());
        QQuickItem *signOut = nullptr;
        // The lookup is repeated on each poll because the page may not be loaded yet. The inner
        // parentheses mark the assignment as intended, and the pointer kept is the one from the
        // poll that succeeded.
        QTRY_VERIFY((signOut = findItem(sheet->property("contentItem").value<QQuickItem *>(), QStringLiteral("signOut"))));
        QTRY_COMPARE(window.activeFocusItem(), signOut);
        QCOMPARE(accessibleName(signOut), QStringLiteral("Sign out"));
        QCOMPARE(ringed(signOut), openByKeyboard);

        // Space goes to whatever holds the focus, which was shown above to be the sign-out button.
        // The click names its target itself.
        if (signOutByKeyboard)
            QTest::keyClick(&window, Qt::Key_Space);
        else
            clickOn(signOut);
        // The three waits follow the chain of effects: the session signs out, the sheet closes
        // because of it, and the focus then returns to the opener.
        QTRY_VERIFY(!session.isSignedIn());
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QTRY_COMPARE(window.activeFocusItem(), opener);
        // Opened by a click but signed out by Space, the opener must ring; opened by Space but
        // signed out by a click, it must not. The last input decides, not the first.
        QCOMPARE(ringed(opener), signOutByKeyboard);
    }

    void eachStepOpensOnItsFirstControl_data()
    {
        // "press" and "lands" are object names. "heard" is the accessible name the focus log must
        // hold, where an empty one means no focus event at all, and "dialog" is the name the sheet
        // must carry afterwards.
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("byKeyboard");
        QTest::addColumn<QString>("lands");
        QTest::addColumn<QString>("heard");
        QTest::addColumn<QString>("dialog");
        QTest::addRow("Continue with Email, Return") << "emailButton" << true << "emailIdentifier"
                                                     << "Email or Username" << "Sign in with Email";
        QTest::addRow("Continue with Email, a click") << "emailButton" << false << "emailIdentifier"
                                                      << "Email or Username" << "Sign in with Email";
        QTest::addRow("the e-mail form's Back, Return") << "backButton" << true << "newsletterSwitch"
                                                        << "Email me Tunora news" << "Sign in";
        QTest::addRow("the e-mail form's Back, a click") << "backButton" << false << "newsletterSwitch"
                                                         << "Email me Tunora news" << "Sign in";
        // The provider's button keeps the focus while its browser sign-in waits; the wait's Cancel
        // hands it back there.
        QTest::addRow("Continue with Google, Return") << "googleButton" << true << "googleButton" << "" << "Sign in";
        // The name heard here is the one the Google button still has at the moment the focus
        // arrives, before the cancelled wait has ended. Once it has ended the name is "Continue
        // with Google", which the test checks separately.
        QTest::addRow("the browser wait's Cancel, Return") << "cancelBrowserSignInButton" << true << "googleButton"
                                                           << "Signing in with Google" << "Sign in";
    }

    // The sign-in sheet's focus is always on something named: a step shown puts it on its first
    // field or control, ringed only when a key moved on, and a screen reader hears of that control
    // alone, not of the sheet around it. The sheet, the dialog a screen reader names, carries the
    // step's title. Typing after a click on "Continue with Email" lands in the field.
    void eachStepOpensOnItsFirstControl()
    {
        QFETCH(QString, press);
        QFETCH(bool, byKeyboard);
        QFETCH(QString, lands);
        QFETCH(QString, heard);
        QFETCH(QString, dialog);
        auto client = std::make_shared<ScriptedAuthClient>();
        // Keeps the browser sign-in pending, so the waiting state lasts until the test cancels it.
        client->browserNeverReturns = true;
        ClerkAuthSession session(client);
        QQmlComponent component(&m_harness->engine());
        component.setData("import QtQuick\nimport Tunora.Auth\nimport Tunora.Shell\n"
                          "Rectangle {\n color: AppPalette.background\n required property QtObject session\n"
                          " property alias sheet: sheet\n"
                          " PlainButton { id: opener; objectName: \"opener\"; accessibleName: \"Log In\"\n"
                          "   contentItem: Text { text: \"Log In\" }\n   onClicked: sheet.openFrom(opener) }\n"
                          " AccountSheet { id: sheet; authSession: session }\n}\n", QUrl());
        QQuickItem *root = m_harness->create(component, {{"session", QVariant::fromValue<QObject *>(&session)}}, {900, 720});
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow &window = m_harness->window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *sheet = root->property("sheet").value<QObject *>();
        QQuickItem *opener = findItem(root, QStringLiteral("opener"));
        opener->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, Qt::Key_Space);
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *content = sheet->property("contentItem").value<QQuickItem *>();
        // The popup's content item sits inside the popup's own item, and that outer item is the
        // one whose accessible name a screen reader gives for the dialog.
        QQuickItem *dialogItem = content->parentItem();
        const auto control = [content](const QString &name) { return findItem(content, name); };
        // Waited for on its own before the comparison. While the step is still loading the lookup
        // gives null, and null would compare equal to a window that has no focus item.
        QTRY_VERIFY(control(QStringLiteral("newsletterSwitch")));
        QTRY_COMPARE(window.activeFocusItem(), control(QStringLiteral("newsletterSwitch")));
        // value() gives null when the property holds an object of another type, so the check below
        // covers a wrong model as well as a missing one.
        auto *model = findItem(content, QStringLiteral("authenticationView"))->property("model").value<AuthenticationViewModel *>();
        QVERIFY(model);
        // A browser sign-in left waiting ends with the test, its task with it.
        const auto endWait = qScopeGuard([model] {
            model->cancelBrowserSignIn();
            // Cancelling does not end the wait on the spot, so the event loop runs until the model
            // reports it over. The guard was declared after the client and session and so runs
            // before they are destroyed, also when a failed check returns early. The result is
            // dropped because the test is already leaving.
            static_cast<void>(QTest::qWaitFor([model] { return !model->isWaitingForBrowserSignIn(); }));
        });

        // The step the pressed control stands on, reached as a user does.
        if (press == u"backButton") {
            // Back exists only on the e-mail form, and Cancel matters only during a browser wait,
            // so those rows first go there by keyboard. The other rows start from the main screen
            // and skip both branches.
            FocusMoves::give(control(QStringLiteral("emailButton")), Qt::TabFocusReason);
            QTest::keyClick(&window, Qt::Key_Return);
            QTRY_VERIFY(control(QStringLiteral("emailIdentifier")));
        } else if (press == u"cancelBrowserSignInButton") {
            FocusMoves::give(control(QStringLiteral("googleButton")), Qt::TabFocusReason);
            QTest::keyClick(&window, Qt::Key_Return);
            QTRY_VERIFY(model->isWaitingForBrowserSignIn());
        }
        QQuickItem *pressed = nullptr;
        // The inner parentheses make "pressed" take the item and not the result of the &&
        // expression. Visibility is asked for as well, since an item can be found by name while it
        // is still hidden.
        QTRY_VERIFY((pressed = control(press)) && pressed->isVisible());
        // Focused as the press would focus it, so that the log holds what comes after.
        FocusMoves::give(pressed, byKeyboard ? Qt::TabFocusReason : Qt::MouseFocusReason);
        FocusEventLog log;
        if (byKeyboard) {
            QTest::keyClick(&window, Qt::Key_Return);
        } else {
            QTest::mouseClick(&window, Qt::LeftButton, {}, pressed->mapToScene(pressed->boundingRect().center()).toPoint());
        }
        QQuickItem *landed = nullptr;
        // Looked up anew on each poll, because the target may belong to a step that is created
        // only after the press. Existence and focus must hold in the same poll.
        QTRY_VERIFY((landed = control(lands)) && window.activeFocusItem() == landed);
        // A control rings for a keyboard reason; a text field, which has no ring, takes the reason.
        const QVariant ringed = landed->property("visualFocus");
        const int reason = landed->property("focusReason").toInt();
        // Return on "Continue with Email" lands on a text field: visualFocus is invalid there, so
        // its focusReason must be Qt::TabFocusReason. After a click any other reason passes.
        // Landing on a button compares its ring with byKeyboard directly.
        QCOMPARE(ringed.isValid() ? ringed.toBool() : reason == Qt::TabFocusReason, byKeyboard);
        // Compares the whole list, so an additional event, for the sheet or for a control passed
        // on the way, fails the row just as a missing one does.
        QVERIFY2(log.names() == (heard.isEmpty() ? QStringList() : QStringList{heard}), qPrintable(log.describe()));
        if (press == u"googleButton") {
            QVERIFY(model->isWaitingForBrowserSignIn());
            QCOMPARE(accessibleName(landed), QStringLiteral("Signing in with Google"));
        }
        if (press == u"cancelBrowserSignInButton") {
            // The focus is back on the Google button before the wait is over, so the end of the
            // wait is polled for. The focus must still be there afterwards, with the idle name
            // restored.
            QTRY_VERIFY(!model->isWaitingForBrowserSignIn());
            QCOMPARE(window.activeFocusItem(), landed);
            QCOMPARE(accessibleName(landed), QStringLiteral("Continue with Google"));
        }
        if (lands == u"emailIdentifier") {
            // The letters are sent to the window, not to the field, so they reach the model only
            // if the field really has the focus. A byte array is walked because looping over a
            // plain string literal would also send its closing null character.
            for (const char letter : QByteArrayLiteral("ada"))
                QTest::keyClick(&window, letter);
            QCOMPARE(model->property("emailLoginIdentifier").toString(), QStringLiteral("ada"));
        }
        QCOMPARE(accessibleName(dialogItem), dialog);
    }

    void sheets_data()
    {
        QTest::addColumn<bool>("signedIn");
        // A QVariant, so that a row can give no message at all. An invalid one reaches QML as
        // undefined, and the sheet must then fall back on its own subtitle, as the first row
        // expects.
        QTest::addColumn<QVariant>("contextMessage");
        QTest::addColumn<QString>("shows");
        QTest::addColumn<QString>("text");
        QTest::addRow("account sheet") << false << QVariant() << "subtitle"
                                       << "Sign in to save favorites, keep your queue, and get music picked for you.";
        QTest::addRow("playback sheet") << false << QVariant(QStringLiteral("Sign in to unlock full-song playback. Guests can listen to previews."))
                                        << "subtitle" << "Sign in to unlock full-song playback. Guests can listen to previews.";
        // Signed in, the sheet shows the profile page the app gives it.
        QTest::addRow("signed in") << true << QVariant() << "givenProfile" << "the app's profile";
    }

    void sheets()
    {
        QFETCH(bool, signedIn);
        QFETCH(QVariant, contextMessage);
        QFETCH(QString, shows);
        QFETCH(QString, text);
        auto client = std::make_shared<ScriptedAuthClient>();
        if (signedIn)
            client->setUser(ada);
        ClerkAuthSession session(client);
        QQmlComponent component(&m_harness->engine());
        component.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Tunora.Auth\nimport Tunora.Shell\n"
                          "Rectangle {\n color: AppPalette.background\n required property QtObject session\n"
                          " property var message\n property alias sheet: sheet\n"
                          " Button { objectName: \"opener\"; text: \"Account\" }\n"
                          " AccountSheet { id: sheet; authSession: session; contextMessage: message\n"
                          "   profilePage: Component { Rectangle { color: \"#3a3942\"\n"
                          "     Text { objectName: \"givenProfile\"; text: \"the app's profile\" } } } }\n}\n", QUrl());
        QQuickItem *root = m_harness->create(component, {{"session", QVariant::fromValue<QObject *>(&session)},
                                                         {"message", contextMessage}}, {900, 720});
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *sheet = root->property("sheet").value<QObject *>();
        QVERIFY(!session.isAuthenticationPresented());
        QQuickItem *opener = findItem(root, QStringLiteral("opener"));
        opener->forceActiveFocus(Qt::TabFocusReason);
        // Called by name because C++ holds the sheet only as a QObject. The result is not checked,
        // but a call that failed would leave the "opened" wait below to time out.
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        QVERIFY(session.isAuthenticationPresented());
        auto *popupItem = sheet->property("contentItem").value<QQuickItem *>();
        QVERIFY(popupItem);
        QQuickItem *shown = nullptr;
        QTRY_VERIFY((shown = findItem(popupItem, shows)));
        QCOMPARE(shown->property("text").toString(), text);
        QVERIFY(sheet->property("width").toReal() >= (signedIn ? 500 : 480));
        QVERIFY(sheet->property("height").toReal() >= (signedIn ? 600 : 560));

        const QImage picture = m_harness->window().grabWindow();
        // A coarse test: 2000 pixels is a small part of a 900 by 720 window, which has 648,000 at
        // a scale of one. It catches a view that drew nothing, not a wrong layout. The given
        // profile page is filled with #3a3942, or 58, 57, 66, so it counts as drawn even around
        // very little text.
        QVERIFY2(countPixelsUnlike(picture, QColor(22, 21, 26)) > 2000, "the sheet is blank");

        // The news switch stands beside its words, not over them.
        if (!signedIn) {
            QQuickItem *newsSwitch = findItem(popupItem, QStringLiteral("newsletterSwitch"));
            QQuickItem *description = findItem(popupItem, QStringLiteral("newsletterDescription"));
            QVERIFY(newsSwitch && description);
            auto *indicator = newsSwitch->property("indicator").value<QQuickItem *>();
            QVERIFY(indicator);
            // The items compared have different parents, so their local rectangles have nothing in
            // common. Mapped to the scene, they can be compared directly.
            const auto sceneRect = [](QQuickItem *item) {
                return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            };
            // The title is looked up inside the switch and the description outside it, so both
            // neighbours of the indicator are covered. Rectangles that only touch at an edge do
            // not count as intersecting.
            for (QQuickItem *words : {description, findItem(newsSwitch, QStringLiteral("newsletterTitle"))})
                QVERIFY2(!sceneRect(indicator).intersects(sceneRect(words)), qPrintable(words->objectName()));
            QVERIFY(sceneRect(newsSwitch).contains(sceneRect(indicator)));
        }

        // Tab goes round the sign-in sheet's controls as a user presses it, each in view and named.
        if (!signedIn) {
            const QStringList names = walkReachingEveryControl(m_harness->window(), popupItem);
            // A failed check inside the helper returns from the helper only, not from this
            // function. Without this test the run would go on with a walk that had already failed.
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(names.size() >= 3, qPrintable(names.join(QStringLiteral(", "))));
        }

        // Escape closes it when nothing runs, and the flag follows.
        QTest::keyClick(&m_harness->window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        // Mirrors the checks made on opening: the session's flag must go back to false even though
        // the sheet was closed by a key and not through the session.
        QTRY_VERIFY(!session.isAuthenticationPresented());
        // The focus is back on the control that opened the sheet.
        QCOMPARE(m_harness->window().activeFocusItem(), opener);

        // Opened again, the sheet is made anew and follows what its owner gives it now.
        if (!signedIn) {
            const QString later = QStringLiteral("Sign in to keep this station.");
            // Set on the scene while the sheet is closed. The sheet's contextMessage is bound to
            // it, so the next opening must show this text and not the one from the first time.
            root->setProperty("message", later);
            QMetaObject::invokeMethod(sheet, "open");
            QTRY_VERIFY(sheet->property("opened").toBool());
            QVERIFY(session.isAuthenticationPresented());
            // The item is looked up again because the contents are created anew on each opening,
            // so the pointer from the first opening must not be used any more.
            QTRY_VERIFY((shown = findItem(sheet->property("contentItem").value<QQuickItem *>(), shows)));
            QCOMPARE(shown->property("text").toString(), later);
            QTest::keyClick(&m_harness->window(), Qt::Key_Escape);
            QTRY_VERIFY(!sheet->property("visible").toBool());
            QCOMPARE(m_harness->window().activeFocusItem(), opener);
        }
    }

    // A sheet given no profile page only signs in: once someone is signed in it closes.
    void sheetWithoutProfileCloses()
    {
        auto client = std::make_shared<ScriptedAuthClient>();
        client->setUser(ada);
        ClerkAuthSession session(client);
        QQmlComponent component(&m_harness->engine());
        component.setData("import QtQuick\nimport Tunora.Auth\n"
                          "Item {\n required property QtObject session\n property alias sheet: sheet\n"
                          " AccountSheet { id: sheet; authSession: session }\n}\n", QUrl());
        QQuickItem *root = m_harness->create(component, {{"session", QVariant::fromValue<QObject *>(&session)}}, {900, 720});
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *sheet = root->property("sheet").value<QObject *>();
        // Connected before the sheet is opened, so a close that follows at once is still counted.
        // The test sends no key or click, which means the one signal comes from the sheet closing
        // by itself.
        QSignalSpy closed(sheet, SIGNAL(closed()));
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!sheet->property("visible").toBool());
        QTRY_VERIFY(!session.isAuthenticationPresented());
    }

    // Each screen of the sheet loads without a warning, shows its texts and its busy state, and draws.
    void sheetScreens_data()
    {
        QTest::addColumn<int>("screen"); // 0 main, 1 e-mail form, 2 continuation
        // "kind" and "field" take effect only on screen 2; the other rows give None and an empty
        // field. An empty "busyText" skips the busy part of the test.
        QTest::addColumn<AuthenticationViewModel::ContinuationKind>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("busyText");
        using Kind = AuthenticationViewModel::ContinuationKind;
        QTest::addRow("main screen") << 0 << Kind::None << QString() << "mainScreen"
                                     << QStringList{"Make Tunora yours", "Continue with Google", "Email me Tunora news"} << QString();
        QTest::addRow("e-mail form") << 1 << Kind::None << QString() << "emailSignInScreen"
                                     << QStringList{"Sign in with Email", "Email or Username", "Password", "Sign In", "Back"} << QString();
        QTest::addRow("completion form") << 2 << Kind::ProfileDetails << QString() << "profileDetailsForm"
                                         << QStringList{"Finish signing up", "Username *", "I agree to the Terms of Service and Privacy Policy",
                                                        "Complete Sign Up"}
                                         << "Saving...";
        QTest::addRow("e-mail code") << 2 << Kind::VerificationCode << "email_address" << "verificationCodeForm"
                                     << QStringList{"Verify your email", "Enter the 6-digit code sent to your email:", "Verify Code", "Resend code"}
                                     << "Verifying...";
        // The same form as in the row above, but with another field. The title and the
        // instructions must follow the field, from "email" to "phone number".
        QTest::addRow("phone code") << 2 << Kind::VerificationCode << "phone_number" << "verificationCodeForm"
                                    << QStringList{"Verify your phone", "Enter the 6-digit code sent to your phone number:"} << "Verifying...";
        QTest::addRow("web check") << 2 << Kind::HumanVerification << QString() << "humanVerificationForm"
                                   << QStringList{"Human verification", "Complete Verification"} << "Verifying...";
    }

    void sheetScreens()
    {
        QFETCH(int, screen);
        QFETCH(AuthenticationViewModel::ContinuationKind, kind);
        QFETCH(QString, field);
        QFETCH(QString, shown);
        QFETCH(QStringList, texts);
        QFETCH(QString, busyText);
        auto client = std::make_shared<ScriptedAuthClient>();
        ClerkAuthSession session(client);
        const auto [sheetRoot, sheetModel] = showSheet(session);
        QQuickItem *root = sheetRoot;
        AuthenticationViewModel *model = sheetModel;
        QVERIFY2(root && model, qPrintable(m_sheet->errorString()));
        // One step value serves all continuation rows: the table varies the kind and the field,
        // while the missing requirements and the address stay the same.
        const AuthenticationViewModel::ContinuationStep step{kind, signUpMissing({"username", "legal_accepted"}), SignUpField{field},
                                                             QUrl(QStringLiteral("https://check.example.org/"))};
        if (screen == 1)
            model->showEmailSignIn(true);
        if (screen == 2)
            model->setContinuation(step, std::nullopt, false);
        QTRY_VERIFY(findItem(root, shown));
        for (const QString &text : texts)
            QVERIFY2(showsText(root, text), qPrintable(text));
        const QImage picture = m_harness->window().grabWindow();
        QVERIFY2(countPixelsUnlike(picture, QColor(22, 21, 26)) > 2000, "the screen is blank");
        if (!busyText.isEmpty()) {
            // The same step is set again, now with an error message and the busy flag on. The form
            // has to show both together, and the sheet must refuse to be dismissed while the flag
            // is set.
            model->setContinuation(step, QStringLiteral("Server says no"), true);
            QTRY_VERIFY(showsText(root, busyText));
            QVERIFY(showsText(root, QStringLiteral("Server says no")));
            QVERIFY(!model->canDismissInteractively());
        }
    }

    // The sign-in forms' stops tell assistive tools (and a magnifier that follows them) the part
    // of them that shows in a short window, where the form scrolls under the sheet's top: the
    // text fields, which have an accessible of their own, as much as the buttons.
    void theFormsTellTheBoxesTheyDraw_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("cut");
        // The share of the field to push out of view, handed to scrollPartlyOut. The first row
        // names no field, so it scrolls nothing and its fraction goes unused.
        QTest::addColumn<qreal>("fraction");
        // The password field below the view.
        QTest::addRow("at the top") << 330 << QString() << 0.0;
        QTest::addRow("the e-mail field cut") << 160 << "emailIdentifier" << 0.6;
        QTest::addRow("the e-mail field barely shown") << 160 << "emailIdentifier" << 0.9;
    }

    void theFormsTellTheBoxesTheyDraw()
    {
        QFETCH(int, height);
        QFETCH(QString, cut);
        QFETCH(qreal, fraction);
        // Qt leaves accessibility inactive until an assistive tool asks for it. It is switched on
        // here, before the view is made, so that the items have accessible data to compare.
        QAccessible::setActive(true);
        auto client = std::make_shared<ScriptedAuthClient>();
        ClerkAuthSession session(client);
        const auto [root, model] = showSheet(session, {520, height});
        QVERIFY2(root && model, qPrintable(m_sheet->errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(&m_harness->window()));
        model->showEmailSignIn(true);
        QTRY_VERIFY(findItem(root, QStringLiteral("emailIdentifier")));
        if (!cut.isEmpty()) {
            // The focus on the top bar's Back, which the form does not scroll back to.
            QQuickItem *back = findItem(findItem(root, QStringLiteral("emailSignInTopBar")), QStringLiteral("backButton"));
            // The top bar is searched first and the button inside it second, so a Back button
            // elsewhere in the sheet cannot be taken by mistake.
            QVERIFY(back);
            FocusMoves::give(back, Qt::TabFocusReason);
            QTRY_COMPARE(m_harness->window().activeFocusItem(), back);
            QQuickItem *stop = findItem(root, cut);
            QVERIFY2(stop, qPrintable(cut));
            QVERIFY(scrollPartlyOut(stop, fraction));
            const QRectF part = shownPartOf(stop);
            // Makes sure that the row really tests a cut field: at least 1 unit must show and more
            // than 1 must be hidden. A field 40 high passes with 16 showing, but not with 39.5 or
            // with nothing.
            QVERIFY2(part.height() >= 1 && part.height() < stop->height() - 1,
                     qPrintable(QStringLiteral("%1 shows %2 of %3").arg(cut).arg(part.height()).arg(stop->height())));
        }
        // Polled because the reported boxes may settle after the scroll. An empty list means that
        // no stop reports a box unlike the one drawn, and the message lists those that still
        // differ when the time runs out.
        QTRY_VERIFY2(boxesUnlikeDrawn(root).isEmpty(), qPrintable(boxesUnlikeDrawn(root).join(QStringLiteral("; "))));
    }

    void aBusyStepKeepsItsFocus_data()
    {
        QTest::addColumn<AuthenticationViewModel::ContinuationKind>("kind");
        QTest::addColumn<QString>("button");
        // "idle" and "busy" are accessible names of the same button. The test expects the name to
        // go from the first to the second and back again.
        QTest::addColumn<QString>("idle");
        QTest::addColumn<QString>("busy");
        using Kind = AuthenticationViewModel::ContinuationKind;
        QTest::addRow("Complete Sign Up") << Kind::ProfileDetails << "completeSignUpButton" << "Complete Sign Up" << "Saving...";
        QTest::addRow("Verify Code") << Kind::VerificationCode << "verifyCodeButton" << "Verify Code" << "Verifying...";
        QTest::addRow("Complete Verification") << Kind::HumanVerification << "completeVerificationButton"
                                               << "Complete Verification" << "Verifying...";
    }

    // A continuation step's button pressed from the keyboard keeps the focus while its request
    // runs: a screen reader hears no other control, the button says it is working, and a second
    // press sends nothing more.
    void aBusyStepKeepsItsFocus()
    {
        QFETCH(AuthenticationViewModel::ContinuationKind, kind);
        QFETCH(QString, button);
        QFETCH(QString, idle);
        QFETCH(QString, busy);
        auto client = std::make_shared<ScriptedAuthClient>();
        Wakeup answer;
        // The client keeps a pointer to this local and holds its answer until it is fired, which
        // gives the test time to look at the busy state. The wait therefore has to end before the
        // function returns.
        client->holdContinuation = &answer;
        // The answer must be a refusal. An accepted one could move the sheet on to another step,
        // and there would be no button left to check for focus.
        client->updateFailure = std::make_exception_ptr(
            ClerkAPIError(ClerkAPIErrorRecord{QStringLiteral("form_param_invalid"), QStringLiteral("Server says no"), std::nullopt}, 422));
        // Both kinds of request are refused alike, so the same setup serves the profile form and
        // the code form.
        client->attemptFailure = client->updateFailure;
        ClerkAuthSession session(client);
        const auto [sheetRoot, sheetModel] = showSheet(session);
        QQuickItem *root = sheetRoot;
        // Copied out of the structured binding because the guard below captures the model in a
        // lambda, and before C++20 a lambda may not capture a structured binding.
        AuthenticationViewModel *model = sheetModel;
        QVERIFY2(root && model, qPrintable(m_sheet->errorString()));
        QQuickWindow &window = m_harness->window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The inputs of all the forms are filled in every row, whatever its kind, before the step
        // is shown. The press then has a complete form to submit and is not held back by an empty
        // field.
        model->setProperty("usernameInput", QStringLiteral("ada"));
        model->setProperty("legalAccepted", true);
        model->setProperty("verificationCodeInput", QStringLiteral("123456"));
        model->setContinuation(AuthenticationViewModel::ContinuationStep{kind, signUpMissing({"username", "legal_accepted"}),
                                                                         SignUpField{QStringLiteral("email_address")},
                                                                         QUrl(QStringLiteral("https://check.example.org/"))},
                               std::nullopt, false);
        QQuickItem *pressed = nullptr;
        QTRY_VERIFY((pressed = findItem(root, button)) && pressed->isVisible());
        const auto endWait = qScopeGuard([model, &answer] {
            // Ends whichever wait is open, also when a check fails midway, while the client, the
            // wakeup and the session are still alive. When the test passes, one of the two calls
            // has been made already, so both must tolerate being called with nothing waiting.
            answer.fire();
            model->cancelHumanVerification();
            (void)QTest::qWaitFor([model] { return !model->isSubmittingContinuation(); });
        });
        FocusMoves::give(pressed, Qt::TabFocusReason);
        QTRY_COMPARE(window.activeFocusItem(), pressed);
        QCOMPARE(accessibleName(pressed), idle);
        // Calls are counted from here, so anything the client was asked while the view was being
        // set up does not matter.
        const qsizetype sentBefore = client->calls.size();

        FocusEventLog log;
        QTest::keyClick(&window, Qt::Key_Return);
        QTRY_VERIFY(model->isSubmittingContinuation());
        QTRY_COMPARE(accessibleName(pressed), busy);
        const qsizetype sent = client->calls.size();
        // Exactly one more call than before the press: none would mean that Return did nothing,
        // and two that one press was submitted twice.
        QVERIFY2(sent == sentBefore + 1, qPrintable(client->calls.join(QStringLiteral(", "))));
        QTest::keyClick(&window, Qt::Key_Return);
        QTest::keyClick(&window, Qt::Key_Space);
        QCOMPARE(client->calls.size(), sent);
        QCOMPARE(window.activeFocusItem(), pressed);
        QVERIFY(pressed->property("visualFocus").toBool());
        // Stronger than the focus check above it. If the focus had left the button and come back,
        // the button would hold it now, but the log would show the events.
        QVERIFY2(log.events().isEmpty(), qPrintable(log.describe()));

        // The answer comes back refused: the step stays, its button still focused and ready again.
        if (kind == AuthenticationViewModel::ContinuationKind::HumanVerification)
            model->cancelHumanVerification();
        else
            answer.fire();
        // The web check is ended by cancelling it and the other two kinds by letting the refusal
        // through. Either way the model must leave its submitting state before the button is
        // looked at again.
        QTRY_VERIFY(!model->isSubmittingContinuation());
        QCOMPARE(window.activeFocusItem(), pressed);
        QCOMPARE(accessibleName(pressed), idle);
        QVERIFY2(log.events().isEmpty(), qPrintable(log.describe()));
    }

    // "Resend code" pressed from the keyboard keeps the focus while the new code's wait counts
    // down: it says how long is left, and presses in that time send nothing.
    void resendKeepsItsFocus()
    {
        auto client = std::make_shared<ScriptedAuthClient>();
        ClerkAuthSession session(client);
        const auto [sheetRoot, sheetModel] = showSheet(session);
        QQuickItem *root = sheetRoot;
        AuthenticationViewModel *model = sheetModel;
        QVERIFY2(root && model, qPrintable(m_sheet->errorString()));
        QQuickWindow &window = m_harness->window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // This step has no missing requirements and no address, only the field the code was sent
        // for, which is all this test needs.
        model->setContinuation(AuthenticationViewModel::ContinuationStep{AuthenticationViewModel::ContinuationKind::VerificationCode,
                                                                         signUpMissing({}), SignUpField{QStringLiteral("email_address")}, QUrl()},
                               std::nullopt, false);
        QQuickItem *resend = nullptr;
        QTRY_VERIFY((resend = findItem(root, QStringLiteral("resendCodeButton"))) && resend->isVisible());
        FocusMoves::give(resend, Qt::TabFocusReason);
        QTRY_COMPARE(window.activeFocusItem(), resend);
        QCOMPARE(accessibleName(resend), QStringLiteral("Resend code"));

        FocusEventLog log;
        QTest::keyClick(&window, Qt::Key_Return);
        // Only the start of the name is compared, because the time left at its end changes while
        // the test runs.
        QTRY_VERIFY(accessibleName(resend).startsWith(QStringLiteral("Resend code in ")));
        // Counts this one call by its text instead of the length of the list, so other requests
        // cannot hide or imitate a resend. The count must still be 1 after the two further
        // presses.
        QCOMPARE(client->calls.count(QStringLiteral("emailCode sua_1")), 1);
        QTest::keyClick(&window, Qt::Key_Return);
        QTest::keyClick(&window, Qt::Key_Space);
        QCOMPARE(client->calls.count(QStringLiteral("emailCode sua_1")), 1);
        QCOMPARE(window.activeFocusItem(), resend);
        QVERIFY(resend->property("visualFocus").toBool());
        QVERIFY2(log.events().isEmpty(), qPrintable(log.describe()));
    }

    // The name dialog: hidden for a named user, over everything for a nameless one, busy while saving.
    void nameDialog()
    {
        auto client = std::make_shared<ScriptedAuthClient>();
        ClerkAuthSession session(client);
        QQmlComponent component(&m_harness->engine());
        // The button behind the dialog counts its presses in the root, so a key that leaks through
        // the dialog shows up as a number even if the focus looks right afterwards.
        component.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Tunora.Auth\nimport Tunora.Shell\n"
                          "Rectangle {\n color: AppPalette.background\n required property QtObject session\n"
                          " property alias dialog: dialog\n property int pressedBehind: 0\n"
                          " Button { objectName: \"behindButton\"; text: \"Behind\"; onClicked: ++parent.pressedBehind }\n"
                          " RequireNameDialog { id: dialog; anchors.fill: parent; authSession: session }\n}\n",
                          QUrl());
        QQuickItem *root = m_harness->create(component, {{"session", QVariant::fromValue<QObject *>(&session)}}, {900, 700});
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *dialog = root->property("dialog").value<QQuickItem *>();
        QVERIFY(!dialog->isVisible());
        // The focus is placed behind the dialog before it appears, so the dialog has to take it
        // away and cannot pass merely because nothing else had it.
        findItem(root, QStringLiteral("behindButton"))->forceActiveFocus(Qt::TabFocusReason);
        // The user has a user name but neither of the two name members, which is what makes the
        // dialog appear.
        client->setUser(ClerkUser{QStringLiteral("user_listener"), {}, {}, QStringLiteral("listener"), {}, {}});
        QTRY_VERIFY(dialog->isVisible());
        // Visible comes before fully faded in, so the opacity is waited for too. Otherwise the
        // picture taken later could hold a half-transparent dialog.
        QTRY_COMPARE(dialog->opacity(), 1.0);

        // Modal: Tab and Shift+Tab go round the dialog's own controls, and Space presses nothing
        // behind it.
        QQuickWindow &window = m_harness->window();
        QCOMPARE(window.activeFocusItem(), findItem(root, QStringLiteral("nameInput")));
        // isAncestorOf does not count the item itself, so the focus has to be on something inside
        // the dialog, not on the dialog's root. A window with no focus item counts as outside.
        const auto inDialog = [&] { return window.activeFocusItem() && dialog->isAncestorOf(window.activeFocusItem()); };
        // Four presses go past the end of the dialog's short focus chain, so the way round is
        // tested and not just the first step.
        for (int press = 0; press < 4; ++press) {
            QTest::keyClick(&window, Qt::Key_Tab);
            QVERIFY2(inDialog(), qPrintable(QStringLiteral("Tab %1 left the dialog").arg(press + 1)));
            // Presses whatever Tab has reached. In the name field it types a space instead, which
            // does no harm because the name is set afresh below.
            QTest::keyClick(&window, Qt::Key_Space);
        }
        QTest::keyClick(&window, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(inDialog());
        // Platforms report Shift+Tab either as Tab with the Shift modifier or as a key of its own,
        // so both forms are sent.
        QTest::keyClick(&window, Qt::Key_Backtab);
        QVERIFY(inDialog());
        QCOMPARE(root->property("pressedBehind").toInt(), 0);
        auto *typed = dialog->property("model").value<RequireNameDialogModel *>();
        typed->setNameInput(QStringLiteral("Ana"));
        // With a name, Continue is the second stop; Tab comes back round to the field.
        findItem(root, QStringLiteral("nameInput"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, Qt::Key_Tab);
        QCOMPARE(window.activeFocusItem(), findItem(root, QStringLiteral("continueButton")));
        QTest::keyClick(&window, Qt::Key_Tab);
        QCOMPARE(window.activeFocusItem(), findItem(root, QStringLiteral("nameInput")));
        QTest::keyClick(&window, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(window.activeFocusItem(), findItem(root, QStringLiteral("continueButton")));
        // Emptied again, so that the texts and the picture are checked in the state a nameless
        // user first meets.
        typed->setNameInput(QString());
        for (const char *text : {"What is your name?", "Profile Setup", "Name *", "Continue"})
            QVERIFY2(showsText(root, QString::fromLatin1(text)), text);
        const QImage picture = m_harness->window().grabWindow();
        QVERIFY2(countPixelsUnlike(picture, QColor(22, 21, 26)) > 5000, "the dialog is blank");
        auto *model = dialog->property("model").value<RequireNameDialogModel *>();
        model->setNameInput(QStringLiteral("Ana"));
        // The account update waits: the dialog shows its busy state until it answers.
        Wakeup answer;
        // Must be set before submit(). Otherwise the update could be answered at once, and the
        // busy state would pass before it could be seen. The client points to a local, so the
        // answer is fired before the function ends.
        client->holdUpdateUser = &answer;
        model->submit();
        QTRY_VERIFY(showsText(root, QStringLiteral("Saving...")));
        QVERIFY(!findItem(root, QStringLiteral("continueButton"))->isEnabled());
        answer.fire();
        QTRY_VERIFY(!dialog->isVisible());
        // value(0) gives an empty string for an empty list, so a call that was never made fails
        // the comparison instead of reading out of range. Index 0 also means that nothing else was
        // asked of the client before it.
        QCOMPARE(client->calls.value(0), QStringLiteral("updateUser Ana|<none>"));
    }

    // The newsletter alert opens over the window with its texts; Escape answers "Not now".
    void newsletterAlert()
    {
        auto client = std::make_shared<ScriptedAuthClient>();
        auto repository = std::make_shared<ScriptedProfileRepository>();
        // The default is put in place before the scene is created, since the prompt's model is
        // made by QML and this test has no other way to hand it a repository.
        NewsletterConsentPromptModel::setDefaultProfileRepository(repository);
        ClerkAuthSession session(client);
        QQmlComponent component(&m_harness->engine());
        component.setData("import QtQuick\nimport Tunora.Auth\nimport Tunora.Shell\n"
                          "Rectangle {\n color: AppPalette.background\n required property QtObject session\n"
                          " property alias prompt: prompt\n NewsletterConsentPrompt { id: prompt; anchors.fill: parent; authSession: session }\n}\n",
                          QUrl());
        QQuickItem *root = m_harness->create(component, {{"session", QVariant::fromValue<QObject *>(&session)}}, {900, 700});
        // Cleared right after creation and before the first check that can return, so the setting
        // does not leak into later tests. The model already made goes on using the repository, as
        // the recorded update below shows.
        NewsletterConsentPromptModel::setDefaultProfileRepository(nullptr);
        QVERIFY2(root, qPrintable(component.errorString()));
        // This user has a name, unlike the one in the name dialog's test, so here the prompt is
        // what needs an answer.
        client->setUser(ClerkUser{QStringLiteral("user_kalisa"), QStringLiteral("Eric"), {}, {}, {}, {}});
        // A popup is drawn in the window's overlay and not below the scene's root, so the search
        // for its texts has to start from the window's content item.
        QQuickItem *overlay = m_harness->window().contentItem();
        QTRY_VERIFY(showsText(overlay, QStringLiteral("Stay close to the music")));
        // The title is drawn once, not by the dialog's header and its content both.
        QCOMPARE(countShown(overlay, QStringLiteral("Stay close to the music")), 1);
        QVERIFY(showsText(overlay, QStringLiteral("Yes, subscribe me")));
        QVERIFY(showsText(overlay, QStringLiteral("Not now")));
        QTest::keyClick(&m_harness->window(), Qt::Key_Escape);
        // Escape must be recorded as an answer, not merely close the alert. The list has to hold
        // just this one update, so a second or a different one fails.
        QTRY_COMPARE(repository->updates, QStringList{"false prompt"});
        QTRY_VERIFY(!showsText(overlay, QStringLiteral("Stay close to the music")));
    }

    // A guest's window makes neither onboarding overlay; the first sign-in makes both, a nameless
    // user sees the name dialog, and they stay made after a sign-out.
    void onboardingOverlaysWaitForASignIn()
    {
        auto client = std::make_shared<ScriptedAuthClient>();
        ClerkAuthSession session(client);
        QQmlComponent component(&m_harness->engine());
        component.setData("import QtQuick\nimport Tunora.Auth\n"
                          "Item {\n required property QtObject session\n"
                          " OnboardingOverlays { anchors.fill: parent; authSession: session }\n}\n",
                          QUrl());
        QQuickItem *root = m_harness->create(component, {{"session", QVariant::fromValue<QObject *>(&session)}}, {900, 700});
        QVERIFY2(root, qPrintable(component.errorString()));
        const auto loader = [&](const QString &name) { return findItem(root, name); };
        for (const QString &name : {QStringLiteral("requireNameDialogLoader"), QStringLiteral("newsletterConsentPromptLoader")}) {
            QVERIFY2(loader(name), qPrintable(name));
            // An empty source and a null item together mean that nothing has been loaded, as
            // opposed to loaded and kept hidden.
            QVERIFY2(loader(name)->property("source").toUrl().isEmpty(), qPrintable(name));
            QVERIFY2(!loader(name)->property("item").value<QObject *>(), qPrintable(name));
        }

        client->setUser(ClerkUser{QStringLiteral("user_listener"), {}, {}, QStringLiteral("listener"), {}, {}});
        // Existence is waited for first, because the next line dereferences the result and would
        // crash while the dialog was still missing.
        QTRY_VERIFY(findItem(root, QStringLiteral("requireNameDialog")));
        QTRY_VERIFY(findItem(root, QStringLiteral("requireNameDialog"))->isVisible());
        // The prompt is made for this nameless user too, although the name dialog is what shows.
        // Making an overlay and showing it are separate.
        QTRY_VERIFY(loader(QStringLiteral("newsletterConsentPromptLoader"))->property("item").value<QObject *>());

        client->setUser(std::nullopt);
        // Read without polling: the session has to report the sign-out as soon as the client's
        // user is cleared. Hiding the dialog is allowed to take longer.
        QVERIFY(!session.isSignedIn());
        QTRY_VERIFY(!findItem(root, QStringLiteral("requireNameDialog"))->isVisible());
        // The loaders must keep their items after the sign-out. The dialog may only hide, so a
        // later sign-in finds it already made.
        QVERIFY(loader(QStringLiteral("requireNameDialogLoader"))->property("item").value<QObject *>());
        QVERIFY(loader(QStringLiteral("newsletterConsentPromptLoader"))->property("item").value<QObject *>());
    }

private:
    // The sign-in sheet over `session` alone in a 520×720 window (unless told), and its model;
    // null where either could not be made (m_sheet says why).
    std::pair<QQuickItem *, AuthenticationViewModel *> showSheet(ClerkAuthSession &session, QSize size = {520, 720})
    {
        // Kept in a member and not in a local, because callers read its errorString after this
        // function has returned. A further call replaces it.
        m_sheet = std::make_unique<QQmlComponent>(&m_harness->engine());
        m_sheet->setData("import QtQuick\nimport Tunora.Auth\nimport Tunora.Shell\n"
                         "Rectangle {\n color: AppPalette.background\n required property QtObject session\n"
                         " property alias sheet: sheet\n AuthenticationView { id: sheet; anchors.fill: parent; authSession: session }\n}\n",
                         QUrl());
        QQuickItem *root = m_harness->create(*m_sheet, {{"session", QVariant::fromValue<QObject *>(&session)}}, size);
        if (!root)
            return {nullptr, nullptr};
        // The second pointer is null if the view has no model of this type, even though the scene
        // itself was made. That is why callers check both before going on.
        return {root, root->property("sheet").value<QObject *>()->property("model").value<AuthenticationViewModel *>()};
    }

    // Optional, so that init and cleanup decide exactly when collecting begins and ends,
    // independently of the lifetime of the test object.
    std::optional<WarningCollector> m_warnings;
    std::unique_ptr<QmlHarness> m_harness;
    std::unique_ptr<QQmlComponent> m_sheet;
};

// Supplies main(), which makes the application object and runs the private slots as tests, pairing
// each with the slot of the same name ending in _data if there is one. The moc output is included
// below because the class and its Q_OBJECT macro live in a source file, not in a header.
QTEST_MAIN(TestAuthViews)
#include "tst_authviews.moc"
