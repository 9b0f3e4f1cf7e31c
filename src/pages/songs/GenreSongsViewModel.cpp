#include "GenreSongsViewModel.h"

#include "CatalogRepository.h"
#include "MusicLibrary.h"

#include <algorithm>

namespace tunora {

GenreSongsViewModel::GenreSongsViewModel(QObject *parent)
    : DetailPageModel(parent), m_text(std::make_unique<LocalizedText>())
{
}

GenreSongsViewModel::~GenreSongsViewModel() = default;

void GenreSongsViewModel::setGenre(const QString &genre)
{
    setKey(this, &GenreSongsViewModel::genreChanged, m_genre, genre);
}

void GenreSongsViewModel::setLocale(const QLocale &locale)
{
    m_text = std::make_unique<LocalizedText>(locale);
}

void GenreSongsViewModel::load()
{
    // Without a store the page stays loading until one is set.
    if (!m_library) {
        m_state.begin();
        return;
    }
    // The rows of an earlier load stay; a failure hides them until a load succeeds.
    startLoad([genre = m_genre](MusicLibrary &library, std::stop_token stop) -> QCoro::Task<SearchCatalog> {
                  // The repository is held until it answers, whatever becomes of the store.
                  const std::shared_ptr<CatalogRepository> repository = library.repository();
                  co_return co_await repository->search(genre, stop);
              },
              [this](const SearchCatalog &answer) { m_songs.setSongs(songsOfGenre(answer.songs, m_genre, *m_text)); },
              MusicLibrary::userFacingMessage);
}

QList<Song> GenreSongsViewModel::songsOfGenre(const QList<Song> &answer, const QString &genre,
                                              const LocalizedText &text)
{
    QList<Song> kept;
    for (const Song &song : answer) {
        const QStringList genres = song.genres();
        if (std::any_of(genres.begin(), genres.end(), [&](const QString &entry) { return text.equal(entry, genre); }))
            kept.append(song);
    }
    return kept;
}

} // namespace tunora
