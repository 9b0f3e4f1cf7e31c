/*
 * Translates between the MPRIS player interface and a NowPlayingCenter. The adaptor keeps no
 * playback state: each property read asks the center at that moment, and the method calls turn
 * into requests to it. Times cross here between the center's seconds and the bus's whole
 * microseconds, and track ids between QUuid and object path, with trackId() undoing trackPath().
 * Nothing here announces a change or emits Seeked; MprisService does both.
 */
#include "MprisPlayerAdaptor.h"

#include "NowPlayingCenter.h"
#include "PictureAddress.h"

#include <QFileInfo>

#include <cmath>

namespace tunora {

namespace {

const QString kTrackPrefix = QStringLiteral("/app/tunora/Tunora/Track/");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// 1.5 seconds gives 1500000. NaN and infinity become 0, because std::llround has no defined result
// for them.
qlonglong microseconds(double seconds)
{
    return std::isfinite(seconds) ? std::llround(seconds * 1e6) : 0;
}

// Clients open the cover themselves: only a file that is there, or a secure address.
bool isShowableArt(const QUrl &url)
{
    if (url.isLocalFile())
        return QFileInfo(url.toLocalFile()).isFile();
    return isPictureAddress(url);
}

} // namespace

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject *host, NowPlayingCenter &center)
    : QDBusAbstractAdaptor(host)
    , m_center(center)
{
}

QDBusObjectPath MprisPlayerAdaptor::trackPath(const QUuid &id)
{
    // Id128 writes 32 hex digits without braces or dashes, which an object path may not contain.
    return QDBusObjectPath(kTrackPrefix + QString::fromLatin1(id.toByteArray(QUuid::Id128)));
}

std::optional<QUuid> MprisPlayerAdaptor::trackId(const QDBusObjectPath &path)
{
    const QString text = path.path();
    // kNoTrack lies outside the prefix, so the path sent when nothing is loaded yields no id.
    if (!text.startsWith(kTrackPrefix))
        return std::nullopt;
    const QString hex = text.mid(kTrackPrefix.size());
    if (hex.size() != 32)
        return std::nullopt;
    // QUuid parses only the dashed form, so the digits are regrouped as 8-4-4-4-12 before parsing.
    const QUuid id = QUuid::fromString(QStringLiteral("%1-%2-%3-%4-%5")
                                           .arg(hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20)));
    // A failed parse also returns the null id, so null counts as a real result only when the text
    // was 32 zeros, which trackPath() writes for a null id.
    if (id.isNull() && hex != QString(32, u'0'))
        return std::nullopt;
    return id;
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    switch (m_center.playbackStatus()) {
    case NowPlayingCenter::PlaybackStatus::Playing:
        return QStringLiteral("Playing");
    case NowPlayingCenter::PlaybackStatus::Paused:
        return QStringLiteral("Paused");
    case NowPlayingCenter::PlaybackStatus::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    const auto &current = m_center.metadata();
    if (!current)
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack))}};
    QVariantMap map{{QStringLiteral("mpris:trackid"), QVariant::fromValue(trackPath(current->trackId))},
                    {QStringLiteral("xesam:title"), current->title}};
    // The value is a list even for one artist, as xesam:artist has the D-Bus type of a string
    // array. Empty fields are left out of the map rather than sent blank.
    if (!current->artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{current->artist});
    if (!current->album.isEmpty())
        map.insert(QStringLiteral("xesam:album"), current->album);
    // Zero, negative and NaN lengths fail this test and leave the key out.
    if (current->length > 0)
        map.insert(QStringLiteral("mpris:length"), microseconds(current->length));
    if (isShowableArt(current->artUrl))
        map.insert(QStringLiteral("mpris:artUrl"), current->artUrl.toString(QUrl::FullyEncoded));
    return map;
}

double MprisPlayerAdaptor::volume() const
{
    return m_center.volume();
}

qlonglong MprisPlayerAdaptor::position() const
{
    return microseconds(m_center.position());
}

// This and the four readers below follow the center's enabled commands; MprisService announces all
// five together on commandsChanged.
bool MprisPlayerAdaptor::canGoNext() const
{
    return m_center.isCommandEnabled(NowPlayingCenter::Command::NextTrack);
}

bool MprisPlayerAdaptor::canGoPrevious() const
{
    return m_center.isCommandEnabled(NowPlayingCenter::Command::PreviousTrack);
}

bool MprisPlayerAdaptor::canPlay() const
{
    return m_center.isCommandEnabled(NowPlayingCenter::Command::Play);
}

bool MprisPlayerAdaptor::canPause() const
{
    return m_center.isCommandEnabled(NowPlayingCenter::Command::Pause);
}

bool MprisPlayerAdaptor::canSeek() const
{
    return m_center.isCommandEnabled(NowPlayingCenter::Command::ChangePosition);
}

void MprisPlayerAdaptor::Next()
{
    m_center.requestNext();
}

void MprisPlayerAdaptor::Previous()
{
    m_center.requestPrevious();
}

void MprisPlayerAdaptor::Pause()
{
    m_center.requestPause();
}

void MprisPlayerAdaptor::PlayPause()
{
    m_center.requestPlayPause();
}

void MprisPlayerAdaptor::Stop()
{
    m_center.requestStop();
}

void MprisPlayerAdaptor::Play()
{
    m_center.requestPlay();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    // The offset is relative and signed: -5000000 asks for a move 5 seconds back.
    m_center.requestSeek(Offset / 1e6);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    // A path that trackId() cannot read drops the call without a reply error. Otherwise the id
    // travels with the position, which here is absolute, unlike the offset in Seek().
    if (const auto id = trackId(TrackId))
        m_center.requestSetPosition(*id, Position / 1e6);
}

void MprisPlayerAdaptor::OpenUri(const QString &Uri)
{
    Q_UNUSED(Uri)
}

} // namespace tunora
