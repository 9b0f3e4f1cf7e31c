#pragma once

#include "DetailPageModel.h"
#include "LocalizedText.h"
#include "SongCardListModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tunora {

// The songs of one genre: each time the page comes on screen it searches the catalogue for the
// genre's name, as stored, and keeps the songs of the answer that carry the genre (case ignored,
// accents counting, nothing trimmed), in the answer's order.
//
// Loads are stamped: only the one started last writes, and a cancelled one writes nothing, so a
// late failure never hides a newer list and a cancellation is never shown.
class GenreSongsViewModel : public DetailPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString genre READ genre WRITE setGenre NOTIFY genreChanged)
    Q_PROPERTY(tunora::SongCardListModel *songs READ songs CONSTANT)

public:
    explicit GenreSongsViewModel(QObject *parent = nullptr);
    ~GenreSongsViewModel() override;

    QString genre() const { return m_genre; }
    void setGenre(const QString &genre);
    SongCardListModel *songs() { return &m_songs; }

    void setLocale(const QLocale &locale);

    // Starts a load; the one running before it is stopped and will write nothing.
    Q_INVOKABLE void load() override;

    // The songs of `answer` that carry `genre`, in order, repeats kept.
    static QList<Song> songsOfGenre(const QList<Song> &answer, const QString &genre, const LocalizedText &text);

Q_SIGNALS:
    void genreChanged();

private:
    QString m_genre;
    SongCardListModel m_songs;
    std::unique_ptr<LocalizedText> m_text;
};

} // namespace tunora
