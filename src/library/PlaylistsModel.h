#pragma once

#include "ProfileSummary.h"

#include <QAbstractListModel>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tunora {

// The playlists of a profile summary, in its order. Roles: playlistID, name (the server's text),
// songCount (the items sent, 0 when the server sent none) and detailText ("3 songs · Public").
class PlaylistsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // A tunora::ProfileSummary, or nothing while none is known.
    Q_PROPERTY(QVariant summary READ summaryValue WRITE setSummaryValue NOTIFY summaryChanged)
    Q_PROPERTY(int count READ count NOTIFY summaryChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY summaryChanged)

public:
    enum Role { PlaylistIDRole = Qt::UserRole + 1, NameRole, SongCountRole, DetailTextRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariant summaryValue() const;
    void setSummaryValue(const QVariant &value);
    void setSummary(std::optional<ProfileSummary> summary);
    int count() const { return int(m_playlists.size()); }
    bool isEmpty() const { return m_playlists.isEmpty(); }

    static qint64 songCount(const ProfileSummary::PlaylistSummary &playlist);
    // The row's second line: the count, " songs · " and "Public" or "Private".
    Q_INVOKABLE static QString detailText(qint64 songCount, bool isPublic);
    // {name, count} of a row, for the playlist's page.
    Q_INVOKABLE QVariantMap playlistAt(int row) const;

Q_SIGNALS:
    void summaryChanged();

private:
    std::optional<ProfileSummary> m_summary;
    QList<ProfileSummary::PlaylistSummary> m_playlists;
};

} // namespace tunora
