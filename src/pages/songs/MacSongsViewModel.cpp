#include "MacSongsViewModel.h"

#include "MusicLibrary.h"
#include "PlaybackQueueEntry.h"
#include "PlayerController.h"
#include "RandomSource.h"
#include "WatchedObject.h"

namespace tunora {

MacSongsViewModel::MacSongsViewModel(QObject *parent)
    : QObject(parent), m_random(&SystemRandomSource::instance()), m_text(std::make_unique<LocalizedText>())
{
}

MacSongsViewModel::~MacSongsViewModel() = default;

QObject *MacSongsViewModel::library() const
{
    return m_library;
}

void MacSongsViewModel::setLibrary(QObject *library)
{
    if (!rewatch(this, m_library, library))
        return;
    m_load.cancel();
    if (m_library) {
        connect(m_library, &MusicLibrary::knownSongsChanged, this, &MacSongsViewModel::rebuildIndex);
        connect(m_library, &MusicLibrary::allSongsStateChanged, this, &MacSongsViewModel::updatePageState);
    }
    Q_EMIT libraryChanged();
    rebuildIndex();
    if (m_isOnScreen)
        load(false);
}

QObject *MacSongsViewModel::player() const
{
    return m_player;
}

void MacSongsViewModel::setPlayer(QObject *player)
{
    if (!rewatch(this, m_player, player))
        return;
    if (m_player) {
        connect(m_player, &PlayerController::currentChanged, this, &MacSongsViewModel::playingSongChanged);
        connect(m_player, &PlayerController::isPlayingChanged, this, &MacSongsViewModel::playingSongChanged);
    }
    Q_EMIT playerChanged();
    Q_EMIT playingSongChanged();
}

void MacSongsViewModel::setIsOnScreen(bool onScreen)
{
    if (onScreen == m_isOnScreen)
        return;
    m_isOnScreen = onScreen;
    Q_EMIT isOnScreenChanged();
    if (m_isOnScreen)
        load(false);
    else
        m_load.cancel();
}

void MacSongsViewModel::load(bool force)
{
    if (!m_library)
        return;
    // A failed list is asked for again each time the page comes back.
    const bool again = force || m_library->allSongsState().status() == LoadState::Status::Failed;
    m_load.start([library = m_library, again](std::stop_token stop) -> QCoro::Task<> {
        if (library)
            co_await library->loadAllSongs(again, std::move(stop));
    });
}

void MacSongsViewModel::retry()
{
    load(true);
}

void MacSongsViewModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    refilter();
}

void MacSongsViewModel::setSortOption(SongSortOption option)
{
    if (option == m_sortOption)
        return;
    m_sortOption = option;
    Q_EMIT sortOptionChanged();
    refilter(ListChange::sort);
}

void MacSongsViewModel::setSortOptionText(const QString &text)
{
    if (const auto option = songSortOptionFromRawValue(text))
        setSortOption(*option);
}

QStringList MacSongsViewModel::sortOptions()
{
    QStringList options;
    for (SongSortOption option : allSongSortOptions())
        options.append(rawValue(option));
    return options;
}

void MacSongsViewModel::setSelectedGenreFilter(const QString &genre)
{
    if (genre == m_selectedGenreFilter)
        return;
    m_selectedGenreFilter = genre;
    Q_EMIT selectedGenreFilterChanged();
    refilter();
}

QStringList MacSongsViewModel::genreChips() const
{
    return m_index.availableGenres().first(std::min(genreChipLimit, m_index.availableGenres().size()));
}

QString MacSongsViewModel::playingSongID() const
{
    return m_player ? m_player->playingSongID() : QString();
}

void MacSongsViewModel::setRandomSource(RandomSource *random)
{
    m_random = random ? random : &SystemRandomSource::instance();
}

void MacSongsViewModel::setLocale(const QLocale &locale)
{
    m_text = std::make_unique<LocalizedText>(locale);
    rebuildIndex();
}

void MacSongsViewModel::rebuildIndex()
{
    QList<Song> songs;
    if (m_library)
        songs = m_library->allCatalogSongs().isEmpty() ? m_library->knownSongs() : m_library->allCatalogSongs();
    const QStringList genresBefore = m_index.availableGenres();
    m_index = SongListIndex(std::move(songs), *m_text);
    if (m_index.availableGenres() != genresBefore)
        Q_EMIT genresChanged();
    refilter(ListChange::newList);
}

void MacSongsViewModel::refilter(ListChange change)
{
    QList<qsizetype> positions = m_index.filtered(m_searchText, m_sortOption, m_selectedGenreFilter);
    QList<Song> shown;
    shown.reserve(positions.size());
    for (qsizetype position : std::as_const(positions))
        shown.append(m_index.songs().at(position));
    // A view follows each change at the least cost: a filter keeps the order of what stays, so the
    // grid keeps those cards; a sort moves the same songs, so it keeps every card and only shows
    // other songs in them; a new list starts over. Until then a song's position in the list names
    // its row, also apart from a copy of it.
    bool changed = false;
    switch (change) {
    case ListChange::filter:
        changed = m_filteredSongs.updateSongs(std::move(shown), std::move(positions));
        break;
    case ListChange::sort:
        changed = m_filteredSongs.reorderSongs(std::move(shown), std::move(positions));
        break;
    case ListChange::newList:
        changed = m_filteredSongs.setSongs(std::move(shown), std::move(positions));
        break;
    }
    if (changed)
        Q_EMIT filteredSongsChanged();
    updatePageState();
}

void MacSongsViewModel::updatePageState()
{
    PageState state = PageState::Empty;
    QString message;
    if (m_filteredSongs.count() > 0) {
        state = PageState::Songs;
    } else if (m_index.songs().isEmpty() && m_library) {
        const LoadState load = m_library->allSongsState();
        switch (load.status()) {
        case LoadState::Status::Idle:
        case LoadState::Status::Loading:
            state = PageState::Loading;
            break;
        case LoadState::Status::Failed:
            state = PageState::Failed;
            message = load.message();
            break;
        case LoadState::Status::Loaded:
            break;
        }
    } else if (!m_library) {
        state = PageState::Loading;
    }
    if (state == m_pageState && message == m_errorMessage)
        return;
    m_pageState = state;
    m_errorMessage = message;
    Q_EMIT pageStateChanged();
}

void MacSongsViewModel::playFirst(const Song &song)
{
    m_player->play(PlaybackQueueEntry{m_random->uuid(), song, std::nullopt, QStringLiteral("catalog")});
}

void MacSongsViewModel::addToQueue(const QList<Song> &songs)
{
    m_player->addToQueue(songs, std::nullopt, QStringLiteral("catalog"));
}

void MacSongsViewModel::playAll()
{
    const QList<Song> songs = m_filteredSongs.songs();
    if (songs.isEmpty() || !m_player)
        return;
    playFirst(songs.first());
    addToQueue(songs.sliced(1));
}

void MacSongsViewModel::shufflePlay()
{
    QList<Song> songs = m_filteredSongs.songs();
    if (songs.isEmpty() || !m_player)
        return;
    const Song picked = songs.at(qsizetype(m_random->bounded(quint64(songs.size()))));
    playFirst(picked);
    // Copies of the picked song (the same id) would play it twice.
    songs.removeIf([&](const Song &song) { return song.id == picked.id; });
    for (qsizetype i = songs.size() - 1; i > 0; --i)
        songs.swapItemsAt(i, qsizetype(m_random->bounded(quint64(i + 1))));
    addToQueue(songs);
}

void MacSongsViewModel::resetFilters()
{
    setSearchText(QString());
    setSelectedGenreFilter(QString());
}

void MacSongsViewModel::toggleGenre(const QString &genre)
{
    setSelectedGenreFilter(genre == m_selectedGenreFilter ? QString() : genre);
}

void MacSongsViewModel::playSong(int row)
{
    if (!m_player || row < 0 || row >= m_filteredSongs.count())
        return;
    playFirst(m_filteredSongs.songs().at(row));
}

} // namespace tunora
