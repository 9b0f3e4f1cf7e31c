#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace tunora::test {

// Holds every thread of the global pool (the one QtConcurrent::run uses) until released: work
// started meanwhile waits in the pool's queue behind the holders, however fast the machine is, so
// a test can read the state a view shows while its work is on the way.
class HeldThreadPool {
public:
    HeldThreadPool() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        // Queued in front of anything started later: no thread is free for it until release().
        for (int thread = 0; thread < m_threads; ++thread)
            QThreadPool::globalInstance()->start([gate = m_gate] { gate->acquire(); });
    }
    ~HeldThreadPool() { release(); }
    HeldThreadPool(const HeldThreadPool &) = delete;
    HeldThreadPool &operator=(const HeldThreadPool &) = delete;

    void release()
    {
        m_gate->release(m_threads);
        m_threads = 0;
    }

private:
    // Shared with the holders, which may still be waking up once this is gone.
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    int m_threads;
};

} // namespace tunora::test
