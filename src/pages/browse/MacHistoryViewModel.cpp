#include "MacHistoryViewModel.h"

#include "BrowseCatalogModel.h"
#include "PlayerController.h"
#include "SongCardListModel.h"

namespace tunora {

QObject *MacHistoryViewModel::player() const
{
    return m_player;
}

void MacHistoryViewModel::setPlayer(QObject *player)
{
    auto *controller = qobject_cast<PlayerController *>(player);
    if (controller == m_player)
        return;
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = controller;
    if (m_player)
        connect(m_player, &PlayerController::recentlyPlayedChanged, this, &MacHistoryViewModel::rebuild);
    Q_EMIT playerChanged();
    rebuild();
}

void MacHistoryViewModel::playSong(const QString &songID)
{
    if (!m_player)
        return;
    for (const Song &song : m_player->recentlyPlayed()) {
        if (song.id == songID) {
            // A copy: playing records the song, which rewrites the list this loop reads.
            const Song chosen = song;
            playAlone(*m_player, chosen);
            return;
        }
    }
}

void MacHistoryViewModel::rebuild()
{
    QVariantList rows;
    if (m_player) {
        int rank = 0;
        for (const Song &song : m_player->recentlyPlayed()) {
            QVariantMap value = SongCardListModel::cardValue(song);
            value.insert(QStringLiteral("coverURL"), httpsAddress(song.coverURL));
            value.insert(QStringLiteral("rank"), ++rank);
            rows.append(value);
        }
    }
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    Q_EMIT rowsChanged();
}

} // namespace tunora
