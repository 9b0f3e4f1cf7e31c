#pragma once

#include <QList>
#include <QString>

namespace tunora::devserver {

// Mono 16-bit PCM, as espeak-ng writes it, read from and written to WAV files.
struct PcmAudio {
    int sampleRate = 22050;
    QList<qint16> samples;

    double seconds() const { return double(samples.size()) / sampleRate; }
    // Without the near-silence at both ends, keeping a short margin.
    PcmAudio trimmed() const;

    // Throws std::runtime_error for anything but a mono 16-bit PCM WAV file.
    static PcmAudio readWav(const QString &path);
    void writeWav(const QString &path) const;
};

} // namespace tunora::devserver
