/*
 * Gives QML one object to bind a side panel to. Several properties share a notify signal, so a
 * getter that comes to depend on new player state needs that state's signal connected in
 * setPlayer(). The model owns its lyrics and queue objects, while the player and the lyrics source
 * belong to others and may vanish.
 */
#pragma once

#include "PlayerController.h"
#include "PlayerQueueModel.h"
#include "SongLyricsSource.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tunora {

// A forward declaration is enough for the unique_ptr member as long as the destructor is defined
// in the source file.
class NowPlayingLyrics;

// The side panel's view of the player: the current song with its timed lyrics, the queue with
// its Auto Mix switch, and the listening history.
class MacNowPlayingRightSidebarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tunora::PlayerController *player READ player WRITE setPlayer NOTIFY playerChanged REQUIRED)
    Q_PROPERTY(QString downloadsFolder READ downloadsFolder WRITE setDownloadsFolder NOTIFY downloadsFolderChanged)
    Q_PROPERTY(tunora::SongLyricsSource *lyricsSource READ lyricsSource WRITE setLyricsSource NOTIFY lyricsSourceChanged)
    Q_PROPERTY(bool isLyricsTab READ isLyricsTab NOTIFY tabChanged)
    Q_PROPERTY(bool hasSong READ hasSong NOTIFY songChanged)
    Q_PROPERTY(QString title READ title NOTIFY songChanged)
    Q_PROPERTY(QString artistName READ artistName NOTIFY songChanged)
    Q_PROPERTY(QUrl artworkURL READ artworkURL NOTIFY songChanged)
    Q_PROPERTY(QStringList lyricLines READ lyricLines NOTIFY lyricsChanged)
    Q_PROPERTY(bool hasLyricLines READ hasLyricLines NOTIFY lyricsChanged)
    Q_PROPERTY(bool isLoadingLyrics READ isLoadingLyrics NOTIFY isLoadingLyricsChanged)
    Q_PROPERTY(int activeLineIndex READ activeLineIndex NOTIFY activeLineIndexChanged)
    Q_PROPERTY(int hoveredLineIndex READ hoveredLineIndex WRITE setHoveredLineIndex NOTIFY hoveredLineIndexChanged)
    Q_PROPERTY(tunora::PlayerQueueModel *queueModel READ queueModel NOTIFY playerChanged)
    Q_PROPERTY(QString autoMixLabel READ autoMixLabel NOTIFY autoMixChanged)
    Q_PROPERTY(bool isAutoPlayEnabled READ isAutoPlayEnabled NOTIFY autoMixChanged)
    Q_PROPERTY(QVariantList history READ history NOTIFY historyChanged)
public:
    // Limits both what history() lists and which indices playHistorySong() accepts.
    static constexpr int historyRows = 12;

    explicit MacNowPlayingRightSidebarModel(QObject *parent = nullptr);
    ~MacNowPlayingRightSidebarModel() override;

    PlayerController *player() const { return m_player; }
    // Null unbinds the current player; setting the same player again does nothing.
    void setPlayer(PlayerController *player);
    QString downloadsFolder() const { return m_downloadsFolder; }
    void setDownloadsFolder(const QString &folder);
    SongLyricsSource *lyricsSource() const { return m_lyricsSource; }
    void setLyricsSource(SongLyricsSource *source);

    bool isLyricsTab() const;
    bool hasSong() const;
    QString title() const;
    QString artistName() const;
    QUrl artworkURL() const;
    QStringList lyricLines() const;
    bool hasLyricLines() const;
    bool isLoadingLyrics() const;
    int activeLineIndex() const;
    int hoveredLineIndex() const { return m_hoveredLineIndex; }
    // Written by the view, and reset to -1 by the model when the song changes.
    void setHoveredLineIndex(int index);
    // Owned by the model and replaced with each new player, so fetch it again on playerChanged.
    PlayerQueueModel *queueModel() const { return m_queueModel.get(); }
    // "Auto Mix Off" while autoplay is off, "Auto Mix…" while a mix request runs, else "Auto Mix".
    QString autoMixLabel() const;
    bool isAutoPlayEnabled() const;
    // The first rows of the listening history: title, artist, cover.
    QVariantList history() const;

    Q_INVOKABLE void selectLyricsTab();
    Q_INVOKABLE void selectQueueTab();
    Q_INVOKABLE void close();
    Q_INVOKABLE void seekToLine(int index);
    Q_INVOKABLE void playQueueEntry(int index);
    Q_INVOKABLE void clearQueue();
    Q_INVOKABLE void toggleAutoPlay();
    // Plays the history song alone in a new queue.
    Q_INVOKABLE void playHistorySong(int index);

Q_SIGNALS:
    void playerChanged();
    void downloadsFolderChanged();
    void lyricsSourceChanged();
    void tabChanged();
    // Also sent when the player's download manager changes, since the artwork may then come from
    // elsewhere.
    void songChanged();
    void lyricsChanged();
    void isLoadingLyricsChanged();
    void activeLineIndexChanged();
    void hoveredLineIndexChanged();
    void autoMixChanged();
    void historyChanged();

private:
    void currentSongChanged();
    // `force` is true when the folder or source changed but the song may be the same.
    void reloadLyrics(bool force);

    // Becomes null by itself when the player is destroyed, hence the checks before each use.
    QPointer<PlayerController> m_player;
    QString m_downloadsFolder;
    QPointer<SongLyricsSource> m_lyricsSource;
    // Created in the constructor and never replaced, so it is used without a null check.
    std::unique_ptr<NowPlayingLyrics> m_lyrics;
    // Null until a first player is bound.
    std::unique_ptr<PlayerQueueModel> m_queueModel;
    int m_hoveredLineIndex = -1;
};

} // namespace tunora
