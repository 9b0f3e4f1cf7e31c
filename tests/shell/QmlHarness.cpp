#include "QmlHarness.h"

#include "ModalWindowAccessible.h"
#include "ShownBoxAccessible.h"

#include <QMutex>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>

namespace tunora::test {

namespace {

struct Collected {
    QString category;
    QString text;
};

QMutex messagesLock;
QList<Collected> messages;
QtMessageHandler previousHandler = nullptr;
int collectors = 0;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        QMutexLocker locker(&messagesLock);
        messages.append({QString::fromUtf8(context.category ? context.category : "default"), message});
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

WarningCollector::WarningCollector()
{
    if (collectors++ == 0)
        previousHandler = qInstallMessageHandler(collect);
}

WarningCollector::~WarningCollector()
{
    if (--collectors == 0)
        qInstallMessageHandler(previousHandler);
}

QStringList WarningCollector::take()
{
    return take({});
}

QStringList WarningCollector::take(const QStringList &leftOutCategories)
{
    QMutexLocker locker(&messagesLock);
    QStringList taken;
    for (const Collected &message : std::exchange(messages, {})) {
        if (!message.text.contains(u"propagateSizeHints") && !leftOutCategories.contains(message.category))
            taken.append(message.text);
    }
    return taken;
}

QmlHarness::QmlHarness() : m_engine(std::make_unique<QQmlEngine>()), m_window(std::make_unique<QQuickWindow>())
{
    // Qt 6.4 does not yet look for modules in the resource folder qt_add_qml_module uses.
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_window->setColor(Qt::black);
    // As the app does: the views' items tell assistive tools the box that shows, and the window
    // leaves out what an open sheet covers.
    ShownBoxAccessible::install();
    ModalWindowAccessible::install();
}

QmlHarness::~QmlHarness()
{
    m_item.reset();
    m_window.reset();
    m_engine.reset();
}

QQuickItem *QmlHarness::show(const QString &type, const QVariantMap &properties, QSize size)
{
    // Through the module, as the app's own views reach it: a file loaded by its address alone
    // would not see the module's C++ types.
    QQmlComponent component(m_engine.get());
    component.setData(QStringLiteral("import Tunora.Shell\n%1 {}\n").arg(type).toUtf8(), QUrl());
    return create(component, properties, size);
}

QQuickItem *QmlHarness::create(QQmlComponent &component, const QVariantMap &properties, QSize size)
{
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    auto *item = qobject_cast<QQuickItem *>(object.get());
    if (!item) {
        qWarning("%s", qPrintable(component.errorString()));
        return nullptr;
    }
    object.release();
    m_item.reset(item);
    m_engine->setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParentItem(m_window->contentItem());
    item->setSize(size);
    m_window->resize(size);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("The window was never shown");
    return item;
}

int countPixelsUnlike(const QImage &image, QColor background)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green())
                    + std::abs(pixel.blue() - background.blue()) > 12)
                ++count;
        }
    }
    return count;
}

QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == objectName)
            return child;
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace tunora::test
