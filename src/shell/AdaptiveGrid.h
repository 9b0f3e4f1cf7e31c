#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tunora {

// Columns that adapt to the width they are given: as many as fit at their minimum width with the
// spacing between them, each as wide as the width allows within [minimum, maximum], the whole
// row centred when the maximum leaves room over.
class AdaptiveGrid : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal minimum READ minimum WRITE setMinimum NOTIFY layoutChanged)
    Q_PROPERTY(qreal maximum READ maximum WRITE setMaximum NOTIFY layoutChanged)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY layoutChanged)
    Q_PROPERTY(int columns READ columns NOTIFY layoutChanged)
    Q_PROPERTY(qreal columnWidth READ columnWidth NOTIFY layoutChanged)
    // Space before the first column, so that the row stands in the middle of the width.
    Q_PROPERTY(qreal leadingInset READ leadingInset NOTIFY layoutChanged)

public:
    struct Layout {
        int columns = 1;
        qreal columnWidth = 0;
        qreal leadingInset = 0;
        friend bool operator==(const Layout &, const Layout &) = default;
    };

    // floor((width + spacing) / (minimum + spacing)) columns, at least one.
    static Layout layout(qreal availableWidth, qreal minimum, qreal maximum, qreal spacing);

    using QObject::QObject;

    qreal availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(qreal width);
    qreal minimum() const { return m_minimum; }
    void setMinimum(qreal minimum);
    qreal maximum() const { return m_maximum; }
    void setMaximum(qreal maximum);
    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);
    int columns() const { return m_layout.columns; }
    qreal columnWidth() const { return m_layout.columnWidth; }
    qreal leadingInset() const { return m_layout.leadingInset; }

Q_SIGNALS:
    void layoutChanged();

private:
    void setInput(qreal &field, qreal value);

    qreal m_availableWidth = 0;
    qreal m_minimum = 0;
    qreal m_maximum = 0;
    qreal m_spacing = 0;
    Layout m_layout;
};

} // namespace tunora
