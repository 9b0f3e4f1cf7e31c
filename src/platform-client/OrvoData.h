#pragma once

#include "JsonCodec.h"
#include "OrvoExecutor.h"
#include "OrvoProject.h"
#include "StrictJsonWriter.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tunora {

// Dates reach the data API as ISO 8601 text in UTC, with milliseconds.
template<>
struct JsonCodec<QDateTime> {
    static QString write(const QDateTime &value) { return value.toUTC().toString(Qt::ISODateWithMs); }
};

// The project's data API (PostgREST-style): one table is one path segment under
// OrvoProject::dataAPIURL, rows are chosen by the caller's query items. Every request carries the
// caller's token, goes through orvoPerform with the "jwk not found" retry, and returns the body
// as received; callers read the rows themselves. A change without a filter item is refused
// before anything is sent: it would reach every row.
class OrvoData {
public:
    explicit OrvoData(OrvoURLSession session = OrvoURLSession::shared(), OrvoProject project = OrvoProject::current());

    // The one request behind every operation. Throws missingDataAPIURL, invalidResponse for a
    // table that is empty, "." or "..", and filterRequired for PATCH or DELETE without a query.
    HttpRequest makeRequest(const QString &table, const QByteArray &method, const OrvoQueryItems &query,
                            const std::optional<QByteArray> &body, const QString &token) const;

    QCoro::Task<QByteArray> select(QString table, OrvoQueryItems query, QString token, std::stop_token stop = {}) const;
    // `value`: a record with writeJson, a QJsonObject or a QJsonArray.
    template<typename T>
    QCoro::Task<QByteArray> insert(QString table, const T &value, QString token, std::stop_token stop = {}) const
    {
        return send(std::move(table), "POST", {}, encode(value), std::move(token), stop);
    }
    template<typename T>
    QCoro::Task<QByteArray> update(QString table, OrvoQueryItems query, const T &value, QString token,
                                   std::stop_token stop = {}) const
    {
        return send(std::move(table), "PATCH", std::move(query), encode(value), std::move(token), stop);
    }
    QCoro::Task<QByteArray> deleteRows(QString table, OrvoQueryItems query, QString token,
                                       std::stop_token stop = {}) const;

    template<typename T>
    static QByteArray encode(const T &value)
    {
        if constexpr (std::is_same_v<T, QJsonObject> || std::is_same_v<T, QJsonArray>)
            return QJsonDocument(value).toJson(QJsonDocument::Compact);
        else
            return StrictJsonWriter::write(value);
    }

private:
    QCoro::Task<QByteArray> send(QString table, QByteArray method, OrvoQueryItems query,
                                 std::optional<QByteArray> body, QString token, std::stop_token stop) const;

    OrvoURLSession m_session;
    OrvoProject m_project;
};

} // namespace tunora
