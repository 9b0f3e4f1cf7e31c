#include "MarkdownArticleRendererModel.h"
#include "QmlHarness.h"
#include "UrlOpener.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_News_MarkdownPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

class CapturingOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

const QString everyKind = QStringLiteral(
    "# Kigali nights\n"
    "## The line-up\n"
    "Opening with **three** acts and [the tickets](https://tickets.test/42), then *more*.\n"
    "### Small print\n"
    "> Music is the **shorthand** of emotion.\n"
    "- first [map](https://maps.test/venue)\n"
    "- second\n"
    "```json\n{\"a\": 1}\n```\n"
    "![The stage](https://img.test/stage.jpg)\n"
    "\n---\n"
    "Unsafe [click](javascript:alert(1)) and <b>raw</b>.\n");

struct Shown {
    QmlHarness harness;
    QQuickItem *renderer = nullptr;
    MarkdownArticleRendererModel *model = nullptr;
    std::shared_ptr<CapturingOpener> opener = std::make_shared<CapturingOpener>();

    explicit Shown(const QString &content)
    {
        QQmlComponent component(&harness.engine());
        component.setData("import QtQuick\nimport Tunora.News.Markdown\nMarkdownArticleRenderer {}\n", QUrl());
        renderer = harness.create(component, {{QStringLiteral("content"), content}}, QSize(640, 1400));
        if (!renderer)
            return;
        renderer->setWidth(640);
        model = qobject_cast<MarkdownArticleRendererModel *>(renderer->property("blocks").value<QObject *>());
        if (model)
            model->setUrlOpener(opener);
    }

    QQuickItem *block(const QString &kind, int nth = 0) const
    {
        int seen = 0;
        for (QQuickItem *child : renderer->childItems()) {
            if (child->objectName() == QStringLiteral("block_") + kind && seen++ == nth)
                return child;
        }
        return nullptr;
    }
};

// The marked-up text under `item` that draws the block's words.
QQuickItem *markedText(QQuickItem *item)
{
    if (!item || item->property("focusedLink").isValid())
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = markedText(child))
            return found;
    }
    return nullptr;
}

// `colour` drawn at the item's opacity, its parents' included, over the harness's black window.
QColor seenThrough(QQuickItem *item, QColor colour)
{
    qreal opacity = 1;
    for (QQuickItem *it = item; it; it = it->parentItem())
        opacity *= it->opacity();
    return QColor::fromRgbF(colour.redF() * opacity, colour.greenF() * opacity, colour.blueF() * opacity);
}

QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

} // namespace

class TestArticleMarkdownView : public QObject {
    Q_OBJECT

private slots:
    void drawsEveryBlockKind()
    {
        WarningCollector warnings;
        Shown shown(everyKind);
        QVERIFY(shown.renderer && shown.model);
        const QStringList kinds{"h1", "h2", "h3", "paragraph", "blockquote", "bullet", "code", "image", "divider"};
        for (const QString &kind : kinds)
            QVERIFY2(shown.block(kind), qPrintable(kind));
        QCOMPARE(shown.model->rowCount(), 11);

        // Markers become bold text; in code they stay as written; server markup is never markup.
        QQuickItem *paragraph = shown.block(QStringLiteral("paragraph"))->childItems().value(0);
        QVERIFY(paragraph);
        QVERIFY(paragraph->property("text").toString().contains(u"<b>three</b>"));
        QQuickItem *unsafe = shown.block(QStringLiteral("paragraph"), 1)->childItems().value(0);
        QVERIFY(unsafe->property("text").toString().contains(u"&lt;b&gt;raw&lt;/b&gt;"));
        QVERIFY(!unsafe->property("text").toString().contains(u"<a "));

        QTRY_VERIFY(countPixelsUnlike(shown.harness.window().grabWindow(), Qt::black) > 5000);
        QCOMPARE(warnings.take(), QStringList());
    }

    void blocksStackFourteenApart()
    {
        Shown shown(QStringLiteral("## Heading\nA paragraph.\n\n---"));
        QVERIFY(shown.renderer);
        QQuickItem *heading = shown.block(QStringLiteral("h2"));
        QQuickItem *paragraph = shown.block(QStringLiteral("paragraph"));
        QQuickItem *divider = shown.block(QStringLiteral("divider"));
        QVERIFY(heading && paragraph && divider);
        QCOMPARE(paragraph->y(), heading->y() + heading->height() + 14);
        QCOMPARE(divider->y(), paragraph->y() + paragraph->height() + 14);
        // The divider's line lies 8 below the top of its block.
        QCOMPARE(divider->childItems().value(0)->childItems().value(0)->y(), 8.0);
    }

    void linksAreTabStopsThatOpenOnlyWebAddresses()
    {
        WarningCollector warnings;
        Shown shown(everyKind);
        QVERIFY(shown.renderer);
        QStringList names;
        QQuickItem *first = shown.renderer->nextItemInFocusChain(true);
        QVERIFY(first);
        first->forceActiveFocus(Qt::TabFocusReason);
        names << accessibleName(shown.harness.window().activeFocusItem());
        QTest::keyClick(&shown.harness.window(), Qt::Key_Return);
        QTest::keyClick(&shown.harness.window(), Qt::Key_Tab);
        names << accessibleName(shown.harness.window().activeFocusItem());
        QTest::keyClick(&shown.harness.window(), Qt::Key_Space);
        // The unsafe link is no link: the focus goes round to the first again.
        QTest::keyClick(&shown.harness.window(), Qt::Key_Tab);
        names << accessibleName(shown.harness.window().activeFocusItem());
        QCOMPARE(names, (QStringList{"the tickets", "map", "the tickets"}));
        QCOMPARE(shown.opener->opened,
                 (QList<QUrl>{QUrl("https://tickets.test/42"), QUrl("https://maps.test/venue")}));

        // The focused link is marked in its text.
        QQuickItem *paragraph = shown.block(QStringLiteral("paragraph"))->childItems().value(0);
        QVERIFY(paragraph->property("text").toString().contains(u"<span"));

        QVERIFY(!shown.model->openLink(QStringLiteral("file:///etc/passwd")));
        QVERIFY(!shown.model->openLink(QStringLiteral("tickets/42")));
        QCOMPARE(shown.opener->opened.size(), 2);
        QCOMPARE(warnings.take(), QStringList());
    }

    void linksAreDrawnInTheAccent_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("focused");
        const QString link = QStringLiteral("[Read more on the artist's page](https://tunora.test/artists/teta-ineza)");
        QTest::addRow("paragraph") << link << "paragraph" << false;
        QTest::addRow("paragraph, the link focused") << link << "paragraph" << true;
        QTest::addRow("heading") << "## " + link << "h2" << false;
        QTest::addRow("bullet") << "- " + link << "bullet" << false;
        QTest::addRow("quote") << "> " + link << "blockquote" << false;
    }

    // A link is drawn in the app's accent, as every other link of the app, never in the text
    // engine's own blue.
    void linksAreDrawnInTheAccent()
    {
        QFETCH(QString, content);
        QFETCH(QString, kind);
        QFETCH(bool, focused);
        WarningCollector warnings;
        Shown shown(content);
        QVERIFY(shown.renderer);
        QQuickItem *text = markedText(shown.block(kind));
        QVERIFY(text);
        if (focused) {
            QQuickItem *stop = findItem(text, QStringLiteral("link_0"));
            QVERIFY(stop);
            stop->forceActiveFocus(Qt::TabFocusReason);
            QTRY_COMPARE(text->property("focusedLink").toInt(), 0);
        }
        const QColor accent = seenThrough(text, QColor(255, 173, 136));
        const QRect box = text->mapRectToScene(QRectF(0, 0, text->width(), text->height())).toAlignedRect();
        const auto count = [&box](const QImage &image, auto &&matches) {
            int found = 0;
            for (int y = std::max(0, box.top()); y <= std::min(image.height() - 1, box.bottom()); ++y) {
                for (int x = std::max(0, box.left()); x <= std::min(image.width() - 1, box.right()); ++x)
                    found += matches(image.pixelColor(x, y)) ? 1 : 0;
            }
            return found;
        };
        const auto isAccent = [&accent](QColor pixel) {
            return std::abs(pixel.red() - accent.red()) <= 6 && std::abs(pixel.green() - accent.green()) <= 6
                   && std::abs(pixel.blue() - accent.blue()) <= 6;
        };
        const auto isBlue = [](QColor pixel) { return pixel.blue() > 80 && pixel.blue() > pixel.red() + 60; };
        const auto isDrawn = [](QColor pixel) { return pixel.red() + pixel.green() + pixel.blue() > 60; };
        QImage picture;
        QTRY_VERIFY((picture = shown.harness.window().grabWindow(), count(picture, isDrawn) >= 200));
        // The underline alone is a line of the link's width in its colour.
        const int inAccent = count(picture, isAccent);
        const int inBlue = count(picture, isBlue);
        QVERIFY2(inAccent >= 60 && inBlue == 0,
                 qPrintable(QStringLiteral("%1 pixels in the accent, %2 in blue").arg(inAccent).arg(inBlue)));
        QCOMPARE(warnings.take(), QStringList());
    }

    // A relative or local picture address is a picture block that shows the placeholder: it is
    // never resolved against the view's own location, so no local file is read.
    void picturesLoadOnlyWebAddresses()
    {
        WarningCollector warnings;
        Shown shown(QStringLiteral("![Cover](images/cover.png)\n\n![x](file:///etc/hostname)\n\n"
                                   "![](../../etc/hostname)\n\n![Stage](https://img.test/stage.jpg)"));
        QVERIFY(shown.renderer);
        const QList<QUrl> expected{QUrl(), QUrl(), QUrl(), QUrl(QStringLiteral("https://img.test/stage.jpg"))};
        for (int i = 0; i < expected.size(); ++i) {
            QQuickItem *block = shown.block(QStringLiteral("image"), i);
            QVERIFY2(block, qPrintable(QString::number(i)));
            QQuickItem *image = nullptr;
            for (QQuickItem *item : block->findChildren<QQuickItem *>()) {
                if (item->property("placeholderSymbol").isValid())
                    image = item;
            }
            QVERIFY(image);
            QCOMPARE(image->property("url").toUrl(), expected[i]);
            QCOMPARE(image->property("hasAddress").toBool(), !expected[i].isEmpty());
        }
        QCOMPARE(shown.model->index(0).data(MarkdownArticleRendererModel::AltRole).toString(), QStringLiteral("Cover"));
        QCOMPARE(warnings.take(), QStringList());
    }

    void aNewBodyKeepsTheRowsItShares()
    {
        MarkdownArticleRendererModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setContent(QStringLiteral("Same\n\nSame\n\n![a](https://img.test/a.png)\n\nEnd"));
        QCOMPARE(model.rowCount(), 4);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.setContent(QStringLiteral("Same\n\nSame\n\n![a](https://img.test/a.png)\n\nNew\n\nEnd"));
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 3);
        // Two equal blocks stay two rows.
        QCOMPARE(model.index(0).data(MarkdownArticleRendererModel::PlainTextRole).toString(), QStringLiteral("Same"));
        QCOMPARE(model.index(1).data(MarkdownArticleRendererModel::PlainTextRole).toString(), QStringLiteral("Same"));
        model.setContent(QString());
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(TestArticleMarkdownView)
#include "tst_articlemarkdownview.moc"
