#include "GenreSongsViewModel.h"

#include "CatalogRepository.h"
#include "MusicLibrary.h"

#include <algorithm>

namespace tunora {

GenreSongsViewModel::GenreSongsViewModel(QObject *parent)
    : QObject(parent), m_text(std::make_unique<LocalizedText>())
{
    connect(&m_state, &PageLoad::isOnScreenChanged, this, &GenreSongsViewModel::isOnScreenChanged);
    m_state.setWork([this] { load(); }, [this] { m_load.cancel(); });
    connect(&m_state, &PageLoad::isLoadingChanged, this, &GenreSongsViewModel::isLoadingChanged);
    connect(&m_state, &PageLoad::errorMessageChanged, this, &GenreSongsViewModel::errorMessageChanged);
}

GenreSongsViewModel::~GenreSongsViewModel() = default;

QObject *GenreSongsViewModel::library() const
{
    return m_library;
}

void GenreSongsViewModel::setLibrary(QObject *library)
{
    m_state.setInput(this, &GenreSongsViewModel::libraryChanged, m_library, qobject_cast<MusicLibrary *>(library));
}

void GenreSongsViewModel::setGenre(const QString &genre)
{
    m_state.setInput(this, &GenreSongsViewModel::genreChanged, m_genre, genre);
}

void GenreSongsViewModel::setLocale(const QLocale &locale)
{
    m_text = std::make_unique<LocalizedText>(locale);
}

void GenreSongsViewModel::load()
{
    const PageLoad::Stamp stamp = m_state.begin();
    if (!m_library)
        return;
    m_load.start([self = QPointer(this), repository = m_library->repository(), genre = m_genre,
                  stamp](std::stop_token stop) -> QCoro::Task<> {
        SearchCatalog answer;
        std::exception_ptr failure;
        try {
            answer = co_await repository->search(genre, stop);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || stop.stop_requested() || (failure && MusicLibrary::isCancellation(failure)))
            co_return;
        // The rows of an earlier load stay; the failure hides them until a load succeeds.
        if (failure)
            self->m_state.fail(stamp, MusicLibrary::userFacingMessage(failure));
        else
            self->finish(stamp, answer.songs);
    });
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

void GenreSongsViewModel::finish(PageLoad::Stamp stamp, const QList<Song> &answer)
{
    if (!m_state.isCurrent(stamp))
        return;
    m_songs.setSongs(songsOfGenre(answer, m_genre, *m_text));
    m_state.succeed(stamp);
}

} // namespace tunora
