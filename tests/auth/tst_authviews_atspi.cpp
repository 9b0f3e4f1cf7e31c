/*
 * Shows the sign-in sheet, the name dialog and the newsletter alert in real windows, then reads
 * and presses their controls through the accessibility bus. The set-up finds the bus and opens one
 * connection that the tests' readers share, so it has to run before any test. Each test builds its
 * own scripted client, session and window, brings the view to the step it needs, and looks the
 * control up on the bus or works out its bus object. It then compares what the bus says, or what a
 * press did, with the state of the item, the model and the scripted client. The helpers that open
 * a view report failure through Qt Test's state, so their callers ask for it before going on.
 */
#include "AtspiBus.h"
#include "FactChanges.h"
#include "AuthenticationViewModel.h"
#include "ClerkAuthSession.h"
#include "NewsletterConsentPromptModel.h"
#include "QmlHarness.h"
#include "ScriptedAuthClient.h"
#include "ScriptedProfileRepository.h"
#include "SkipMissing.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <functional>
#include <optional>

// The QML below is compiled from strings that import these modules by name. Nothing in the C++
// code refers to a statically linked plugin, so without these lines the linker could leave it out
// and the import would fail.
Q_IMPORT_QML_PLUGIN(Tunora_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

// The sign-in sheet in a window, on its e-mail form.
struct EmailForm {
    // The order of the members matters: the session is built from the client, so the client comes
    // first.
    std::shared_ptr<ScriptedAuthClient> client = std::make_shared<ScriptedAuthClient>();
    ClerkAuthSession session{client};
    // Declared after the session and so destroyed before it: the engine and window go while the
    // session that the view's property points to still exists.
    QmlHarness harness;
    // Null until open() has made the view. model() and field() both use it unchecked, so neither
    // may be called before that.
    QQuickItem *view = nullptr;

    QObject *model() const { return view->property("model").value<QObject *>(); }
    // Looked up anew on each call. Leaving the e-mail step removes the form and coming back makes
    // other items, so a pointer kept across that change would dangle.
    QQuickItem *field(const QString &objectName) const { return findItem(view, objectName); }
};

// A failing QVERIFY returns from this function only, not from the test that called it. Callers
// must therefore check QTest::currentTestFailed() before they touch the view, which may still be
// null.
void open(EmailForm &form)
{
    QQmlComponent component(&form.harness.engine());
    component.setData("import QtQuick\nimport Tunora.Auth\n"
                      "AuthenticationView { required property QtObject session; authSession: session }\n", QUrl());
    // `session` is a required property, so it must be given at creation; setting it afterwards
    // would be too late and no view would be made.
    form.view = form.harness.create(component, {{"session", QVariant::fromValue<QObject *>(&form.session)}}, {480, 640});
    QVERIFY2(form.view, qPrintable(component.errorString()));
    form.harness.window().requestActivate();
    // Items get active focus only in an active window, and the focus and typing tests rely on it.
    QVERIFY(QTest::qWaitForWindowActive(&form.harness.window()));
    // Called by name, so QVERIFY also catches a method that is missing or takes other arguments.
    // The form's items may appear later than the call returns, hence the wait for the password
    // field.
    QVERIFY(QMetaObject::invokeMethod(form.model(), "showEmailSignIn", Q_ARG(bool, true)));
    QTRY_VERIFY(form.field(QStringLiteral("emailPassword")));
}

// What a user types, one key at a time, handed to the window as the keyboard's events: the
// platform's input method would take part in the way through the application, and on a virtual
// X server it drops some of them.
void type(QQuickWindow &window, const QString &text)
{
    // Goes by UTF-16 unit, so a character outside the basic plane would arrive as two halves. The
    // text typed in this test has none.
    for (const QChar character : text) {
        // Qt's key codes for Latin letters are the code points of the capitals: ø, U+00F8, becomes
        // U+00D8, which is Qt::Key_Ooblique. The field takes its text from the event's string, not
        // from the key.
        const auto key = Qt::Key(character.toUpper().unicode());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
        // sendEvent delivers before it returns, so the whole text has been handled once type() is
        // done and the caller can compare without waiting.
        QCoreApplication::sendEvent(&window, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(&window, &release);
    }
}

// Where the sign-in sheet stands when a control of it is pressed.
enum class SheetStep { Providers, BrowserWait, UnopenedPage, Email, ProfileDetails, ProfileReady, Code, WebCheck, WebCheckWaiting };

// What the sheet and its flows have done so far, one fact a line; the sheet's view and its model
// go when it closes.
QStringList signInFacts(const AuthenticationViewModel *model, const ScriptedAuthClient &client, const QObject &sheet)
{
    QStringList facts;
    for (const QString &call : client.calls)
        facts.append(QStringLiteral("call ") + call);
    // The sheet is taken by reference and must outlive its closing, unlike the model, which is
    // passed as a pointer that may be null.
    if (!sheet.property("opened").toBool())
        facts.append(QStringLiteral("sheet closed"));
    // The clipboard belongs to the desktop and not to the sheet, so text left by an earlier case
    // would count as a fact here. The caller empties it before each round.
    if (const QString copied = QGuiApplication::clipboard()->text(); !copied.isEmpty())
        facts.append(QStringLiteral("copied ") + copied);
    // With the model gone its facts drop out of the list and so count as removed. Closing the
    // sheet on the e-mail step therefore reads "+sheet closed; -e-mail step".
    if (!model)
        return facts;
    if (model->isShowingEmailSignIn())
        facts.append(QStringLiteral("e-mail step"));
    if (model->isWaitingForBrowserSignIn())
        facts.append(QStringLiteral("waiting for the browser"));
    if (model->isWaitingForBrowser())
        facts.append(QStringLiteral("waiting for the web check"));
    // One fact for every kind of continuation: a move from one kind to another does not show, only
    // entering or leaving them.
    if (model->continuationKind() != AuthenticationViewModel::ContinuationKind::None)
        facts.append(QStringLiteral("continuing"));
    if (model->property("legalAccepted").toBool())
        facts.append(QStringLiteral("terms accepted"));
    if (model->property("newsletterOptIn").toBool())
        facts.append(QStringLiteral("news wanted"));
    if (model->hasErrorMessage())
        facts.append(QStringLiteral("error ") + model->property("errorMessage").toString());
    return facts;
}

} // namespace

// The data table stores each step in a QVariant, which needs the type known to the meta-type
// system. The macro specializes a template and has to stand outside any namespace.
Q_DECLARE_METATYPE(SheetStep)

// What a screen reader hears of the sign-in sheet, read through the accessibility bus rather
// than from the process: a name the process holds can be lost on the way.
class TestAuthViewsAtspi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once, before the other test functions, which then use m_address and m_bus
    // without checking them again.
    void initTestCase()
    {
        // QtDBus can read a reply into a custom type only once that type is registered, so this
        // comes before any call on the bus.
        registerAtspiTypes();
        // The whole of this test: without the bus nothing here can be checked.
        m_address = accessibilityBusAddress();
        if (m_address.isEmpty())
            TUNORA_SKIP_MISSING("No accessibility bus in this session (at-spi2-core).");
        // A connection under its own name, separate from the one the application's accessibility
        // bridge uses, so the test asks as another client of the bus would.
        m_bus.emplace(QDBusConnection::connectToBus(m_address, QStringLiteral("atspi-reader")));
        QVERIFY(m_bus->isConnected());
    }

    void theEmailFormsFieldsAreNamedOnTheBus()
    {
        EmailForm form;
        open(form);
        if (QTest::currentTestFailed())
            return;
        QQuickItem *password = form.field(QStringLiteral("emailPassword"));
        form.field(QStringLiteral("emailIdentifier"))->setProperty("text", QStringLiteral("ada"));
        password->setProperty("text", QStringLiteral("hunter2"));

        AtspiReader reader(*m_bus);
        // The children of the registry's root object are the applications that have registered on
        // the bus; the search goes down from there.
        const AtspiObject registry{QStringLiteral("org.a11y.atspi.Registry"),
                                   QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
        QStringList fields;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     // The lambda runs again on every retry, so the list starts
                                     // empty each time; otherwise fields found earlier would be
                                     // counted twice.
                                     fields.clear();
                                     for (const AtspiObject &application : reader.children(registry)) {
                                         // Passes over an entry that belongs to the reader's own
                                         // connection.
                                         if (application.service == m_bus->baseService())
                                             continue;
                                         reader.collect(application, {QStringLiteral("text"), QStringLiteral("password text")},
                                                        fields);
                                     }
                                     // The form has two fields, one of each role. Other
                                     // applications on the bus may add theirs, so the checks below
                                     // look for single entries instead of comparing the whole
                                     // list.
                                     return fields.size() >= 2;
                                 })(),
                                 30'000);
        // Named, and the password read as the screen shows it: one bullet a character.
        QVERIFY2(fields.contains(QStringLiteral("text: Email or Username: ada")), qPrintable(fields.join(u" | ")));
        const QString bullets = password->property("displayText").toString();
        // "hunter2" has seven characters, so seven bullets are due. The next check makes sure that
        // they are not the plain text, which would be just as long.
        QCOMPARE(bullets.size(), 7);
        QVERIFY(!bullets.contains(u'h'));
        QVERIFY2(fields.contains(QStringLiteral("password text: Password: ") + bullets), qPrintable(fields.join(u" | ")));
    }

    // A screen reader's review and its "focus this" reach each field as a whole: the box it is
    // told is the field's, not that of the text in it, and grabFocus or the field's one action
    // put the focus there.
    void fieldsTakeFocusAndReportTheirBox_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        // The field that holds the focus before each request, so that focus arriving in the tested
        // field can only come from that request.
        QTest::addColumn<QString>("otherField");

        QTest::addRow("e-mail, empty") << "emailIdentifier" << "text" << "Email or Username" << "emailPassword";
        QTest::addRow("password, empty") << "emailPassword" << "password text" << "Password" << "emailIdentifier";
    }

    void fieldsTakeFocusAndReportTheirBox()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, role);
        QFETCH(QString, name);
        QFETCH(QString, otherField);
        EmailForm form;
        open(form);
        if (QTest::currentTestFailed())
            return;
        QQuickItem *field = form.field(objectName);
        QQuickItem *other = form.field(otherField);
        QVERIFY(field && other);

        AtspiReader reader(*m_bus);
        std::optional<AtspiObject> object;
        // The application and its fields may turn up on the bus some time after the window does,
        // so the search is repeated. The object found by the last try is kept for the requests
        // below.
        QTRY_VERIFY_WITH_TIMEOUT((object = reader.findInApplications(role, name)).has_value(), 30'000);
        // The box expected is the whole item's: its top left corner in screen coordinates, with
        // its width and height rounded to whole pixels as the bus reports integers.
        const QRect box(field->mapToGlobal(QPointF(0, 0)).toPoint(), QSize(qRound(field->width()), qRound(field->height())));
        const std::optional<QRect> extents = reader.extents(*object);
        QVERIFY(extents);
        QCOMPARE(*extents, box);

        other->forceActiveFocus(Qt::TabFocusReason);
        // Shows that the focus really left; without this the wait after GrabFocus could pass
        // although the request did nothing.
        QVERIFY(!field->hasActiveFocus());
        QVERIFY(reader.ask(*object, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus")));
        QTRY_VERIFY(field->hasActiveFocus());

        // Moved away once more, so that the action has to bring the focus back by itself and does
        // not profit from GrabFocus.
        other->forceActiveFocus(Qt::TabFocusReason);
        const QStringList actions = reader.actionNames(*object);
        // The list must hold this one name and nothing else, which also makes sure that index 0,
        // passed to DoAction below, is SetFocus.
        QCOMPARE(actions, QStringList{QStringLiteral("SetFocus")});
        QVERIFY(reader.ask(*object, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {0}));
        QTRY_VERIFY(field->hasActiveFocus());
    }

    // Nothing of a password reaches the bus, whether code sets the field's text (the form made
    // again from the model's value, the model's value changed or cleared) or the user types it;
    // the field's changes are still heard, masked as the screen shows them.
    void noEventCarriesThePassword()
    {
        // None of these five characters occurs in the addresses this test enters, so even a single
        // one of them in an event gives the password away. Each is one UTF-16 unit, which keeps
        // the count of bullets equal to the size of the string.
        const QString secret = QStringLiteral("Ж§ø☂Æ");
        EmailForm form;
        open(form);
        if (QTest::currentTestFailed())
            return;
        // Listening starts before the password is first set, so that none of the ways it gets into
        // the field goes unheard.
        EventListener listener(m_address);
        QVERIFY(listener.listen());

        // The bridge learns of the listener on its own time: the e-mail field's text, set until a
        // change of it is heard, says when the bridge sends text events.
        QQuickItem *identifier = form.field(QStringLiteral("emailIdentifier"));
        int attempt = 0;
        const auto isAnAttempt = [](const QString &text) { return text.startsWith(u"ada+") && text.endsWith(u"@tunora.test"); };
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     // The number makes each text new, as setting the text a field
                                     // already has changes nothing and sends no event.
                                     identifier->setProperty("text", QStringLiteral("ada+%1@tunora.test").arg(++attempt));
                                     return listener.heard(QStringLiteral("Object.TextChanged"), isAnAttempt);
                                 })(),
                                 30'000);

        QObject *model = form.model();
        // The first way in: the model's value changes while the form is shown, and the field must
        // follow at once.
        QVERIFY(model->setProperty("emailLoginPassword", secret));
        QCOMPARE(form.field(QStringLiteral("emailPassword"))->property("text").toString(), secret);
        // The form made again shows the model's value.
        QVERIFY(QMetaObject::invokeMethod(model, "showEmailSignIn", Q_ARG(bool, false)));
        // Waits until the old field is gone. Otherwise the lookup after the next call could return
        // the item about to be destroyed, not the one made from the model's value.
        QTRY_VERIFY(!form.field(QStringLiteral("emailPassword")));
        QVERIFY(QMetaObject::invokeMethod(model, "showEmailSignIn", Q_ARG(bool, true)));
        QQuickItem *password = nullptr;
        QTRY_VERIFY(password = form.field(QStringLiteral("emailPassword")));
        QCOMPARE(password->property("text").toString(), secret);
        // Emptied first, since typing would otherwise add to the secret that the form was made
        // with and the comparison below would see it twice.
        password->setProperty("text", QString());
        // The window passes key events to the item that has active focus, so without this the
        // typed text would not reach the field.
        password->forceActiveFocus(Qt::TabFocusReason);
        type(form.harness.window(), secret);
        QCOMPARE(password->property("text").toString(), secret);
        QCOMPARE(model->property("emailLoginPassword").toString(), secret);
        // Clearing through the model after the user has typed shows that the field still follows
        // the model: typing must not have cut the link between them.
        QVERIFY(model->setProperty("emailLoginPassword", QString()));
        QCOMPARE(password->property("text").toString(), QString());

        // The bridge sends in order: once this change is heard, every event before it has been.
        identifier = form.field(QStringLiteral("emailIdentifier"));
        // The form was made again in between, so the e-mail field is looked up afresh before this
        // last change marks the end of the events to check.
        identifier->setProperty("text", QStringLiteral("done@tunora.test"));
        QTRY_VERIFY_WITH_TIMEOUT(listener.heard(QStringLiteral("Object.TextChanged"),
                                                [](const QString &text) { return text == u"done@tunora.test"; }),
                                 30'000);

        // Goes through the events of every kind the listener recorded, not just text changes, and
        // through each string they carry.
        for (const EventListener::Event &event : listener.events()) {
            for (const QString &text : event.strings) {
                // One character is enough to fail. The secret is typed key by key, so a leak could
                // come as five events with one character each, and a search for the whole word
                // would miss it.
                const bool leaks = std::any_of(secret.cbegin(), secret.cend(), [&](QChar c) { return text.contains(c); });
                QVERIFY2(!leaks, qPrintable(event.kind + QStringLiteral(" carries ") + text));
            }
        }
        // Five bullets for the five characters, made with the field's own mask character.
        const QString masked(secret.size(), password->property("passwordCharacter").toString().front());
        // The counterpart to the loop above, which would also pass if the field had sent nothing:
        // the masked text must have been heard.
        QVERIFY(listener.heard(QStringLiteral("Object.TextChanged"), [&](const QString &text) { return text == masked; }));
    }

    // The account sheet, the dialog a screen reader is in, carries a name on the bus: "Sign in",
    // then the title of the step it shows.
    void theSignInSheetIsANamedDialogOnTheBus()
    {
        auto client = std::make_shared<ScriptedAuthClient>();
        ClerkAuthSession session(client);
        QmlHarness harness;
        QQuickItem *content = nullptr;
        openAccountSheet(harness, session, content);
        if (QTest::currentTestFailed())
            return;
        // The sheet must first stand on its opening step, with the buttons for the ways to sign
        // in, as the first name expected is the one for that step.
        QTRY_VERIFY(findItem(content, QStringLiteral("emailButton")));

        AtspiReader reader(*m_bus);
        // ATSPI_ROLE_DIALOG
        const QString dialog = QStringLiteral("16");
        QTRY_VERIFY_WITH_TIMEOUT(reader.findInApplications(dialog, QStringLiteral("Sign in")), 30'000);
        QObject *model = findItem(content, QStringLiteral("authenticationView"))->property("model").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(model, "showEmailSignIn", Q_ARG(bool, true)));
        // The dialog is searched for again under its new name: the title must change on the bus
        // while the sheet stays open, not only when it opens.
        QTRY_VERIFY_WITH_TIMEOUT(reader.findInApplications(dialog, QStringLiteral("Sign in with Email")), 30'000);
    }

    // The newsletter switch of the sign-in sheet, pressed by voice control or switch access
    // through the Action interface, changes the choice as Space does.
    void theNewsletterSwitchTakesAPress()
    {
        auto client = std::make_shared<ScriptedAuthClient>();
        ClerkAuthSession session(client);
        QmlHarness harness;
        QQuickItem *content = nullptr;
        openAccountSheet(harness, session, content);
        if (QTest::currentTestFailed())
            return;
        QQuickItem *newsletter = nullptr;
        // The item may exist before it is shown, so both are waited for; a press is meant for a
        // switch the user can see.
        QTRY_VERIFY((newsletter = findItem(content, QStringLiteral("newsletterSwitch"))) && newsletter->isVisible());
        QObject *model = findItem(content, QStringLiteral("authenticationView"))->property("model").value<QObject *>();
        QVERIFY(model);
        // Read and not assumed, so the test holds whichever way the switch starts.
        const bool before = model->property("newsletterOptIn").toBool();

        AtspiReader reader(*m_bus);
        const auto application = reader.application();
        QVERIFY(application);
        // The object on the bus is worked out from the application's entry and the id Qt gave the
        // item's accessible interface. That names exactly this switch, without a search by role
        // and name.
        const AtspiObject said = AtspiReader::objectOf(*application, QAccessible::uniqueId(QAccessible::queryAccessibleInterface(newsletter)));
        QVERIFY(reader.doAction(said, QStringLiteral("Press")));
        // Compared without a wait: the choice must have changed by the time doAction returns.
        // Model and switch are both checked, as one could move without the other.
        QCOMPARE(model->property("newsletterOptIn").toBool(), !before);
        QCOMPARE(newsletter->property("checked").toBool(), !before);
        // A second press must undo the first, which shows that Press toggles the choice and does
        // not merely turn it on.
        QVERIFY(reader.doAction(said, QStringLiteral("Press")));
        QCOMPARE(model->property("newsletterOptIn").toBool(), before);
    }

    // The name dialog's Continue, pressed by voice control or switch access through the Action
    // interface, saves the name as a click does.
    void theNameDialogsContinueTakesAPress()
    {
        auto client = std::make_shared<ScriptedAuthClient>();
        ClerkAuthSession session(client);
        QmlHarness harness;
        QQmlComponent component(&harness.engine());
        // The dialog sits inside a plain item that fills the window, and the alias lets the test
        // reach it from the root.
        component.setData("import QtQuick\nimport Tunora.Auth\n"
                          "Item {\n required property QtObject session\n property alias dialog: dialog\n"
                          " RequireNameDialog { id: dialog; anchors.fill: parent; authSession: session }\n}\n", QUrl());
        QQuickItem *root = harness.create(component, {{"session", QVariant::fromValue<QObject *>(&session)}}, {900, 700});
        QVERIFY2(root, qPrintable(component.errorString()));
        harness.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&harness.window()));
        auto *dialog = root->property("dialog").value<QQuickItem *>();
        // The dialog is not opened by hand: it has to appear by itself when the session gets this
        // user.
        client->setUser(ClerkUser{QStringLiteral("user_listener"), {}, {}, QStringLiteral("listener"), {}, {}});
        QTRY_VERIFY(dialog->isVisible());
        dialog->property("model").value<QObject *>()->setProperty("nameInput", QStringLiteral("Ana"));
        QQuickItem *continueButton = findItem(root, QStringLiteral("continueButton"));
        // The button becomes usable as a result of the name entered above, so the press waits for
        // that.
        QTRY_VERIFY(continueButton->isEnabled());

        AtspiReader reader(*m_bus);
        const auto application = reader.application();
        QVERIFY(application);
        const AtspiObject said = AtspiReader::objectOf(*application, QAccessible::uniqueId(QAccessible::queryAccessibleInterface(continueButton)));
        QVERIFY(reader.doAction(said, QStringLiteral("Press")));
        // value(0) gives an empty string while no call has been made, so the retries can begin
        // before the list has an entry.
        QTRY_COMPARE(client->calls.value(0), QStringLiteral("updateUser Ana|<none>"));
        QTRY_VERIFY(!dialog->isVisible());
    }

    // Voice control, switch access and a screen reader's "activate" press through the Action
    // interface: every control of the sign-in sheet does on Press what a click does, step by step.
    void theSignInSheetsControlsTakePress_data()
    {
        QTest::addColumn<SheetStep>("step");
        QTest::addColumn<QString>("control");
        // What the press must change, in the order the facts are listed: "+" for a fact that
        // appears, "-" for one that goes, with "; " between them.
        QTest::addColumn<QString>("changes");

        QTest::newRow("Continue with Google") << SheetStep::Providers << "googleButton" << "+call google; +waiting for the browser";
        QTest::newRow("Continue with Apple") << SheetStep::Providers << "appleButton" << "+call apple; +waiting for the browser";
        QTest::newRow("Continue with Email") << SheetStep::Providers << "emailButton" << "+e-mail step";
        QTest::newRow("Close") << SheetStep::Providers << "closeButton" << "+sheet closed";
        QTest::newRow("the news switch") << SheetStep::Providers << "newsletterSwitch" << "+news wanted";
        QTest::newRow("the browser wait's Cancel") << SheetStep::BrowserWait << "cancelBrowserSignInButton" << "-waiting for the browser";
        // The sheet is already waiting for the browser before this press, so that fact does not
        // change and only the copied address is expected.
        QTest::newRow("Copy Address") << SheetStep::UnopenedPage << "copyBrowserPageButton" << "+copied https://accounts.example.org/o?a=1";
        QTest::newRow("the e-mail step's Back") << SheetStep::Email << "backButton" << "-e-mail step";
        QTest::newRow("the e-mail step's Close") << SheetStep::Email << "closeButton" << "+sheet closed; -e-mail step";
        // The error comes from the scripted answer set for every case, whose status asks for a
        // second factor. The row thus shows that the call was made and that its answer reached the
        // sheet.
        QTest::newRow("Sign In") << SheetStep::Email << "emailSignInButton"
                                 << "+call signIn ada hunter2; +error Sign in requires an additional step: Second factor authentication required.";
        QTest::newRow("the terms' box") << SheetStep::ProfileDetails << "legalAcceptedInput" << "+terms accepted";
        // Starts from the same continuation as the terms' box, but with the terms already
        // accepted, and so "legal_accepted=true" is part of the call.
        QTest::newRow("Complete Sign Up") << SheetStep::ProfileReady << "completeSignUpButton"
                                          << "+call update sua_1 username=ada&legal_accepted=true";
        QTest::newRow("a continuation's Back") << SheetStep::ProfileDetails << "backButton" << "-continuing";
        QTest::newRow("a continuation's Close") << SheetStep::ProfileDetails << "closeButton" << "+sheet closed; -continuing";
        QTest::newRow("Verify Code") << SheetStep::Code << "verifyCodeButton" << "+call attempt sua_1 email_code 123456";
        QTest::newRow("Resend code") << SheetStep::Code << "resendCodeButton" << "+call emailCode sua_1";
        QTest::newRow("Complete Verification") << SheetStep::WebCheck << "completeVerificationButton"
                                               << "+call open https://check.example.org/; +waiting for the web check";
        QTest::newRow("the web check's Cancel") << SheetStep::WebCheckWaiting << "cancelVerificationButton"
                                                << "-waiting for the web check";
    }

    void theSignInSheetsControlsTakePress()
    {
        QFETCH(SheetStep, step);
        QFETCH(QString, control);
        QFETCH(QString, changes);
        // Space first, to show what the control does; Press must do the same.
        for (const bool byPress : {false, true}) {
            // Each round gets its own client, session and window, so that what Space did cannot be
            // taken for the work of Press.
            auto client = std::make_shared<ScriptedAuthClient>();
            // Keeps a browser sign-in waiting once it has started, so the facts about waiting hold
            // still long enough to be compared.
            client->browserNeverReturns = true;
            client->signInAnswer.status = QStringLiteral("needs_second_factor");
            ClerkAuthSession session(client);
            QmlHarness harness;
            QQuickItem *content = nullptr;
            QObject *sheet = nullptr;
            openAccountSheet(harness, session, content, &sheet);
            if (QTest::currentTestFailed())
                return;
            // A QPointer, because closing the sheet destroys the model: it then turns null, which
            // both signInFacts and the clean-up below check for.
            const QPointer model = findItem(content, QStringLiteral("authenticationView"))->property("model").value<AuthenticationViewModel *>();
            QVERIFY(model);
            // A flow left waiting ends with the case, its task with it.
            const auto endWaits = qScopeGuard([model] {
                // Runs when the round ends, also when a failed check returns early. The guard is
                // declared after the client, session and harness, so all three still exist while
                // it cancels the flows.
                if (!model)
                    return;
                model->cancelBrowserSignIn();
                model->cancelHumanVerification();
                // Runs the event loop until neither flow waits or the model is gone. The result is
                // dropped, since this is clean-up and not a check.
                static_cast<void>(QTest::qWaitFor([model] { return !model || (!model->isWaitingForBrowserSignIn() && !model->isWaitingForBrowser()); }));
            });
            // Without this, the address copied in the Space round would already be among the facts
            // before the Press round, and "+copied" would not show up there.
            QGuiApplication::clipboard()->clear();
            const AuthenticationViewModel::ContinuationStep details{AuthenticationViewModel::ContinuationKind::ProfileDetails,
                                                                    signUpMissing({"username", "legal_accepted"}), {}, {}};
            // No field is missing here; what remains is an e-mail address to verify, so the sheet
            // asks for its code.
            const AuthenticationViewModel::ContinuationStep code{AuthenticationViewModel::ContinuationKind::VerificationCode,
                                                                 signUpMissing({}), SignUpField{QStringLiteral("email_address")}, {}};
            const AuthenticationViewModel::ContinuationStep check{AuthenticationViewModel::ContinuationKind::HumanVerification,
                                                                  signUpMissing({}), {}, QUrl(QStringLiteral("https://check.example.org/"))};
            switch (step) {
            case SheetStep::Providers:
                break;
            case SheetStep::BrowserWait:
            case SheetStep::UnopenedPage:
                model->startGoogleSignIn();
                QTRY_VERIFY(model->isWaitingForBrowserSignIn());
                // The client's signal is sent by hand to stand for a browser that could not be
                // opened, which brings up the page's address and the button that copies it.
                if (step == SheetStep::UnopenedPage)
                    Q_EMIT client->browserNotOpened(QUrl(QStringLiteral("https://accounts.example.org/o?a=1")));
                break;
            case SheetStep::Email:
                model->showEmailSignIn(true);
                model->setProperty("emailLoginIdentifier", QStringLiteral("ada"));
                model->setProperty("emailLoginPassword", QStringLiteral("hunter2"));
                break;
            case SheetStep::ProfileDetails:
            case SheetStep::ProfileReady:
                model->setContinuation(details, std::nullopt, false);
                model->setProperty("usernameInput", QStringLiteral("ada"));
                // Left off for ProfileDetails, so that ticking the box has something to change,
                // and set for ProfileReady, where the form is to be sent.
                model->setProperty("legalAccepted", step == SheetStep::ProfileReady);
                break;
            case SheetStep::Code:
                model->setContinuation(code, std::nullopt, false);
                model->setProperty("verificationCodeInput", QStringLiteral("123456"));
                break;
            case SheetStep::WebCheck:
            case SheetStep::WebCheckWaiting:
                model->setContinuation(check, std::nullopt, false);
                if (step == SheetStep::WebCheckWaiting) {
                    // Starts the check during set-up, so its "call open" is already among the
                    // facts before the press and Cancel has only the waiting to end.
                    model->completeHumanVerification();
                    QTRY_VERIFY(model->isWaitingForBrowser());
                }
                break;
            }
            QQuickItem *pressed = nullptr;
            // A control that is hidden or disabled would not answer, and this tells such a set-up
            // problem apart from a press without effect.
            QTRY_VERIFY2((pressed = findItem(content, control)) && pressed->isVisible() && pressed->isEnabled(),
                         qPrintable(control));
            // Taken after the step is set up, so that the calls this took, such as "call google"
            // for the browser wait, do not count as changes.
            const QStringList before = signInFacts(model, *client, *sheet);
            if (byPress) {
                AtspiReader reader(*m_bus);
                const auto application = reader.application();
                QVERIFY(application);
                const AtspiObject said =
                    AtspiReader::objectOf(*application, QAccessible::uniqueId(QAccessible::queryAccessibleInterface(pressed)));
                QVERIFY2(reader.doAction(said, QStringLiteral("Press")), qPrintable(control));
            } else {
                // Space goes to the item with the focus, so the control must have it before the
                // key is sent.
                pressed->forceActiveFocus(Qt::TabFocusReason);
                QTest::keyClick(&harness.window(), Qt::Key_Space);
            }
            // Not QTRY_COMPARE, whose failure waits as long again to say when it would have passed.
            static_cast<void>(QTest::qWaitFor([&] { return factChanges(before, signInFacts(model, *client, *sheet)) == changes; }));
            QVERIFY2(factChanges(before, signInFacts(model, *client, *sheet)) == changes,
                     qPrintable((byPress ? QStringLiteral("Press: ") : QStringLiteral("Space: "))
                                + factChanges(before, signInFacts(model, *client, *sheet))));
        }
    }

    // The newsletter alert's two answers, pressed through the Action interface, answer as a click
    // does.
    void theNewsletterAlertsAnswersTakePress_data()
    {
        QTest::addColumn<QString>("control");
        // The one entry the repository must record: the answer as true or false, then the word
        // "prompt".
        QTest::addColumn<QString>("saved");
        QTest::newRow("Not now") << "notNowButton" << "false prompt";
        QTest::newRow("Yes, subscribe me") << "subscribeButton" << "true prompt";
    }

    void theNewsletterAlertsAnswersTakePress()
    {
        QFETCH(QString, control);
        QFETCH(QString, saved);
        auto client = std::make_shared<ScriptedAuthClient>();
        auto repository = std::make_shared<ScriptedProfileRepository>();
        // The default has to be in place before the component is created, as the prompt's model is
        // made with it and is given no repository of its own.
        NewsletterConsentPromptModel::setDefaultProfileRepository(repository);
        ClerkAuthSession session(client);
        QmlHarness harness;
        QQmlComponent component(&harness.engine());
        component.setData("import QtQuick\nimport Tunora.Auth\n"
                          "Item {\n required property QtObject session\n"
                          " NewsletterConsentPrompt { anchors.fill: parent; authSession: session }\n}\n",
                          QUrl());
        QQuickItem *root = harness.create(component, {{"session", QVariant::fromValue<QObject *>(&session)}}, {900, 700});
        // Put back straight after creation and ahead of the checks, so that a failure below cannot
        // leave this test's repository as the default for other tests.
        NewsletterConsentPromptModel::setDefaultProfileRepository(nullptr);
        QVERIFY2(root, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
        client->setUser(ClerkUser{QStringLiteral("user_kalisa"), QStringLiteral("Eric"), {}, {}, {}, {}});
        QQuickItem *answer = nullptr;
        // Searched from the window's content item and not from `root`, which also finds an answer
        // shown outside the item that declares the prompt.
        QTRY_VERIFY((answer = findItem(harness.window().contentItem(), control)) && answer->isVisible());

        AtspiReader reader(*m_bus);
        const auto application = reader.application();
        QVERIFY(application);
        const AtspiObject said = AtspiReader::objectOf(*application, QAccessible::uniqueId(QAccessible::queryAccessibleInterface(answer)));
        QVERIFY(reader.doAction(said, QStringLiteral("Press")));
        // The whole list is compared, so one press must save exactly once; a second update already
        // there would fail the test.
        QTRY_COMPARE(repository->updates, QStringList{saved});
    }

private:
    // Opens the account sheet over `session` in `harness`'s window; `content` is what it shows,
    // `opened` (where given) the sheet.
    static void openAccountSheet(QmlHarness &harness, ClerkAuthSession &session, QQuickItem *&content, QObject **opened = nullptr)
    {
        QQmlComponent component(&harness.engine());
        component.setData("import QtQuick\nimport Tunora.Auth\n"
                          "Item {\n required property QtObject session\n property alias sheet: sheet\n"
                          " AccountSheet { id: sheet; authSession: session }\n}\n", QUrl());
        QQuickItem *root = harness.create(component, {{"session", QVariant::fromValue<QObject *>(&session)}}, {900, 720});
        // As in open(), a failure here ends only this helper and leaves `content` as it was, so
        // callers check for a failed test before using it.
        QVERIFY2(root, qPrintable(component.errorString()));
        harness.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&harness.window()));
        auto *sheet = root->property("sheet").value<QObject *>();
        QMetaObject::invokeMethod(sheet, "open");
        // Opening may take a while, and the content is handed out only once the sheet says it is
        // open.
        QTRY_VERIFY(sheet->property("opened").toBool());
        content = sheet->property("contentItem").value<QQuickItem *>();
        if (opened)
            *opened = sheet;
    }

    // Kept besides the connection because the event listener is given the address and not m_bus.
    QString m_address;
    // Empty until the set-up fills it, as a QDBusConnection cannot be made without saying to what.
    // The tests dereference it directly and so depend on initTestCase.
    std::optional<QDBusConnection> m_bus;
};

// The environment variable must be set before the application object is built. The test object is
// declared after the application and so destroyed first, its bus connection with it. The exit code
// is Qt Test's result, zero when nothing failed.
int main(int argc, char *argv[])
{
    // The bridge to the accessibility bus starts with the application only when asked to, or
    // when a screen reader runs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication application(argc, argv);
    TestAuthViewsAtspi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_authviews_atspi.moc"
