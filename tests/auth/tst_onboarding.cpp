#include "CatalogError.h"
#include "ClerkAuthSession.h"
#include "FixtureServer.h"
#include "NewsletterConsentPromptModel.h"
#include "RecommendationsError.h"
#include "RequireNameDialogModel.h"
#include "ScriptedAuthClient.h"
#include "ScriptedProfileRepository.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"
#include "WebProfileRepository.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;

namespace {

// Only the id and the two names matter to these tests, so the other three fields stay absent.
// Passing nullopt for a name means the account has none, which differs from a name made of spaces.
ClerkUser userNamed(const QString &id, std::optional<QString> first, std::optional<QString> last)
{
    return ClerkUser{id, std::move(first), std::move(last), std::nullopt, std::nullopt, std::nullopt};
}

// The session the repositories see, with a token a test chooses.
class TokenSession final : public AuthSession {
public:
    bool isSignedIn() const override { return signedIn; }
    // Completes at once with the token held at the time of the call, so a test may change the
    // token between two calls on the same repository. The stop token is ignored because nothing
    // here waits.
    QCoro::Task<std::optional<QString>> sessionToken(std::stop_token) override
    {
        std::optional<QString> copy = token;
        co_return copy;
    }
    bool signedIn = true;
    // Absent and empty are separate states, and both must lead to no request being sent.
    std::optional<QString> token = QStringLiteral("tok");
};

// The profile service on a fixture server, as the app makes it.
std::shared_ptr<WebProfileRepository> profilesOn(FixtureServer &server,
                                                 std::shared_ptr<AuthSession> auth = std::make_shared<TokenSession>())
{
    // The default session is made anew for each call, so tests share no token. A test that changes
    // the token must pass in its own session and keep a pointer to it.
    return std::make_shared<WebProfileRepository>(server.baseUrl(), std::move(auth), std::make_shared<URLSessionHTTPClient>());
}

// The consent prompt over a scripted sign-in and profile service, with nobody signed in yet.
struct PromptRig {
    // Wires the model while nobody is signed in, so that the later signIn() reaches it as a change
    // of user and starts the check.
    PromptRig() { model.setServices(client, &session, repository); }
    void signIn() { client->setUser(userNamed("u1", std::nullopt, std::nullopt)); }

    // The order of these members matters: the session is built from the client, and the model
    // holds a plain pointer to the session. Members are destroyed in reverse, so the model goes
    // first and its pointer stays valid for its whole life.
    std::shared_ptr<ScriptedAuthClient> client = std::make_shared<ScriptedAuthClient>();
    std::shared_ptr<ScriptedProfileRepository> repository = std::make_shared<ScriptedProfileRepository>();
    ClerkAuthSession session{client};
    NewsletterConsentPromptModel model;
};

} // namespace

// The name dialog, the newsletter prompt and the profile service's preference calls.
class TestOnboarding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first word becomes the first name and the remaining words, joined by single spaces, the
    // last name. "Ana   Maria    Lopez" gives "Ana" and "Maria Lopez"; a lone "Ana" gives no last
    // name at all.
    void nameSplit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last"); // "<none>" for absent
        QTest::addRow("one word") << "Ana" << "Ana" << "<none>";
        QTest::addRow("runs of spaces") << "Ana   Maria    Lopez" << "Ana" << "Maria Lopez";
        QTest::addRow("line breaks and tabs split too") << "Ana\nMaria\tLopez" << "Ana" << "Maria Lopez";
        // U+00A0 is not an ASCII space, so a split on plain blanks alone would leave this as one
        // word.
        QTest::addRow("no-break space") << QString::fromUtf8("Ana\u00a0Lopez") << "Ana" << "Lopez";
    }

    void nameSplit()
    {
        QFETCH(QString, name);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const auto [splitFirst, splitLast] = RequireNameDialogModel::splitName(name);
        QCOMPARE(splitFirst, first);
        QCOMPARE(splitLast.value_or(QStringLiteral("<none>")), last);
    }

    // The dialog is for a signed-in user with no usable name. Either name alone is enough to keep
    // it away, and a first name of three spaces counts as none.
    void nameVisibility_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("visible");
        QTest::addRow("nobody") << false << QString() << QString() << false;
        QTest::addRow("no name") << true << QString() << QString() << true;
        QTest::addRow("first name of spaces") << true << "   " << QString() << true;
        QTest::addRow("only a last name") << true << QString() << "Lopez" << false;
        QTest::addRow("only a first name") << true << "Ana" << QString() << false;
    }

    void nameVisibility()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(bool, visible);
        auto client = std::make_shared<ScriptedAuthClient>();
        // Tests for null, not for empty: QString() in a row becomes an absent name, while "   "
        // reaches the model as a name that is present but blank.
        if (signedIn)
            client->setUser(userNamed("u1", first.isNull() ? std::nullopt : std::optional<QString>(first),
                                      last.isNull() ? std::nullopt : std::optional<QString>(last)));
        RequireNameDialogModel model;
        // Visibility depends on the user alone here, so the model gets no profile repository.
        model.setServices(client, std::make_shared<ClerkAuthSession>(client), nullptr);
        QCOMPARE(model.isVisible(), visible);
    }

    // Input checks: two characters after the blank trim enable the button, two after the full trim pass.
    void nameInputChecks_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("error");
        QTest::addRow("two letters") << "Al" << true << QString();
        QTest::addRow("one letter in blanks") << "  A  " << false << "Please enter a valid name with at least 2 characters.";
        // The two trims differ on this row: the blank trim keeps the line break, leaving two
        // characters and an enabled button, while the full trim leaves just "A", which is refused
        // on submitting.
        QTest::addRow("a letter and a line break") << "A\n" << true << "Please enter a valid name with at least 2 characters.";
        // Length is counted in graphemes. The letter and its combining accent are two UTF-16 units
        // but one visible character, so a check on QString::size() would let this through.
        QTest::addRow("one grapheme of two code points") << QString::fromUtf8("e\u0301") << false
                                                         << "Please enter a valid name with at least 2 characters.";
    }

    void nameInputChecks()
    {
        QFETCH(QString, input);
        QFETCH(bool, enabled);
        QFETCH(QString, error);
        auto client = std::make_shared<ScriptedAuthClient>();
        client->setUser(userNamed("u1", std::nullopt, std::nullopt));
        RequireNameDialogModel model;
        model.setServices(client, std::make_shared<ClerkAuthSession>(client), nullptr);
        model.setNameInput(input);
        QCOMPARE(model.canSubmit(), enabled);
        // Submits even where canSubmit() is false, because submitNow() has to apply the length
        // check itself and not lean on the button.
        test::waitFor(model.submitNow());
        QCOMPARE(model.errorText(), error);
        // A refused input must stop before the account is touched. "Al" is the one row without an
        // error, and so the one where the client records a call.
        QCOMPARE(client->calls.isEmpty(), !error.isEmpty());
        // Typing again clears the error.
        model.setNameInput(input + u'x');
        QVERIFY(!model.hasError());
    }

    // What the web API answers to the name, as the dialog reads it.
    void setNameAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addRow("200 ok") << 200 << QByteArray(R"({"ok":true})") << QString();
        QTest::addRow("204 empty") << 204 << QByteArray() << QString();
        // The status alone does not decide: a 200 whose body mentions "Error" is a failure, and
        // the body is shown as it came.
        QTest::addRow("200 with Error in the body") << 200 << QByteArray(R"({"message":"Profile Error"})")
                                                    << R"({"message":"Profile Error"})";
        QTest::addRow("500 empty") << 500 << QByteArray() << "Failed to save your name (HTTP 500).";
        QTest::addRow("400 with error") << 400 << QByteArray(R"({"error":"bad name"})") << R"({"error":"bad name"})";
        // The text shown is limited to 300 characters: the 6 of "error " and 294 of the 600 that
        // follow.
        QTest::addRow("error page cut at 300") << 502 << (QByteArray("error ") + QByteArray(600, 'x')) << (QStringLiteral("error ") + QString(294, u'x'));
        // The body does contain "error", but bytes that cannot be decoded are dropped as a whole,
        // so the message falls back to the status as it does for an empty body.
        QTest::addRow("not UTF-8 counts as empty") << 503 << QByteArray("\xff\xfe error") << "Failed to save your name (HTTP 503).";
    }

    void setNameAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        FixtureServer server;
        server.respond("POST", "/api/user/set-name", FixtureResponse::withStatus(status, body));
        auto client = std::make_shared<ScriptedAuthClient>();
        client->setUser(userNamed("u1", std::nullopt, std::nullopt));
        client->onRefresh = nullptr;
        RequireNameDialogModel model;
        model.setServices(client, std::make_shared<TokenSession>(), profilesOn(server));
        // Outer blanks, quotes and a backslash in one input exercise both the trim and the JSON
        // escaping.
        model.setNameInput(QStringLiteral("  Ana \"Q\" \\ Lopez "));
        test::waitFor(model.submitNow());
        QCOMPARE(model.errorText(), error);
        // The dialog closes on success and stays open with the error otherwise, so being visible
        // and having an error go together.
        QCOMPARE(model.isVisible(), !error.isEmpty());
        QVERIFY(!model.isSubmitting());
        const auto sent = server.requestsTo("POST", "/api/user/set-name");
        // Must come before the calls to first(), which need a non-empty list; a failed comparison
        // leaves the test here.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
        // The body is parsed back instead of compared as bytes, so the check is on the name the
        // server would read and not on how it was escaped.
        QCOMPARE(QJsonDocument::fromJson(sent.first().body).object().value("name").toString(), QStringLiteral("Ana \"Q\" \\ Lopez"));
        // The same input goes to the account in two parts, split after "Ana". value(0) yields an
        // empty string when no call was made, which fails the comparison cleanly.
        QCOMPARE(client->calls.value(0), QStringLiteral("updateUser Ana|\"Q\" \\ Lopez"));
    }

    // The account takes the split name, the web API the trimmed input with its runs of spaces; the
    // dialog stays until the web API's copy is saved, even once the account holds the name.
    void nameSaveIsNeverLost()
    {
        FixtureServer server;
        // The first submit gets the 503 and the second the success, so the order of this list is
        // the order of the two submits below.
        server.respondInOrder("POST", "/api/user/set-name",
                              {FixtureResponse::withStatus(503, {}), FixtureResponse::ok(R"({"ok":true})")});
        auto client = std::make_shared<ScriptedAuthClient>();
        client->setUser(userNamed("u1", std::nullopt, std::nullopt));
        // The list holds one failure, meant for the first account call. The retry then gets
        // through, and the error seen afterwards is the web API's 503 and not the lost connection.
        client->updateUserFailures = {std::make_exception_ptr(TransportError(TransportError::Kind::ConnectionLost))};
        RequireNameDialogModel model;
        model.setServices(client, std::make_shared<TokenSession>(), profilesOn(server));
        model.setNameInput(QStringLiteral("Ana"));
        test::waitFor(model.submitNow());
        // The retry sends the single word as both names.
        QCOMPARE(client->calls, (QStringList{"updateUser Ana|<none>", "updateUser Ana|Ana"}));
        // With a name on the account, the rule tested in nameVisibility would hide the dialog. The
        // unsaved copy at the web API has to outweigh it.
        client->setUser(userNamed("u1", QStringLiteral("Ana"), QStringLiteral("Ana")));
        QCOMPARE(model.errorText(), QStringLiteral("Failed to save your name (HTTP 503)."));
        QVERIFY(model.isVisible());
        // Submits again without typing, which works only if the failed attempt kept the input.
        test::waitFor(model.submitNow());
        QVERIFY(!model.hasError());
        QVERIFY(!model.isVisible());
        // The account is read again as the last step, after the web API has taken the name.
        QCOMPARE(client->calls.last(), QStringLiteral("reload"));
        // Signing out and in again as another nameless user asks afresh, with an empty field.
        client->setUser(std::nullopt);
        client->setUser(userNamed("u2", std::nullopt, std::nullopt));
        QVERIFY(model.isVisible());
        QCOMPARE(model.nameInput(), QString());
    }

    // Covers the ways a save ends without an answer from the web API. An empty base stands for
    // running with no web API, where the account's update alone completes the save.
    void nameSaveFailures_data()
    {
        QTest::addColumn<QString>("token"); // "<none>" for absent
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QString>("error");
        QTest::addRow("empty token sends nothing") << "" << "server" << false << "Missing auth token.";
        QTest::addRow("no token") << "<none>" << "server" << false << "Missing auth token.";
        QTest::addRow("no answer is a timeout") << "tok" << "server" << true << "The request timed out.";
        QTest::addRow("no web API: completes without a request") << "tok" << "" << false << QString();
    }

    void nameSaveFailures()
    {
        QFETCH(QString, token);
        QFETCH(QString, base);
        QFETCH(bool, stall);
        QFETCH(QString, error);
        FixtureServer server;
        // The success answer is there for rows that must send nothing: a request sent by mistake
        // would succeed and be caught by the count at the end.
        server.respond("POST", "/api/user/set-name", stall ? FixtureResponse::stall() : FixtureResponse::ok(R"({"ok":true})"));
        auto client = std::make_shared<ScriptedAuthClient>();
        client->setUser(userNamed("u1", std::nullopt, std::nullopt));
        auto session = std::make_shared<TokenSession>();
        session->token = token == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(token);
        RequireNameDialogModel model;
        // Set before submitting, so the stalled row fails after 200 ms of real time and not after
        // the model's usual limit.
        model.setSaveTimeout(200ms);
        // The model and the repository share one session, so both see the token of the row.
        model.setServices(client, session, base.isEmpty() ? nullptr : profilesOn(server, session));
        model.setNameInput(QStringLiteral("Ana Lopez"));
        test::waitFor(model.submitNow());
        QCOMPARE(model.errorText(), error);
        // The stalled row is the only one that gets as far as sending. The token rows stop before
        // it, and the last row has no repository to send with.
        QCOMPARE(server.requestsTo("POST", "/api/user/set-name").size(), stall ? 1 : 0);
    }

    // The key joins the user's id and the state of the sheet with a dash. With nobody signed in
    // the id part is empty, which gives "-true".
    void promptKey_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<QString>("key");
        QTest::addRow("signed in, sheet closed") << true << false << "u1-false";
        QTest::addRow("nobody, sheet open") << false << true << "-true";
    }

    void promptKey()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, sheet);
        QFETCH(QString, key);
        auto client = std::make_shared<ScriptedAuthClient>();
        if (signedIn)
            client->setUser(userNamed("u1", std::nullopt, std::nullopt));
        // Declared before the model, which keeps a pointer to it, so that it is destroyed after
        // the model.
        ClerkAuthSession session(client);
        session.setAuthenticationPresented(sheet);
        NewsletterConsentPromptModel model;
        model.setServices(client, &session, std::make_shared<ScriptedProfileRepository>());
        QCOMPARE(model.checkKey(), key);
    }

    // The prompt asks only a signed-in user, with the sheet closed, who neither answered nor subscribed.
    void promptCheck_data()
    {
        QTest::addColumn<bool>("promptCompleted");
        QTest::addColumn<bool>("subscribed");
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<bool>("presented");
        QTest::addRow("not answered") << false << false << false << true;
        QTest::addRow("subscribed already") << false << true << false << false;
        QTest::addRow("answered") << true << false << false << false;
        QTest::addRow("read fails") << false << false << true << false;
    }

    void promptCheck()
    {
        QFETCH(bool, promptCompleted);
        QFETCH(bool, subscribed);
        QFETCH(bool, readFails);
        QFETCH(bool, presented);
        PromptRig rig;
        // The fields are in the order subscribed, promptCompleted, sync status, sync error, so the
        // first two are swapped against the columns of the table.
        rig.repository->stored = {subscribed, promptCompleted, QStringLiteral("synced"), std::nullopt};
        if (readFails)
            rig.repository->readFailure = std::make_exception_ptr(CatalogError::server(500));
        // The sheet goes up before the sign-in, as it would be while a user signs in. In the other
        // order the check could start at once.
        rig.session.setAuthenticationPresented(true);
        rig.signIn();
        // Gives queued work one turn of the event loop, so that a read started by mistake would be
        // counted.
        QTest::qWait(0);
        // No read while the sheet is up.
        QCOMPARE(rig.repository->reads, 0);
        rig.session.setAuthenticationPresented(false);
        QTRY_COMPARE(rig.repository->reads, 1);
        // A failed read is quiet: the prompt stays closed and, as the next check shows, its
        // message stays the usual one.
        QTRY_COMPARE(rig.model.isPresented(), presented);
        QCOMPARE(rig.model.message(),
                 "Receive Tunora stories, artist updates, and upcoming events by email. You can unsubscribe anytime.");
    }

    // A read still under way when the user or the sheet changes opens nothing.
    void promptStaleAnswer()
    {
        PromptRig rig;
        // Holds the read until release fires, which leaves a gap for the sheet to open in. The
        // untouched stored preference is one that would open the prompt, as promptAnswers relies
        // on.
        rig.repository->holdReads = true;
        rig.signIn();
        QTRY_COMPARE(rig.repository->reads, 1);
        rig.session.setAuthenticationPresented(true);
        rig.repository->release.fire();
        // Waits for the held read to finish first; otherwise the prompt would be seen closed
        // merely because no answer had come yet.
        QTRY_COMPARE(rig.repository->readsEnded, 1);
        QCOMPARE(rig.repository->reads, 1);
        QVERIFY(!rig.model.isPresented());
    }

    void promptAnswers_data()
    {
        QTest::addColumn<bool>("subscribe");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("reopened");
        QTest::addColumn<QString>("message");
        QTest::addRow("yes") << true << false << false
                             << "Receive Tunora stories, artist updates, and upcoming events by email. You can unsubscribe anytime.";
        QTest::addRow("not now") << false << false << false
                                 << "Receive Tunora stories, artist updates, and upcoming events by email. You can unsubscribe anytime.";
        // The two failures are treated differently: a lost "yes" is worth asking again, with the
        // error as the message, while a lost "not now" must not bother the user a second time.
        QTest::addRow("yes fails: asked again with the failure") << true << true << true << "The catalog request failed (503).";
        QTest::addRow("not now fails: closed for this launch") << false << true << false
                                                              << "Receive Tunora stories, artist updates, and upcoming events by email. You can unsubscribe anytime.";
    }

    void promptAnswers()
    {
        QFETCH(bool, subscribe);
        QFETCH(bool, fails);
        QFETCH(bool, reopened);
        QFETCH(QString, message);
        PromptRig rig;
        if (fails)
            rig.repository->updateFailure = std::make_exception_ptr(CatalogError::server(503));
        rig.signIn();
        QTRY_VERIFY(rig.model.isPresented());
        // Set after the prompt has opened, so the update stops midway and the saving state can be
        // looked at.
        rig.repository->holdUpdates = true;
        rig.model.saveChoice(subscribe);
        QVERIFY(rig.model.isSaving());
        // The prompt closes as soon as a choice is made, without waiting for the save.
        QVERIFY(!rig.model.isPresented());
        // Sends the opposite answer, so that if it were taken it would show up as a second,
        // different entry in the updates compared below.
        rig.model.saveChoice(!subscribe); // ignored while saving
        rig.repository->release.fire();
        QTRY_VERIFY(!rig.model.isSaving());
        QCOMPARE(rig.model.isPresented(), reopened);
        QCOMPARE(rig.model.message(), message);
        // Each entry reads as the choice followed by the source, so "true prompt" is a "yes" given
        // in this prompt.
        QCOMPARE(rig.repository->updates, QStringList{subscribe ? "true prompt" : "false prompt"});
        // A later check in this launch does not ask again after a failed decline.
        if (fails && !subscribe) {
            // Taken before the sheet opens and closes, since that is what makes the model check
            // again in promptCheck.
            const int reads = rig.repository->reads;
            rig.session.setAuthenticationPresented(true);
            rig.session.setAuthenticationPresented(false);
            // Declined for this launch: no read goes out, and only a read could open the prompt.
            QCOMPARE(rig.repository->reads, reads);
            QVERIFY(!rig.model.isPresented());
        }
    }

    // A failed save reopens the alert only for the same user with the sheet closed.
    void promptFailedSaveForAnotherUser()
    {
        PromptRig rig;
        rig.repository->updateFailure = std::make_exception_ptr(CatalogError::server(503));
        rig.signIn();
        QTRY_VERIFY(rig.model.isPresented());
        rig.repository->holdUpdates = true;
        rig.model.saveChoice(true);
        // Changed while the save is held, so the check for the next user finds the question
        // answered. If the prompt opens after this, the failed save of the first user opened it.
        rig.repository->stored.promptCompleted = true;
        rig.client->setUser(userNamed("u2", std::nullopt, std::nullopt));
        rig.repository->release.fire();
        QTRY_VERIFY(!rig.model.isSaving());
        // The check for the new user has read its answer (completed) and decided.
        QTRY_COMPARE(rig.repository->readsEnded, rig.repository->reads);
        // One read belongs to u1 and at least one more to u2. Equal counts alone would also hold
        // at one and one, before the check for u2 had begun.
        QVERIFY(rig.repository->reads >= 2);
        QVERIFY(!rig.model.isPresented());
    }

    void preferenceCalls_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addRow("read") << QByteArray("GET") << 200
                              << QByteArray(R"({"subscribed":false,"promptCompleted":true,"syncStatus":"synced"})") << QString();
        QTest::addRow("read 401") << QByteArray("GET") << 401 << QByteArray() << "The catalog request failed (401).";
        QTest::addRow("read 500") << QByteArray("GET") << 500 << QByteArray() << "The catalog request failed (500).";
        QTest::addRow("read malformed") << QByteArray("GET") << 200 << QByteArray("{") << "Tunora returned data the app could not read.";
        // promptCompleted is required: a body without it is treated like broken JSON, not read as
        // false.
        QTest::addRow("read without promptCompleted") << QByteArray("GET") << 200
                                                      << QByteArray(R"({"subscribed":false,"syncStatus":"synced"})")
                                                      << "Tunora returned data the app could not read.";
        // A failed sync reported inside a 200 does not fail the call; it is part of the preference
        // that comes back.
        QTest::addRow("update") << QByteArray("PATCH") << 200
                                << QByteArray(R"({"subscribed":true,"promptCompleted":true,"syncStatus":"failed","syncError":"x"})") << QString();
    }

    void preferenceCalls()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        FixtureServer server;
        server.respond(method, "/api/user/news-email-preference", FixtureResponse::withStatus(status, body));
        WebProfileRepository repository(server.baseUrl(), std::make_shared<TokenSession>(), std::make_shared<URLSessionHTTPClient>());
        // Stays empty when nothing is thrown, which matches the empty error of the successful
        // rows. An exception of another type is not caught here and so cannot pass for an expected
        // one.
        QString thrown;
        try {
            if (method == "GET")
                test::waitFor(repository.newsEmailPreference());
            else
                test::waitFor(repository.updateNewsEmailPreference(true, QStringLiteral("prompt")));
        } catch (const UserFacingError &failure) {
            thrown = failure.userFacingText();
        }
        QCOMPARE(thrown, error);
        const auto sent = server.requestsTo(method, "/api/user/news-email-preference");
        // Holds for the failing rows too: with this session, even a 401 is not followed by a
        // second request.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer tok"));
        // The whole object is compared, so an extra or missing field fails. promptCompleted is not
        // an argument of the call; the repository adds it because the source is "prompt".
        if (method == "PATCH")
            QCOMPARE(QJsonDocument::fromJson(sent.first().body).object(),
                     (QJsonObject{{"subscribed", true}, {"source", "prompt"}, {"promptCompleted", true}}));
    }

    // The source decides whether the question counts as answered: "signup" and "prompt" do,
    // "profile" does not. The match is case-sensitive, so "Signup" does not either.
    void preferenceSources_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("promptCompleted");
        QTest::addRow("signup") << "signup" << true;
        QTest::addRow("prompt") << "prompt" << true;
        QTest::addRow("profile") << "profile" << false;
        QTest::addRow("Signup") << "Signup" << false;
    }

    void preferenceSources()
    {
        QFETCH(QString, source);
        QFETCH(bool, promptCompleted);
        FixtureServer server;
        // The answer says promptCompleted false for each source, while the test looks at the
        // request that was sent, so the two cannot be confused.
        server.respond("PATCH", "/api/user/news-email-preference",
                       FixtureResponse::ok(R"({"subscribed":false,"promptCompleted":false,"syncStatus":"synced"})"));
        WebProfileRepository repository(server.baseUrl(), std::make_shared<TokenSession>(), std::make_shared<URLSessionHTTPClient>());
        test::waitFor(repository.updateNewsEmailPreference(false, source));
        const auto sent = server.requestsTo("PATCH", "/api/user/news-email-preference");
        QCOMPARE(QJsonDocument::fromJson(sent.first().body).object().value("promptCompleted").toBool(), promptCompleted);
    }

    // An empty or missing token sends nothing.
    void preferenceWithoutToken()
    {
        FixtureServer server;
        auto session = std::make_shared<TokenSession>();
        // Present but empty at first, then absent further down. The repository shares this
        // session, so the change takes effect without building another one.
        session->token = QString();
        WebProfileRepository repository(server.baseUrl(), session, std::make_shared<URLSessionHTTPClient>());
        QVERIFY_THROWS_EXCEPTION(RecommendationsError, test::waitFor(repository.newsEmailPreference()));
        session->token.reset();
        QVERIFY_THROWS_EXCEPTION(RecommendationsError, test::waitFor(repository.updateNewsEmailPreference(true, "prompt")));
        // Counts requests to any path, so neither call may have reached the server in any form.
        QCOMPARE(server.requests().size(), 0);
    }
};

// Runs on a QCoreApplication, so no display is needed, yet there is an event loop for the network
// replies, the timeouts and the QTRY waits.
QTEST_GUILESS_MAIN(TestOnboarding)
#include "tst_onboarding.moc"
