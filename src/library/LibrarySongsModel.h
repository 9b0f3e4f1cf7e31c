#pragma once

#include "ProfileSummary.h"

#include <QAbstractListModel>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tunora {

// The rows of the liked or saved songs of a profile summary, in the summary's order. An entry
// whose song could not be read has no row, yet counts as an entry: the empty state is for a list
// without entries, not without rows. Roles: songID, slug, title, artistName (empty without an
// artist), coverURL (empty when absent or not an address).
class LibrarySongsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // A tunora::ProfileSummary, or nothing while none is known.
    Q_PROPERTY(QVariant summary READ summaryValue WRITE setSummaryValue NOTIFY summaryChanged)
    Q_PROPERTY(List list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY rowsChanged)

public:
    enum class List { Liked, Saved };
    Q_ENUM(List)
    enum Role { SongIDRole = Qt::UserRole + 1, SlugRole, TitleRole, ArtistNameRole, CoverURLRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariant summaryValue() const;
    void setSummaryValue(const QVariant &value);
    void setSummary(std::optional<ProfileSummary> summary);
    List list() const { return m_list; }
    void setList(List list);
    int count() const { return int(m_songs.size()); }
    bool isEmpty() const { return m_entryCount == 0; }

    Q_INVOKABLE QString slugAt(int row) const;

Q_SIGNALS:
    void summaryChanged();
    void listChanged();
    void rowsChanged();

private:
    void rebuild();

    std::optional<ProfileSummary> m_summary;
    List m_list = List::Liked;
    QList<ProfileSummary::LibrarySong> m_songs;
    qsizetype m_entryCount = 0;
};

} // namespace tunora
