#pragma once

#include "PcmAudio.h"

#include <QString>

namespace tunora::devserver {

// espeak-ng's library, in this process: a line is spoken without starting a program for it, which
// cost more than the speaking. The library keeps one global state, so lines are spoken one at a
// time across threads.
class SpeechSynthesizer {
public:
    struct Voice {
        QString name; // e.g. "en-us+f3"
        int speed = 175; // words per minute
        int pitch = 50; // 0 to 99
    };

    // Throws std::runtime_error when the library cannot find its data.
    SpeechSynthesizer();

    // The text spoken as mono 16-bit PCM; throws std::runtime_error.
    PcmAudio speak(const QString &text, const Voice &voice) const;
};

} // namespace tunora::devserver
