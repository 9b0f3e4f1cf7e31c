#pragma once

#include "DownloadManager.h"
#include "Song.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tunora {

class PlayerController;

// A list model whose rows follow a list of unique keys: a change becomes the runs of rows removed,
// the rows moved and the runs inserted, never a reset, so that a view keeps the delegates of the
// rows that stay and builds only the new ones.
class KeyedRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_keys.size()); }

protected:
    void followKeys(const QStringList &keys);
    const QStringList &keys() const { return m_keys; }

private:
    QStringList m_keys;
};

// The rows of the downloads page in flight: one per song id, in code-point order, each with its
// title, status text and progress (negative for an indeterminate bar). A progress tick changes
// one row.
class DownloadsInProgressModel final : public KeyedRowsModel {
    Q_OBJECT
public:
    enum Role { SongIDRole = Qt::UserRole + 1, TitleRole, StatusRole, ProgressRole };

    explicit DownloadsInProgressModel(QObject *parent = nullptr) : KeyedRowsModel(parent) {}

    void setDownloads(DownloadManager *downloads);
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Follows the manager's songs in flight, row by row.
    void update();
    void refreshSong(const QString &songID);

private:
    QPointer<DownloadManager> m_downloads;
};

// The downloaded rows, in the order the downloads finished: title, artist, length, cover file,
// and whether the row's song is the one playing.
class DownloadedSongsModel final : public KeyedRowsModel {
    Q_OBJECT
public:
    enum Role {
        SongIDRole = Qt::UserRole + 1,
        SlugRole,
        TitleRole,
        ArtistRole,
        DurationRole,
        CoverFileRole,
        ArtworkSongRole,
        IsCurrentRole,
        IsPlayingRole,
    };

    explicit DownloadedSongsModel(QObject *parent = nullptr) : KeyedRowsModel(parent) {}

    void setSources(DownloadManager *downloads, PlayerController *player);
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Follows the manager's downloaded songs, row by row.
    void update();
    void refreshPlayback();
    void refreshCover(const QString &songID);
    std::optional<Song> song(const QString &songID) const;

private:
    QPointer<DownloadManager> m_downloads;
    QPointer<PlayerController> m_player;
    QHash<QString, Song> m_songs;
};

// The downloads page: what it lists, the texts of its rows and toolbar, the play control and the
// removal dialog. It keeps nothing of the downloads itself: every row is read from the download
// manager and the player.
class DownloadsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tunora::DownloadManager *downloads READ downloads WRITE setDownloads NOTIFY downloadsChanged)
    Q_PROPERTY(QObject *player READ playerObject WRITE setPlayerObject NOTIFY playerChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY contentChanged)
    Q_PROPERTY(bool hasInProgress READ hasInProgress NOTIFY contentChanged)
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY isOnlineChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY contentChanged)
    Q_PROPERTY(QAbstractItemModel *inProgress READ inProgress CONSTANT)
    Q_PROPERTY(QAbstractItemModel *downloaded READ downloaded CONSTANT)
    Q_PROPERTY(bool showDeleteConfirm READ showDeleteConfirm WRITE setShowDeleteConfirm NOTIFY showDeleteConfirmChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY songToDeleteChanged)

public:
    explicit DownloadsViewModel(QObject *parent = nullptr);

    DownloadManager *downloads() const { return m_downloads; }
    void setDownloads(DownloadManager *downloads);
    QObject *playerObject() const;
    void setPlayerObject(QObject *player);

    bool isEmpty() const;
    bool hasInProgress() const;
    bool isOnline() const;
    QString countText() const { return countText(m_downloads ? m_downloads->downloadedCount() : 0); }
    QAbstractItemModel *inProgress() { return &m_inProgress; }
    QAbstractItemModel *downloaded() { return &m_downloaded; }
    bool showDeleteConfirm() const { return m_showDeleteConfirm; }
    void setShowDeleteConfirm(bool show);
    const std::optional<Song> &songToDelete() const { return m_songToDelete; }
    QString deleteMessage() const;

    // "1 song", "2 songs"; empty for none.
    static QString countText(qsizetype count);
    // "m:ss" of the whole seconds, truncated; "0:00" below zero; empty without a duration.
    static QString durationText(std::optional<double> seconds);
    Q_INVOKABLE QString phaseLabel(int phase, const QString &songID) const;

    Q_INVOKABLE void togglePlayback(const QString &songID);
    Q_INVOKABLE void playNow(const QString &songID);
    Q_INVOKABLE void playNext(const QString &songID);
    Q_INVOKABLE void addToQueue(const QString &songID);
    Q_INVOKABLE void requestRemoval(const QString &songID);
    Q_INVOKABLE void confirmRemoval();
    Q_INVOKABLE void cancel(const QString &songID);

Q_SIGNALS:
    void downloadsChanged();
    void playerChanged();
    void contentChanged();
    void isOnlineChanged();
    void showDeleteConfirmChanged();
    void songToDeleteChanged();

private:
    void connectSources();

    QPointer<DownloadManager> m_downloads;
    QPointer<PlayerController> m_player;
    DownloadsInProgressModel m_inProgress;
    DownloadedSongsModel m_downloaded;
    std::optional<Song> m_songToDelete;
    bool m_showDeleteConfirm = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace tunora
