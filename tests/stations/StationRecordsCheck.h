#pragma once

#include "JsonReadError.h"
#include "Station.h"
#include "StationFirstSong.h"
#include "StationSong.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tunora::test {

// Whatever reads as a station record from `json` is written and read back equal, with the same
// hash. Empty when it holds; otherwise what broke. Shared by the fuzz target and the kept corpus.
template<typename Record>
QString checkStationRecordRoundTrip(QByteArrayView json, const char *name)
{
    std::optional<Record> read;
    try {
        read = StrictJsonReader::read<Record>(json);
    } catch (const JsonReadError &) {
        return {};
    }
    const QByteArray written = StrictJsonWriter::write(*read);
    std::optional<Record> again;
    try {
        again = StrictJsonReader::read<Record>(written);
    } catch (const JsonReadError &error) {
        return QStringLiteral("%1: its written form does not read (%2): %3")
            .arg(QLatin1String(name), QString::fromUtf8(error.what()), QString::fromUtf8(written));
    }
    if (!(*again == *read) || qHash(*again) != qHash(*read))
        return QStringLiteral("%1: read back unequal: %2").arg(QLatin1String(name), QString::fromUtf8(written));
    return {};
}

inline QString checkStationRecords(QByteArrayView json)
{
    QString broken = checkStationRecordRoundTrip<Station>(json, "Station");
    if (broken.isEmpty())
        broken = checkStationRecordRoundTrip<StationFirstSong>(json, "StationFirstSong");
    if (broken.isEmpty())
        broken = checkStationRecordRoundTrip<StationSong>(json, "StationSong");
    return broken;
}

} // namespace tunora::test
