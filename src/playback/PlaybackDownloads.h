#pragma once

#include "Song.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <optional>

namespace tunora {

// What the player asks of the offline downloads: the download manager implements it. Song ids
// come from the network; an implementation never lets one name a file outside its folders.
// Main thread only.
class PlaybackDownloads : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The downloaded audio file of a completed download, if it is on disk.
    virtual std::optional<QUrl> localAudioURL(const QString &songID) const = 0;
    // The downloaded cover file, if it is on disk.
    virtual std::optional<QUrl> localArtworkURL(const QString &songID) const = 0;
    // The songs of the completed downloads.
    virtual QList<Song> downloadedSongs() const = 0;
};

} // namespace tunora
