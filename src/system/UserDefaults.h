#pragma once

#include "BackgroundFileWriter.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <variant>

namespace tunora {

// The user-defaults store: small typed values kept under string keys in one JSON file in the XDG
// config folder. Every value comes back with the type it was stored with, also after a restart
// (QSettings returns a stored bool as text). A missing or corrupt file, an unknown entry or a
// value read as another type than it holds all read as absent.
//
// Changes take effect in memory at once; the file is rewritten atomically (QSaveFile) once per
// event-loop turn that changed something, and at the latest when the store is destroyed or the
// application quits, so a burst of writes by one operation costs one file write. The writes run
// on a writer thread of the store's own; a caller that must not wait for the disk starts one with
// syncInBackground(). Temporary files that an interrupted write left beside the file are removed
// when the store is opened.
// Main thread only.
class UserDefaults final : public QObject {
    Q_OBJECT
public:
    using Value = std::variant<bool, qint64, double, QString, QByteArray, QStringList>;

    explicit UserDefaults(QString filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    // ~/.config/tunora/user-defaults.json (or wherever XDG_CONFIG_HOME points).
    static QString standardFilePath();

    QString filePath() const { return m_filePath; }

    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    std::optional<QStringList> stringList(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setData(const QString &key, const QByteArray &value);
    void setStringList(const QString &key, const QStringList &value);

    bool contains(const QString &key) const;
    void remove(const QString &key);
    // Keys in ascending order, optionally only those starting with `prefix`.
    QStringList keys(const QString &prefix = {}) const;

    // Writes pending changes now. False when the file could not be written whole (a full disk
    // included); the previous file is then left as it was, the values stay in memory and the next
    // change or sync() tries again.
    bool sync();
    // Starts writing pending changes without waiting for them; `synced` then reports the
    // returned ticket. 0 when every change is on disk already.
    quint64 syncInBackground();
    // The ticket of the last write started; a change made now is in every write after it.
    quint64 lastTicket() const { return m_lastTicket; }

Q_SIGNALS:
    // Every change made before `ticket` was given out has been written (`ok`) or has failed.
    void synced(quint64 ticket, bool ok);

private:
    template <typename T>
    std::optional<T> read(const QString &key) const;
    void store(const QString &key, Value value);
    void load();
    void removeLeftoverTemporaryFiles() const;
    void scheduleWrite();
    void writeInBackground();
    void onWritten(quint64 ticket, bool ok, const QString &error);

    QString m_filePath;
    std::map<QString, Value> m_values;
    bool m_dirty = false;
    bool m_writeScheduled = false;
    BackgroundFileWriter m_writer;
    // The last write handed to the writer, the last one it reported, and the last one whose
    // failure sync() has already told of.
    quint64 m_lastTicket = 0;
    quint64 m_settledTicket = 0;
    quint64 m_reportedTicket = 0;
};

} // namespace tunora
