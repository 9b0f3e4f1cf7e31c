#pragma once

#include "DemoSeed.h"

#include <QImage>

namespace tunora::devserver {

// Draws the demo catalogue's artwork: a cover per song (the genre's colours, rolling hills, a sun
// and the title), an avatar per artist (initials on the genre's colours) and per account, and the
// pictures of events and articles. The same seed always gives the same picture.
class CoverPainter {
public:
    static QImage songCover(const SeedSong &song, const QString &artistName, int size = 600);
    static QImage artistAvatar(const SeedArtist &artist, int size = 400);
    // An account's picture: its initials, in colours of its own.
    static QImage accountAvatar(const SeedAccount &account, int size = 400);
    // An event's or an article's picture: a scene without any text, since the views crop it to
    // their own shapes, laid out so that its middle reads at any of them.
    static QImage scene(const SeedPicture &picture);
    // The scenes a picture may show.
    static const QStringList &motifs();
};

} // namespace tunora::devserver
