#pragma once

#include "ClientStore.h"

#include <QString>

#include <optional>

namespace tunora {

// The client blob in the desktop's secret service (QtKeychain), under the application id. There
// is no plaintext fallback: without a secret service nothing is kept, sign-in lasts for the run,
// and one log line says so. Writes go out one at a time and the latest wins.
class KeychainClientStore final : public ClientStore {
public:
    explicit KeychainClientStore(QString service, QString key = QStringLiteral("clerk-client"));
    ~KeychainClientStore() override;

    QCoro::Task<std::optional<QByteArray>> read() override;
    void write(QByteArray blob) override;
    void remove() override;

private:
    void startNext();
    void startJob(const std::optional<QByteArray> &change);
    void reportUnavailable(const QString &reason);

    QString m_service;
    QString m_key;
    // The next change to make: a blob to write, or none to delete; unset when nothing waits.
    std::optional<std::optional<QByteArray>> m_pending;
    bool m_busy = false;
    bool m_reported = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tunora
