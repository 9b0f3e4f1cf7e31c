#include "LyricLine.h"

#include "RecordHash.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <charconv>
#include <cmath>

namespace tunora {

namespace {

// The shortest text that reads back as the same number, with ".0" after a whole number. Plain
// digits in the range where that stays short; beyond it an exponent (only uniqueness matters there).
QString identityNumber(std::optional<double> time)
{
    const double number = time.value_or(-1.0);
    const double magnitude = std::fabs(number);
    const bool plain = std::isfinite(number) && (magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16));
    char digits[64];
    const auto result = plain ? std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed)
                              : std::to_chars(digits, digits + sizeof digits, number);
    QString text = QString::fromLatin1(digits, result.ptr - digits);
    if (plain && !text.contains(u'.'))
        text += QLatin1StringView(".0");
    return text;
}

bool isTimed(const LyricLine &line)
{
    return line.time && std::isfinite(*line.time);
}

} // namespace

QString LyricLine::identity() const
{
    return identityNumber(time) + u'-' + identityNumber(endTime) + u'-' + text;
}

LyricLine LyricLine::fromJson(const StrictJsonReader &json)
{
    return LyricLine{
        .time = json.optional<double>("time"),
        .endTime = json.optional<double>("endTime"),
        .text = json.required<QString>("text"),
    };
}

void LyricLine::writeJson(StrictJsonWriter &json) const
{
    json.field("time", time);
    json.field("endTime", endTime);
    json.field("text", text);
}

size_t qHash(const LyricLine &line, size_t seed)
{
    return hashFields(seed, line.time, line.endTime, line.text);
}

std::optional<qsizetype> activeLineIndex(const QList<LyricLine> &lines, double time, std::optional<double> duration)
{
    if (!std::isfinite(time))
        return std::nullopt;
    // Walking back, the first timed line met is the last one, the only line that can end on its own.
    qsizetype lastTimed = -1;
    qsizetype candidate = -1;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (!isTimed(lines[i]))
            continue;
        if (lastTimed < 0)
            lastTimed = i;
        if (*lines[i].time <= time) {
            candidate = i;
            break;
        }
    }
    if (candidate < 0)
        return std::nullopt;
    if (candidate != lastTimed)
        return candidate;

    const double start = *lines[candidate].time;
    const std::optional<double> &end = lines[candidate].endTime;
    if (end && *end > start)
        return time < *end ? std::optional(candidate) : std::nullopt;
    if (duration && start < *duration)
        return time < *duration ? std::optional(candidate) : std::nullopt;
    return candidate;
}

} // namespace tunora
