#include "MacSidebarModel.h"

namespace tunora {

MacSidebarModel::MacSidebarModel(QObject *parent) : QAbstractListModel(parent), m_items(allMacSidebarItems())
{
}

int MacSidebarModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant MacSidebarModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MacSidebarItem item = m_items.at(index.row());
    switch (role) {
    case ItemRole: return int(item);
    case Qt::DisplayRole:
    case TitleRole: return rawValue(item);
    case SystemImageRole: return systemImage(item);
    default: return {};
    }
}

QHash<int, QByteArray> MacSidebarModel::roleNames() const
{
    return {{ItemRole, "item"}, {TitleRole, "title"}, {SystemImageRole, "systemImage"}};
}

} // namespace tunora
