#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace tunora::test {

// Collects every warning, critical and fatal message while it lives, and passes them on to the
// handler before it. QML reports binding and type errors as warnings: a view test that ends with
// any is a failed test. The offscreen platform's notice for each window size limit set says
// nothing about a view and is left out.
class WarningCollector {
public:
    WarningCollector();
    ~WarningCollector();
    WarningCollector(const WarningCollector &) = delete;
    WarningCollector &operator=(const WarningCollector &) = delete;

    QStringList take();
    // The same, without the messages of these logging categories: a library's lines that the
    // app relays under a category of its own are not the app's warnings.
    QStringList take(const QStringList &leftOutCategories);
};

// An engine that imports the app's own modules, and a window to show a view in.
class QmlHarness {
public:
    QmlHarness();
    ~QmlHarness();

    QQmlEngine &engine() { return *m_engine; }
    QQuickWindow &window() { return *m_window; }

    // Creates `type` of the shell module with these properties, parents it to the window's content
    // and shows the window. Null (with the reason logged as a warning) when it cannot be created.
    QQuickItem *show(const QString &type, const QVariantMap &properties = {}, QSize size = {400, 400});
    // Creates a component made by the test the same way.
    QQuickItem *create(QQmlComponent &component, const QVariantMap &properties = {}, QSize size = {400, 400});

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_item;
};

// The first item below `root`, depth first, with this object name; null when there is none.
QQuickItem *findItem(QQuickItem *root, const QString &objectName);

// Pixels of `image` that differ from `background` by more than a few levels.
int countPixelsUnlike(const QImage &image, QColor background);

} // namespace tunora::test
