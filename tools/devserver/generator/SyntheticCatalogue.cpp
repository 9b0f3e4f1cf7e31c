/*
 * Builds a catalogue of any size by copying the seed's published songs in turn and giving each
 * copy its own slug, id, title, genres, date and counts. Copies come in neighbouring pairs from
 * one base song, the second with its title in lower case. Random values come from a generator with
 * a fixed seed, so the order and number of draws decide the result: adding a draw changes the
 * songs after it.
 */
#include "SyntheticCatalogue.h"

#include <QRandomGenerator>
#include <QUuid>

#include <stdexcept>

namespace tunora::devserver {

namespace {

// Ids are derived from this namespace and the slug, so changing it changes the id of each
// synthetic song.
const QUuid syntheticNamespace(QStringLiteral("{9a4e2c71-6d3b-4f08-b5a2-1c7e8d9f0b64}"));

const QStringList accentedWords{
    QStringLiteral("Café"), QStringLiteral("Élan"), QStringLiteral("Ñgoma"), QStringLiteral("Über"),
    QStringLiteral("Àkàrà"), QStringLiteral("Øya"), QStringLiteral("İnanga"), QStringLiteral("Ikirezi"),
};

const QStringList genres{
    QStringLiteral("Afrobeat"), QStringLiteral("afrobeat"), QStringLiteral("Gospel"), QStringLiteral(" Gospel "),
    QStringLiteral("Gakondo"), QStringLiteral("Zouk"), QStringLiteral("R&B"), QStringLiteral("Hip Hop"),
    QStringLiteral("Amapiano"), QStringLiteral("Pop"), QStringLiteral("Musique Congolaise"),
    QStringLiteral("Éthio-jazz"), QStringLiteral("Reggae"), QStringLiteral("Dancehall"), QStringLiteral("Kinyatrap"),
    QStringLiteral("Other"),
};

// Songs come in pairs of one seed song whose titles differ only in case ("Kigali Nights 3" and
// "kigali nights 3"); some pairs start with an accented word, some are remixes.
QString titleFor(const SeedSong &base, int pair, int number, bool lowerCase)
{
    QString title = QStringLiteral("%1 %2").arg(base.title).arg(number);
    // The accent rule is tested first: pair 4 meets both conditions and gets "Àkàrà" in front,
    // while pair 9 meets only the second and becomes a remix.
    if (pair % 3 == 1)
        title = accentedWords.at(pair % accentedWords.size()) + u' ' + title;
    else if (pair % 5 == 4)
        title = QStringLiteral("%1 (Remix %2)").arg(base.title).arg(number);
    return lowerCase ? title.toLower() : title;
}

} // namespace

DemoSeed SyntheticCatalogue::make(const DemoSeed &seed, int count)
{
    QList<SeedSong> published;
    for (const SeedSong &song : seed.songs) {
        if (song.isPublished())
            published.append(song);
    }
    // Also keeps the modulo below from dividing by zero.
    if (published.isEmpty())
        throw std::runtime_error("The seed has no published song to build on");

    DemoSeed synthetic;
    synthetic.artists = seed.artists;
    QRandomGenerator random(20261214);
    for (int i = 0; i < count; ++i) {
        // With three published songs, indexes 0 and 1 form pair 0 on the first song with number 1;
        // indexes 6 and 7 form pair 3, back on the first song with number 2.
        const int pair = i / 2;
        const SeedSong &base = published.at(pair % published.size());
        SeedSong song = base;
        // The running number makes the slug unique, and with it the id derived from it.
        song.slug = QStringLiteral("synthetic-%1-%2").arg(i + 1, 4, 10, QLatin1Char('0')).arg(base.slug);
        song.id = QUuid::createUuidV5(syntheticNamespace, song.slug).toString(QUuid::WithoutBraces);
        song.title = titleFor(base, pair, int(pair / published.size()) + 1, i % 2 == 1);
        song.featuring.clear();
        song.primaryGenre = genres.at(random.bounded(int(genres.size())));
        song.secondaryGenre = random.bounded(3) == 0 ? std::optional<QString>(genres.at(random.bounded(int(genres.size()))))
                                                     : std::nullopt;
        // One song in ten has no date. Days stop at 28, so that the date exists in any month;
        // years run from 2015 to 2025.
        song.releaseDate = random.bounded(10) == 0
            ? std::nullopt
            : std::optional<QString>(QStringLiteral("%1-%2-%3")
                                         .arg(2015 + random.bounded(11))
                                         .arg(1 + random.bounded(12), 2, 10, QLatin1Char('0'))
                                         .arg(1 + random.bounded(28), 2, 10, QLatin1Char('0')));
        song.playCount = qint64(random.bounded(2'500'000));
        song.viewCount = qint64(random.bounded(3'000'000));
        song.publicationStatus = QStringLiteral("published");
        song.audioSongId = base.id;
        synthetic.songs.append(std::move(song));
    }
    return synthetic;
}

} // namespace tunora::devserver
