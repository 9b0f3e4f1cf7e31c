#pragma once

#include "Event.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <stop_token>

namespace tunora {

// The events of the data API. Fails with CatalogError (notFound for an event that does not
// exist), the transport's TransportError, or Cancelled.
class EventsRepository {
public:
    virtual ~EventsRepository() = default;

    // Up to `limit` published events that have not ended, soonest first.
    virtual QCoro::Task<QList<Event>> fetchUpcomingEvents(qint64 limit, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<QList<Event>> fetchAllEvents(std::stop_token stop = {}) = 0;
    virtual QCoro::Task<Event> fetchEvent(QString slugOrId, std::stop_token stop = {}) = 0;
};

} // namespace tunora
