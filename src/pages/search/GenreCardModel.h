#pragma once

#include "HomeCatalog.h"

#include <QList>
#include <QString>

#include <optional>

namespace tunora {

class LocalizedText;

// One tile of the compact search page's genre grid. Two names that differ only in case are one
// card.
struct GenreCardModel {
    QString name;

    QString identity() const { return name.toLower(); }

    // The genres of the home catalogue's trending songs, then its new releases, each once: names
    // that fold alike (case and accents ignored) keep the form met first. Sorted by the user's
    // collation, ties in the order met. Empty without a catalogue.
    static QList<GenreCardModel> genreCards(const std::optional<HomeCatalog> &catalog, const LocalizedText &text);

    friend bool operator==(const GenreCardModel &, const GenreCardModel &) = default;
};

} // namespace tunora
