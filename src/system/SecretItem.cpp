/*
 * Reads, writes and deletes one keychain entry through asynchronous QtKeychain jobs. Changes pass
 * through a single waiting slot: a new one replaces whatever waits there, and the end of each job
 * starts the next. Reads bypass that slot, so they do not wait for a pending change. Job handlers
 * and suspended reads share a flag that tells them whether the item still exists.
 */
#include "SecretItem.h"

#include "Wakeup.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcSecrets, "tunora.secrets")

namespace tunora {

SecretItem::SecretItem(QString service, QString key, QString lostWhat)
    : m_service(std::move(service)), m_key(std::move(key)), m_lostWhat(std::move(lostWhat))
{
}

// The flag is cleared first, so the handler of a job still running, or of the one started here,
// returns before it touches the item.
SecretItem::~SecretItem()
{
    *m_alive = false;
    // The last change still goes out: QtKeychain runs its jobs in the order they start.
    if (m_pending)
        startJob(*std::exchange(m_pending, std::nullopt));
}

void SecretItem::reportUnavailable(const QString &reason)
{
    if (m_reported)
        return;
    m_reported = true;
    qCWarning(lcSecrets).noquote() << "No secret service to keep the sign-in in (" + reason + "); " + m_lostWhat;
}

QCoro::Task<std::optional<QByteArray>> SecretItem::read()
{
    struct Outcome {
        bool finished = false;
        QKeychain::Error error = QKeychain::NoError;
        QString errorString;
        QByteArray data;
        Wakeup wakeup;
    };
    auto outcome = std::make_shared<Outcome>();
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_key);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    // Connected before the start, in case a job without a backend finishes at once.
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job *finished) {
        outcome->finished = true;
        outcome->error = finished->error();
        outcome->errorString = finished->errorString();
        outcome->data = static_cast<QKeychain::ReadPasswordJob *>(finished)->binaryData();
        outcome->wakeup.fireLater();
    });
    // A copy kept by the coroutine, since the item and its member may be gone when the wait ends.
    const auto alive = m_alive;
    job->start();
    if (!outcome->finished)
        co_await qCoro(&outcome->wakeup, &Wakeup::fired);
    if (!*alive)
        co_return std::nullopt;
    if (outcome->error == QKeychain::NoError)
        co_return outcome->data;
    if (outcome->error != QKeychain::EntryNotFound)
        reportUnavailable(outcome->errorString);
    co_return std::nullopt;
}

void SecretItem::write(QByteArray data)
{
    m_pending = std::optional<QByteArray>(std::move(data));
    startNext();
}

void SecretItem::remove()
{
    // The outer optional is set and the inner one empty, which means delete. With A being written
    // and B waiting, this replaces B, which is never sent.
    m_pending = std::optional<QByteArray>();
    startNext();
}

void SecretItem::startNext()
{
    if (m_busy || !m_pending)
        return;
    // Set before the job starts: a job that finishes at once clears it in its handler, and setting
    // it afterwards would block every later change.
    m_busy = true;
    startJob(*std::exchange(m_pending, std::nullopt));
}

void SecretItem::startJob(const std::optional<QByteArray> &change)
{
    QKeychain::Job *job = nullptr;
    if (change) {
        auto *writing = new QKeychain::WritePasswordJob(m_service);
        writing->setBinaryData(*change);
        job = writing;
    } else {
        job = new QKeychain::DeletePasswordJob(m_service);
    }
    job->setKey(m_key);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    const auto alive = m_alive;
    QObject::connect(job, &QKeychain::Job::finished, job, [this, alive](QKeychain::Job *finished) {
        if (!*alive)
            return;
        m_busy = false;
        // Deleting an entry that does not exist counts as done. After a real failure the change is
        // not retried; the next one still goes out.
        if (finished->error() != QKeychain::NoError && finished->error() != QKeychain::EntryNotFound)
            reportUnavailable(finished->errorString());
        startNext();
    });
    job->start();
}

} // namespace tunora
