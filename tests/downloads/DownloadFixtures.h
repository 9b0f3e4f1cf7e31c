#pragma once

#include "Song.h"
#include "SongDetail.h"

#include <QByteArray>
#include <QtEndian>
#include <QUrl>

namespace tunora::test {

// A WAVE file of `seconds` of 8 kHz mono silence with a faint tone, so that the playability
// check opens it with an audio track; `seconds` = 3 is about 48 KB, past the byte test's minimum.
inline QByteArray waveFile(int seconds = 3, int tone = 1)
{
    const int sampleRate = 8000;
    const int samples = sampleRate * seconds;
    QByteArray data(samples * 2, '\0');
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(((i * tone) % 80) * 40), data.data() + 2 * i);
    QByteArray file;
    const auto u32 = [&file](quint32 v) { char b[4]; qToLittleEndian(v, b); file.append(b, 4); };
    const auto u16 = [&file](quint16 v) { char b[2]; qToLittleEndian(v, b); file.append(b, 2); };
    file += "RIFF";
    u32(quint32(36 + data.size()));
    file += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(sampleRate);
    u32(sampleRate * 2);
    u16(2);
    u16(16);
    file += "data";
    u32(quint32(data.size()));
    return file + data;
}

inline Song songAt(const QString &id, const QUrl &audio)
{
    Song song;
    song.id = id;
    song.slug = id + QStringLiteral("-slug");
    song.title = QStringLiteral("Title of ") + id;
    song.durationSeconds = 3;
    if (!audio.isEmpty())
        song.audioUrl = audio.toString();
    return song;
}

inline SongDetail detailOf(const Song &song)
{
    return SongDetail{song, std::nullopt};
}

} // namespace tunora::test
