#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace tunora {

// How the last load of one section of a store went. Views read `status` and, when it failed, the
// `message` to show.
class LoadState {
    Q_GADGET
    QML_VALUE_TYPE(loadState)
    Q_PROPERTY(Status status READ status CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
public:
    enum class Status {
        Idle,    // nothing loaded, nothing under way
        Loading, // a load is under way
        Loaded,  // the last load brought data, or was cancelled after data had arrived
        Failed,  // the last load failed; message says why
    };
    Q_ENUM(Status)

    LoadState() = default;
    static LoadState idle() { return LoadState(Status::Idle); }
    static LoadState loading() { return LoadState(Status::Loading); }
    static LoadState loaded() { return LoadState(Status::Loaded); }
    static LoadState failed(QString message) { return LoadState(Status::Failed, std::move(message)); }

    Status status() const { return m_status; }
    QString message() const { return m_message; }

    friend bool operator==(const LoadState &, const LoadState &) = default;

private:
    explicit LoadState(Status status, QString message = {}) : m_status(status), m_message(std::move(message)) {}

    Status m_status = Status::Idle;
    QString m_message;
};

} // namespace tunora
