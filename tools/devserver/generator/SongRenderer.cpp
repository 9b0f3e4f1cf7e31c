#include "SongRenderer.h"

#include "LyricLayout.h"
#include "PcmAudio.h"
#include "ToolRunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <stdexcept>

namespace tunora::devserver {

namespace {

// Raise when the rendering changes, so that cached audio is made again.
constexpr int rendererVersion = 1;

constexpr double introSeconds = 2.0;
constexpr double linePauseSeconds = 0.45;
constexpr double blockPauseSeconds = 1.2;
constexpr double outroSeconds = 2.0;
constexpr double shortestSong = 21.0;
constexpr double longestSong = 39.5;
constexpr double previewLength = 15.0;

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

QString number(double value)
{
    return QString::number(value, 'f', 3);
}

void appendSilence(PcmAudio &audio, double seconds)
{
    audio.samples.resize(audio.samples.size() + qsizetype(std::lround(seconds * audio.sampleRate)), 0);
}

} // namespace

SongRenderer::SongRenderer()
    : m_espeak(ToolRunner::find(QStringLiteral("espeak-ng"), QStringLiteral("espeak-ng")))
    , m_sox(ToolRunner::find(QStringLiteral("sox"), QStringLiteral("sox")))
    , m_lame(ToolRunner::find(QStringLiteral("lame"), QStringLiteral("lame")))
{
}

QString SongRenderer::fingerprint(const SeedSong &song, const SeedArtist &artist)
{
    const QJsonObject inputs{{"version", rendererVersion}, {"voice", artist.voice.name},
                             {"speed", artist.voice.speed}, {"pitch", artist.voice.pitch},
                             {"lyrics", song.lyrics}, {"key", song.key}, {"tempo", song.tempo},
                             {"title", song.title}, {"artist", artist.name}, {"album", song.album.value_or(QString())},
                             {"date", song.releaseDate.value_or(QString())}};
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(inputs).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256).toHex());
}

RenderedSong SongRenderer::render(const SeedSong &song, const SeedArtist &artist, const QString &audioPath) const
{
    QTemporaryDir work;
    if (!work.isValid())
        throw std::runtime_error("Cannot make a temporary folder");
    const QList<LyricBlock> blocks = LyricLayout::blocks(song.lyrics);

    PcmAudio voice;
    bool first = true;
    RenderedSong rendered;
    std::optional<qint64> chorusStartMs;
    int lineNumber = 0;
    for (const LyricBlock &block : blocks) {
        for (qsizetype i = 0; i < block.lines.size(); ++i) {
            const QString &text = block.lines.at(i);
            const QString wav = work.filePath(QStringLiteral("line%1.wav").arg(lineNumber++));
            // The words go through standard input, so that no lyric is ever read as an option.
            ToolRunner::run(m_espeak, {QStringLiteral("-v"), artist.voice.name, QStringLiteral("-s"),
                                       QString::number(artist.voice.speed), QStringLiteral("-p"),
                                       QString::number(artist.voice.pitch), QStringLiteral("-w"), wav,
                                       QStringLiteral("--stdin")},
                            text.toUtf8());
            const PcmAudio spoken = PcmAudio::readWav(wav).trimmed();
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
            line.startMs = std::llround(voice.seconds() * 1000);
            voice.samples += spoken.samples;
            line.endMs = std::llround(voice.seconds() * 1000);
            if (i == 0 && !chorusStartMs && block.heading.contains(QLatin1String("chorus"), Qt::CaseInsensitive))
                chorusStartMs = line.startMs;
            rendered.lines.append(line);
        }
    }
    if (rendered.lines.isEmpty())
        throw std::runtime_error("The lyrics have no lines to speak");
    appendSilence(voice, outroSeconds);
    if (voice.seconds() < shortestSong)
        appendSilence(voice, shortestSong - voice.seconds());
    if (voice.seconds() > longestSong)
        throw std::runtime_error(QStringLiteral("The song lasts %1 s; shorten its lyrics").arg(voice.seconds()).toStdString());

    const double duration = voice.seconds();
    const QString voicePath = work.filePath(QStringLiteral("voice.wav"));
    voice.writeWav(voicePath);

    const double root = noteFrequency(song.key);
    const QString bedPath = work.filePath(QStringLiteral("bed.wav"));
    // Three sine voices of a major chord, mixed to one channel and pulsing at the song's tempo.
    ToolRunner::run(m_sox, {QStringLiteral("-r"), QString::number(voice.sampleRate), QStringLiteral("-c"),
                            QStringLiteral("3"), QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"),
                            QStringLiteral("-b"), QStringLiteral("16"), bedPath, QStringLiteral("synth"), number(duration),
                            QStringLiteral("sine"), number(root), QStringLiteral("sine"), number(root * std::pow(2.0, 4 / 12.0)),
                            QStringLiteral("sine"), number(root * 1.5), QStringLiteral("remix"), QStringLiteral("-"),
                            QStringLiteral("tremolo"), number(song.tempo / 60.0), QStringLiteral("60"),
                            QStringLiteral("fade"), QStringLiteral("q"), QStringLiteral("1.5"), number(duration),
                            QStringLiteral("2"), QStringLiteral("vol"), QStringLiteral("0.5")});

    const QString mixPath = work.filePath(QStringLiteral("mix.wav"));
    ToolRunner::run(m_sox, {QStringLiteral("-m"), QStringLiteral("-v"), QStringLiteral("0.8"), voicePath,
                            QStringLiteral("-v"), QStringLiteral("0.4"), bedPath, QStringLiteral("-r"),
                            QStringLiteral("44100"), QStringLiteral("-b"), QStringLiteral("16"), mixPath,
                            QStringLiteral("gain"), QStringLiteral("-n"), QStringLiteral("-1")});

    QStringList tags{QStringLiteral("--tt"), song.title, QStringLiteral("--ta"), artist.name};
    if (song.album)
        tags << QStringLiteral("--tl") << *song.album;
    if (song.releaseDate)
        tags << QStringLiteral("--ty") << song.releaseDate->left(4);
    const QString partial = audioPath + QStringLiteral(".part");
    ToolRunner::run(m_lame, QStringList{QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("96"),
                                        QStringLiteral("--id3v2-only")}
                                + tags + QStringList{mixPath, partial});
    QFile::remove(audioPath);
    if (!QFile::rename(partial, audioPath))
        throw std::runtime_error(QStringLiteral("Cannot write %1").arg(audioPath).toStdString());

    rendered.durationSeconds = std::round(duration * 100) / 100;
    // Guests hear the chorus, as a store's preview would play it.
    double start = chorusStartMs ? std::floor(*chorusStartMs / 1000.0 - 0.5) : 0;
    start = std::max(0.0, start);
    if (rendered.durationSeconds - start < 10)
        start = std::max(0.0, rendered.durationSeconds - previewLength);
    rendered.previewStartSeconds = start;
    rendered.previewDurationSeconds = std::round(std::min(previewLength, rendered.durationSeconds - start) * 100) / 100;
    return rendered;
}

} // namespace tunora::devserver
