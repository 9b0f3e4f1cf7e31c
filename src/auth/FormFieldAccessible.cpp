#include "FormFieldAccessible.h"

#include <QQuickWindow>

namespace tunora {

namespace {

// TextInput.Password and TextInput.PasswordEchoOnEdit.
bool echoesAsPassword(const QObject *field)
{
    const int echoMode = field->property("echoMode").toInt();
    return echoMode == 2 || echoMode == 3;
}

// The field is asked for as it is made, before its echo mode is set: the interface follows the
// field's properties as they are when read.
QAccessibleInterface *formFieldFactory(const QString &, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !item->inherits("QQuickTextInput") || !item->property("accessibleName").isValid())
        return nullptr;
    return new FormFieldAccessible(item);
}

} // namespace

FormFieldAccessible::FormFieldAccessible(QQuickItem *field) : QAccessibleObject(field) {}

void FormFieldAccessible::install()
{
    // Factories made later are asked first: Qt Quick's is made with the first window.
    QAccessible::removeFactory(formFieldFactory);
    QAccessible::installFactory(formFieldFactory);
}

QWindow *FormFieldAccessible::window() const
{
    return field()->window();
}

QAccessibleInterface *FormFieldAccessible::parent() const
{
    for (QQuickItem *item = field()->parentItem(); item; item = item->parentItem()) {
        if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item))
            return accessible;
    }
    return QAccessible::queryAccessibleInterface(field()->window());
}

QString FormFieldAccessible::text(QAccessible::Text type) const
{
    switch (type) {
    case QAccessible::Name:
        return field()->property("accessibleName").toString();
    case QAccessible::Description:
        return field()->property("placeholderText").toString();
    case QAccessible::Value:
        return shownText();
    default:
        return {};
    }
}

QAccessible::State FormFieldAccessible::state() const
{
    QAccessible::State state;
    state.editable = true;
    state.passwordEdit = echoesAsPassword(field());
    state.focusable = true;
    state.focused = field()->hasActiveFocus();
    state.invisible = !field()->isVisible();
    state.disabled = !field()->isEnabled();
    state.readOnly = field()->property("readOnly").toBool();
    return state;
}

QRect FormFieldAccessible::rect() const
{
    QQuickWindow *window = field()->window();
    if (!window)
        return {};
    const QRectF scene = field()->mapRectToScene(field()->boundingRect());
    return QRect(window->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

void *FormFieldAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleObject::interface_cast(type);
}

QString FormFieldAccessible::shownText() const
{
    return field()->property("displayText").toString();
}

void FormFieldAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    *startOffset = field()->property("selectionStart").toInt();
    *endOffset = field()->property("selectionEnd").toInt();
}

int FormFieldAccessible::selectionCount() const
{
    return field()->property("selectionStart").toInt() != field()->property("selectionEnd").toInt() ? 1 : 0;
}

int FormFieldAccessible::cursorPosition() const
{
    return field()->property("cursorPosition").toInt();
}

void FormFieldAccessible::setCursorPosition(int position)
{
    field()->setProperty("cursorPosition", position);
}

QString FormFieldAccessible::text(int startOffset, int endOffset) const
{
    const QString shown = shownText();
    startOffset = qBound(0, startOffset, int(shown.size()));
    endOffset = endOffset < 0 ? int(shown.size()) : qBound(startOffset, endOffset, int(shown.size()));
    return shown.mid(startOffset, endOffset - startOffset);
}

int FormFieldAccessible::characterCount() const
{
    return int(shownText().size());
}

QString FormFieldAccessible::attributes(int, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    return {};
}

} // namespace tunora
