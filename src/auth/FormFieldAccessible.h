#pragma once

#include <QAccessibleObject>
#include <QQuickItem>

namespace tunora {

// What a screen reader gets for a text field of the sign-in forms (a TextField with an
// `accessibleName`): an editable text named by that property, read as the screen shows it, so a
// password field is a password edit whose text is one bullet a character. Qt 6.4's own accessible
// for a TextField drops the name of a password field once a screen reader connects (a flagged
// password edit reports no name) and hands the typed password itself to anyone on the bus.
class FormFieldAccessible final : public QAccessibleObject,
                                  public QAccessibleTextInterface,
                                  public QAccessibleActionInterface {
public:
    explicit FormFieldAccessible(QQuickItem *field);

    // Puts the factory for these fields ahead of Qt Quick's, and masks the text that events of a
    // password field carry. Call it before a field is made; again is harmless.
    static void install();

    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text type) const override;
    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QAccessible::State state() const override;
    QRect rect() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override;

    // An assistive tool moves the focus here through this action (AT-SPI's grabFocus too).
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QQuickItem *field() const { return static_cast<QQuickItem *>(object()); }
    // The text as drawn: the echo mode's bullets, never the password.
    QString shownText() const;
};

} // namespace tunora
