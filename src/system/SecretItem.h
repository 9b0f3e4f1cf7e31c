#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tunora {

// One secret of the desktop's secret service (QtKeychain), named by (service, key). There is no
// plaintext fallback: without a secret service nothing is kept and one log line, naming no
// secret, says so. Changes go out one at a time and the latest wins; the last one still goes out
// when the item is destroyed.
class SecretItem {
public:
    // `lostWhat` ends the log line: "...; <lostWhat>".
    SecretItem(QString service, QString key, QString lostWhat);
    ~SecretItem();
    SecretItem(const SecretItem &) = delete;
    SecretItem &operator=(const SecretItem &) = delete;

    // None when nothing is stored or the secret service cannot be reached.
    QCoro::Task<std::optional<QByteArray>> read();
    void write(QByteArray data);
    void remove();

    const QString &service() const { return m_service; }
    const QString &key() const { return m_key; }

private:
    void startNext();
    void startJob(const std::optional<QByteArray> &change);
    void reportUnavailable(const QString &reason);

    QString m_service;
    QString m_key;
    QString m_lostWhat;
    // The next change to make: data to write, or none to delete; unset when nothing waits.
    std::optional<std::optional<QByteArray>> m_pending;
    bool m_busy = false;
    bool m_reported = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tunora
