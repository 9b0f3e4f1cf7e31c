#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QUuid>
#include <QVariantMap>

#include <optional>

namespace tunora {

class NowPlayingCenter;

// org.mpris.MediaPlayer2.Player over a NowPlayingCenter: times in microseconds, tracks named by
// object paths, requests handed to the center. Every property, signal and public slot here is
// exported to the bus, so this class holds the interface's members and nothing else; loop and
// shuffle are not offered from outside.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    MprisPlayerAdaptor(QObject *host, NowPlayingCenter &center);

    // "/app/tunora/Tunora/Track/<id>": MPRIS names tracks by object paths under our own prefix.
    static QDBusObjectPath trackPath(const QUuid &id);
    static std::optional<QUuid> trackId(const QDBusObjectPath &path);

    QString playbackStatus() const;
    double rate() const { return 1.0; }
    QVariantMap metadata() const;
    double volume() const;
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canControl() const { return true; }

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath &TrackId, qlonglong Position);
    // No URI schemes are supported: nothing to open.
    void OpenUri(const QString &Uri);

Q_SIGNALS:
    void Seeked(qlonglong Position);

private:
    NowPlayingCenter &m_center;
};

} // namespace tunora
