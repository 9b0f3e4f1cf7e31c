/*
 * Keeps typed values in an in-memory map and mirrors the whole map to one JSON file. The
 * constructor loads the file; after that, storing a value or removing an existing one sets m_dirty
 * and queues a single sync() for the event loop. sync() hands the encoded map to m_writer and
 * waits for the result, while syncInBackground() hands it over and returns a ticket. onWritten()
 * later matches each result to its ticket. m_dirty is cleared at the hand-over, not on success, so
 * both sync() and onWritten() set it again when the latest write failed.
 */
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcDefaults, "tunora.defaults")

namespace tunora {

namespace {

// Each value is written with its type beside it, and numbers as text: JSON numbers lose the
// difference between 12 and 12.0, and other readers round integers above 2^53.
constexpr auto kValuesKey = "values";
constexpr auto kTypeKey = "type";
constexpr auto kValueKey = "value";
constexpr auto kUtf8Key = "utf8";
constexpr auto kBase64Key = "base64";

QString doubleText(double value)
{
    // -0.0 compares equal to 0, so only the sign bit tells them apart; writing the sign out lets
    // it survive a reload.
    if (value == 0 && std::signbit(value))
        return QStringLiteral("-0");
    // Uses the fewest digits that read back to the same double, so 0.1 is stored as "0.1".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QJsonObject encode(const UserDefaults::Value &value)
{
    QJsonObject entry;
    std::visit(
        [&entry](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                entry[kTypeKey] = QStringLiteral("bool");
                entry[kValueKey] = v;
            } else if constexpr (std::is_same_v<T, qint64>) {
                entry[kTypeKey] = QStringLiteral("integer");
                entry[kValueKey] = QString::number(v);
            } else if constexpr (std::is_same_v<T, double>) {
                entry[kTypeKey] = QStringLiteral("double");
                entry[kValueKey] = doubleText(v);
            } else if constexpr (std::is_same_v<T, QString>) {
                entry[kTypeKey] = QStringLiteral("string");
                entry[kValueKey] = v;
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                entry[kTypeKey] = QStringLiteral("data");
                // JSON records stay readable in the file; other bytes go as base64, and so does
                // text opening with a byte-order mark, which Qt's JSON reader drops.
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
                const QString text = decoder(v);
                // Bytes go in as text only if encoding that text again gives exactly the same
                // bytes. A lone 0xff is not valid UTF-8 and is stored as base64 "/w==".
                if (!decoder.hasError() && text.toUtf8() == v && !text.startsWith(QChar(0xfeff)))
                    entry[kUtf8Key] = text;
                else
                    entry[kBase64Key] = QString::fromLatin1(v.toBase64());
            } else {
                entry[kTypeKey] = QStringLiteral("stringList");
                entry[kValueKey] = QJsonArray::fromStringList(v);
            }
        },
        value);
    return entry;
}

std::optional<UserDefaults::Value> decode(const QJsonValue &json)
{
    // Anything that does not match its declared type gives no value, which makes load() skip that
    // one entry and keep the others.
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject entry = json.toObject();
    const QString type = entry.value(kTypeKey).toString();
    const QJsonValue value = entry.value(kValueKey);
    if (type == u"bool" && value.isBool())
        return value.toBool();
    if (type == u"integer" && value.isString()) {
        bool ok = false;
        // Text that does not parse, such as "9223372036854775808" (one above the maximum), leaves
        // `ok` false and falls through to the final nullopt.
        const qint64 integer = value.toString().toLongLong(&ok);
        if (ok)
            return integer;
    } else if (type == u"double" && value.isString()) {
        bool ok = false;
        const double number = value.toString().toDouble(&ok);
        if (ok)
            return number;
    } else if (type == u"string" && value.isString()) {
        return value.toString();
    } else if (type == u"data") {
        if (entry.value(kUtf8Key).isString())
            return entry.value(kUtf8Key).toString().toUtf8();
        if (entry.value(kBase64Key).isString()) {
            // Without the abort option, invalid characters would be skipped and altered bytes
            // returned as if they were the stored ones.
            const auto bytes = QByteArray::fromBase64Encoding(entry.value(kBase64Key).toString().toLatin1(),
                                                              QByteArray::AbortOnBase64DecodingErrors);
            if (bytes)
                return *bytes;
        }
    } else if (type == u"stringList" && value.isArray()) {
        QStringList list;
        for (const QJsonValue &item : value.toArray()) {
            // One item of another type rejects the whole list, so a shortened list is never
            // returned.
            if (!item.isString())
                return std::nullopt;
            list.append(item.toString());
        }
        return list;
    }
    return std::nullopt;
}

} // namespace

UserDefaults::UserDefaults(QString filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    load();
    connect(&m_writer, &BackgroundFileWriter::written, this,
            [this](const QString &, quint64 ticket, bool ok, const QString &error) { onWritten(ticket, ok, error); });
    // Once the event loop has ended, a queued write no longer runs, so quitting writes directly.
    // Without an application object only the destructor does this.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &UserDefaults::sync);
}

UserDefaults::~UserDefaults()
{
    // A write still queued for this object is dropped along with it, so pending changes have to go
    // out here.
    sync();
}

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/tunora/user-defaults.json");
}

template <typename T>
std::optional<T> UserDefaults::read(const QString &key) const
{
    const auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    // The held type must match exactly: an integer 1 read as a bool or a double is absent, not
    // converted.
    if (const T *value = std::get_if<T>(&found->second))
        return *value;
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolValue(const QString &key) const { return read<bool>(key); }
std::optional<qint64> UserDefaults::integer(const QString &key) const { return read<qint64>(key); }
std::optional<double> UserDefaults::doubleValue(const QString &key) const { return read<double>(key); }
std::optional<QString> UserDefaults::string(const QString &key) const { return read<QString>(key); }
std::optional<QByteArray> UserDefaults::data(const QString &key) const { return read<QByteArray>(key); }
std::optional<QStringList> UserDefaults::stringList(const QString &key) const { return read<QStringList>(key); }

// The parameter type of each setter selects the variant alternative, and with it the type the
// value has after a reload.
void UserDefaults::setBool(const QString &key, bool value) { store(key, value); }
void UserDefaults::setInteger(const QString &key, qint64 value) { store(key, value); }
void UserDefaults::setDouble(const QString &key, double value) { store(key, value); }
void UserDefaults::setString(const QString &key, const QString &value) { store(key, value); }
void UserDefaults::setData(const QString &key, const QByteArray &value) { store(key, value); }
void UserDefaults::setStringList(const QString &key, const QStringList &value) { store(key, value); }

bool UserDefaults::contains(const QString &key) const
{
    return m_values.contains(key);
}

void UserDefaults::remove(const QString &key)
{
    // Removing a key that is not there changes nothing and costs no file write.
    if (m_values.erase(key) > 0)
        scheduleWrite();
}

QStringList UserDefaults::keys(const QString &prefix) const
{
    // The map is ordered by key, so the result is already ascending.
    QStringList keys;
    for (const auto &[key, value] : m_values) {
        if (key.startsWith(prefix))
            keys.append(key);
    }
    return keys;
}

void UserDefaults::store(const QString &key, Value value)
{
    // The old value is not compared, so storing an equal one also leads to a write.
    m_values.insert_or_assign(key, std::move(value));
    scheduleWrite();
}

void UserDefaults::scheduleWrite()
{
    m_dirty = true;
    // Three changes in one event-loop turn find the first one's call still queued, so the file is
    // written once.
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        // Reset before sync(), so that a later change can queue a new call.
        m_writeScheduled = false;
        // What a background sync has taken over is not waited for here.
        if (m_dirty)
            sync();
    }, Qt::QueuedConnection);
}

void UserDefaults::writeInBackground()
{
    if (!m_dirty)
        return;
    // The full map is encoded each time, so the newest write contains everything older ones did.
    // The bytes are finished here, before the writer gets them, and later changes to m_values
    // cannot affect them.
    QJsonObject values;
    for (const auto &[key, value] : m_values)
        values.insert(key, encode(value));
    const QByteArray bytes = QJsonDocument(QJsonObject{{kValuesKey, values}}).toJson(QJsonDocument::Indented);
    m_lastTicket = m_writer.write(m_filePath, bytes);
    m_dirty = false;
}

bool UserDefaults::sync()
{
    writeInBackground();
    // Flushes even if nothing was dirty, because an earlier syncInBackground() may have a write
    // still under way.
    const BackgroundFileWriter::Result result = m_writer.flush(m_filePath);
    // Marks this ticket's outcome as told, so that onWritten() does not log the same failure
    // again.
    m_reportedTicket = m_lastTicket;
    if (!result.ok) {
        qCWarning(lcDefaults) << "Could not write" << m_filePath << ":" << result.error;
        // Only marks the changes as unsaved and queues nothing; a full disk therefore does not
        // cause an endless series of retries.
        m_dirty = true;
    }
    return result.ok;
}

quint64 UserDefaults::syncInBackground()
{
    writeInBackground();
    // With last ticket 5 and settled ticket 4 the caller gets 5 and can wait for `synced`; once 5
    // is settled it gets 0.
    return m_lastTicket > m_settledTicket ? m_lastTicket : 0;
}

void UserDefaults::onWritten(quint64 ticket, bool ok, const QString &error)
{
    m_settledTicket = std::max(m_settledTicket, quint64(ticket));
    // A failure of ticket 4 does not matter once 5 has been handed over, since 5 holds the same
    // changes and more.
    if (!ok && ticket == m_lastTicket) {
        // Kept for the next change or sync() to try again.
        m_dirty = true;
        if (ticket > m_reportedTicket)
            qCWarning(lcDefaults) << "Could not write" << m_filePath << ":" << error;
    }
    // Emitted last and for failures too, so a slot that calls back into the store sees the updated
    // state.
    Q_EMIT synced(ticket, ok);
}

void UserDefaults::removeLeftoverTemporaryFiles() const
{
    // QSaveFile writes "<name>.XXXXXX" beside the store and renames it into place; a process
    // killed in between leaves it behind.
    const QFileInfo store(m_filePath);
    // The name is escaped because its "." would match any character. Exactly six characters are
    // required, which spares the ".corrupt" copy that load() keeps, as its suffix has seven.
    const QRegularExpression leftover(QStringLiteral("^%1\\.[A-Za-z0-9]{6}$")
                                          .arg(QRegularExpression::escape(store.fileName())));
    const QDir folder = store.absoluteDir();
    const QString nameFilter = store.fileName() + QStringLiteral(".*");
    for (const QString &name : folder.entryList({nameFilter}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (leftover.match(name).hasMatch() && !QFile::remove(folder.filePath(name)))
            qCWarning(lcDefaults) << "Could not remove the leftover" << folder.filePath(name);
    }
}

void UserDefaults::load()
{
    // Done before the existence check, so leftovers also go when the store file itself was never
    // put in place.
    removeLeftoverTemporaryFiles();
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDefaults) << "Could not read" << m_filePath << ":" << file.errorString();
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (!document.isObject() || !document.object().value(kValuesKey).isObject()) {
        // Keep the unreadable file beside ours rather than overwrite it at the next change.
        const QString aside = m_filePath + QStringLiteral(".corrupt");
        // QFile::rename() does not overwrite, so an earlier copy has to go first; only the latest
        // unreadable file is kept.
        QFile::remove(aside);
        QFile::rename(m_filePath, aside);
        qCWarning(lcDefaults) << "Ignoring unreadable" << m_filePath << "(kept as" << aside << "):"
                              << error.errorString();
        return;
    }
    const QJsonObject values = document.object().value(kValuesKey).toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        // An entry that cannot be decoded is left out of the map, and so also out of the next file
        // written.
        if (auto value = decode(it.value()))
            m_values.insert_or_assign(it.key(), std::move(*value));
    }
}

} // namespace tunora
