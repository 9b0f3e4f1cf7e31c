#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace tunora {

// Rewrites whole files atomically (written aside, synced to the disk, renamed into place) on a
// thread of its own, so that a slow disk never holds up the thread that asks. Writes of one path
// land in the order they were asked for; a newer content for a path replaces one still waiting,
// so a burst costs one write. `written` reports, in the writer's own thread, that every write of
// a path up to a ticket has settled.
class BackgroundFileWriter final : public QObject {
    Q_OBJECT
public:
    using Ticket = quint64;

    struct Result {
        bool ok = true;
        // Why the last write failed; empty after a success.
        QString error;
    };

    explicit BackgroundFileWriter(QObject *parent = nullptr);
    // Finishes every write still waiting.
    ~BackgroundFileWriter() override;

    // Queues `bytes` as the next content of `path`; tickets grow with every call.
    Ticket write(const QString &path, QByteArray bytes);
    // Blocks until nothing of `path` waits or is being written; the last write's result.
    Result flush(const QString &path);
    // The same atomic rewrite, done now in the calling thread.
    static Result writeFile(const QString &path, const QByteArray &bytes);

Q_SIGNALS:
    void written(const QString &path, quint64 ticket, bool ok, const QString &error);

private:
    struct PathState {
        QByteArray waiting;
        Ticket waitingTicket = 0;
        bool queued = false;
        bool busy = false;
        Result last;
    };

    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<QString, PathState> m_paths;
    std::deque<QString> m_queue;
    Ticket m_nextTicket = 1;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tunora
