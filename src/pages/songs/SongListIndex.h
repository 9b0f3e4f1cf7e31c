#pragma once

#include "LocalizedText.h"
#include "Song.h"

#include <QCollatorSortKey>
#include <QList>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace tunora {

// The song list page's sorts; the raw value is also the chip's label.
enum class SongSortOption { popular, newest, alphabetical };

QString rawValue(SongSortOption option);
// Only an exact raw value ("A–Z" with its en dash) names a case.
std::optional<SongSortOption> songSortOptionFromRawValue(const QString &text);
QList<SongSortOption> allSongSortOptions();

// The song list page's source list, prepared once per change of the list so that each keystroke
// of the filter, each genre chip and each sort only walks it: the genres of each song, trimmed,
// its artist line and the collation key of its title.
class SongListIndex {
public:
    SongListIndex() = default;
    SongListIndex(QList<Song> songs, const LocalizedText &text);

    const QList<Song> &songs() const { return m_songs; }

    // Every genre of the list, trimmed, empties dropped, each exact text once (case counts), in
    // code-point order.
    const QStringList &availableGenres() const { return m_genres; }

    // Positions in songs() of the songs shown, in the order shown. An empty genre filter keeps
    // every genre; `searchText` is trimmed first and, when something is left, must occur in the
    // title, the artist line or a genre. Songs that the sort ranks equal keep their list order.
    QList<qsizetype> filtered(const QString &searchText, SongSortOption sort, const QString &genreFilter) const;

    // "Unknown Artist" for a song without an artist.
    static QString artistLine(const Song &song);

private:
    struct Entry {
        QStringList genres;        // as stored
        QStringList trimmedGenres; // what the chips show and the genre filter compares
        QString artistLine;
        QString releaseDate;       // absent as ""
    };

    // Every position in the sort's order, worked out on its first use: a filter keeps a part of
    // it, in the same order, which is what sorting that part stably gives.
    const QList<qsizetype> &order(SongSortOption sort) const;

    // Whether each song holds a filter text, for the last few texts, as far as worked out (-1 where
    // not yet): a backspace comes back to a text typed a moment ago, and the locale-aware search is
    // the costliest part of a keystroke. Songs and locale stay as they are for the index's life.
    struct TextMatches {
        QString needle;
        std::vector<signed char> known;
    };
    static constexpr std::size_t keptTexts = 8;
    TextMatches &textMatches(const QString &needle) const;

    const LocalizedText *m_text = nullptr;
    QList<Song> m_songs;
    std::vector<Entry> m_entries;
    std::vector<QCollatorSortKey> m_titleKeys;
    QStringList m_genres;
    mutable std::array<std::optional<QList<qsizetype>>, 3> m_orders;
    mutable std::vector<TextMatches> m_textMatches;
};

} // namespace tunora
