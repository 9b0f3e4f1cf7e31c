/*
 * Turns an article's raw publication timestamp into a short text for the reader. The string is
 * parsed strictly, its age against the given moment picks the wording, and ages of 30 days or more
 * become a calendar date formatted by ICU. Nothing is cached, so each call works from the string
 * again.
 */
#include "NewsArticle.h"

#include <QRegularExpression>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace tunora {

namespace {

// RFC 3339 with or without a fraction of the second: a "Z" or a "+hh:mm" offset is required.
std::optional<QDateTime> parseInternetDateTime(const QString &text)
{
    // Qt's ISO parser also accepts a time without an offset and takes it as local time, so the
    // shape is checked first.
    static const QRegularExpression form(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// The locale's medium date style ("Mar 7, 2025" in US English), in the local time zone.
QString mediumDate(const QDateTime &moment, const QLocale &locale)
{
    const QByteArray name = locale.bcp47Name().toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale = icu::Locale::forLanguageTag(name.constData(), status);
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(
        icu::DateFormat::kMedium, U_SUCCESS(status) ? icuLocale : icu::Locale::getDefault()));
    if (!format)
        return locale.toString(moment.toLocalTime().date(), QLocale::ShortFormat);
    icu::UnicodeString text;
    format->format(UDate(moment.toMSecsSinceEpoch()), text);
    // Both sides hold UTF-16. The length is passed because ICU's buffer need not end in a null,
    // and QString copies the characters before the local text is destroyed.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

QString NewsArticle::relativePublishedText(const QDateTime &now, const QLocale &locale) const
{
    const auto published = parseInternetDateTime(publishedAt);
    if (!published)
        return QStringLiteral("recently");
    // Whole seconds, the fraction dropped toward zero.
    const qint64 seconds = published->msecsTo(now) / 1000;
    // A publication time later than now gives a negative count and ends here too.
    if (seconds <= 59)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("m ago");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral(" hours ago");
    // One second short of 30 days, so days runs from 1 to 29: 172800 seconds give "2 days ago".
    if (seconds <= 2591999) {
        const qint64 days = seconds / 86400;
        return QString::number(days) + (days == 1 ? QStringLiteral(" day ago") : QStringLiteral(" days ago"));
    }
    return mediumDate(*published, locale);
}

} // namespace tunora
