#include "LyricsRow.h"

#include "StrictJsonReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>


namespace tunora {

namespace {

bool isSectionHeading(const QString &line)
{
    if (line.size() > 2 && line.startsWith(u'[') && line.endsWith(u']'))
        return true;
    static const QStringList headings{"verse", "chorus", "bridge", "hook", "outro", "intro", "pre-chorus"};
    const QString lower = line.toLower();
    for (const QString &heading : headings) {
        if (lower.startsWith(heading))
            return true;
    }
    return false;
}

// A JSON number with a whole value that a signed 64-bit integer holds (3 and 3.0, not 3.5).
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    // toInteger() falls back to its argument for anything else, so two different fallbacks tell.
    const qint64 number = value.toInteger(0);
    if (number != value.toInteger(1))
        return std::nullopt;
    return number;
}

} // namespace

LyricsRow LyricsRow::fromJson(const StrictJsonReader &json)
{
    const std::optional<StrictJsonValue> content = json.value("content");
    return LyricsRow{
        .plainText = json.optional<QString>("plainText"),
        .content = content ? std::optional(content->toJsonValue()) : std::nullopt,
    };
}

Lyrics LyricsRow::toLyrics() const
{
    Lyrics lyrics;
    lyrics.plainText = plainText.value_or(QString()).trimmed();
    const QStringList lines = lyricLines(lyrics.plainText);
    const auto timing = content ? timingValues(*content) : std::nullopt;
    lyrics.lines.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        LyricLine line{.text = lines[i]};
        if (timing) {
            const auto entry = timing->constFind(i);
            if (entry != timing->cend() && entry->text == line.text && entry->startMilliseconds >= 0
                && entry->startMilliseconds < entry->endMilliseconds) {
                line.time = double(entry->startMilliseconds) / 1000;
                line.endTime = double(entry->endMilliseconds) / 1000;
            }
        }
        lyrics.lines.append(std::move(line));
    }
    return lyrics;
}

QStringList lyricLines(QStringView plainText)
{
    static const QRegularExpression timeMarker(QStringLiteral("\\{\\d+:\\d{2}\\}"));
    QString text = plainText.toString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    QStringList lines;
    bool atBlockStart = true;
    for (const QStringView raw : QStringView(text).split(u'\n')) {
        QString line = raw.trimmed().toString();
        if (line.isEmpty()) {
            atBlockStart = true;
            continue;
        }
        const bool heading = atBlockStart && isSectionHeading(line);
        atBlockStart = false;
        if (heading)
            continue;
        line.remove(timeMarker);
        lines.append(line.trimmed());
    }
    return lines;
}

std::optional<QHash<qint64, TimingValue>> timingValues(const QJsonValue &content)
{
    const QJsonValue timingValue = content.toObject().value(QLatin1String("timing"));
    if (!timingValue.isObject())
        return std::nullopt;
    const QJsonObject timing = timingValue.toObject();
    const QJsonValue version = timing.value(QLatin1String("version"));
    if (!version.isDouble() || version.toDouble() != 1)
        return std::nullopt;
    const QJsonValue lines = timing.value(QLatin1String("lines"));
    if (!lines.isArray())
        return std::nullopt;

    QHash<qint64, TimingValue> table;
    for (const QJsonValue element : lines.toArray()) {
        const QJsonObject line = element.toObject();
        const auto index = wholeNumber(line.value(QLatin1String("lineIndex")));
        const auto start = wholeNumber(line.value(QLatin1String("startMs")));
        const auto end = wholeNumber(line.value(QLatin1String("endMs")));
        const QJsonValue text = line.value(QLatin1String("text"));
        if (!element.isObject() || !index || !start || !end || !text.isString())
            return std::nullopt;
        table.insert(*index, TimingValue{text.toString(), *start, *end});
    }
    return table;
}

} // namespace tunora
