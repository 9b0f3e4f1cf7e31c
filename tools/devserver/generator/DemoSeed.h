#pragma once

#include <QJsonValue>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace tunora::devserver {

struct SeedVoice {
    QString name; // an espeak-ng voice, e.g. "en-us+f3"
    int speed = 150; // words per minute
    int pitch = 50;  // 0 to 99
};

struct SeedArtist {
    QString id;
    QString slug;
    QString name;
    QString bio;
    QStringList genres;
    QStringList languages;
    QJsonValue socialLinks; // as the catalogue stores them: a list of {label, url} or a map
    SeedVoice voice;
};

struct SeedSong {
    QString id;
    QString slug;
    QString title;
    QString artistSlug;
    QStringList featuring;
    std::optional<QString> album;
    std::optional<QString> primaryGenre;
    std::optional<QString> secondaryGenre;
    std::optional<QString> releaseDate;
    // The song's music video; most songs have none.
    std::optional<QString> lyricsVideoUrl;
    qint64 playCount = 0;
    qint64 viewCount = 0;
    QString key;   // the backing chord's root, "C" to "B" with "b" for flats
    int tempo = 100;
    QString publicationStatus;
    QString lyrics; // plain text with section headings, as the catalogue stores it
    // Another song whose audio this one plays (the synthetic catalogue's); absent: its own.
    std::optional<QString> audioSongId;
    // Audio that a download must refuse: "none" (no address), "missing" (an address that answers
    // 404), "html" (a web page sent as audio/mpeg) or "noise" (an ID3 header over 40 KB of noise).
    // Empty for a rendered song.
    QString audioFault;

    bool isPublished() const { return publicationStatus == QLatin1String("published"); }
};

// A sign-in account (seed/users.json) whose picture the catalogue draws: its "image_url" names a
// file of the avatars folder.
struct SeedAccount {
    QString id;
    QString name; // first and last name, or the username
    QString avatarFile; // e.g. "user_ada.jpg"
};

// A picture the catalogue draws for an event (seed/events.json) or a news article (seed/news.json):
// its file in the pictures folder, named by the record's "image_url" or an article's text, the
// scene it shows (its "picture") and its size, the shape the views show it in.
struct SeedPicture {
    QString file; // e.g. "event-past-01.jpg"
    QString motif;
    QSize size;
};

// The committed description of the demo catalogue (seed/artists.json and seed/songs.json), the
// accounts of seed/users.json that have a picture, and the pictures that the events and news
// articles name (either file may be absent).
// Ids are derived from the slugs, so that they stay the same from one generation to the next.
class DemoSeed {
public:
    // Throws std::runtime_error naming the first problem found.
    static DemoSeed load(const QString &directory);

    const SeedArtist &artist(const QString &slug) const;

    QList<SeedArtist> artists;
    QList<SeedSong> songs;
    QList<SeedAccount> accounts;
    QList<SeedPicture> pictures;
    // How many events and articles the seed holds, and how many of them name a picture.
    int eventCount = 0;
    int eventsWithPicture = 0;
    int articleCount = 0;
    int articlesWithPicture = 0;
};

} // namespace tunora::devserver
