/*
 * Turns a song's lyrics into an MP3 and the times at which each line is heard. The lines are
 * spoken one by one into a single growing sample buffer, whose length before and after each line
 * gives that line's times. The buffer is then padded, mixed over a chord of the same length,
 * written as a temporary WAV and encoded by lame. Because the mix adds and drops no samples, times
 * measured on the voice alone hold for the finished song. The fingerprint covers the inputs of
 * this path, so a caller can tell whether an earlier result still fits.
 */
#include "SongRenderer.h"

#include "LyricLayout.h"
#include "PcmAudio.h"
#include "SpeechSynthesizer.h"
#include "ToolRunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>
#include <stdexcept>

namespace tunora::devserver {

namespace {

// Raise when the rendering changes, so that cached audio is made again.
constexpr int rendererVersion = 2;

// These lengths are not part of the fingerprint, so changing one reaches songs already cached only
// if rendererVersion is raised too.
constexpr double introSeconds = 2.0;
constexpr double linePauseSeconds = 0.45;
constexpr double blockPauseSeconds = 1.2;
constexpr double outroSeconds = 2.0;
// Shorter songs are padded with silence up to the first limit; songs over the second are refused,
// not cut.
constexpr double shortestSong = 21.0;
constexpr double longestSong = 39.5;
constexpr double previewLength = 15.0;

// Equal-tempered pitch from the semitones above C: "A" gives 130.81 * 2^(9/12), about 220 Hz.
// Sharps and flats of one pitch share a number, and spelling and case must match the table
// exactly.
double noteFrequency(const QString &key)
{
    static const QHash<QString, int> semitones{
        {"C", 0}, {"C#", 1}, {"Db", 1}, {"D", 2}, {"D#", 3}, {"Eb", 3}, {"E", 4}, {"F", 5}, {"F#", 6},
        {"Gb", 6}, {"G", 7}, {"G#", 8}, {"Ab", 8}, {"A", 9}, {"A#", 10}, {"Bb", 10}, {"B", 11}};
    if (!semitones.contains(key))
        throw std::runtime_error(QStringLiteral("Unknown key %1").arg(key).toStdString());
    // One octave below middle C, so that the chord stays under the voice.
    return 130.81 * std::pow(2.0, semitones.value(key) / 12.0);
}

void appendSilence(PcmAudio &audio, double seconds)
{
    audio.samples.resize(audio.samples.size() + qsizetype(std::lround(seconds * audio.sampleRate)), 0);
}

// The voice over three sine voices of a major chord, pulsing at the song's tempo and faded in and
// out, peaking just under full scale. Made here rather than by sox: two programs per song cost
// more than the arithmetic.
PcmAudio mixOverChord(const PcmAudio &voice, double root, double tempo)
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double fadeIn = 1.5;
    constexpr double fadeOut = 2.0;
    constexpr double tremoloDepth = 0.6;
    // Each sine is a unit phasor turned by a fixed step per sample: the build runs this without
    // optimisation, where a sine per sample and voice cost seconds a song.
    struct Phasor {
        double re = 1, im = 0, stepRe = 1, stepIm = 0;
        explicit Phasor(double frequency, int sampleRate)
            : stepRe(std::cos(2 * pi * frequency / sampleRate)), stepIm(std::sin(2 * pi * frequency / sampleRate)) {}
        double next()
        {
            // Returns the sine before turning, so the first sample is 0. The old re is needed for
            // both products, hence turnedRe; assigning re first would spoil im.
            const double value = im;
            const double turnedRe = re * stepRe - im * stepIm;
            im = re * stepIm + im * stepRe;
            re = turnedRe;
            return value;
        }
    };
    // Root, major third (four semitones up) and fifth (1.5 times the root).
    Phasor chordVoices[] = {Phasor(root, voice.sampleRate), Phasor(root * std::pow(2.0, 4 / 12.0), voice.sampleRate),
                            Phasor(root * 1.5, voice.sampleRate)};
    Phasor tremolo(tempo / 60.0, voice.sampleRate);
    const qsizetype count = voice.samples.size();
    const qsizetype fadeInEnd = qsizetype(fadeIn * voice.sampleRate);
    const qsizetype fadeOutStart = count - qsizetype(fadeOut * voice.sampleRate);
    const qint16 *in = voice.samples.constData();
    std::vector<double> mixed(static_cast<size_t>(count));
    double *out = mixed.data();
    double peak = 0;
    for (qsizetype i = 0; i < count; ++i) {
        double chord = (chordVoices[0].next() + chordVoices[1].next() + chordVoices[2].next()) / 3;
        // The tremolo's sine from -1 to 1 scales the chord between 0.4 and 1. A tempo of 120 makes
        // it swing twice a second.
        chord *= 1 - tremoloDepth * (0.5 - 0.5 * tremolo.next());
        // The fades act on the chord alone; the voice keeps its level. At 22050 Hz the fade in
        // covers the first 33075 samples.
        if (i < fadeInEnd)
            chord *= std::sin(pi / 2 * double(i) / double(fadeInEnd));
        if (i > fadeOutStart)
            chord *= std::sin(pi / 2 * double(count - i) / double(count - fadeOutStart));
        // The voice contributes at most 0.8 and the chord at most 0.2. The sum stays in floating
        // point because the gain depends on the peak of the whole song, so scaling needs a second
        // pass.
        out[i] = 0.8 * in[i] / 32768.0 + 0.4 * 0.5 * chord;
        peak = std::max(peak, std::abs(out[i]));
    }
    // Normalised to -1 dBFS.
    const double gain = peak > 0 ? std::pow(10.0, -1 / 20.0) / peak * 32767 : 1;
    PcmAudio result;
    result.sampleRate = voice.sampleRate;
    result.samples.resize(count);
    qint16 *samples = result.samples.data();
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = qint16(std::lround(std::clamp(out[i] * gain, -32768.0, 32767.0)));
    return result;
}

} // namespace

SongRenderer::SongRenderer()
    : m_lame(ToolRunner::find(QStringLiteral("lame"), QStringLiteral("lame")))
{
}

QString SongRenderer::fingerprint(const SeedSong &song, const SeedArtist &artist)
{
    // Title, artist, album and date do not affect the sound but go into the MP3's tag, so they
    // count as inputs. QJsonObject keeps its keys sorted, so equal inputs give equal bytes and the
    // same hash.
    const QJsonObject inputs{{"version", rendererVersion}, {"voice", artist.voice.name},
                             {"speed", artist.voice.speed}, {"pitch", artist.voice.pitch},
                             {"lyrics", song.lyrics}, {"key", song.key}, {"tempo", song.tempo},
                             {"title", song.title}, {"artist", artist.name}, {"album", song.album.value_or(QString())},
                             {"date", song.releaseDate.value_or(QString())}};
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(inputs).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256).toHex());
}

// One renderer serves several threads at once: the work folder and buffers are local to the call,
// and speaking is serialised inside SpeechSynthesizer. The work folder goes when the call ends,
// also by an exception.
RenderedSong SongRenderer::render(const SeedSong &song, const SeedArtist &artist, const QString &audioPath) const
{
    QTemporaryDir work;
    if (!work.isValid())
        throw std::runtime_error("Cannot make a temporary folder");
    const QList<LyricBlock> blocks = LyricLayout::blocks(song.lyrics);

    PcmAudio voice;
    voice.samples.reserve(qsizetype(longestSong * 48000));
    bool first = true;
    RenderedSong rendered;
    std::optional<qint64> chorusStartMs;
    const SpeechSynthesizer::Voice speechVoice{artist.voice.name, artist.voice.speed, artist.voice.pitch};
    for (const LyricBlock &block : blocks) {
        for (qsizetype i = 0; i < block.lines.size(); ++i) {
            const QString &text = block.lines.at(i);
            const PcmAudio spoken = m_speech.speak(text, speechVoice).trimmed();
            // The first spoken line sets the sample rate, which must be known before any silence
            // is added, as appendSilence turns seconds into samples with it. A flag is used, not
            // the indexes, so that an empty first block does no harm.
            if (first) {
                voice.sampleRate = spoken.sampleRate;
                appendSilence(voice, introSeconds);
                first = false;
            } else {
                appendSilence(voice, i == 0 ? blockPauseSeconds : linePauseSeconds);
            }
            if (spoken.sampleRate != voice.sampleRate)
                throw std::runtime_error("espeak-ng changed its sample rate between lines");
            TimedLine line;
            line.text = text;
            // Taken after the pause, so pauses belong to no line. A first line of 1.5 s runs from
            // 2000 to 3500 ms, and the next one in its block starts at 3950 ms.
            line.startMs = std::llround(voice.seconds() * 1000);
            voice.samples += spoken.samples;
            line.endMs = std::llround(voice.seconds() * 1000);
            // Only the first line of the first block with such a heading sets the preview's start;
            // later choruses leave it alone.
            if (i == 0 && !chorusStartMs && block.heading.contains(QLatin1String("chorus"), Qt::CaseInsensitive))
                chorusStartMs = line.startMs;
            rendered.lines.append(line);
        }
    }
    if (rendered.lines.isEmpty())
        throw std::runtime_error("The lyrics have no lines to speak");
    appendSilence(voice, outroSeconds);
    // Padding comes before the mix, so the chord plays on through it and the fade out falls at the
    // real end.
    if (voice.seconds() < shortestSong)
        appendSilence(voice, shortestSong - voice.seconds());
    if (voice.seconds() > longestSong)
        throw std::runtime_error(QStringLiteral("The song lasts %1 s; shorten its lyrics").arg(voice.seconds()).toStdString());

    const double duration = voice.seconds();
    const QString mixPath = work.filePath(QStringLiteral("mix.wav"));
    mixOverChord(voice, noteFrequency(song.key), song.tempo).writeWav(mixPath);

    QStringList tags{QStringLiteral("--tt"), song.title, QStringLiteral("--ta"), artist.name};
    if (song.album)
        tags << QStringLiteral("--tl") << *song.album;
    if (song.releaseDate)
        tags << QStringLiteral("--ty") << song.releaseDate->left(4);
    // Encoding goes to a side file, so a failing lame leaves the earlier MP3 in place.
    // QFile::rename does not overwrite, which is why the old file is removed first.
    const QString partial = audioPath + QStringLiteral(".part");
    ToolRunner::run(m_lame, QStringList{QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("96"),
                                        QStringLiteral("-q"), QStringLiteral("7"),
                                        QStringLiteral("--resample"), QStringLiteral("44.1"),
                                        QStringLiteral("--id3v2-only")}
                                + tags + QStringList{mixPath, partial});
    QFile::remove(audioPath);
    if (!QFile::rename(partial, audioPath))
        throw std::runtime_error(QStringLiteral("Cannot write %1").arg(audioPath).toStdString());

    rendered.durationSeconds = std::round(duration * 100) / 100;
    // Guests hear the chorus, as a store's preview would play it.
    double start = chorusStartMs ? std::floor(*chorusStartMs / 1000.0 - 0.5) : 0;
    // A chorus at 12480 ms gives floor(11.98) = 11 s, a little before its first word. The limit at
    // 0 covers a chorus that starts within the first half second.
    start = std::max(0.0, start);
    // With under 10 s left, the preview takes the song's last 15 s instead: in a song of 32 s, a
    // start at 24 s moves back to 17 s.
    if (rendered.durationSeconds - start < 10)
        start = std::max(0.0, rendered.durationSeconds - previewLength);
    rendered.previewStartSeconds = start;
    rendered.previewDurationSeconds = std::round(std::min(previewLength, rendered.durationSeconds - start) * 100) / 100;
    return rendered;
}

} // namespace tunora::devserver
