#include "SpeechSynthesizer.h"

#include <QByteArray>
#include <QMutex>
#include <QtGlobal>

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <stdexcept>

namespace tunora::devserver {

namespace {

QMutex speechMutex;
int librarySampleRate = 0;
// The buffer of the line being spoken; only touched with speechMutex held.
QList<qint16> *collected = nullptr;

int collect(short *samples, int count, espeak_EVENT *)
{
    if (collected && samples && count > 0) {
        const qsizetype start = collected->size();
        collected->resize(start + count);
        std::copy_n(samples, count, collected->begin() + start);
    }
    return 0; // go on
}

} // namespace

SpeechSynthesizer::SpeechSynthesizer()
{
    const QMutexLocker lock(&speechMutex);
    if (librarySampleRate > 0)
        return;
    // espeak-ng 1.51 opens a sound server connection even when it only hands its samples back;
    // where the session has no runtime folder, PulseAudio's client then leaves
    // ~/.config/pulse/<machine>-runtime and a /tmp/pulse-* folder behind. Pointed at a server
    // that does not exist, it makes nothing. Nothing here is ever played. Set only for the
    // initialisation, which comes before any of the generator's threads start.
    const QByteArray server = qgetenv("PULSE_SERVER");
    const bool hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/tunora-no-sound-server");
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (hadServer)
        qputenv("PULSE_SERVER", server);
    else
        qunsetenv("PULSE_SERVER");
    if (rate <= 0)
        throw std::runtime_error("espeak-ng cannot start: install the Debian package espeak-ng-data (bash tools/install-deps.sh)");
    espeak_SetSynthCallback(collect);
    librarySampleRate = rate;
}

PcmAudio SpeechSynthesizer::speak(const QString &text, const Voice &voice) const
{
    const QByteArray name = voice.name.toUtf8();
    const QByteArray utf8 = text.toUtf8();
    PcmAudio audio;
    const QMutexLocker lock(&speechMutex);
    audio.sampleRate = librarySampleRate;
    // As the espeak-ng program does: a name that no voice file has is taken as a language.
    bool found = espeak_SetVoiceByName(name.constData()) == EE_OK;
    if (!found) {
        espeak_VOICE wanted{};
        wanted.languages = name.constData();
        found = espeak_SetVoiceByProperties(&wanted) == EE_OK;
    }
    if (!found)
        throw std::runtime_error(QStringLiteral("espeak-ng has no voice %1").arg(voice.name).toStdString());
    espeak_SetParameter(espeakRATE, voice.speed, 0);
    espeak_SetParameter(espeakPITCH, voice.pitch, 0);
    collected = &audio.samples;
    // Plain text only: nothing in a lyric is read as markup or phoneme codes.
    const espeak_ERROR result = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
    collected = nullptr;
    if (result != EE_OK)
        throw std::runtime_error(QStringLiteral("espeak-ng could not speak \"%1\"").arg(text).toStdString());
    return audio;
}

} // namespace tunora::devserver
