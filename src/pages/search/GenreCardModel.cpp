/*
 * Collects the distinct genres of the catalog's trending and newly released songs and returns them
 * as cards sorted by name, or none without a catalog.
 */
#include "GenreCardModel.h"

#include "LocalizedText.h"
#include "StableMergeSort.h"

#include <QSet>

namespace tunora {

QList<GenreCardModel> GenreCardModel::genreCards(const std::optional<HomeCatalog> &catalog, const LocalizedText &text)
{
    if (!catalog)
        return {};
    QList<GenreCardModel> cards;
    QSet<QString> seen;
    const auto walk = [&](const QList<Song> &songs) {
        for (const Song &song : songs) {
            for (const QString &genre : song.genres()) {
                // Genres with the same folded key count as one, and the card keeps the spelling
                // met first, trending before new releases.
                const QString key = text.folded(genre);
                if (seen.contains(key))
                    continue;
                seen.insert(key);
                cards.append(GenreCardModel{genre});
            }
        }
    };
    walk(catalog->trending);
    walk(catalog->newReleases);
    stableMergeSort(cards.begin(), cards.end(), [&](const GenreCardModel &a, const GenreCardModel &b) {
        return text.compare(a.name, b.name) < 0;
    });
    return cards;
}

} // namespace tunora
