/*
 * Gives QML display values computed on demand from one required player, plus invokable actions
 * that act on that player. The properties share a few notify signals by what changes together:
 * song, playing state, volume and side panel. A new property must name the signal that setPlayer()
 * ties to its source values, or its bindings go stale.
 */
#pragma once

#include "PlayerController.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tunora {


// What the sidebar's mini player shows of the player, and its buttons' actions.
class MacSidebarPlayerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tunora::PlayerController *player READ player WRITE setPlayer NOTIFY playerChanged REQUIRED)
    Q_PROPERTY(bool hasSong READ hasSong NOTIFY songChanged)
    Q_PROPERTY(QString title READ title NOTIFY songChanged)
    Q_PROPERTY(QString artistText READ artistText NOTIFY songChanged)
    Q_PROPERTY(QUrl artworkURL READ artworkURL NOTIFY songChanged)
    Q_PROPERTY(QString playSymbol READ playSymbol NOTIFY playingChanged)
    Q_PROPERTY(QString playHelp READ playHelp NOTIFY playingChanged)
    Q_PROPERTY(QString muteSymbol READ muteSymbol NOTIFY volumeChanged)
    Q_PROPERTY(bool isLyricsOpen READ isLyricsOpen NOTIFY panelChanged)
    Q_PROPERTY(bool isQueueOpen READ isQueueOpen NOTIFY panelChanged)
public:
    using QObject::QObject;

    PlayerController *player() const { return m_player; }
    // Setting the same player again is a no-op; another one, or null, moves the connections and
    // notifies all properties.
    void setPlayer(PlayerController *player);

    bool hasSong() const;
    QString title() const;
    QString artistText() const;
    QUrl artworkURL() const;
    QString playSymbol() const;
    QString playHelp() const;
    QString muteSymbol() const;
    bool isLyricsOpen() const;
    bool isQueueOpen() const;

    Q_INVOKABLE void openPresentation();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void next();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleLyrics();
    Q_INVOKABLE void toggleQueue();
    Q_INVOKABLE void openMiniPlayer();
    Q_INVOKABLE void openFullScreenPlayer();

Q_SIGNALS:
    void playerChanged();
    void songChanged();
    void playingChanged();
    void volumeChanged();
    // Covers both the sidebar opening or closing and a change of its tab, since isLyricsOpen and
    // isQueueOpen depend on both.
    void panelChanged();

private:
    // Not owned. It turns null when the player is destroyed, so methods check it before use.
    QPointer<PlayerController> m_player;
};

} // namespace tunora
