#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <optional>

namespace tunora {

// Where the sign-in client keeps what lets a restart start signed in: one secret blob (its client
// token, the client record last read and a pending browser sign-in).
class ClientStore {
public:
    virtual ~ClientStore() = default;
    // None when nothing is stored or the store cannot be reached.
    virtual QCoro::Task<std::optional<QByteArray>> read() = 0;
    // Later writes win; a failure is logged, never thrown: sign-in then lasts for this run.
    virtual void write(QByteArray blob) = 0;
    virtual void remove() = 0;
};

// Keeps nothing beyond the run: for a machine without a secret service, and for tests.
class MemoryClientStore final : public ClientStore {
public:
    QCoro::Task<std::optional<QByteArray>> read() override
    {
        std::optional<QByteArray> copy = blob;
        co_return copy;
    }
    void write(QByteArray value) override { blob = std::move(value); }
    void remove() override { blob.reset(); }

    std::optional<QByteArray> blob;
};

} // namespace tunora
