/*
 * Keeps what the views show apart from what the server last confirmed. A click goes through
 * toggle(), which shows the wish and sends one request; the answer returns to toggleAnswered() or
 * toggleFailed(), and state reads end in applyRead() or readFailed(). Changes to the shown sets
 * and counts pass through show(), except when setCurrentUser() empties them. Two counters order
 * late answers: m_generation drops those of an earlier user, and m_answers drops reads overtaken
 * by a toggle of the same id.
 */
#include "LibraryController.h"

#include "BoundTask.h"
#include "CatalogError.h"
#include "LibraryRepository.h"
#include "RecommendationsError.h"
#include "Settled.h"
#include "TransportError.h"
#include "UncheckedState.h"
#include "UserFacingError.h"

#include <QJSEngine>
#include <QPointer>

#include <algorithm>

namespace tunora {

namespace {

// A QPointer turns null when the app's controller is destroyed, so create() then falls back to the
// inert one instead of returning a dangling pointer.
QPointer<LibraryController> sharedController;

// Rethrowing is how a stored exception gets sorted by type. An error without user-facing text gets
// the general sentence, so its technical message is not shown.
QString reasonOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const UserFacingError &error) {
        return error.userFacingText();
    } catch (...) {
        return QStringLiteral("Tunora couldn't save this change. Try again.");
    }
}

// What a failed toggle says about the server's record.
enum class FailureMeaning {
    // The request never reached the server, or the server refused it: nothing changed there.
    Unchanged,
    // The server no longer takes the session: nothing changed, and signing in again helps.
    SignInNeeded,
    // No usable answer came back: the server may have flipped its record.
    Unknown,
};

// The result decides whether toggleFailed() can rely on the last confirmed state or must read it
// again. For a CatalogError of kind Server, 401 gives SignInNeeded, 404 gives Unchanged and 503
// gives Unknown, because a server that broke down midway may already have stored the change.
FailureMeaning meaningOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RecommendationsError &error) {
        return error.kind() == RecommendationsError::Kind::Unauthorized ? FailureMeaning::SignInNeeded
                                                                         : FailureMeaning::Unknown;
    } catch (const CatalogError &error) {
        if (error.kind() != CatalogError::Kind::Server)
            return error.kind() == CatalogError::Kind::InvalidResponse ? FailureMeaning::Unknown : FailureMeaning::Unchanged;
        if (error.statusCode() == 401)
            return FailureMeaning::SignInNeeded;
        return error.statusCode() >= 500 ? FailureMeaning::Unknown : FailureMeaning::Unchanged;
    } catch (const TransportError &error) {
        switch (error.kind()) {
        // These four happen while the connection is still being set up, before a request can be
        // handled. Other transport errors, such as a timeout, can strike after the server acted,
        // so they count as Unknown.
        case TransportError::Kind::NotConnectedToInternet:
        case TransportError::Kind::CannotFindHost:
        case TransportError::Kind::CannotConnect:
        case TransportError::Kind::SecureConnectionFailed:
            return FailureMeaning::Unchanged;
        default:
            return FailureMeaning::Unknown;
        }
    } catch (...) {
        return FailureMeaning::Unknown;
    }
}

// What the user tried, for the failure line; `wish` is the state the click asked for.
QString failedChange(bool wish, QStringView kind)
{
    if (kind == u"like")
        return wish ? QStringLiteral("Couldn't like the song.") : QStringLiteral("Couldn't remove the like.");
    if (kind == u"save")
        return wish ? QStringLiteral("Couldn't save the song.") : QStringLiteral("Couldn't remove the song from your saves.");
    return wish ? QStringLiteral("Couldn't follow the artist.") : QStringLiteral("Couldn't unfollow the artist.");
}

// Guesses the count to show until the server answers: 12 becomes 13 on a follow and 11 on an
// unfollow. An unfollow at 0 stays at 0.
qint64 countAfterClick(qint64 count, bool following)
{
    return following ? count + 1 : std::max<qint64>(0, count - 1);
}

} // namespace

LibraryController::LibraryController(std::shared_ptr<LibraryRepository> repository, QObject *parent)
    : QObject(parent), m_repository(std::move(repository))
{
}

LibraryController::~LibraryController()
{
    // Destroying a stop_source does not request a stop, so it is asked for here. Coroutines that
    // resume later still find their QPointer null and leave.
    m_stop.request_stop();
}

void LibraryController::setShared(LibraryController *controller)
{
    sharedController = controller;
}

LibraryController *LibraryController::create(QQmlEngine *, QJSEngine *)
{
    // Without the app's instance (a view shown on its own) the views see an empty library that
    // sends nothing; it lives as long as the process.
    static LibraryController *const inert = new LibraryController(nullptr);
    LibraryController *controller = sharedController ? sharedController.data() : inert;
    // The QML engine takes ownership of a singleton that create() returns unless told otherwise,
    // and would then delete an object that C++ owns.
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

QVariant LibraryController::followersCount(const QString &artistID) const
{
    const auto it = m_followersCount.constFind(artistID);
    return it == m_followersCount.cend() ? QVariant() : QVariant(*it);
}

QVariantMap LibraryController::uncheckedLabel(const QString &kind)
{
    // The namespace prefix is needed: without it the name would find this member function, which
    // would call itself without end.
    return tunora::uncheckedLabel(kind);
}

QVariantMap LibraryController::followersCountMap() const
{
    QVariantMap map;
    for (auto it = m_followersCount.cbegin(); it != m_followersCount.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

void LibraryController::setCurrentUser(const QString &userID)
{
    if (userID == m_currentUser)
        return;
    m_currentUser = userID;
    dismissFailure();
    // One account's likes must never show to the next, nor its late answers land in them.
    m_stop.request_stop();
    // A stop_source cannot be reset once stopped, so the next user needs a new one; otherwise
    // their requests would start out stopped.
    m_stop = std::stop_source();
    // A stop is only a request, and an answer may already be on its way. The raised generation
    // makes its coroutine discard it.
    ++m_generation;
    // What was filled is noted before clearing, and the collection signals wait until everything
    // is empty. A slot on one of them therefore cannot see the former user's data in another
    // collection, and an empty collection signals nothing.
    const bool hadLikes = !m_likes.ids.isEmpty();
    const bool hadSaves = !m_saves.ids.isEmpty();
    const bool hadFollows = !m_follows.ids.isEmpty();
    const bool hadCounts = !m_followersCount.isEmpty();
    const bool hadUnknown = !m_likes.unknown.isEmpty() || !m_saves.unknown.isEmpty() || !m_follows.unknown.isEmpty();
    m_likes = {};
    m_saves = {};
    m_follows = {};
    m_followersCount.clear();
    m_confirmedFollowersCount.clear();
    if (hadLikes)
        Q_EMIT likedSongIDsChanged();
    if (hadSaves)
        Q_EMIT savedSongIDsChanged();
    if (hadFollows)
        Q_EMIT followedArtistIDsChanged();
    if (hadCounts)
        Q_EMIT followersCountByArtistIDChanged();
    if (hadUnknown)
        Q_EMIT unknownChanged();
    Q_EMIT currentUserChanged();
}

LibraryController::Collection &LibraryController::collection(Kind kind)
{
    switch (kind) {
    case Kind::Like:
        return m_likes;
    case Kind::Save:
        return m_saves;
    case Kind::Follow:
        break;
    }
    return m_follows;
}

void LibraryController::toggleLike(const QString &songID)
{
    toggle(Kind::Like, songID);
}

void LibraryController::toggleSave(const QString &songID)
{
    toggle(Kind::Save, songID);
}

void LibraryController::toggleFollow(const QString &artistID)
{
    toggle(Kind::Follow, artistID);
}

// The wish is the opposite of what is shown, not of what the server confirmed, so a second click
// during a request undoes the first. A click ends in one of three ways: it updates the toggle in
// flight, starts a read of an unknown state, or sends a new toggle.
void LibraryController::toggle(Kind kind, QString id)
{
    if (!canSend())
        return;
    Collection &items = collection(kind);
    const bool wish = !items.ids.contains(id);
    std::optional<qint64> count;
    if (kind == Kind::Follow && m_followersCount.contains(id))
        count = countAfterClick(m_followersCount.value(id), wish);

    if (const auto running = items.inFlight.find(id); running != items.inFlight.end()) {
        // No second request goes out here. toggleAnswered() compares this wish with the answer and
        // sends another toggle if they differ.
        running->wish = wish;
        running->clickedSinceSent = true;
        show(kind, id, wish, count);
        return;
    }
    // A state nobody could read is read again, not flipped blind.
    if (items.unknown.contains(id)) {
        readState(kind, id, true);
        return;
    }
    // Nothing in flight: what is shown is what the server last said, or nothing is known yet.
    if (kind == Kind::Follow && m_followersCount.contains(id))
        m_confirmedFollowersCount.insert(id, m_followersCount.value(id));
    // The entry must be in place before show() signals, so that a click made from a slot finds the
    // toggle in flight and does not send a second one.
    items.inFlight.insert(id, Toggle{wish, false});
    show(kind, id, wish, count);
    sendToggle(kind, id);
}

void LibraryController::sendToggle(Kind kind, const QString &id)
{
    // The coroutine shares ownership of the repository, which keeps it alive across the await even
    // if the controller is destroyed meanwhile.
    const std::shared_ptr<LibraryRepository> repository = m_repository;
    const quint64 generation = m_generation;
    startDetached([self = QPointer(this), repository, kind, id, generation](std::stop_token stop) -> QCoro::Task<> {
        bool state = false;
        std::optional<qint64> count;
        std::exception_ptr failure;
        try {
            switch (kind) {
            case Kind::Like:
                state = co_await repository->toggleLike(id, stop);
                break;
            case Kind::Save:
                state = co_await repository->toggleSave(id, stop);
                break;
            case Kind::Follow: {
                const FollowState answer = co_await repository->toggleFollow(id, stop);
                state = answer.following;
                count = answer.followersCount;
                break;
            }
            }
        } catch (...) {
            // The exception is kept rather than handled here, so that failures pass the same
            // generation check as answers.
            failure = std::current_exception();
        }
        if (!self || self->m_generation != generation)
            co_return;
        if (failure)
            self->toggleFailed(kind, id, failure);
        else
            self->toggleAnswered(kind, id, state, count);
    }, m_stop.get_token());
}

void LibraryController::toggleAnswered(Kind kind, const QString &id, bool state, std::optional<qint64> count)
{
    Collection &items = collection(kind);
    // The new number is higher than the startedAt of reads already under way, which makes
    // applyRead() ignore them for this id.
    items.lastToggleAnswer.insert(id, ++m_answers);
    items.confirmed.insert(id, state);
    setUnknown(kind, id, false);
    if (count)
        m_confirmedFollowersCount.insert(id, *count);
    Toggle running = items.inFlight.value(id);
    // Like, then unlike before the answer: the wish is false, the answer true, so one more toggle
    // goes out. A third click makes the wish true again and nothing is sent. Without a later click
    // the server's answer is shown even if it differs from the wish, as when the shown state was
    // out of date.
    if (running.clickedSinceSent && running.wish != state) {
        items.inFlight.insert(id, Toggle{running.wish, false});
        // The server's count includes the first toggle but not the one about to go out. If it
        // reports 8 after a follow and the user has since unfollowed, 7 is shown while 8 stays the
        // confirmed count.
        show(kind, id, running.wish, count ? std::optional(countAfterClick(*count, running.wish)) : std::nullopt);
        sendToggle(kind, id);
        return;
    }
    items.inFlight.remove(id);
    show(kind, id, state, count);
}

void LibraryController::toggleFailed(Kind kind, const QString &id, std::exception_ptr failure)
{
    Collection &items = collection(kind);
    const bool wish = items.inFlight.value(id).wish;
    // The wish is read before this removal because the entry holds it. The removal has to come
    // before readState() below, since applyRead() ignores reads of an id that is in flight.
    items.inFlight.remove(id);
    std::optional<qint64> count;
    if (kind == Kind::Follow && m_confirmedFollowersCount.contains(id))
        count = m_confirmedFollowersCount.value(id);
    const FailureMeaning meaning = meaningOf(failure);
    // Put back what the server said; when it never said anything and its record cannot be read
    // back, neither state is shown as the server's.
    const bool known = items.confirmed.contains(id);
    show(kind, id, known ? items.confirmed.value(id) : !wish, count);
    // After an Unknown failure the mark waits for the read below; if that fails too, readFailed()
    // sets it.
    if (!known && meaning != FailureMeaning::Unknown)
        setUnknown(kind, id, true);

    reportFailure(id, failedChange(wish, kindName(kind)), failure);

    // The server may hold the change after all: show what it holds, not what was there before.
    if (meaning == FailureMeaning::Unknown)
        readState(kind, id);
}

QStringView LibraryController::kindName(Kind kind)
{
    return kind == Kind::Like ? u"like" : kind == Kind::Save ? u"save" : u"follow";
}

// A like refused with 401 gives "Couldn't like the song. Your session has ended; sign in again."
// The sign-in sentence goes into failureText alone; changeFailed() carries the error's own reason
// plus the flag.
void LibraryController::reportFailure(const QString &id, const QString &attempt, std::exception_ptr failure)
{
    const QString reason = reasonOf(failure);
    const bool asksSignIn = meaningOf(failure) == FailureMeaning::SignInNeeded;
    m_failureText = attempt + u' '
        + (asksSignIn ? QStringLiteral("Your session has ended; sign in again.") : reason);
    m_failureAsksSignIn = asksSignIn;
    Q_EMIT failureChanged();
    Q_EMIT changeFailed(id, reason, asksSignIn);
}

void LibraryController::readState(Kind kind, const QString &id, bool clicked)
{
    if (kind == Kind::Follow)
        loadFollowState(id, clicked);
    else
        loadSongState(id, nullptr, clicked ? std::optional(kind) : std::nullopt);
}

void LibraryController::setUnknown(Kind kind, const QString &id, bool unknown)
{
    Collection &items = collection(kind);
    // Signals on a real change only. The three unknown lists share this signal, so one toggle or
    // read may emit it without saying which list changed.
    if (items.unknown.contains(id) == unknown)
        return;
    if (unknown)
        items.unknown.insert(id);
    else
        items.unknown.remove(id);
    Q_EMIT unknownChanged();
}

void LibraryController::readFailed(Kind kind, const QString &id)
{
    Collection &items = collection(kind);
    // A confirmed state is still the best one to show, and an id in flight will be settled by its
    // toggle's outcome.
    if (!items.confirmed.contains(id) && !items.inFlight.contains(id))
        setUnknown(kind, id, true);
}

void LibraryController::dismissFailure()
{
    if (m_failureText.isEmpty() && !m_failureAsksSignIn)
        return;
    m_failureText.clear();
    m_failureAsksSignIn = false;
    Q_EMIT failureChanged();
}

void LibraryController::loadSongState(const QString &songID, QObject *requester)
{
    loadSongState(songID, requester, std::optional<Kind>());
}

void LibraryController::loadSongState(const QString &songID, QObject *requester, std::optional<Kind> clicked)
{
    if (!canSend())
        return;
    const std::shared_ptr<LibraryRepository> repository = m_repository;
    const quint64 generation = m_generation;
    // Taken before the request goes out. If this is 4 and a toggle of the song is answered as
    // number 5 during the read, the read may describe the state before that toggle and is dropped.
    const quint64 startedAt = m_answers;
    // Joins two reasons to stop into one token: the requester's destruction, connected below, and
    // the controller's own stop, forwarded inside the coroutine.
    auto requesterGone = std::make_shared<std::stop_source>();
    if (requester)
        connect(requester, &QObject::destroyed, this, [requesterGone] { requesterGone->request_stop(); });
    startDetached([self = QPointer(this), repository, songID, generation, startedAt, requesterGone,
                   clicked](std::stop_token stop) -> QCoro::Task<> {
        const std::stop_callback forward(stop, [requesterGone] { requesterGone->request_stop(); });
        auto reading = repository->songState(songID, requesterGone->get_token());
        // A failed read leaves what is shown; a state never shown stays unknown.
        const auto [state, failure] = co_await settled(reading);
        if (!self || self->m_generation != generation)
            co_return;
        if (failure) {
            // A read stopped on purpose says nothing about the server, so it neither marks the
            // song unknown nor reports a failure.
            if (!requesterGone->stop_requested()) {
                self->readFailed(Kind::Like, songID);
                self->readFailed(Kind::Save, songID);
                // A click that asked for this read hears why nothing changed.
                if (clicked)
                    self->reportFailure(songID, failedCheck(kindName(*clicked)), failure);
            }
            co_return;
        }
        // Like and save are judged separately: a like in flight keeps its wish while the save from
        // the same read is still applied.
        self->applyRead(Kind::Like, songID, state->liked, std::nullopt, startedAt);
        self->applyRead(Kind::Save, songID, state->saved, std::nullopt, startedAt);
    }, m_stop.get_token());
}

void LibraryController::loadFollowState(const QString &artistID)
{
    loadFollowState(artistID, false);
}

void LibraryController::loadFollowState(const QString &artistID, bool clicked)
{
    if (!canSend())
        return;
    const std::shared_ptr<LibraryRepository> repository = m_repository;
    const quint64 generation = m_generation;
    const quint64 startedAt = m_answers;
    startDetached([self = QPointer(this), repository, artistID, generation, startedAt,
                   clicked](std::stop_token stop) -> QCoro::Task<> {
        auto reading = repository->followState(artistID, stop);
        const auto [state, failure] = co_await settled(reading);
        if (!self || self->m_generation != generation)
            co_return;
        if (failure) {
            // Unlike a song read, this one is tied to no requester, so a stop comes from a change
            // of user or the controller's end.
            if (!stop.stop_requested()) {
                self->readFailed(Kind::Follow, artistID);
                if (clicked)
                    self->reportFailure(artistID, failedCheck(kindName(Kind::Follow)), failure);
            }
            co_return;
        }
        self->applyRead(Kind::Follow, artistID, state->following, state->followersCount, startedAt);
    }, m_stop.get_token());
}

void LibraryController::applyRead(Kind kind, const QString &id, bool state, std::optional<qint64> count,
                                  quint64 startedAt)
{
    Collection &items = collection(kind);
    // The user's wish in flight, or a toggle answer newer than this read, outranks it.
    if (items.inFlight.contains(id) || items.lastToggleAnswer.value(id, 0) > startedAt)
        return;
    items.confirmed.insert(id, state);
    setUnknown(kind, id, false);
    if (count)
        m_confirmedFollowersCount.insert(id, *count);
    show(kind, id, state, count);
}

// Touches just the shown state, so callers record confirmed values themselves. Without a count the
// shown one stays as it is.
void LibraryController::show(Kind kind, const QString &id, bool state, std::optional<qint64> count)
{
    Collection &items = collection(kind);
    const bool setChanged = state ? !items.ids.contains(id) : items.ids.contains(id);
    if (setChanged) {
        if (state)
            items.ids.insert(id);
        else
            items.ids.remove(id);
    }
    bool countChanged = false;
    if (count) {
        const auto it = m_followersCount.constFind(id);
        // A first count is a change even when it is 0, because until then the views see no value
        // at all.
        countChanged = it == m_followersCount.cend() || *it != *count;
        if (countChanged)
            m_followersCount.insert(id, *count);
    }
    // Both are changed before either is signalled, so no observer sees one without the other.
    if (setChanged) {
        switch (kind) {
        case Kind::Like:
            Q_EMIT likedSongIDsChanged();
            break;
        case Kind::Save:
            Q_EMIT savedSongIDsChanged();
            break;
        case Kind::Follow:
            Q_EMIT followedArtistIDsChanged();
            break;
        }
    }
    if (countChanged)
        Q_EMIT followersCountByArtistIDChanged();
}

} // namespace tunora
