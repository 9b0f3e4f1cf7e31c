/*
 * Queues file contents per path and rewrites the files on one worker thread. write() stores the
 * bytes in the path's entry and lists the path in the queue at most once; run() takes paths from
 * the front, writes with the mutex released, then posts the signal. The mutex guards the entries,
 * the queue, the ticket counter and the stop flag, and one condition variable wakes both the
 * worker and flush().
 */
#include "BackgroundFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace tunora {

BackgroundFileWriter::BackgroundFileWriter(QObject *parent)
    : QObject(parent)
{
}

BackgroundFileWriter::~BackgroundFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

BackgroundFileWriter::Ticket BackgroundFileWriter::write(const QString &path, QByteArray bytes)
{
    Ticket ticket = 0;
    {
        std::lock_guard lock(m_mutex);
        // Started with the first write: most owners never write at all.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        ticket = m_nextTicket++;
        PathState &state = m_paths[path];
        state.waiting = std::move(bytes);
        state.waitingTicket = ticket;
        if (!state.queued) {
            state.queued = true;
            m_queue.push_back(path);
        }
    }
    m_changed.notify_all();
    return ticket;
}

BackgroundFileWriter::Result BackgroundFileWriter::flush(const QString &path)
{
    std::unique_lock lock(m_mutex);
    const auto found = m_paths.find(path);
    if (found == m_paths.end())
        return {};
    const PathState &state = found->second;
    // A path that was never written has no entry and returned a default, successful result above.
    m_changed.wait(lock, [&state] { return !state.queued && !state.busy; });
    return state.last;
}

void BackgroundFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // Empty here means stopping as well, so paths still queued at destruction are written
        // before the thread ends.
        if (m_queue.empty())
            return;
        const QString path = m_queue.front();
        m_queue.pop_front();
        // This reference outlives the unlocked stretch below: std::map keeps it valid across
        // inserts, and entries are not erased.
        PathState &state = m_paths[path];
        // Taken before unlocking, so a write() during the disk work queues the path afresh. If
        // tickets 2 and 3 arrive while 1 is being written, 3 replaces 2 and one more write
        // follows.
        const QByteArray bytes = std::exchange(state.waiting, {});
        const Ticket ticket = state.waitingTicket;
        state.queued = false;
        state.busy = true;
        lock.unlock();
        const Result result = writeFile(path, bytes);
        lock.lock();
        state.busy = false;
        state.last = result;
        m_changed.notify_all();
        QMetaObject::invokeMethod(this, [this, path, ticket, result] {
            Q_EMIT written(path, ticket, result.ok, result.error);
        }, Qt::QueuedConnection);
    }
}

BackgroundFileWriter::Result BackgroundFileWriter::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Unbuffered, so that a full disk fails the write itself: a buffered write only reaches the
    // disk in commit(), which in Qt 6.4 renames the cut-short file into place all the same.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return {false, error};
    }
    return {};
}

} // namespace tunora
