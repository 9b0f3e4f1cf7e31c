#pragma once

#include "DemoSeed.h"
#include "SpeechSynthesizer.h"

#include <QList>
#include <QString>

namespace tunora::devserver {

struct TimedLine {
    QString text;
    qint64 startMs = 0;
    qint64 endMs = 0;
};

struct RenderedSong {
    double durationSeconds = 0;
    double previewStartSeconds = 0;
    double previewDurationSeconds = 0;
    QList<TimedLine> lines; // one per display line, in order
};

// Makes a song's audio: each display line of its lyrics spoken by the artist's espeak-ng voice,
// trimmed and measured, laid out with pauses over a chord that pulses at the song's tempo, and
// encoded as MP3 with an ID3v2 tag by lame, the one program a song starts. The line times come from the measured lengths, so they match
// what is heard. Songs last 20 to 40 seconds.
class SongRenderer {
public:
    // The tools' paths; throws std::runtime_error when one is missing.
    SongRenderer();

    // Writes the MP3 to `audioPath`; throws std::runtime_error.
    RenderedSong render(const SeedSong &song, const SeedArtist &artist, const QString &audioPath) const;
    // Changes whenever anything that shapes the audio changes.
    static QString fingerprint(const SeedSong &song, const SeedArtist &artist);

private:
    SpeechSynthesizer m_speech;
    QString m_lame;
};

} // namespace tunora::devserver
