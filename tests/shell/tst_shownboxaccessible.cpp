#include "ShownBoxAccessible.h"

#include "ModalWindowAccessible.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <memory>

using namespace tunora;

namespace {

// A page of the kinds of stop the views have: a control, a bare item (of Qt Quick's own item
// class, the one class Qt Quick's factory answers for too) and a text field, in a clipping view
// that scrolls; and an item past the window's edge.
const QByteArray page = R"(
import QtQuick
import QtQuick.Controls.Basic
Item {
    width: 400; height: 300
    Flickable {
        id: scroller
        objectName: "scroller"
        y: 50; width: 300; height: 200
        clip: true
        contentHeight: 1000
        Column {
            y: 100
            Button {
                objectName: "button"; width: 200; height: 40; text: "Play"
                Accessible.name: text; Accessible.description: "Plays"
            }
            Item {
                objectName: "bare"
                width: 200; height: 60
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: "Bare"
            }
            TextField { objectName: "field"; width: 200; height: 30; Accessible.name: "Find" }
        }
    }
    Item {
        objectName: "overflow"
        x: 350; y: 10; width: 100; height: 20
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: "Past the edge"
    }
}
)";

QQuickItem *child(QQuickItem *root, const char *name)
{
    return root->findChild<QQuickItem *>(QString::fromLatin1(name));
}

} // namespace

// Qt Quick's accessibles tell an item's whole box; the layer in front of them tells the part that
// shows and passes everything else on.
class ShownBoxAccessibleTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_root;

    QQuickItem *show()
    {
        m_engine = std::make_unique<QQmlEngine>();
        m_window = std::make_unique<QQuickWindow>();
        QQmlComponent component(m_engine.get());
        component.setData(page, QUrl());
        m_root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!m_root) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        m_root->setParentItem(m_window->contentItem());
        m_window->resize(400, 300);
        m_window->show();
        return m_root.get();
    }

    // A box in the scene, on screen.
    QRect onScreen(const QRectF &sceneBox) const
    {
        return {m_window->mapToGlobal(sceneBox.topLeft().toPoint()), sceneBox.size().toSize()};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Before any window, as the app puts them in place at its start.
        ShownBoxAccessible::install();
        ModalWindowAccessible::install();
        QAccessible::setActive(true);
    }

    void cleanup()
    {
        m_root.reset();
        m_window.reset();
        m_engine.reset();
    }

    void tellsThePartThatShows_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<qreal>("contentY");
        QTest::addColumn<QRectF>("shown"); // in the scene; empty when nothing shows
        // The column stands at 100 in the view at 50: the button at 150, the bare item at 190,
        // the field at 250 (cut at 250 by the view's foot).
        QTest::addRow("a control whole") << "button" << 0.0 << QRectF(0, 150, 200, 40);
        QTest::addRow("a control cut by the view's top") << "button" << 120.0 << QRectF(0, 50, 200, 20);
        QTest::addRow("a bare item cut by the view's top") << "bare" << 170.0 << QRectF(0, 50, 200, 30);
        QTest::addRow("a text field cut by the view's foot") << "field" << 10.0 << QRectF(0, 240, 200, 10);
        QTest::addRow("a text field cut by the view's top") << "field" << 210.0 << QRectF(0, 50, 200, 20);
        QTest::addRow("a control scrolled out") << "button" << 500.0 << QRectF();
        QTest::addRow("a text field below the view") << "field" << 0.0 << QRectF();
        QTest::addRow("an item past the window's edge") << "overflow" << 0.0 << QRectF(350, 10, 50, 20);
    }

    void tellsThePartThatShows()
    {
        QFETCH(QString, item);
        QFETCH(qreal, contentY);
        QFETCH(QRectF, shown);
        QQuickItem *root = show();
        QVERIFY(root);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        child(root, "scroller")->setProperty("contentY", contentY);
        QQuickItem *stop = child(root, item.toLatin1().constData());
        QVERIFY(stop);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(stop);
        QVERIFY(accessible);
        if (shown.isEmpty()) {
            // Off screen, with a box all the same: past every screen's edge, the item's size.
            const QRect box = accessible->rect();
            QVERIFY2(!box.isEmpty(), qPrintable(QDebug::toString(box)));
            QVERIFY2(!box.intersects(m_window->screen()->virtualGeometry()), qPrintable(QDebug::toString(box)));
            QCOMPARE(box.size(), stop->size().toSize());
            QVERIFY(accessible->state().offscreen);
        } else {
            QCOMPARE(accessible->rect(), onScreen(shown));
            QVERIFY(!accessible->state().offscreen);
        }
        QVERIFY(!accessible->state().invisible);
        // Hidden, it is told as Qt Quick tells it: invisible, with no box.
        stop->setVisible(false);
        QVERIFY(accessible->state().invisible);
        QVERIFY(accessible->rect().isEmpty());
    }

    // Everything but the box is Qt Quick's own, and the way through the tree meets only the
    // layer: a tool that walks up or down never gets Qt's accessible, whose box is the whole one.
    void passesTheRestOn()
    {
        QQuickItem *root = show();
        QVERIFY(root);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QQuickItem *button = child(root, "button");
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible);
        QCOMPARE(QAccessible::queryAccessibleInterface(button), accessible);
        QCOMPARE(accessible->object(), button);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Play"));
        QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Plays"));
        QVERIFY(accessible->state().focusable);
        QCOMPARE(accessible->window(), m_window.get());
        QVERIFY(accessible->actionInterface());
        QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(child(root, "field"));
        QVERIFY(field && field->textInterface());
        QCOMPARE(field->role(), QAccessible::EditableText);

        // Down from the window to the button, and up again, through the layer alone.
        const auto isLayer = [](QAccessibleInterface *found) { return dynamic_cast<ShownBoxAccessible *>(found) != nullptr; };
        QVERIFY(isLayer(accessible));
        QAccessibleInterface *parent = accessible->parent();
        QVERIFY(parent);
        const int index = parent->indexOfChild(accessible);
        QVERIFY(index >= 0);
        QCOMPARE(parent->child(index), accessible);
        for (QAccessibleInterface *up = parent; up && up->object() != m_window.get(); up = up->parent())
            QVERIFY2(isLayer(up), up->object()->metaObject()->className());
        QAccessibleInterface *top = QAccessible::queryAccessibleInterface(m_window.get());
        QVERIFY(top);
        QList<QAccessibleInterface *> below{top};
        int reached = 0;
        while (!below.isEmpty()) {
            QAccessibleInterface *next = below.takeFirst();
            for (int i = 0; i < next->childCount(); ++i) {
                QAccessibleInterface *found = next->child(i);
                QVERIFY(found);
                QVERIFY2(isLayer(found), found->object()->metaObject()->className());
                ++reached;
                below.append(found);
            }
        }
        QVERIFY(reached >= 4);
        button->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(top->focusChild(), accessible);
    }

    // The stand-ins in front of Qt Quick's own accessibles, an item's and a window's: each goes
    // with its object, and Qt's own behind it too; and Qt's own goes with the one in front of
    // it, when Qt lets that go first (nothing else would ask for it).
    void goesWithItsObject_data()
    {
        QTest::addColumn<bool>("window");
        QTest::addColumn<bool>("objectFirst");
        for (const bool window : {false, true}) {
            const char *object = window ? "window" : "item";
            QTest::addRow("the %s goes", object) << window << true;
            QTest::addRow("the %s's accessible goes", object) << window << false;
        }
    }

    void goesWithItsObject()
    {
        QFETCH(bool, window);
        QFETCH(bool, objectFirst);
        QQuickItem *root = show();
        QVERIFY(root);
        QPointer<QObject> object = window ? static_cast<QObject *>(m_window.get()) : child(root, "button");
        auto *accessible = dynamic_cast<StandInAccessible *>(QAccessible::queryAccessibleInterface(object));
        QVERIFY(accessible);
        QCOMPARE(dynamic_cast<ModalWindowAccessible *>(accessible) != nullptr, window);
        const QAccessible::Id id = QAccessible::uniqueId(accessible);
        const QAccessible::Id ownId = accessible->ownId();
        QCOMPARE(QAccessible::accessibleInterface(id), accessible);
        QVERIFY(ownId != id);
        QVERIFY(QAccessible::accessibleInterface(ownId));
        if (!objectFirst)
            QAccessible::deleteAccessibleInterface(id);
        else if (window)
            m_window.reset();
        else
            delete object.data();
        QVERIFY(!QAccessible::accessibleInterface(id));
        QVERIFY(!QAccessible::accessibleInterface(ownId));
    }

    // As the application ends, Qt's cache deletes every accessible in no set order: Qt's own may
    // go before the one in front of it, which is then asked for its object and deleted.
    void outlivesQtsOwn_data()
    {
        QTest::addColumn<bool>("window");
        QTest::addRow("an item's") << false;
        QTest::addRow("a window's") << true;
    }

    void outlivesQtsOwn()
    {
        QFETCH(bool, window);
        QQuickItem *root = show();
        QVERIFY(root);
        QPointer<QObject> object = window ? static_cast<QObject *>(m_window.get()) : child(root, "button");
        auto *accessible = dynamic_cast<StandInAccessible *>(QAccessible::queryAccessibleInterface(object));
        QVERIFY(accessible);
        const QAccessible::Id id = QAccessible::uniqueId(accessible);
        QVERIFY(QAccessible::accessibleInterface(accessible->ownId()));
        QAccessible::deleteAccessibleInterface(accessible->ownId());
        QCOMPARE(accessible->object(), object.data());
        QVERIFY(!accessible->isValid());
        QVERIFY(accessible->rect().isEmpty());
        QCOMPARE(accessible->text(QAccessible::Name), QString());
        QCOMPARE(accessible->childCount(), 0);
        if (window)
            m_window.reset();
        else
            delete object.data();
        QCOMPARE(accessible->object(), nullptr);
        QAccessible::deleteAccessibleInterface(id);
        QVERIFY(!QAccessible::accessibleInterface(id));
    }
};

QTEST_MAIN(ShownBoxAccessibleTest)
#include "tst_shownboxaccessible.moc"
