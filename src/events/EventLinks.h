#pragma once

#include "Event.h"

#include <QUrl>

#include <optional>

namespace tunora {

// The outside links an event offers and the badges that promise them. Every link goes through
// webLink(): only absolute http(s) addresses with a host open, so no card offers a ticket the page
// will not open.
QUrl ticketLink(const Event &event);
QUrl mapLink(const Event &event);
QUrl guestLink(const EventArtist &artist);

// The call to action of a card: "Sold out", "Buy ticket" for a link that opens, else "Details".
enum class EventBadge { SoldOut, BuyTicket, Details };
EventBadge eventBadge(const Event &event);
QString eventBadgeText(EventBadge badge);
// The list cards' action badge: as eventBadge(), but none where "Details" would stand beside
// "Happening".
std::optional<EventBadge> eventCardBadge(const Event &event, const QString &todayKey);

} // namespace tunora
