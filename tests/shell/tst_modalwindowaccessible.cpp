#include "ModalWindowAccessible.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace tunora;

namespace {

// A page with a button, under popups of each kind: modal sheets (the second opened from the
// first), and a menu that is not modal.
const QByteArray page = R"(
import QtQuick
import QtQuick.Controls.Basic
Item {
    width: 400
    height: 300
    Button { objectName: "underneath"; text: "Underneath"; width: 200; height: 40 }
    Popup {
        objectName: "sheet"; modal: true; x: 20; y: 20; width: 300; height: 200
        Button { text: "In the sheet" }
    }
    Popup {
        objectName: "second sheet"; modal: true; x: 40; y: 40; width: 200; height: 100
        Button { text: "In the second sheet" }
    }
    Popup {
        objectName: "menu"; x: 250; y: 250; width: 100; height: 40
        Button { text: "In the menu" }
    }
}
)";

} // namespace

// The window's accessible leaves out what an open modal popup covers, and nothing else.
class ModalWindowAccessibleTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_root;

    QObject *popup(const QString &name) const { return m_root->findChild<QObject *>(name); }

    // The names of the window's children as a screen reader meets them: the button's, or the
    // popup's object name for a popup's item.
    QStringList windowChildren() const
    {
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_window.get());
        QStringList names;
        for (int index = 0; index < window->childCount(); ++index) {
            QAccessibleInterface *child = window->child(index);
            if (!child)
                return {QStringLiteral("no child at %1").arg(index)};
            if (window->indexOfChild(child) != index)
                return {QStringLiteral("child %1 told at %2").arg(index).arg(window->indexOfChild(child))};
            QObject *object = child->object();
            names.append(object->objectName().isEmpty() ? object->parent()->objectName() : object->objectName());
        }
        return names;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Before any window, as the app puts it in place at its start.
        ModalWindowAccessible::install();
    }

    void init()
    {
        m_engine = std::make_unique<QQmlEngine>();
        m_window = std::make_unique<QQuickWindow>();
        QQmlComponent component(m_engine.get());
        component.setData(page, QUrl());
        m_root.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_root->setParentItem(m_window->contentItem());
        m_window->resize(400, 300);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Told to the controls that exist: without a platform bridge, those made later take no
        // accessible role of their own.
        QAccessible::setActive(true);
    }

    void cleanup()
    {
        m_root.reset();
        m_window.reset();
        m_engine.reset();
    }

    void readsOnlyWhatIsOnTop_data()
    {
        QTest::addColumn<QStringList>("opened"); // in this order
        QTest::addColumn<QStringList>("children");
        QTest::addRow("nothing open") << QStringList{} << QStringList{"underneath"};
        QTest::addRow("a sheet") << QStringList{"sheet"} << QStringList{"sheet"};
        QTest::addRow("a menu, not modal") << QStringList{"menu"} << QStringList{"underneath", "menu"};
        QTest::addRow("a menu over a sheet") << QStringList{"sheet", "menu"} << QStringList{"sheet", "menu"};
        QTest::addRow("a sheet from a sheet") << QStringList{"sheet", "second sheet"} << QStringList{"second sheet"};
    }

    void readsOnlyWhatIsOnTop()
    {
        QFETCH(QStringList, opened);
        for (const QString &name : opened) {
            QMetaObject::invokeMethod(popup(name), "open");
            QTRY_VERIFY(popup(name)->property("opened").toBool());
        }
        QTEST(windowChildren(), "children");
        // What the point finds is what is read: under an open sheet, not the button it covers.
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_window.get());
        const QPoint point = m_window->mapToGlobal(QPoint(30, 30));
        QAccessibleInterface *hit = window->childAt(point.x(), point.y());
        QFETCH(QStringList, children);
        if (children.contains(u"underneath"))
            QVERIFY(hit && hit->object()->objectName() == u"underneath");
        else
            QVERIFY(!hit || hit->object()->objectName() != u"underneath");
        // Everything closed, the page is back.
        for (auto name = opened.crbegin(); name != opened.crend(); ++name) {
            QMetaObject::invokeMethod(popup(*name), "close");
            QTRY_VERIFY(!popup(*name)->property("visible").toBool());
        }
        QCOMPARE(windowChildren(), QStringList{"underneath"});
    }
};

QTEST_MAIN(ModalWindowAccessibleTest)

#include "tst_modalwindowaccessible.moc"
