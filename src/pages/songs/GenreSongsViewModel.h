#pragma once

#include "BoundTask.h"
#include "PageLoad.h"
#include "LocalizedText.h"
#include "SongCardListModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tunora {

class MusicLibrary;

// The songs of one genre: each time the page comes on screen it searches the catalogue for the
// genre's name, as stored, and keeps the songs of the answer that carry the genre (case ignored,
// accents counting, nothing trimmed), in the answer's order.
//
// Loads are stamped: only the one started last writes, and a cancelled one writes nothing, so a
// late failure never hides a newer list and a cancellation is never shown.
class GenreSongsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QString genre READ genre WRITE setGenre NOTIFY genreChanged)
    Q_PROPERTY(bool isOnScreen READ isOnScreen WRITE setIsOnScreen NOTIFY isOnScreenChanged)
    Q_PROPERTY(tunora::SongCardListModel *songs READ songs CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    explicit GenreSongsViewModel(QObject *parent = nullptr);
    ~GenreSongsViewModel() override;

    QObject *library() const;
    void setLibrary(QObject *library);
    QString genre() const { return m_genre; }
    void setGenre(const QString &genre);
    bool isOnScreen() const { return m_state.isOnScreen(); }
    void setIsOnScreen(bool onScreen) { m_state.setIsOnScreen(onScreen); }
    SongCardListModel *songs() { return &m_songs; }
    bool isLoading() const { return m_state.isLoading(); }
    bool hasError() const { return m_state.hasError(); }
    QString errorMessage() const { return m_state.errorMessage(); }

    void setLocale(const QLocale &locale);

    // Starts a load; the one running before it is stopped and will write nothing.
    Q_INVOKABLE void load();

    // The songs of `answer` that carry `genre`, in order, repeats kept.
    static QList<Song> songsOfGenre(const QList<Song> &answer, const QString &genre, const LocalizedText &text);

Q_SIGNALS:
    void libraryChanged();
    void genreChanged();
    void isOnScreenChanged();
    void isLoadingChanged();
    void errorMessageChanged();

private:
    void finish(PageLoad::Stamp stamp, const QList<Song> &answer);

    QPointer<MusicLibrary> m_library;
    QString m_genre;
    SongCardListModel m_songs;
    PageLoad m_state{true};
    std::unique_ptr<LocalizedText> m_text;
    BoundTask m_load;
};

} // namespace tunora
