/*
 * Runs a ProfileViewModel through loading, name saving, the newsletter choice, account deletion
 * and sign-out, with a scripted account and a scripted repository behind it. A test first sets the
 * answers and failures of these two, then runs one of the model's tasks to its end with waitFor,
 * and last compares the model's state and the calls that both services recorded. init() builds a
 * new set of the three objects for each test function and data row, so scripted failures do not
 * carry over. Tests of later actions start from showLoaded(), which empties the call logs so that
 * the load does not show up in them.
 */
#include "ScriptedProfileServices.h"

#include "CatalogError.h"
#include "ProfileViewModel.h"
#include "WaitFor.h"

#include <QSignalSpy>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

namespace {

// The picture defaults to a present but empty string, not to an absent one. The row about the
// user's empty picture depends on that difference; a row that wants no picture at all passes {}.
ClerkUser user(std::optional<QString> first, std::optional<QString> last, std::optional<QString> username = std::nullopt,
               std::optional<QString> image = QString(), std::optional<QString> email = std::nullopt)
{
    return ClerkUser{.id = "user_1", .firstName = first, .lastName = last, .username = username, .imageUrl = image,
                     .primaryEmailAddress = email};
}

// The counts are fixed, and displayValues() expects exactly these 7 likes whenever a row loads a
// summary. Change both together.
ProfileSummary summary(std::optional<QString> name = std::nullopt, QString email = "summary@example.org",
                       std::optional<QString> avatar = std::nullopt)
{
    return ProfileSummary{.profile = {.id = "p1", .name = name, .email = email, .avatarUrl = avatar},
                          .counts = {.likes = 7, .saves = 2, .playlists = 1}};
}

using OptionalUser = std::optional<ClerkUser>;
using OptionalSummary = std::optional<ProfileSummary>;

} // namespace

class ProfileViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedAccount> m_account;
    std::unique_ptr<ScriptedProfileRepository> m_repository;
    // Declared last, so destroyed first when the test object goes: the model was handed raw
    // pointers to the two objects above.
    std::unique_ptr<ProfileViewModel> m_model;

    // A screen shown and loaded: the summary, then the e-mail preference.
    void showLoaded()
    {
        // The tests copy the names into the edit fields themselves. tasksOutliveTheScreen() then
        // changes just the first name and still expects "Lee" in the call.
        m_model->setFirstName(m_account->firstName());
        m_model->setLastName(m_account->lastName());
        test::waitFor(m_model->loadSummary());
        // Cleared after the load has ended, so that the lists expected later begin with the action
        // under test and not with fetchSummary.
        m_repository->calls.clear();
        m_account->calls.clear();
    }

private Q_SLOTS:
    void init()
    {
        m_account = std::make_unique<ScriptedAccount>();
        m_account->setUser(user("Ann", "Lee", "ann", "", "ann@example.org"));
        m_repository = std::make_unique<ScriptedProfileRepository>();
        m_repository->summary = summary();
        m_model = std::make_unique<ProfileViewModel>();
        m_model->setClerk(m_account.get());
        // Set as the environment's repository, the one used when no profile repository is given;
        // explicitRepositoryWins() sets the other one over it.
        m_model->setEnvironmentRepository(m_repository.get());
    }

    // The rows fix an order of preference. The name comes from the account's first and last name,
    // then the summary's name, then the username, then "User". The e-mail comes from the summary
    // first, then from the account. The initial is the upper-case first letter of whichever name
    // won, so "ann" gives "A".
    void displayValues_data()
    {
        QTest::addColumn<OptionalUser>("account");
        QTest::addColumn<OptionalSummary>("loaded");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("initial");
        QTest::addRow("first name only") << OptionalUser(user("ann", std::nullopt)) << OptionalSummary() << "ann" << "" << "" << "A";
        QTest::addRow("first and last") << OptionalUser(user("Ann", "Lee", {}, {}, "a@x.org")) << OptionalSummary()
                                        << "Ann Lee" << "a@x.org" << "" << "A";
        // Empty parts are left out before joining: "" and "Lee" give "Lee" with no space in front,
        // and the initial is "L".
        QTest::addRow("an empty first name takes no part") << OptionalUser(user("", "Lee")) << OptionalSummary() << "Lee" << ""
                                                           << "" << "L";
        QTest::addRow("summary's name") << OptionalUser(user({}, {}, "ann")) << OptionalSummary(summary("Kim")) << "Kim"
                                        << "summary@example.org" << "" << "K";
        QTest::addRow("username") << OptionalUser(user({}, {}, "ann")) << OptionalSummary() << "ann" << "" << "" << "A";
        QTest::addRow("nothing") << OptionalUser() << OptionalSummary() << "User" << "" << "" << "U";
        QTest::addRow("summary's e-mail wins")
            << OptionalUser(user("Ann", {}, {}, "https://img.example/a.jpg", "a@x.org")) << OptionalSummary(summary())
            << "Ann" << "summary@example.org" << "https://img.example/a.jpg" << "A";
        // user() supplies an empty picture here, and a present one counts even when empty, so
        // s.jpg from the summary stays unused. The next row has no user at all, and there s.jpg is
        // shown.
        QTest::addRow("user's empty picture over the summary's")
            << OptionalUser(user("Ann", {})) << OptionalSummary(summary({}, "e", "https://img.example/s.jpg")) << "Ann" << "e"
            << "" << "A";
        QTest::addRow("signed out: the summary's picture")
            << OptionalUser() << OptionalSummary(summary({}, "e", "https://img.example/s.jpg")) << "User" << "e"
            << "https://img.example/s.jpg" << "U";
        QTest::addRow("a picture that is no address") << OptionalUser(user("Ann", {}, {}, "not an address")) << OptionalSummary()
                                                      << "Ann" << "" << "" << "A";
    }

    void displayValues()
    {
        QFETCH(OptionalUser, account);
        QFETCH(OptionalSummary, loaded);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, avatar);
        QFETCH(QString, initial);
        // The user is replaced after the model was given the account, so the values must follow a
        // later change and not a copy taken at setup.
        m_account->setUser(account);
        // Rows without a summary skip the load altogether and so check what is shown before one
        // arrives, including a likes count of 0.
        if (loaded) {
            m_repository->summary = *loaded;
            test::waitFor(m_model->loadSummary());
        }
        QCOMPARE(m_model->displayName(), name);
        QCOMPARE(m_model->displayEmail(), email);
        QCOMPARE(m_model->avatarAddress(), avatar);
        QCOMPARE(m_model->avatarInitial(), initial);
        QCOMPARE(m_model->likesCount(), loaded ? 7 : 0);
    }

    void loadsSummaryThenPreference()
    {
        m_repository->preference = {true, true, "synced", {}};
        // The model counts as loading before a load has even been started, so a screen can begin
        // with its loading state and not flash empty content.
        QVERIFY(m_model->isLoading());
        test::waitFor(m_model->loadSummary());
        // The order is part of the check: the summary is asked for first, the e-mail preference
        // after it.
        QCOMPARE(m_repository->calls, QStringList({"fetchSummary", "newsEmailPreference"}));
        QVERIFY(!m_model->isLoading());
        QVERIFY(m_model->hasSummary());
        QVERIFY(m_model->newsletterLoaded());
        QVERIFY(m_model->newsletterSubscribed());
        QCOMPARE(m_model->errorMessage(), QString());
    }

    void explicitRepositoryWins()
    {
        ScriptedProfileRepository own;
        own.summary = summary("Own");
        m_model->setProfileRepository(&own);
        test::waitFor(m_model->loadSummary());
        QCOMPARE(m_model->summary()->profile.name, "Own");
        // The environment's repository must see no call at all, so the preference has to come from
        // the explicit one too, not just the summary.
        QVERIFY(m_repository->calls.isEmpty());
    }

    void withoutRepositoryNothingIsAsked()
    {
        m_model->setEnvironmentRepository(nullptr);
        test::waitFor(m_model->loadSummary());
        // Since the model starts out as loading, the task must end that state even when there is
        // nobody to ask; otherwise the screen would wait forever.
        QVERIFY(!m_model->isLoading());
        QVERIFY(!m_model->hasSummary());
        QVERIFY(!m_model->newsletterLoaded());
        // Nothing to save to, nothing to toggle.
        test::waitFor(m_model->saveNameTask());
        QVERIFY(m_account->calls.isEmpty());
        QVERIFY(!m_model->hasAccountNotice());
    }

    void failedLoadIsShownAndRetried()
    {
        // The exception is stored as a pointer so that the scripted repository can raise it when
        // the summary is fetched. The status 500 comes back in the message below.
        m_repository->summaryFailure = std::make_exception_ptr(CatalogError::server(500));
        test::waitFor(m_model->loadSummary());
        QCOMPARE(m_model->errorMessage(), "The catalog request failed (500).");
        QVERIFY(!m_model->isLoading());
        QVERIFY(!m_model->hasSummary());
        QVERIFY(m_model->newsletterLoaded()); // the preference is still read

        m_repository->summaryFailure = nullptr;
        test::waitFor(m_model->loadSummary());
        // A successful retry must also take away the message of the failed try, not merely fill in
        // the summary.
        QCOMPARE(m_model->errorMessage(), QString());
        QVERIFY(m_model->hasSummary());
    }

    void cancellationIsNeverAnError()
    {
        m_repository->summaryFailure = std::make_exception_ptr(Cancelled{});
        test::waitFor(m_model->loadSummary());
        QCOMPARE(m_model->errorMessage(), QString());
        QVERIFY(!m_model->hasAccountNotice());
        // A cancelled load stops at once and does not go on to the preference, whereas after a
        // server error the preference is still read.
        QCOMPARE(m_repository->calls, QStringList({"fetchSummary"}));
    }

    // Each row gives the typed names, which service fails, the calls expected at both services and
    // the notice. An empty accountCalls list means the save ended before it began, and saveName()
    // derives the expected number of saving signals from it.
    void saveName_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("accountFails");
        QTest::addColumn<bool>("copyFails");
        QTest::addColumn<QStringList>("accountCalls");
        QTest::addColumn<QStringList>("repositoryCalls");
        QTest::addColumn<QString>("notice");
        // A save that reached the repository is followed by a full reload, whether the copy
        // succeeded or failed.
        const QStringList reload{"fetchSummary", "newsEmailPreference"};
        // The cleared last name is sent as an empty string and not left out, so the old one really
        // is replaced.
        QTest::addRow("trimmed, a cleared last name is cleared")
            << " Ann " << "" << false << false << QStringList{"updateUser [Ann] []"}
            << QStringList{"setName [Ann] []"} + reload << "Name updated.";
        // Trimming takes spaces and tabs but not line breaks: "\tLee" becomes "Lee", while "Ann\n"
        // stays as typed.
        QTest::addRow("line breaks are kept") << "Ann\n" << "\tLee" << false << false << QStringList{"updateUser [Ann\n] [Lee]"}
                                              << QStringList{"setName [Ann\n] [Lee]"} + reload << "Name updated.";
        QTest::addRow("both blank") << "  " << "\t" << false << false << QStringList() << QStringList() << "Enter a name.";
        // The account is written first. If it refuses, the repository is not touched, so its copy
        // cannot run ahead of the account.
        QTest::addRow("the account refuses") << "Ann" << "Lee" << true << false << QStringList{"updateUser [Ann] [Lee]"}
                                             << QStringList() << "The name could not be changed.";
        // Here the account already holds the new name when the repository fails, so the notice has
        // to say that the name is saved and only the copy is behind.
        QTest::addRow("the copy fails")
            << "Ann" << "Lee" << false << true << QStringList{"updateUser [Ann] [Lee]"} << QStringList{"setName [Ann] [Lee]"} + reload
            << "Your name was saved, but Tunora couldn't update its copy. Try again.";
    }

    void saveName()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(bool, accountFails);
        QFETCH(bool, copyFails);
        QFETCH(QStringList, accountCalls);
        QFETCH(QStringList, repositoryCalls);
        QFETCH(QString, notice);
        showLoaded();
        m_account->updateFails = accountFails;
        m_repository->setNameFails = copyFails;
        m_model->setFirstName(first);
        m_model->setLastName(last);
        QSignalSpy saving(m_model.get(), &ProfileViewModel::isSavingNameChanged);

        test::waitFor(m_model->saveNameTask());

        QCOMPARE(m_account->calls, accountCalls);
        QCOMPARE(m_repository->calls, repositoryCalls);
        QCOMPARE(m_model->accountNotice(), notice);
        QVERIFY(!m_model->isSavingName());
        // A save that starts signals twice, once on and once off. With both names blank the state
        // never changes, so no signal is expected.
        QCOMPARE(saving.size(), accountCalls.isEmpty() ? 0 : 2);
    }

    void newsletter_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<std::optional<NewsEmailPreference>>("answer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("notice");
        using Answer = std::optional<NewsEmailPreference>;
        // The first field of the answer decides what the toggle shows, and the third one picks
        // between the plain notice and the pending one.
        QTest::addRow("on") << true << Answer(NewsEmailPreference{true, false, "synced", {}}) << false << true
                            << "Subscribed to Tunora emails.";
        QTest::addRow("on, sync pending") << true << Answer(NewsEmailPreference{true, false, "failed", "down"}) << false << true
                                          << "Your choice is saved. Email synchronization is pending.";
        // The server's answer wins over the wish: true is sent, false comes back, so the toggle
        // ends off and the notice says unsubscribed.
        QTest::addRow("on, the server kept it off") << true << Answer(NewsEmailPreference{false, false, "synced", {}}) << false
                                                    << false << "Unsubscribed from Tunora emails.";
        QTest::addRow("on fails") << true << Answer() << true << false << "The catalog request failed (503).";
    }

    void newsletter()
    {
        QFETCH(bool, wanted);
        QFETCH(std::optional<NewsEmailPreference>, answer);
        QFETCH(bool, fails);
        QFETCH(bool, shown);
        QFETCH(QString, notice);
        showLoaded();
        m_repository->updateAnswer = answer;
        m_repository->updateFails = fails;

        test::waitFor(m_model->setNewsletterTask(wanted, false));

        // The literal "true" fits because each row wants the newsletter on; a row with wanted set
        // to false needs its own expected call. The list also shows that no reload follows.
        QCOMPARE(m_repository->calls, QStringList{"updateNewsEmailPreference true profile"});
        QCOMPARE(m_model->newsletterSubscribed(), shown);
        QVERIFY(!m_model->newsletterSaving());
        QCOMPARE(m_model->accountNotice(), notice);
    }

    void toggleWaitsForThePreference()
    {
        m_repository->preferenceFails = true;
        test::waitFor(m_model->loadSummary());
        QCOMPARE(m_model->accountNotice(), "Could not load email preferences. Please retry.");
        m_repository->calls.clear();
        // This is the call a button makes, not the task. With the preference unread it must change
        // nothing and send nothing, since the current state is unknown.
        m_model->changeNewsletter(true);
        QVERIFY(!m_model->newsletterSubscribed());
        QVERIFY(m_repository->calls.isEmpty());
    }

    // The word matches in either case and with spaces or tabs around it, but a line break after it
    // is not trimmed, the same rule as for names.
    void deleteWord_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::addRow("lower case") << "delete" << true;
        QTest::addRow("space and tab around") << " DELETE\t" << true;
        QTest::addRow("a letter short") << "DELET" << false;
        QTest::addRow("empty") << "" << false;
        QTest::addRow("a line break after") << "DELETE\n" << false;
    }

    void deleteWord()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        m_model->setDeleteText(typed);
        QCOMPARE(m_model->canDelete(), enabled);
        // Cancelling also empties the field, so a reopened confirmation does not start with the
        // word already typed.
        m_model->cancelDelete();
        QCOMPARE(m_model->deleteText(), QString());
    }

    // Once the account is deleted the screen closes without a notice, even if the sign-out after
    // it fails. A failed deletion stops before signOut and keeps the screen open to show its
    // notice.
    void deletion_data()
    {
        QTest::addColumn<bool>("deleteFails");
        QTest::addColumn<bool>("signOutFails");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("dismissed");
        QTest::addColumn<QString>("notice");
        QTest::addRow("deleted") << false << false << QStringList{"deleteUser", "signOut"} << true << "";
        QTest::addRow("sign-out fails after") << false << true << QStringList{"deleteUser", "signOut"} << true << "";
        QTest::addRow("deletion fails") << true << false << QStringList{"deleteUser"} << false
                                        << "The account could not be deleted.";
    }

    void deletion()
    {
        QFETCH(bool, deleteFails);
        QFETCH(bool, signOutFails);
        QFETCH(QStringList, calls);
        QFETCH(bool, dismissed);
        QFETCH(QString, notice);
        m_account->deleteFails = deleteFails;
        m_account->signOutFails = signOutFails;
        QSignalSpy dismiss(m_model.get(), &ProfileViewModel::dismissRequested);

        // The task is started directly with no word typed, so these rows cover what happens after
        // the confirmation.
        test::waitFor(m_model->deleteAccountTask());

        QCOMPARE(m_account->calls, calls);
        QCOMPARE(dismiss.size(), dismissed ? 1 : 0);
        QCOMPARE(m_model->accountNotice(), notice);
    }

    void signOutClosesEvenWhenItFails()
    {
        m_account->signOutFails = true;
        QSignalSpy dismiss(m_model.get(), &ProfileViewModel::dismissRequested);
        test::waitFor(m_model->signOutTask());
        QCOMPARE(dismiss.size(), 1);
        // The user is gone from the account although the sign-out reported a failure, so closing
        // the screen matches the account's state.
        QVERIFY(!m_account->isSignedIn());
    }

    void noUserNoDeletion()
    {
        m_account->setUser(std::nullopt);
        test::waitFor(m_model->deleteAccountTask());
        QVERIFY(m_account->calls.isEmpty());
    }

    // Tasks a button started end safely after the screen is gone.
    void tasksOutliveTheScreen()
    {
        showLoaded();
        Wakeup gate;
        // The gate holds the repository's calls open, which keeps both tasks suspended until it is
        // fired.
        m_repository->gate = &gate;
        m_model->setFirstName("Bea");
        m_model->saveName();
        m_model->changeNewsletter(true);
        // Both calls must have reached the repository before the model goes; otherwise the test
        // would destroy it before the tasks were under way.
        QTRY_COMPARE(m_repository->calls.size(), 2);
        m_model.reset();
        // The tasks resume with their model already destroyed, and processEvents() gives whatever
        // they queued its turn before the test ends.
        gate.fire();
        QCoreApplication::processEvents();
        QCOMPARE(m_repository->calls.first(), "setName [Bea] [Lee]");
        // The account was updated before the repository was called, so the new name stands there
        // although the save finished without a screen.
        QCOMPARE(m_account->firstName(), "Bea");
    }
};

// Runs on a QCoreApplication: the model needs an event loop for its tasks but no window system.
QTEST_GUILESS_MAIN(ProfileViewModelTest)
#include "tst_profileviewmodel.moc"
