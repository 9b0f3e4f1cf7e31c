#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

namespace tunora::devserver {

class CatalogueDatabase;
class ListeningHistory;

// The web API's play reports: "api/personalization/playback" takes a signed-in user's playback
// events, "api/analytics/play" counts plays and views from anyone.
class PlayReports {
public:
    PlayReports(CatalogueDatabase &database, ListeningHistory &history) : m_database(database), m_history(history) {}

    // Throws ApiError: 400 for a body that is not a playback event, 404 for an unknown song.
    // An event whose id was seen before is accepted again and changes nothing.
    void playbackEvent(const QString &userId, const QByteArray &body);
    // Throws ApiError: 400 for a body that is not a play or view event, 404 for an unknown song.
    void analyticsEvent(const QByteArray &body);

    qsizetype playbackEventCount() const { return m_eventIds.size(); }

private:
    CatalogueDatabase &m_database;
    ListeningHistory &m_history;
    QSet<QString> m_eventIds;
};

} // namespace tunora::devserver
