#pragma once

#include "OrvoProject.h"
#include "SecretItem.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tunora {

// Where a session keeps its tokens across launches: one JSON object. A store reports no failure.
class OrvoSessionStore {
public:
    virtual ~OrvoSessionStore() = default;
    // None when nothing usable is stored.
    virtual QCoro::Task<std::optional<QJsonObject>> load() = 0;
    virtual void save(const QJsonObject &record) = 0;
    virtual void clear() = 0;
};

// Keeps the record for the run only: for tests, and for a machine without a secret service.
class OrvoMemorySessionStore final : public OrvoSessionStore {
public:
    QCoro::Task<std::optional<QJsonObject>> load() override
    {
        std::optional<QJsonObject> copy = record;
        co_return copy;
    }
    void save(const QJsonObject &value) override
    {
        record = value;
        ++saves;
    }
    void clear() override
    {
        record.reset();
        ++clears;
    }

    std::optional<QJsonObject> record;
    int saves = 0;
    int clears = 0;
};

// The record as one item of the desktop's secret service, service "orvo.session", under the
// project's account name. Without a secret service nothing is kept: tokens last for the run, and
// nothing is written anywhere else.
class OrvoKeychainSessionStore final : public OrvoSessionStore {
public:
    static constexpr const char *service = "orvo.session";

    explicit OrvoKeychainSessionStore(QString account);

    QCoro::Task<std::optional<QJsonObject>> load() override;
    void save(const QJsonObject &record) override;
    void clear() override;

    const QString &account() const { return m_item.key(); }

private:
    SecretItem m_item;
};

namespace OrvoSessionScope {
// "orvo.session.v1." and the project API URL with every character outside letters, digits, ".",
// "-" and "_" replaced by one "_" per Unicode scalar.
QString accountKey(const OrvoProject &project = OrvoProject::current());
} // namespace OrvoSessionScope

} // namespace tunora
