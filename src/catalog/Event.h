#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tunora {

// Days of events. The server writes an event's day as text whose first ten characters are a day
// key, "yyyy-MM-dd"; the rest (a time part) is ignored.
//   - A day key is compared as text: for well-formed keys text order is day order. Today's key is
//     the clock's instant as "yyyy-MM-dd" in UTC with the C locale, never the machine's zone, so
//     the upcoming filter, isHappening() and the events page's tabs agree with the server's days.
//   - A day is read with QDate::fromString(left(10), "yyyy-MM-dd"), never through a local
//     QDateTime: 2025-03-07 shows as "Mar 7, 2025" west of UTC too, and 2025-02-30 is no day.
//   - Month names come from the user's QLocale; one day is "MMM d, yyyy" (Qt's "y" is no year);
//     ranges are assembled from the numbers and joined by " – " (U+2013).
//   - Times ("7 PM") are free text: never parsed, never converted between zones.
//   - Pages hold a today's key and renew it at UTC midnight, so badges and tabs follow the day.
namespace EventFormatters {

using Now = std::function<QDateTime()>;

// The day a text starts with, or none when its first ten characters are no "yyyy-MM-dd" day.
std::optional<QDate> parse(const QString &text);
QString dayKey(const QDateTime &instant);
// The key of the instant `now` gives (the system's clock when none).
QString todayKey(const Now &now = {});
// How long from `instant` to the next UTC midnight, when today's key changes.
qint64 millisecondsToNextDay(const QDateTime &instant);

} // namespace EventFormatters

// One performer listed on an event.
struct EventArtist {
    QString id;
    QString name;
    QString slug;
    std::optional<QUrl> avatarUrl;
    // Opened instead of an artist page for a guest.
    std::optional<QString> externalUrl;
    bool isGuest = false;

    const QString &identity() const { return id; }

    friend bool operator==(const EventArtist &, const EventArtist &) = default;
};
size_t qHash(const EventArtist &artist, size_t seed = 0);

// One live event, with the texts every event surface shows.
struct Event {
    QString id;
    QString title;
    // Never empty from the repository: the id stands in for a missing slug.
    QString slug;
    QString eventDate;
    std::optional<QString> endDate;
    std::optional<QString> eventTime;
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    std::optional<QString> venue;
    std::optional<QString> address;
    std::optional<QString> venueMapUrl;
    std::optional<QUrl> imageUrl;
    // "buy_ticket", "sold_out" or another value of the server.
    QString ctaType = QStringLiteral("buy_ticket");
    // A plain link, or a JSON object text with a "url" member.
    std::optional<QString> ctaUrl;
    bool isPublished = true;
    QList<EventArtist> artists;

    const QString &identity() const { return id; }

    // "Mar 7, 2025", or a range joined by " – " ("Mar 5 – 7, 2025"); an unreadable start comes
    // back whole, an unreadable end gives the single day.
    static QString dateText(const QString &start, const std::optional<QString> &end,
                            const QLocale &locale = QLocale());
    // Both trimmed; one alone when the other is missing; "7 PM – 11 PM" otherwise.
    static std::optional<QString> timeText(const std::optional<QString> &start, const std::optional<QString> &end);
    // The link of a call to action: the text, or the "url" string of a JSON object text.
    static std::optional<QString> linkURLString(const std::optional<QString> &value);

    QString startKey() const { return eventDate.left(10); }
    QString endKey() const { return (endDate ? *endDate : eventDate).left(10); }
    bool isSoldOut() const { return ctaType.toLower() == QLatin1String("sold_out"); }

    QString displayDate(const QLocale &locale = QLocale()) const { return dateText(eventDate, endDate, locale); }
    // The time line, absent when there is no time or it is blank.
    std::optional<QString> displayTime() const;
    // Venue and address joined by " · "; absent when both are blank.
    std::optional<QString> placeText() const;
    // The card's date line: the date, then " · " and the time when there is one.
    QString dateLine(const QLocale &locale = QLocale()) const;
    // Whether the day `todayKey` lies within the event's days, compared as keys.
    bool isHappening(const QString &todayKey) const;
    // Not over on the day `todayKey`.
    bool isUpcoming(const QString &todayKey) const { return endKey() >= todayKey; }

    friend bool operator==(const Event &, const Event &) = default;
};
size_t qHash(const Event &event, size_t seed = 0);

} // namespace tunora
