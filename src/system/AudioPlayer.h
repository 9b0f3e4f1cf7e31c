#pragma once

#include "AudioPlaybackError.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

namespace tunora {

// The system audio player the playback controller drives: one item at a time, the same player
// for the controller's whole life. Times are item times in seconds.
//
// Ticks, ends, failures and seek completions come from the event loop, never inside a call to
// the player, so a handler may call the player again (or load the next item) without
// re-entering it. itemStatusChanged reports the change a load() or unload() makes at once.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    enum class ItemStatus {
        None,        // no item: never loaded, unloaded, or the engine let it go
        Loading,     // load() accepted the address; the media is being opened
        ReadyToPlay, // opened; duration and seeks are available
        Failed,      // could not be opened or played; itemFailed() said why
    };
    Q_ENUM(ItemStatus)

    // Receives true when the seek landed, false when it was superseded by another seek, a load or
    // an unload, or could not be done. Called once, from the event loop, never after the player
    // is gone.
    using SeekCompletion = std::function<void(bool finished)>;

    using QObject::QObject;

    // Replaces the current item with the audio at `source`: an http or https address, or a local
    // file (QUrl::fromLocalFile). Anything else fails with AudioPlaybackError::UnsupportedAddress.
    // The item starts paused; play() before or after the load completes starts it once it can.
    virtual void load(const QUrl &source) = 0;
    // Stops and drops the current item.
    virtual void unload() = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    // Seeks exactly to `seconds`. A seek asked for while the item is still loading waits for the
    // load and is applied first thing; a later seek supersedes it.
    virtual void seek(double seconds, SeekCompletion completion = {}) = 0;
    // Linear gain from 0 (silent) to 1 (full); values outside are clamped.
    virtual void setVolume(double volume) = 0;

    virtual ItemStatus itemStatus() const = 0;
    bool hasItem() const { return itemStatus() != ItemStatus::None; }
    // Asked to play and not paused, ended or failed.
    virtual bool isPlaying() const = 0;
    // The item time: the target of a seek in flight, else the last time the engine reported.
    virtual double currentTime() const = 0;
    // The item's length once known; absent for live or not yet opened media.
    virtual std::optional<double> duration() const = 0;
    virtual double volume() const = 0;
    virtual QUrl source() const = 0;

Q_SIGNALS:
    // The periodic time observer: about 30 times a second while playing, once more when a seek
    // lands and when playback pauses or reaches the end.
    void timeTicked(double seconds);
    void durationChanged();
    void itemStatusChanged(tunora::AudioPlayer::ItemStatus status);
    // The item played to its end. Once per pass: it comes again only after a seek moved away
    // from the end and playback reached it again. Never for an item that a handler of the last
    // tick has already replaced or unloaded.
    void playedToEnd();
    // The item could not be opened or stopped with an error. The player is no longer playing and
    // the item reports nothing more.
    void itemFailed(const tunora::AudioPlaybackError &error);
};

} // namespace tunora
