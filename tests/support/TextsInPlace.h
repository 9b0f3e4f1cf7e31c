#pragma once

#include <QQuickItem>
#include <QString>
#include <QStringList>

#include <algorithm>

// Long server texts and where their words end up on a page.
namespace tunora::test {

// The width a page gets in the narrowest window the app allows: its least width beside the
// sidebar at its least.
inline constexpr int narrowestPageWidth = 960 - 240 - 1;

// Ordinary words, `characters` long: a server text as long as a careless editor makes it.
inline QString longWords(int characters)
{
    static const QString words = QStringLiteral(
        "an evening of songs from the hills and the lakes with friends old and new under the open sky ");
    QString text;
    while (text.size() < characters)
        text += words;
    text.truncate(characters);
    return text.trimmed();
}


// Whether `root` or a shown item under it carries `text`.
inline bool showsText(QQuickItem *root, const QString &text)
{
    if (!root || !root->isVisible())
        return false;
    if (root->property("text").toString() == text)
        return true;
    const auto children = root->childItems();
    return std::any_of(children.cbegin(), children.cend(), [&](QQuickItem *child) { return showsText(child, text); });
}

// The texts of the shown text items under `root`, depth first.
inline QStringList shownTexts(QQuickItem *root)
{
    QStringList texts;
    if (!root->isVisible())
        return texts;
    if (root->inherits("QQuickText") && !root->property("text").toString().isEmpty())
        texts.append(root->property("text").toString());
    for (QQuickItem *child : root->childItems())
        texts += shownTexts(child);
    return texts;
}

// The shown text items under `root` whose words run out of their own box, or whose box runs past
// `root`'s sides (a row that scrolls sideways may hold more than shows): "objectName: why" each.
inline QStringList textsOutOfPlace(QQuickItem *root, QQuickItem *item = nullptr, bool sideways = false)
{
    QStringList faults;
    if (!item)
        item = root;
    if (!item->isVisible() || item->opacity() == 0)
        return faults;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) {
        const QString name = item->objectName().isEmpty() ? item->property("text").toString().left(24)
                                                           : item->objectName();
        const qreal drawn = item->property("contentWidth").toReal();
        if (drawn > item->width() + 0.5)
            faults.append(QStringLiteral("%1: %2 wide in %3").arg(name).arg(drawn).arg(item->width()));
        const QRectF box = item->mapRectToItem(root, QRectF(0, 0, std::min(drawn, item->width()), item->height()));
        if (!sideways && (box.left() < -0.5 || box.right() > root->width() + 0.5))
            faults.append(QStringLiteral("%1: %2..%3 of %4").arg(name).arg(box.left()).arg(box.right()).arg(root->width()));
    }
    const bool scrollsSideways = item->inherits("QQuickFlickable")
                                 && item->property("contentWidth").toReal() > item->width() + 0.5;
    for (QQuickItem *child : item->childItems())
        faults += textsOutOfPlace(root, child, sideways || scrollsSideways);
    return faults;
}

} // namespace tunora::test
