#include "RealtimeBudget.h"

#include <algorithm>

namespace tunora::devserver {

namespace {

// What the TLS layer keeps of what it encrypted at once, over that: its buffer grows by a third
// each time it is short, and never shrinks (1.28 measured after 1 MiB messages).
constexpr qint64 keptEncryptionNumerator = 4;
constexpr qint64 keptEncryptionDenominator = 3;
// A reader that stops under a flood of small messages would hold an entry for each: past a few,
// the newest ones share one.
constexpr qsizetype mostPending = 64;
// Bytes not taken count in steps, so that what the kernel happened to take of a message decides
// nothing.
constexpr qint64 rankStep = 64 * 1024;

} // namespace

RealtimeBudget::RealtimeBudget(Limits limits, const Readings &readings) : m_limits(limits), m_readings(readings) {}

void RealtimeBudget::add(Reader reader, const QString &user)
{
    Entry entry;
    entry.user = user;
    m_readers.insert(reader, entry);
}

void RealtimeBudget::remove(Reader reader)
{
    m_readers.remove(reader);
    m_standings.remove(reader);
}

void RealtimeBudget::close(Reader reader)
{
    if (const auto found = m_readers.find(reader); found != m_readers.end())
        found->closed = true;
}

bool RealtimeBudget::isClosed(Reader reader) const
{
    return m_readers.value(reader).closed;
}

void RealtimeBudget::beginTurn()
{
    ++m_turns;
    m_turnFirstMessage = m_messagesServed + 1;
    m_standings.clear();
    for (auto it = m_readers.begin(); it != m_readers.end(); ++it) {
        it->offeredTurnBefore = it->offered;
        it->offered = std::max(it->offered, it->queuedTotal - m_readings.waiting(it.key()));
    }
}

void RealtimeBudget::endTurn()
{
    m_standings.clear();
}

quint64 RealtimeBudget::served(Reader sender)
{
    ++m_messagesServed;
    if (const auto found = m_readers.find(sender); found != m_readers.end())
        found->lastSent = m_messagesServed;
    return m_messagesServed;
}

void RealtimeBudget::queued(Reader reader, qint64 bytes)
{
    const auto found = m_readers.find(reader);
    if (found == m_readers.end())
        return;
    const qint64 start = found->queuedTotal;
    found->queuedTotal += bytes;
    if (found->turn != m_turns) {
        found->turn = m_turns;
        found->turnBytes = 0;
    }
    found->turnBytes += bytes;
    found->largestTurnBytes = std::max(found->largestTurnBytes, found->turnBytes);
    // Past a few entries the newest share one, which counts as sent with the oldest of them: what
    // decides is where the reader stopped, and that entry stays exact.
    if (!found->pending.isEmpty() && (found->pending.last().message == m_messagesServed || found->pending.size() >= mostPending))
        found->pending.last().end = found->queuedTotal;
    else
        found->pending.append({m_messagesServed, start, found->queuedTotal});
}

bool RealtimeBudget::restartTurn(Reader reader)
{
    const auto found = m_readers.find(reader);
    if (found == m_readers.end() || found->turn != m_turns || found->turnBytes == 0)
        return false;
    found->turnBytes = 0;
    return true;
}

qint64 RealtimeBudget::held(Reader reader) const
{
    return m_readings.waiting(reader)
        + m_readers.value(reader).largestTurnBytes * keptEncryptionNumerator / keptEncryptionDenominator;
}

qint64 RealtimeBudget::behind(Reader reader) const
{
    // A reader that stops reading fills the network's buffers first, before anything waits here:
    // counted, it tells that reader from one whose last message is merely not written yet.
    return m_readings.waiting(reader) + m_readings.inNetwork(reader);
}

qint64 RealtimeBudget::total() const
{
    // Closed readers count until they are gone: their queues are still held.
    qint64 total = 0;
    for (auto it = m_readers.cbegin(); it != m_readers.cend(); ++it)
        total += held(it.key());
    return total;
}

RealtimeBudget::Standing RealtimeBudget::standing(Reader reader)
{
    // As it stood when first measured in this turn: what the turn queued for it, it has had no
    // chance to take yet.
    if (const auto before = m_standings.constFind(reader); before != m_standings.cend())
        return *before;
    const auto still = m_readers.find(reader);
    if (still == m_readers.end())
        return {m_turnFirstMessage, 0};
    const qint64 behindBytes = behind(reader);
    // What waits encrypted is a little more than its messages (TLS records): allowed for, a
    // message taken whole counts as taken.
    const qint64 taken = still->queuedTotal - behindBytes + behindBytes / 128;
    QList<Pending> &pending = still->pending;
    while (!pending.isEmpty() && pending.first().end <= taken)
        pending.removeFirst();
    qint64 turnStart = still->queuedTotal;
    for (const Pending &message : pending) {
        if (message.message >= m_turnFirstMessage) {
            turnStart = message.start;
            break;
        }
    }
    // Behind only by what was in the network for it when the last turn began, and is still
    // there: a reader that reads takes what it is handed between two turns, one that does not
    // leaves it; what was handed to it a moment ago, or waits here unwritten, tells nothing
    // about either.
    Standing standing{m_turnFirstMessage, 0};
    const qint64 hadChance = std::min(still->offeredTurnBefore, turnStart);
    if (taken < hadChance && !pending.isEmpty()) {
        standing.since = pending.first().message;
        standing.behind = hadChance - taken;
    }
    m_standings.insert(reader, standing);
    return standing;
}

std::tuple<qint64, qint64, qint64> RealtimeBudget::rank(Reader reader)
{
    // Where it stopped first, then what it has not taken; among equals the one that sent least
    // lately is behind (one that writes is there).
    const Standing behindBy = standing(reader);
    return {-qint64(behindBy.since), behindBy.behind / rankStep, -qint64(m_readers.value(reader).lastSent)};
}

bool RealtimeBudget::worthClosing(Reader reader) const
{
    // One that took all it was sent goes for nothing but the buffers any reader keeps; one that
    // holds a few bytes frees nothing a message needs. One whose untaken messages all sit in the
    // network still holds its encryption's buffer.
    return behind(reader) > 0 && held(reader) >= rankStep;
}

RealtimeBudget::Reader RealtimeBudget::furthestBehind(Reader than, quint64 message)
{
    Reader furthest = than;
    auto furthestRank = rank(than);
    const QString user = m_readers.value(than).user;
    for (auto it = m_readers.cbegin(); it != m_readers.cend(); ++it) {
        if (it->closed || it.key() == than || it->user != user || !worthClosing(it.key()) || standing(it.key()).since >= message)
            continue;
        if (const auto other = rank(it.key()); other > furthestRank) {
            furthest = it.key();
            furthestRank = other;
        }
    }
    return furthest;
}

std::optional<QString> RealtimeBudget::heavierUser(const QString &served) const
{
    QHash<QString, qint64> byUser;
    for (auto it = m_readers.cbegin(); it != m_readers.cend(); ++it) {
        if (!it->closed)
            byUser[it->user] += held(it.key());
    }
    std::optional<QString> heaviest;
    qint64 most = byUser.value(served);
    for (auto it = byUser.cbegin(); it != byUser.cend(); ++it) {
        if (it.value() > most) {
            heaviest = it.key();
            most = it.value();
        }
    }
    return heaviest;
}

std::optional<RealtimeBudget::Reader> RealtimeBudget::readerToClose(const QString &user)
{
    std::optional<Reader> chosen;
    std::tuple<qint64, qint64, qint64> chosenRank;
    for (auto it = m_readers.cbegin(); it != m_readers.cend(); ++it) {
        if (it->closed || it->user != user || !worthClosing(it.key()))
            continue;
        if (const auto other = rank(it.key()); !chosen || other > chosenRank) {
            chosen = it.key();
            chosenRank = other;
        }
    }
    if (chosen)
        return chosen;
    // None behind: what its readers hold is their encryption's buffers, freed only with them.
    qint64 largest = 0;
    for (auto it = m_readers.cbegin(); it != m_readers.cend(); ++it) {
        if (!it->closed && it->user == user && held(it.key()) > largest) {
            chosen = it.key();
            largest = held(it.key());
        }
    }
    return chosen;
}

std::optional<RealtimeBudget::Reader> RealtimeBudget::largestClosed() const
{
    std::optional<Reader> largest;
    qint64 largestHeld = 0;
    for (auto it = m_readers.cbegin(); it != m_readers.cend(); ++it) {
        const qint64 holds = it->closed ? held(it.key()) : 0;
        if (holds > largestHeld) {
            largest = it.key();
            largestHeld = holds;
        }
    }
    return largest;
}

RealtimeBudget::Step RealtimeBudget::nextStep(Reader reader, qint64 bytes, quint64 message)
{
    const auto found = m_readers.constFind(reader);
    if (found == m_readers.cend())
        return {Step::Kind::closeThis, reader};
    // Its client reconnects; what waited for it goes with the socket. Behind by that much, it is
    // too slow wherever the bytes wait.
    if (behind(reader) + bytes > m_limits.perReader)
        return {Step::Kind::tooFarBehind, reader};
    // Its encryption keeps more when this turn hands it more than any turn before.
    const qint64 turnBytes = (found->turn == m_turns ? found->turnBytes : 0) + bytes;
    const qint64 cost = bytes
        + std::max<qint64>(0, turnBytes - found->largestTurnBytes) * keptEncryptionNumerator / keptEncryptionDenominator;
    // Measured afresh each time: closing or dropping a reader frees a queue, or moves it into the
    // network, by amounts known only after.
    const qint64 needed = total() + cost;
    if (needed <= m_limits.total - m_limits.othersRoom)
        return {Step::Kind::queue, reader};
    // A user whose readers hold less than another's takes the room left for it; the user that
    // holds the most makes it again in its own next step.
    const std::optional<QString> heavier = heavierUser(found->user);
    if (heavier && needed <= m_limits.total)
        return {Step::Kind::queue, reader};
    // A reader already closed had its chance at its close frame: its queue goes first.
    if (const std::optional<Reader> closed = largestClosed())
        return {Step::Kind::dropClosed, *closed};
    // The user whose readers hold the most makes the room: a user whose readers hold less than
    // another's never loses a socket for that user's backlog, however its own readers stand.
    if (heavier) {
        if (const std::optional<Reader> other = readerToClose(*heavier))
            return {Step::Kind::closeBehind, *other};
    }
    // Then, among its own user's, the reader furthest behind, by what it has not taken: this one
    // only when no other is further behind than it already is, so that one that reads never goes
    // for one that does not.
    if (const Reader slowest = furthestBehind(reader, message); slowest != reader)
        return {Step::Kind::closeBehind, slowest};
    return {Step::Kind::closeThis, reader};
}

} // namespace tunora::devserver
