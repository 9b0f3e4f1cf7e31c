/*
 * Loads and saves mono 16-bit WAV files and cuts the quiet ends off a clip. Reading walks the
 * file's chunks until it reaches the samples, while writing builds the whole file in memory first.
 * File and format problems are thrown as std::runtime_error with the path in the message.
 */
#include "PcmAudio.h"

#include <QFile>
#include <QtEndian>

#include <cstdlib>
#include <stdexcept>

namespace tunora::devserver {

namespace {

// Compared with a sample's absolute value, on the 16-bit scale that ends at 32767.
constexpr int silenceLevel = 300;
// Seconds kept on each side of the sound, so that soft beginnings and endings below the threshold
// aren't clipped.
constexpr double margin = 0.03;

quint32 le32(const char *data)
{
    return qFromLittleEndian<quint32>(data);
}

quint16 le16(const char *data)
{
    return qFromLittleEndian<quint16>(data);
}

void append32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void append16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

} // namespace

// Scans inwards from both ends, then widens the range by the margin without leaving the clip. At
// 22050 Hz the margin is 661 samples, so sound from 5000 to 9000 keeps 4339 to 9661 if the clip is
// that long. An empty clip gives last = -1, fails the final test and stays empty.
PcmAudio PcmAudio::trimmed() const
{
    qsizetype first = 0;
    while (first < samples.size() && std::abs(samples.at(first)) < silenceLevel)
        ++first;
    qsizetype last = samples.size() - 1;
    while (last > first && std::abs(samples.at(last)) < silenceLevel)
        --last;
    const qsizetype keep = qsizetype(margin * sampleRate);
    first = qMax<qsizetype>(0, first - keep);
    last = qMin<qsizetype>(samples.size() - 1, last + keep);
    PcmAudio result;
    result.sampleRate = sampleRate;
    if (last >= first)
        result.samples = samples.mid(first, last - first + 1);
    return result;
}

PcmAudio PcmAudio::readWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1").arg(path).toStdString());
    const QByteArray bytes = file.readAll();
    const auto bad = [&path](const char *why) {
        return std::runtime_error(QStringLiteral("%1: %2").arg(path, QLatin1String(why)).toStdString());
    };
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        throw bad("not a WAV file");

    PcmAudio audio;
    bool haveFormat = false;
    qsizetype offset = 12;
    // A chunk needs its full 8-byte header, a name and a size, to be considered.
    while (offset + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(offset, 4);
        const qsizetype declared = le32(bytes.constData() + offset + 4);
        const qsizetype start = offset + 8;
        // A writer that streamed its output may leave the size unset: the data runs to the end.
        const qsizetype size = qMin(declared, bytes.size() - start);
        if (id == "fmt ") {
            if (size < 16)
                throw bad("short format chunk");
            const char *format = bytes.constData() + start;
            // The format tag 1 means plain PCM; the other two fields are the channel count and the
            // bits per sample.
            if (le16(format) != 1 || le16(format + 2) != 1 || le16(format + 14) != 16)
                throw bad("not mono 16-bit PCM");
            audio.sampleRate = int(le32(format + 4));
            haveFormat = true;
        } else if (id == "data") {
            // The samples can't be returned without a rate, so the format chunk has to come first.
            if (!haveFormat)
                throw bad("data before format");
            // An odd last byte is dropped, as it is only half a sample.
            audio.samples.resize(size / 2);
            for (qsizetype i = 0; i < audio.samples.size(); ++i)
                audio.samples[i] = qFromLittleEndian<qint16>(bytes.constData() + start + 2 * i);
            return audio;
        }
        // Chunks are padded to an even length: one of 5 bytes starting at 20 puts the next header
        // at 26. Chunks of other kinds are skipped this way.
        offset = start + size + (size % 2);
    }
    throw bad("no audio data");
}

void PcmAudio::writeWav(const QString &path) const
{
    QByteArray out;
    const quint32 dataSize = quint32(samples.size() * 2);
    out.append("RIFF");
    // The size leaves out the first 8 bytes: 36 covers the rest of the header, so 1000 samples
    // give 2036 here and a file of 2044 bytes.
    append32(out, 36 + dataSize);
    out.append("WAVEfmt ");
    append32(out, 16);
    append16(out, 1);
    append16(out, 1);
    append32(out, quint32(sampleRate));
    append32(out, quint32(sampleRate * 2));
    append16(out, 2);
    append16(out, 16);
    out.append("data");
    append32(out, dataSize);
    out.reserve(out.size() + qsizetype(dataSize));
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // WAV samples are little-endian, so on such a machine memory can be copied as it is; elsewhere
    // each sample is converted.
    out.append(reinterpret_cast<const char *>(samples.constData()), qsizetype(dataSize));
#else
    for (const qint16 sample : samples)
        append16(out, quint16(sample));
#endif
    QFile file(path);
    // A partial write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
        throw std::runtime_error(QStringLiteral("Cannot write %1").arg(path).toStdString());
}

} // namespace tunora::devserver
