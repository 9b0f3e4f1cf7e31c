#include "Event.h"

#include "JsonReadError.h"
#include "StrictJsonReader.h"

#include <QDate>

namespace tunora {

namespace {

const QString rangeDash = QStringLiteral(" \u2013 ");

struct ParsedDate {
    QDate date;
    QString monthShort;
};

std::optional<ParsedDate> parseDay(const QString &text, const QLocale &locale)
{
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return ParsedDate{date, locale.toString(date, QStringLiteral("MMM"))};
}

// A call to action written as a JSON object: its "url" member when that is a string.
struct CallToActionObject {
    std::optional<QString> url;

    static CallToActionObject fromJson(const StrictJsonReader &json)
    {
        const auto value = json.value("url");
        if (!value || value->kind() != StrictJsonValue::Kind::String)
            return {};
        return {value->to<QString>()};
    }
};

std::optional<QString> trimmed(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    return value->trimmed();
}

} // namespace

QString Event::dateText(const QString &start, const std::optional<QString> &end, const QLocale &locale)
{
    const auto s = parseDay(start, locale);
    if (!s)
        return start;
    const auto e = end ? parseDay(*end, locale) : std::nullopt;
    if (!e || end->left(10) == start.left(10))
        return locale.toString(s->date, QStringLiteral("MMM d, yyyy"));
    const QString year = QString::number(s->date.year());
    if (s->date.year() != e->date.year())
        return QStringLiteral("%1 %2, %3").arg(s->monthShort).arg(s->date.day()).arg(year) + rangeDash
            + QStringLiteral("%1 %2, %3").arg(e->monthShort).arg(e->date.day()).arg(e->date.year());
    if (s->date.month() != e->date.month())
        return QStringLiteral("%1 %2").arg(s->monthShort).arg(s->date.day()) + rangeDash
            + QStringLiteral("%1 %2, %3").arg(e->monthShort).arg(e->date.day()).arg(year);
    return QStringLiteral("%1 %2").arg(s->monthShort).arg(s->date.day()) + rangeDash
        + QStringLiteral("%1, %2").arg(e->date.day()).arg(year);
}

std::optional<QString> Event::timeText(const std::optional<QString> &start, const std::optional<QString> &end)
{
    const auto s = trimmed(start);
    const auto e = trimmed(end);
    if (!s || s->isEmpty())
        return e;
    if (!e || e->isEmpty())
        return s;
    if (s->toLower() == e->toLower())
        return s;
    if (s->contains(QChar(0x2013)) || s->contains(QLatin1Char('-')))
        return s;
    return *s + rangeDash + *e;
}

std::optional<QString> Event::linkURLString(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString text = value->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}'))) {
        try {
            return StrictJsonReader::read<CallToActionObject>(text.toUtf8()).url;
        } catch (const JsonReadError &) {
            // Not JSON after all: the text is the link.
            return text;
        }
    }
    return text;
}

std::optional<QString> Event::placeText() const
{
    QStringList parts;
    for (const auto &part : {venue, address}) {
        if (part && !part->trimmed().isEmpty())
            parts.append(part->trimmed());
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString Event::dateLine(const QLocale &locale) const
{
    const QString date = dateText(eventDate, endDate, locale);
    const auto time = timeText(startTime ? startTime : eventTime, endTime);
    return time ? date + QStringLiteral(" \u00B7 ") + *time : date;
}

} // namespace tunora
