#include "GenreSongsViewModel.h"

#include "CatalogRepository.h"
#include "MusicLibrary.h"

#include <algorithm>

namespace tunora {

GenreSongsViewModel::GenreSongsViewModel(QObject *parent)
    : QObject(parent), m_text(std::make_unique<LocalizedText>())
{
}

GenreSongsViewModel::~GenreSongsViewModel() = default;

QObject *GenreSongsViewModel::library() const
{
    return m_library;
}

void GenreSongsViewModel::setLibrary(QObject *library)
{
    auto *store = qobject_cast<MusicLibrary *>(library);
    if (store == m_library)
        return;
    m_library = store;
    Q_EMIT libraryChanged();
    if (m_isOnScreen)
        load();
}

void GenreSongsViewModel::setGenre(const QString &genre)
{
    if (genre == m_genre)
        return;
    m_genre = genre;
    Q_EMIT genreChanged();
    if (m_isOnScreen)
        load();
}

void GenreSongsViewModel::setIsOnScreen(bool onScreen)
{
    if (onScreen == m_isOnScreen)
        return;
    m_isOnScreen = onScreen;
    Q_EMIT isOnScreenChanged();
    if (m_isOnScreen) {
        load();
    } else {
        // Whatever it would have written is dropped: the page loads afresh when it is back.
        ++m_generation;
        m_load.cancel();
    }
}

void GenreSongsViewModel::setLocale(const QLocale &locale)
{
    m_text = std::make_unique<LocalizedText>(locale);
}

void GenreSongsViewModel::load()
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    if (!m_library)
        return;
    // The stamp of this load; an answer that comes back under an older one is dropped.
    const quint64 stamp = ++m_generation;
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
        if (failure)
            self->fail(stamp, MusicLibrary::userFacingMessage(failure));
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

void GenreSongsViewModel::finish(quint64 stamp, const QList<Song> &answer)
{
    if (stamp != m_generation)
        return;
    m_songs.setSongs(songsOfGenre(answer, m_genre, *m_text));
    setIsLoading(false);
}

void GenreSongsViewModel::fail(quint64 stamp, const QString &message)
{
    if (stamp != m_generation)
        return;
    // The rows of an earlier load stay; the failure hides them until a load succeeds.
    setErrorMessage(message);
    setIsLoading(false);
}

void GenreSongsViewModel::setIsLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void GenreSongsViewModel::setErrorMessage(const std::optional<QString> &message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

} // namespace tunora
