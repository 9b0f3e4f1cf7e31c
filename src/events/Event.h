#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <optional>

namespace tunora {

// One performer listed on an event.
struct EventArtist {
    QString id;
    QString name;
    std::optional<QUrl> avatarUrl;

    const QString &identity() const { return id; }

    friend bool operator==(const EventArtist &, const EventArtist &) = default;
};

// One published event, with the texts every event surface shows. The events feature fills in the
// rest of its fields.
struct Event {
    QString id;
    QString title;
    QString slug;
    // The first day; its first ten characters are a "yyyy-MM-dd" day key, the rest is ignored.
    QString eventDate;
    std::optional<QString> endDate;
    std::optional<QString> eventTime;
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    std::optional<QString> venue;
    std::optional<QString> address;
    std::optional<QUrl> imageUrl;
    // "buy_ticket", "sold_out" or another value of the server.
    QString ctaType = QStringLiteral("buy_ticket");
    // A plain link, or a JSON object text with a "url" member.
    std::optional<QString> ctaUrl;
    QList<EventArtist> artists;

    const QString &identity() const { return id; }

    // "Mar 7, 2025", or a range joined by " – " ("Mar 5 – 7, 2025"); an unreadable start comes
    // back whole. Days are read in UTC, so the text is the same in every time zone.
    static QString dateText(const QString &start, const std::optional<QString> &end,
                            const QLocale &locale = QLocale());
    // Both trimmed; one alone when the other is missing; "7 PM – 11 PM" otherwise.
    static std::optional<QString> timeText(const std::optional<QString> &start, const std::optional<QString> &end);
    // The link of a call to action: the text, or the "url" string of a JSON object text.
    static std::optional<QString> linkURLString(const std::optional<QString> &value);

    // Venue and address joined by " · "; absent when both are blank.
    std::optional<QString> placeText() const;
    // The card's date line: the date, then " · " and the time when there is one.
    QString dateLine(const QLocale &locale = QLocale()) const;

    friend bool operator==(const Event &, const Event &) = default;
};

} // namespace tunora
