#pragma once

#include "DataApi.h"
#include "EventsRepository.h"

namespace tunora {

// The events table of the data API, read-only. It keeps no state beyond its configuration and
// transport: every call goes to the network.
class SupabaseEventsRepository final : public EventsRepository {
public:
    static const QString select;

    SupabaseEventsRepository(AppConfiguration configuration, std::shared_ptr<HTTPClient> client,
                             EventFormatters::Now now = {});

    QCoro::Task<QList<Event>> fetchUpcomingEvents(qint64 limit, std::stop_token stop = {}) override;
    QCoro::Task<QList<Event>> fetchAllEvents(std::stop_token stop = {}) override;
    // By slug, then by id when the value is a UUID, then through the full list (slug compared
    // without case). The first two steps count any failure as no match, except a cancellation.
    QCoro::Task<Event> fetchEvent(QString slugOrId, std::stop_token stop = {}) override;

    // One events-table answer as events, in answer order; CatalogError::invalidResponse() for
    // anything but an array of rows (or null, when `nullIsEmpty`).
    static QList<Event> decodeEvents(QByteArrayView body, bool nullIsEmpty = false);

private:
    DataApi m_api;
    EventFormatters::Now m_now;
};

} // namespace tunora
