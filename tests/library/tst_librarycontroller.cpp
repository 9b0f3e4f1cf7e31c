/*
 * Drives a LibraryController against a scripted repository, whose requests wait until the test
 * answers or fails them by index, so late, crossed and dropped answers can be staged exactly. Most
 * tests are tables: a row lists steps as short strings, perform() turns a step into a controller
 * call or a repository answer, and the event loop is then run before the state is compared. The
 * sequence table checks the shown state and the change signals after each step, and the requests
 * and failures once at the end. Other tests cover ids whose state is unknown, the failure wording,
 * a null repository, and reads tied to a requester's lifetime. A user is set before anything else,
 * because without one clicks and reads send no request.
 */
#include "CatalogError.h"
#include "LibraryController.h"
#include "RecommendationsError.h"
#include "ScriptedLibraryRepository.h"
#include "TransportError.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace tunora;
using namespace tunora::test;

namespace {

// Turns the failure word of a step or table row into an exception for the repository to deliver.
// Whatever matches no branch, including "unauthorized", becomes
// RecommendationsError::unauthorized(), so a new word needs its own branch here or its row will
// silently test that failure instead.
std::exception_ptr failure(const QString &name)
{
    if (name == u"server500")
        return std::make_exception_ptr(CatalogError::server(500));
    if (name == u"server401")
        return std::make_exception_ptr(CatalogError::server(401));
    if (name == u"server404")
        return std::make_exception_ptr(CatalogError::server(404));
    // The three transport kinds stay separate because the controller treats them differently:
    // after a timeout or a lost connection it reads the state back, after a failed connect it does
    // not.
    if (name == u"timeout")
        return std::make_exception_ptr(TransportError(TransportError::Kind::TimedOut));
    if (name == u"lost")
        return std::make_exception_ptr(TransportError(TransportError::Kind::ConnectionLost));
    if (name == u"refused")
        return std::make_exception_ptr(TransportError(TransportError::Kind::CannotConnect));
    if (name == u"body")
        return std::make_exception_ptr(CatalogError::invalidResponse());
    return std::make_exception_ptr(RecommendationsError::unauthorized());
}

// The shown state of one kind: the set's ids in order, and for follows " | " and the counts.
QString shown(const LibraryController &controller, const QString &kind)
{
    // Any kind other than like or save falls through to the followed artists.
    const QSet<QString> &set = kind == u"like"   ? controller.likedSongIDs()
                               : kind == u"save" ? controller.savedSongIDs()
                                                 : controller.followedArtistIDs();
    // QSet has no defined order, so the ids are sorted to let rows expect a fixed text such as
    // "x,y".
    QStringList ids = set.values();
    ids.sort();
    QString text = ids.join(u',');
    // The separator is added even when nothing is followed and no count is known, so the empty
    // follow state reads " | " and not "". That is why follow rows end in "=>  | " with two
    // spaces.
    if (kind == u"follow") {
        QStringList counts;
        for (auto it = controller.followersCountByArtistID().cbegin(); it != controller.followersCountByArtistID().cend(); ++it)
            counts.append(it.key() + u'=' + QString::number(it.value()));
        // Sorted as text, like the ids, so the result does not depend on the order of the
        // container.
        counts.sort();
        text += QStringLiteral(" | ") + counts.join(u',');
    }
    return text;
}

// Carries out one step of a sequence for `kind` (like, save or follow) on song or artist "x",
// unless the step names another: click [id], read, ok <call> <answer>, fail <call> <failure>,
// user <id or ->. A song's read answers 1 or 0, a follow's "<following>/<count>", a toggle 1 or 0.
void perform(LibraryController &controller, ScriptedLibraryRepository &repository, const QString &kind,
             const QStringList &action)
{
    // A verb that matches no branch does nothing, so a misspelt step shows up only through the
    // state or requests expected after it.
    const QString &verb = action.first();
    if (verb == u"click") {
        // value() falls back to "x" when the step has no second word; "click y" is how a row
        // touches another id.
        const QString id = action.value(1, QStringLiteral("x"));
        if (kind == u"like")
            controller.toggleLike(id);
        else if (kind == u"save")
            controller.toggleSave(id);
        else
            controller.toggleFollow(id);
    } else if (verb == u"read") {
        if (kind == u"follow")
            controller.loadFollowState(QStringLiteral("x"));
        else
            controller.loadSongState(QStringLiteral("x"));
    } else if (verb == u"ok") {
        // Calls are numbered from 0 in the order the repository received them, reads and toggles
        // together. After "click" and "fail 0 timeout", the read back is call 1 and the next
        // click's toggle is call 2.
        const qsizetype call = action.at(1).toInt();
        const QString answer = action.at(2);
        // The answer's type follows the recorded operation, not the kind: a like sequence can hold
        // both toggleLike, which takes a bool, and songState, which takes a SongLibraryState.
        const QString operation = repository.calls.at(call)->operation;
        if (operation == u"songState") {
            const bool flag = answer == u"1";
            // One flag in the step stands for the kind under test; the other flag of the song is
            // answered as false.
            repository.answer(call, kind == u"like" ? SongLibraryState{flag, false} : SongLibraryState{false, flag});
        } else if (operation == u"toggleFollow" || operation == u"followState") {
            // "1/42" becomes FollowState{true, 42}. Both parts are required, as at(1) needs the
            // slash to be there.
            const QStringList parts = answer.split(u'/');
            repository.answer(call, FollowState{parts.at(0) == u"1", parts.at(1).toLongLong()});
        } else {
            // Reached for toggleLike and toggleSave, whose answer is the resulting state: "ok 0 0"
            // means the song ended up off, not that the call failed.
            repository.answer(call, answer == u"1");
        }
    } else if (verb == u"fail") {
        repository.fail(action.at(1).toInt(), failure(action.at(2)));
    } else if (verb == u"user") {
        // "-" stands for an empty user id, which the controller treats as signed out.
        controller.setCurrentUser(action.at(1) == u"-" ? QString() : action.at(1));
    }
}

} // namespace

// The library state over a repository whose answers the test releases one by one: what is shown
// after each click and answer, which requests go out, and one change signal per change.
class LibraryControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the
    // test of the same name, so the two names must change together.
    void sequences_data();
    void sequences();
    void aFailureIsSaidWhereTheUserIs_data();
    void aFailureIsSaidWhereTheUserIs();
    void aStateNobodyCouldReadIsShownUnknown_data();
    void aStateNobodyCouldReadIsShownUnknown();
    void aClickThatOnlyChecksSaysTheCheckFailed_data();
    void aClickThatOnlyChecksSaysTheCheckFailed();
    void withoutRepositoryNothingHappens();
    void aClickNamedByTheSetItChanges();
    void aReadStopsWhenItsRequesterGoes();
};

void LibraryControllerTest::sequences_data()
{
    QTest::addColumn<QString>("kind");
    // "<action> => <shown after it>"; actions: click [id], read, ok <call> <answer>,
    // fail <call> <server500|server401|timeout|body|unauthorized>, user <id or ->.
    QTest::addColumn<QStringList>("steps");
    // The full list of requests in order, as "<operation> <id>". An extra or missing request fails
    // the row even when the shown state was right throughout.
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("failures");

    const QStringList oneLike{"toggleLike x"};
    QTest::addRow("a click shows at once, the answer confirms")
        << "like" << QStringList{"click => x", "ok 0 1 => x"} << oneLike << QStringList{};
    // The second click only changes the wish, as call 0 is still open. Its answer 1 disagrees with
    // the wish for off, so a second toggle goes out, and the state stays empty in between without
    // flickering back to x.
    QTest::addRow("a second click in flight asks once more when the answer differs")
        << "like" << QStringList{"click => x", "click => ", "ok 0 1 => ", "ok 1 0 => "}
        << QStringList{"toggleLike x", "toggleLike x"} << QStringList{};
    // The wish goes on, off, on. Answer 1 already matches the last wish, so nothing more is sent;
    // sending one toggle per click would give three requests.
    QTest::addRow("three clicks ending on the first wish send one request")
        << "like" << QStringList{"click => x", "click => ", "click => x", "ok 0 1 => x"} << oneLike << QStringList{};
    QTest::addRow("an answer against the only click shows the server's state")
        << "like" << QStringList{"click => x", "ok 0 0 => "} << oneLike << QStringList{};

    // A failure whose answer never came may hide a change the server made: the state is read back.
    // One the server refused, or that never reached it, changed nothing there.
    struct FailureCase {
        const char *name;
        // The text carried by changeFailed, which is the bare error. failureText() words the same
        // failure for the user and is checked by other tests.
        const char *text;
        // True when the failed toggle must be followed by a songState request. That request stays
        // unanswered in these rows, so the empty state expected after the failure comes from the
        // rollback alone.
        bool readsBack;
    };
    const QList<FailureCase> failures{
        {"server500", "The catalog request failed (500).", true},
        {"server401", "The catalog request failed (401). (sign in)", false},
        {"server404", "The catalog request failed (404).", false},
        {"timeout", "The request timed out.", true},
        {"lost", "The network connection was lost.", true},
        {"refused", "Could not connect to the server.", false},
        {"body", "Tunora returned data the app could not read.", true},
        {"unauthorized", "Sign in to see your recommendations. (sign in)", false},
    };
    // One row per failure: the click shows x, the failure empties it again, and the request list
    // grows to two where readsBack is set.
    for (const auto &[name, text, readsBack] : failures) {
        QTest::addRow("%s rolls back", name)
            << "like" << QStringList{"click => x", QStringLiteral("fail 0 %1 => ").arg(name)}
            << (readsBack ? QStringList{"toggleLike x", "songState x"} : oneLike)
            << QStringList{QStringLiteral("x: ") + text};
    }
    // The rollback first shows x as off, then the read back (call 1) finds it liked and shows it
    // again. The following click is therefore an unlike, and call 2 answers 0.
    QTest::addRow("a 500 after the server applied the like shows it liked")
        << "like" << QStringList{"click => x", "fail 0 server500 => ", "ok 1 1 => x", "click => ", "ok 2 0 => "}
        << QStringList{"toggleLike x", "songState x", "toggleLike x"} << QStringList{"x: The catalog request failed (500)."};
    // Call 1, the read back, answers 0 after the user has clicked again. Applying it would undo
    // the newer click on screen, so it is ignored and call 2 decides.
    QTest::addRow("a click during the read back outranks it")
        << "like" << QStringList{"click => x", "fail 0 timeout => ", "click => x", "ok 1 0 => x", "ok 2 1 => x"}
        << QStringList{"toggleLike x", "songState x", "toggleLike x"} << QStringList{"x: The request timed out."};
    // No count is known before the click, so none appears until the read back brings 1/8.
    QTest::addRow("a follow whose answer never came reads its count back")
        << "follow" << QStringList{"click => x | ", "fail 0 lost =>  | ", "ok 1 1/8 => x | x=8"}
        << QStringList{"toggleFollow x", "followState x"} << QStringList{"x: The network connection was lost."};
    // The rollback goes to the last confirmed state, here liked, and not to empty. A 404 was a
    // refusal, so no read back follows.
    QTest::addRow("a failure restores the state the server confirmed")
        << "like" << QStringList{"read => ", "ok 0 1 => x", "click => ", "fail 1 server404 => x"}
        << QStringList{"songState x", "toggleLike x"} << QStringList{"x: The catalog request failed (404)."};
    // The third click leaves x wanted while call 0 is open. Its failure clears that wish too;
    // otherwise a new toggle would go out right after the error was reported.
    QTest::addRow("a failure drops the pending wish")
        << "like" << QStringList{"click => x", "click => ", "click => x", "fail 0 refused => "} << oneLike
        << QStringList{"x: Could not connect to the server."};
    // The read back for x is call 2, behind y's toggle, so "ok 1 1" still answers y.
    QTest::addRow("a failure touches no other id")
        << "like" << QStringList{"click => x", "click y => x,y", "fail 0 server500 => y", "ok 1 1 => y"}
        << QStringList{"toggleLike x", "toggleLike y", "songState x"} << QStringList{"x: The catalog request failed (500)."};
    // The read was sent while the toggle was open, so its answer 0 may describe the time before
    // the change and must not hide x.
    QTest::addRow("a read during a toggle changes nothing")
        << "like" << QStringList{"click => x", "read => x", "ok 1 0 => x", "ok 0 1 => x"}
        << QStringList{"toggleLike x", "songState x"} << QStringList{};
    // Here the read went out first and its answer came last. What counts is that it was sent
    // before the toggle was answered, not when it arrives.
    QTest::addRow("a read older than the toggle answer changes nothing")
        << "like" << QStringList{"read => ", "click => x", "ok 1 1 => x", "ok 0 0 => x"}
        << QStringList{"songState x", "toggleLike x"} << QStringList{};
    // The counterpart of the two rows above: this read was sent after the toggle was confirmed, so
    // its 0 is newer knowledge and removes x.
    QTest::addRow("a read after the toggle answer applies")
        << "like" << QStringList{"click => x", "ok 0 1 => x", "read => x", "ok 1 0 => "}
        << QStringList{"toggleLike x", "songState x"} << QStringList{};
    // The answer to call 0 belongs to u1 and must not show up for u2. The old call keeps its
    // index, which makes the new click call 1.
    QTest::addRow("a user change empties and drops the answer in flight")
        << "like" << QStringList{"click => x", "user u2 => ", "ok 0 1 => ", "click => x", "ok 1 1 => x"}
        << QStringList{"toggleLike x", "toggleLike x"} << QStringList{};
    // After sign-out neither the click nor the read sends anything, so songState from before
    // remains the only request.
    QTest::addRow("a read in flight at sign-out is dropped")
        << "like" << QStringList{"read => ", "user - => ", "ok 0 1 => ", "click => ", "read => "}
        << QStringList{"songState x"} << QStringList{};
    // Answer 0 confirmed the save before the second toggle failed, so the rollback shows x as
    // saved, not the empty state from before the first click.
    QTest::addRow("saves follow the same rules")
        << "save" << QStringList{"click => x", "click => ", "ok 0 1 => ", "fail 1 body => x", "ok 2 1 => x"}
        << QStringList{"toggleSave x", "toggleSave x", "songState x"} << QStringList{"x: Tunora returned data the app could not read."};

    // The click takes 1 from the known 42 at once. The answer 0/41 matches what is shown, so that
    // step must raise no change signal.
    QTest::addRow("an unfollow moves a known count")
        << "follow" << QStringList{"read =>  | ", "ok 0 1/42 => x | x=42", "click =>  | x=41", "ok 1 0/41 =>  | x=41"}
        << QStringList{"followState x", "toggleFollow x"} << QStringList{};
    // Both the follow and its count are restored from the confirmed 1/42; the read back is left
    // unanswered at the end.
    QTest::addRow("a failed unfollow puts the count back")
        << "follow" << QStringList{"read =>  | ", "ok 0 1/42 => x | x=42", "click =>  | x=41", "fail 1 server500 => x | x=42"}
        << QStringList{"followState x", "toggleFollow x", "followState x"} << QStringList{"x: The catalog request failed (500)."};
    QTest::addRow("an unknown count stays unknown until the answer")
        << "follow" << QStringList{"click => x | ", "ok 0 1/7 => x | x=7"} << QStringList{"toggleFollow x"} << QStringList{};
    // An answer that turns the follow down still brings a count, which is kept although x is no
    // longer in the set.
    QTest::addRow("not following with 41 followers")
        << "follow" << QStringList{"click => x | ", "ok 0 0/41 =>  | x=41"} << QStringList{"toggleFollow x"}
        << QStringList{};
    QTest::addRow("a follow read keeps its count after sign-out only for that user")
        << "follow" << QStringList{"read =>  | ", "ok 0 1/3 => x | x=3", "user u2 =>  | "} << QStringList{"followState x"}
        << QStringList{};
}

void LibraryControllerTest::sequences()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, failures);

    auto repository = std::make_shared<ScriptedLibraryRepository>();
    LibraryController controller(repository);
    // Set before the spies exist, so signals from signing in are not counted in the first step.
    controller.setCurrentUser(QStringLiteral("u1"));
    QSignalSpy setChanges(&controller, kind == u"like"   ? &LibraryController::likedSongIDsChanged
                                       : kind == u"save" ? &LibraryController::savedSongIDsChanged
                                                         : &LibraryController::followedArtistIDsChanged);
    QSignalSpy countChanges(&controller, &LibraryController::followersCountByArtistIDChanged);
    // Collects each reported failure as "<id>: <text>", with " (sign in)" added when the flag is
    // set, which lets one string cover all three arguments.
    QStringList failed;
    connect(&controller, &LibraryController::changeFailed, this,
            [&](const QString &id, const QString &text, bool asksSignIn) {
                failed.append(id + QStringLiteral(": ") + text + (asksSignIn ? QStringLiteral(" (sign in)") : QString()));
            });

    QString before = shown(controller, kind);
    for (const QString &step : steps) {
        // "ok 0 1/42 => x | x=42" splits into the words ok, 0, 1/42 and the expected text "x |
        // x=42". The separator is four characters long, hence the 4 below.
        const qsizetype arrow = step.indexOf(u" => ");
        const QStringList action = step.left(arrow).split(u' ');
        const QString expected = step.mid(arrow + 4);
        // Cleared for each step, so the counts below belong to this step alone.
        setChanges.clear();
        countChanges.clear();

        perform(controller, *repository, kind, action);
        // Stopped calls end from the event loop.
        QCoreApplication::processEvents();

        QVERIFY2(shown(controller, kind) == expected,
                 qPrintable(QStringLiteral("after \"%1\": %2").arg(step, shown(controller, kind))));
        // "x | x=42" gives "x " and " x=42". A like or save text has no bar, so its count part is
        // empty and any follower count signal fails the step.
        const QString setPart = before.section(u'|', 0, 0);
        const QString countPart = before.section(u'|', 1);
        // Exactly one signal when the part changed and none when it did not, so both a repeated
        // signal and one without a change are caught.
        QCOMPARE(setChanges.size(), setPart == expected.section(u'|', 0, 0) ? 0 : 1);
        QCOMPARE(countChanges.size(), countPart == expected.section(u'|', 1) ? 0 : 1);
        before = expected;
    }
    QCOMPARE(repository->requests(), requests);
    QCOMPARE(failed, failures);
}

void LibraryControllerTest::aStateNobodyCouldReadIsShownUnknown_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("steps");
    // At most one id: the test wraps a non-empty text in a list of one and does not split it.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("unknown");
    QTest::addColumn<QStringList>("requests");

    // An expired session: the read and then the click are refused while the server has the follow.
    QTest::addRow("refused read, then a click reads again")
        << "follow" << QStringList{"read", "fail 0 server401", "click", "fail 1 unauthorized"} << ""
        << QStringList{"x"} << QStringList{"followState x", "followState x"};
    // A state that was never read is not yet marked unknown, so this first click does send a
    // toggle. Only its failure, with no confirmed state to return to, sets the mark.
    QTest::addRow("a refused click of a state never read")
        << "follow" << QStringList{"click", "fail 0 server401"} << "" << QStringList{"x"} << QStringList{"toggleFollow x"};
    QTest::addRow("a click that cannot reach the server leaves nothing known")
        << "follow" << QStringList{"click", "fail 0 refused"} << "" << QStringList{"x"} << QStringList{"toggleFollow x"};
    QTest::addRow("the read after a refusal shows the server's state")
        << "follow" << QStringList{"read", "fail 0 server401", "click", "ok 1 1/5"} << "x" << QStringList{}
        << QStringList{"followState x", "followState x"};
    // A confirmed state outlives a later refused read: x stays followed and gets no mark.
    QTest::addRow("a refused read of a known state leaves it shown")
        << "follow" << QStringList{"read", "ok 0 1/5", "read", "fail 1 server401"} << "x" << QStringList{}
        << QStringList{"followState x", "followState x"};
    QTest::addRow("a refused click of a known state puts it back")
        << "follow" << QStringList{"read", "ok 0 1/5", "click", "fail 1 server401"} << "x" << QStringList{}
        << QStringList{"followState x", "toggleFollow x"};
    // The 500 leads to a read back, and its answer 1/5 settles the state, so no mark is left at
    // the end.
    QTest::addRow("an unanswered click is read back, not marked")
        << "follow" << QStringList{"click", "fail 0 server500", "ok 1 1/5"} << "x" << QStringList{}
        << QStringList{"toggleFollow x", "followState x"};
    QTest::addRow("a refused song read leaves the like and the save unknown")
        << "like" << QStringList{"read", "fail 0 server401"} << "" << QStringList{"x"} << QStringList{"songState x"};
    QTest::addRow("another user starts with nothing unknown")
        << "follow" << QStringList{"read", "fail 0 server401", "user u2"} << "" << QStringList{}
        << QStringList{"followState x"};
}

void LibraryControllerTest::aStateNobodyCouldReadIsShownUnknown()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    QFETCH(QStringList, unknown);
    QFETCH(QStringList, requests);
    auto repository = std::make_shared<ScriptedLibraryRepository>();
    LibraryController controller(repository);
    controller.setCurrentUser(QStringLiteral("u1"));
    QSignalSpy unknownChanges(&controller, &LibraryController::unknownChanged);
    const QString x = QStringLiteral("x");
    for (const QString &step : std::as_const(steps)) {
        perform(controller, *repository, kind, step.split(u' '));
        QCoreApplication::processEvents();
    }
    // Read by property name, so the test also covers the names and list types that views bind to,
    // not just the C++ getters.
    QCOMPARE(controller.property(kind == u"follow" ? "followedArtistIDs" : "likedSongIDs").toStringList(),
             shown.isEmpty() ? QStringList() : QStringList{shown});
    QCOMPARE(kind == u"follow" ? controller.property("unknownFollowIDs").toStringList()
                               : controller.property("unknownLikeIDs").toStringList(),
             unknown);
    // One song read brings both the like and the save, so when it fails both must be marked.
    if (kind == u"like")
        QCOMPARE(controller.property("unknownSaveIDs").toStringList(), unknown);
    // The query must agree with the list for follows, and must stay false when the unknown id is a
    // song's.
    QCOMPARE(controller.isFollowUnknown(x), kind == u"follow" && !unknown.isEmpty());
    // Views follow the mark through its signal.
    if (!unknown.isEmpty())
        QVERIFY(!unknownChanges.isEmpty());
    QCOMPARE(repository->requests(), requests);
}

// A click on a state nobody could read only reads it again: when that read fails too, the line
// says the check failed, not that a change did.
void LibraryControllerTest::aClickThatOnlyChecksSaysTheCheckFailed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("request");
    // Unlike the changeFailed text, this is failureText(): a sentence on what was being checked,
    // then the reason. A missing session is worded as one that has ended.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asksSignIn");
    QTest::addRow("like, timeout") << "like" << "timeout" << "songState x"
                                   << "Couldn't check whether you like this song. The request timed out." << false;
    QTest::addRow("save, server error")
        << "save" << "server500" << "songState x"
        << "Couldn't check whether you saved this song. The catalog request failed (500)." << false;
    QTest::addRow("follow, no token")
        << "follow" << "unauthorized" << "followState x"
        << "Couldn't check whether you follow this artist. Your session has ended; sign in again." << true;
}

void LibraryControllerTest::aClickThatOnlyChecksSaysTheCheckFailed()
{
    QFETCH(QString, kind);
    QFETCH(QString, failure);
    QFETCH(QString, request);
    QFETCH(QString, text);
    QFETCH(bool, asksSignIn);
    auto repository = std::make_shared<ScriptedLibraryRepository>();
    LibraryController controller(repository);
    controller.setCurrentUser(QStringLiteral("u1"));
    // The refused read (call 0) marks x as unknown, so the click becomes another read (call 1),
    // which is left open to be failed below.
    for (const char *step : {"read", "fail 0 server401", "click"}) {
        perform(controller, *repository, kind, QString::fromLatin1(step).split(u' '));
        QCoreApplication::processEvents();
    }
    // Two equal requests prove that the click sent a read and no toggle.
    QCOMPARE(repository->requests(), (QStringList{request, request}));
    // Created after the first failure, so it counts just the one from the click's own check.
    QSignalSpy failed(&controller, &LibraryController::changeFailed);
    // The global qualifier is needed because the fetched QString named failure hides the function.
    repository->fail(1, ::failure(failure));
    QCoreApplication::processEvents();
    QCOMPARE(controller.failureText(), text);
    QCOMPARE(controller.failureAsksSignIn(), asksSignIn);
    QCOMPARE(failed.size(), 1);
    // Still unknown: the next click checks again.
    const QString x = QStringLiteral("x");
    QVERIFY(kind == u"follow" ? controller.isFollowUnknown(x)
                              : kind == u"save" ? controller.isSaveUnknown(x) : controller.isLikeUnknown(x));
}

void LibraryControllerTest::aFailureIsSaidWhereTheUserIs_data()
{
    QTest::addColumn<QString>("kind");
    // Whether x is switched on and confirmed first, which makes the tested click a removal and
    // selects the other wording.
    QTest::addColumn<bool>("wasOn");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asksSignIn");
    QTest::addRow("like, server error") << "like" << false << "server500"
                                        << "Couldn't like the song. The catalog request failed (500)." << false;
    QTest::addRow("unlike, timeout") << "like" << true << "timeout" << "Couldn't remove the like. The request timed out."
                                     << false;
    QTest::addRow("save, session refused") << "save" << false << "server401"
                                           << "Couldn't save the song. Your session has ended; sign in again." << true;
    QTest::addRow("follow, no token") << "follow" << false << "unauthorized"
                                      << "Couldn't follow the artist. Your session has ended; sign in again." << true;
    QTest::addRow("unfollow, server down") << "follow" << true << "refused"
                                           << "Couldn't unfollow the artist. Could not connect to the server." << false;
}

void LibraryControllerTest::aFailureIsSaidWhereTheUserIs()
{
    QFETCH(QString, kind);
    QFETCH(bool, wasOn);
    QFETCH(QString, failure);
    QFETCH(QString, text);
    QFETCH(bool, asksSignIn);
    auto repository = std::make_shared<ScriptedLibraryRepository>();
    LibraryController controller(repository);
    controller.setCurrentUser(QStringLiteral("u1"));
    const auto click = [&] {
        if (kind == u"like")
            controller.toggleLike(QStringLiteral("x"));
        else if (kind == u"save")
            controller.toggleSave(QStringLiteral("x"));
        else
            controller.toggleFollow(QStringLiteral("x"));
    };
    // The click under test only becomes an unlike or unfollow once the server has confirmed the
    // state, so the first toggle is answered before the spy is created.
    if (wasOn) {
        click();
        if (kind == u"follow")
            repository->answer(0, FollowState{true, 5});
        else
            repository->answer(0, true);
        QCoreApplication::processEvents();
    }
    QSignalSpy notices(&controller, &LibraryController::failureChanged);
    QCOMPARE(controller.failureText(), QString());

    click();
    // The newest call is the tested click: index 0 without the setup above, index 1 with it.
    repository->fail(repository->calls.size() - 1, ::failure(failure));
    QCoreApplication::processEvents();
    QCOMPARE(controller.failureText(), text);
    QCOMPARE(controller.failureAsksSignIn(), asksSignIn);
    // Text and sign-in flag change together under a single signal; dismissing clears both and
    // makes it two.
    QCOMPARE(notices.size(), 1);

    controller.dismissFailure();
    QCOMPARE(controller.failureText(), QString());
    QVERIFY(!controller.failureAsksSignIn());
    QCOMPARE(notices.size(), 2);

    // Another account never sees the previous one's failure.
    click();
    // The index is taken anew because the first failure may have added a read back to the list.
    repository->fail(repository->calls.size() - 1, ::failure(failure));
    QCoreApplication::processEvents();
    // The exact text is not compared: if the first failure left the state unknown, this click
    // sends a check, and a failed check is worded differently.
    QCOMPARE(controller.failureText().isEmpty(), false);
    controller.setCurrentUser(QStringLiteral("u2"));
    QCOMPARE(controller.failureText(), QString());
}

// A caller may name the id by the set's own element, which the click takes out of the set.
void LibraryControllerTest::aClickNamedByTheSetItChanges()
{
    auto repository = std::make_shared<ScriptedLibraryRepository>();
    LibraryController controller(repository);
    controller.setCurrentUser(QStringLiteral("u1"));
    controller.toggleLike(QStringLiteral("a-song-id-too-long-for-short-string-storage"));
    repository->answer(0, true);
    QCoreApplication::processEvents();
    QCOMPARE(controller.likedSongIDs().size(), 1);
    // The argument is the very element that this click removes. The id must survive the removal,
    // as it is still needed for the request; the full id in the second request below shows that it
    // did.
    controller.toggleLike(*controller.likedSongIDs().cbegin());
    QVERIFY(controller.likedSongIDs().isEmpty());
    repository->answer(1, false);
    QCoreApplication::processEvents();
    QCOMPARE(repository->requests(), (QStringList{"toggleLike a-song-id-too-long-for-short-string-storage",
                                                  "toggleLike a-song-id-too-long-for-short-string-storage"}));
}

void LibraryControllerTest::withoutRepositoryNothingHappens()
{
    // The user is set here as well, so it is the null repository and not a missing sign-in that
    // holds everything back.
    LibraryController controller(nullptr);
    controller.setCurrentUser(QStringLiteral("u1"));
    QSignalSpy likes(&controller, &LibraryController::likedSongIDsChanged);
    controller.toggleLike(QStringLiteral("x"));
    controller.toggleSave(QStringLiteral("x"));
    controller.toggleFollow(QStringLiteral("a"));
    controller.loadSongState(QStringLiteral("x"));
    controller.loadFollowState(QStringLiteral("a"));
    QCoreApplication::processEvents();
    QVERIFY(!controller.hasRepository());
    QVERIFY(controller.likedSongIDs().isEmpty());
    QVERIFY(controller.savedSongIDs().isEmpty());
    QVERIFY(controller.followedArtistIDs().isEmpty());
    QVERIFY(controller.followersCountByArtistID().isEmpty());
    // An unknown count is an invalid value, which views can tell apart from zero followers.
    QVERIFY(!controller.followersCount(QStringLiteral("a")).isValid());
    // A click without a repository must not even show its change briefly, so no signal is allowed.
    QCOMPARE(likes.size(), 0);
}

void LibraryControllerTest::aReadStopsWhenItsRequesterGoes()
{
    auto repository = std::make_shared<ScriptedLibraryRepository>();
    LibraryController controller(repository);
    controller.setCurrentUser(QStringLiteral("u1"));
    // Held by pointer so it can be destroyed while its read is open; the other requester lives to
    // the end of the test.
    auto card = std::make_unique<QObject>();
    QObject stays;
    controller.loadSongState(QStringLiteral("gone"), card.get());
    controller.loadSongState(QStringLiteral("kept"), &stays);
    QCOMPARE(repository->requests(), QStringList({"songState gone", "songState kept"}));

    card.reset();
    // The stopped call ends from the event loop and not inside reset(), so this waits for it. The
    // next line then checks that the other requester's read was left running.
    QTRY_VERIFY(repository->calls.at(0)->done);
    QVERIFY(!repository->calls.at(1)->done);
    // The other read still lands.
    repository->answer(1, SongLibraryState{.liked = true, .saved = false});
    QTRY_VERIFY(controller.likedSongIDs().contains(QStringLiteral("kept")));
    QVERIFY(!controller.likedSongIDs().contains(QStringLiteral("gone")));
}

// Runs without a GUI, needing only a core application for the event loop. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(LibraryControllerTest)
#include "tst_librarycontroller.moc"
