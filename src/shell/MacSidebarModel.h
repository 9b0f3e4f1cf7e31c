#pragma once

#include "MacSidebarItem.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tunora {

// The sidebar's rows: every section in order, with its title and symbol.
class MacSidebarModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

public:
    enum Role { ItemRole = Qt::UserRole + 1, TitleRole, SystemImageRole };

    explicit MacSidebarModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<MacSidebarItem> m_items;
};

} // namespace tunora
