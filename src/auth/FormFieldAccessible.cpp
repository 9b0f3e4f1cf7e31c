#include "FormFieldAccessible.h"

#include "ShownBoxAccessible.h"

#include <QQuickWindow>

#include <mutex>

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

QAccessible::UpdateHandler nextUpdateHandler = nullptr;
void maskPasswordText(QAccessibleEvent *event);

void handOn(QAccessibleEvent *event)
{
    if (nextUpdateHandler) {
        nextUpdateHandler(event);
        return;
    }
    // Qt gives a handler no public way on to the platform's bridge, but updateAccessibility()
    // goes there while no handler is installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(maskPasswordText);
}

// A text event carries its own copy of the text, which the AT-SPI bridge sends to every listener
// on the bus as it stands: when code sets a password field's text, Qt Quick's event holds the old
// and the new password. Such events go on with one mask character for each character instead,
// as the field draws them.
void maskPasswordText(QAccessibleEvent *event)
{
    QObject *field = event->object();
    const QAccessible::Event type = event->type();
    const bool textEvent = type == QAccessible::TextInserted || type == QAccessible::TextRemoved
        || type == QAccessible::TextUpdated;
    if (!textEvent || !field || !field->inherits("QQuickTextInput") || !echoesAsPassword(field)) {
        handOn(event);
        return;
    }
    const QString maskCharacter = field->property("passwordCharacter").toString();
    const QChar mask = maskCharacter.isEmpty() ? QChar(0x25CF) : maskCharacter.front();
    const auto masked = [mask](const QString &text) { return QString(text.size(), mask); };
    if (type == QAccessible::TextInserted) {
        const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        QAccessibleTextInsertEvent safe(field, inserted->changePosition(), masked(inserted->textInserted()));
        handOn(&safe);
    } else if (type == QAccessible::TextRemoved) {
        const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        QAccessibleTextRemoveEvent safe(field, removed->changePosition(), masked(removed->textRemoved()));
        handOn(&safe);
    } else {
        const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        QAccessibleTextUpdateEvent safe(field, updated->changePosition(), masked(updated->textRemoved()),
                                        masked(updated->textInserted()));
        handOn(&safe);
    }
}

} // namespace

FormFieldAccessible::FormFieldAccessible(QQuickItem *field) : QAccessibleObject(field) {}

void FormFieldAccessible::install()
{
    // Factories installed later are asked first: the fields' own stands ahead of Qt Quick's (in place
    // once its library loads) and of the one that cuts boxes to what shows (installed at start-up).
    QAccessible::removeFactory(formFieldFactory);
    QAccessible::installFactory(formFieldFactory);
    static std::once_flag masking;
    std::call_once(masking, [] { nextUpdateHandler = QAccessible::installUpdateHandler(maskPasswordText); });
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
    // Scrolled wholly out of its sheet's view.
    state.offscreen = !state.invisible && rect().isEmpty();
    state.disabled = !field()->isEnabled();
    state.readOnly = field()->property("readOnly").toBool();
    return state;
}

QRect FormFieldAccessible::rect() const
{
    // The field's own box (a text input's bounding rectangle is the box of its text), as much of
    // it as the sheet's scrolling shows.
    return ShownBoxAccessible::shownBox(*field());
}

void *FormFieldAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return QAccessibleObject::interface_cast(type);
}

QStringList FormFieldAccessible::actionNames() const
{
    return {QAccessibleActionInterface::setFocusAction()};
}

void FormFieldAccessible::doAction(const QString &actionName)
{
    if (actionName != QAccessibleActionInterface::setFocusAction() || !field()->isEnabled() || !field()->isVisible())
        return;
    field()->forceActiveFocus(Qt::OtherFocusReason);
    // Typing reaches the field only in the active window.
    if (QQuickWindow *window = field()->window(); window && !window->isActive())
        window->requestActivate();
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
