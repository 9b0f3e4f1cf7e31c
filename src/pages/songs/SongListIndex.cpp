#include "SongListIndex.h"

#include "StableMergeSort.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace tunora {

QString rawValue(SongSortOption option)
{
    switch (option) {
    case SongSortOption::popular:
        return QStringLiteral("Popular");
    case SongSortOption::newest:
        return QStringLiteral("Latest");
    case SongSortOption::alphabetical:
        return QStringLiteral("A\u2013Z");
    }
    return {};
}

std::optional<SongSortOption> songSortOptionFromRawValue(const QString &text)
{
    for (SongSortOption option : allSongSortOptions()) {
        if (rawValue(option) == text)
            return option;
    }
    return std::nullopt;
}

QList<SongSortOption> allSongSortOptions()
{
    return {SongSortOption::popular, SongSortOption::newest, SongSortOption::alphabetical};
}

QString SongListIndex::artistLine(const Song &song)
{
    return song.artistDisplayName();
}

SongListIndex::SongListIndex(QList<Song> songs, const LocalizedText &text) : m_text(&text), m_songs(std::move(songs))
{
    m_entries.reserve(std::size_t(m_songs.size()));
    m_titleKeys.reserve(std::size_t(m_songs.size()));
    QSet<QString> seen;
    for (const Song &song : std::as_const(m_songs)) {
        Entry entry;
        entry.genres = song.genres();
        for (const QString &genre : std::as_const(entry.genres)) {
            QString trimmed = LocalizedText::trimmedWhitespaceAndNewlines(genre);
            if (trimmed.isEmpty())
                continue;
            if (!seen.contains(trimmed)) {
                seen.insert(trimmed);
                m_genres.append(trimmed);
            }
            entry.trimmedGenres.append(std::move(trimmed));
        }
        entry.artistLine = artistLine(song);
        entry.releaseDate = song.releaseDate.value_or(QString());
        m_entries.push_back(std::move(entry));
        m_titleKeys.push_back(text.sortKey(song.title));
    }
    stableMergeSort(m_genres.begin(), m_genres.end(), &LocalizedText::codePointLess);
}

QList<qsizetype> SongListIndex::filtered(const QString &searchText, SongSortOption sort,
                                         const QString &genreFilter) const
{
    QList<qsizetype> positions;
    if (m_songs.isEmpty())
        return positions;
    const QString needle = LocalizedText::trimmedWhitespaceAndNewlines(searchText);
    const QList<qsizetype> &sorted = order(sort);
    if (needle.isEmpty() && genreFilter.isEmpty())
        return sorted;
    TextMatches *matches = needle.isEmpty() ? nullptr : &textMatches(needle);
    // Made only when a song is not known yet for this text.
    std::optional<LocalizedText::Matcher> matcher;

    positions.reserve(m_songs.size());
    for (qsizetype i : sorted) {
        const Entry &entry = m_entries[std::size_t(i)];
        if (!genreFilter.isEmpty()
            && std::none_of(entry.trimmedGenres.begin(), entry.trimmedGenres.end(),
                            [&](const QString &genre) { return m_text->equal(genre, genreFilter); }))
            continue;
        if (matches) {
            signed char &known = matches->known[std::size_t(i)];
            if (known < 0) {
                if (!matcher)
                    matcher.emplace(m_text->matcher(needle));
                known = matcher->matches(m_songs[i].title) || matcher->matches(entry.artistLine)
                        || std::any_of(entry.genres.begin(), entry.genres.end(),
                                       [&](const QString &genre) { return matcher->matches(genre); });
            }
            if (!known)
                continue;
        }
        positions.append(i);
    }
    return positions;
}

SongListIndex::TextMatches &SongListIndex::textMatches(const QString &needle) const
{
    const auto kept = std::find_if(m_textMatches.begin(), m_textMatches.end(),
                                   [&](const TextMatches &matches) { return matches.needle == needle; });
    if (kept != m_textMatches.end())
        return *kept;
    if (m_textMatches.size() >= keptTexts)
        m_textMatches.erase(m_textMatches.begin());
    m_textMatches.push_back({needle, std::vector<signed char>(std::size_t(m_songs.size()), -1)});
    return m_textMatches.back();
}

const QList<qsizetype> &SongListIndex::order(SongSortOption sort) const
{
    std::optional<QList<qsizetype>> &cached = m_orders[std::size_t(sort)];
    if (cached)
        return *cached;
    QList<qsizetype> positions(m_songs.size());
    std::iota(positions.begin(), positions.end(), qsizetype(0));
    switch (sort) {
    case SongSortOption::popular:
        stableMergeSort(positions.begin(), positions.end(), [this](qsizetype a, qsizetype b) {
            const Song &x = m_songs[a];
            const Song &y = m_songs[b];
            return x.playCount != y.playCount ? x.playCount > y.playCount : x.viewCount > y.viewCount;
        });
        break;
    case SongSortOption::newest:
        // Text order, not dates: an absent date is "" and so comes last.
        stableMergeSort(positions.begin(), positions.end(), [this](qsizetype a, qsizetype b) {
            return LocalizedText::compareCodePoints(m_entries[std::size_t(a)].releaseDate,
                                                    m_entries[std::size_t(b)].releaseDate) > 0;
        });
        break;
    case SongSortOption::alphabetical:
        stableMergeSort(positions.begin(), positions.end(), [this](qsizetype a, qsizetype b) {
            return m_titleKeys[std::size_t(a)].compare(m_titleKeys[std::size_t(b)]) < 0;
        });
        break;
    }
    cached = std::move(positions);
    return *cached;
}

} // namespace tunora
