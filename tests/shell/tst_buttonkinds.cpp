#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

// Voice control, switch access and a screen reader's "activate" press a control through the
// accessibility Action interface. Qt 6.4's own buttons answer that Press with success and do
// nothing (Button, AbstractButton), leave their state as it was (Switch), or offer no Press at all
// (MenuItem offers SetFocus alone, SwipeDelegate nothing). The app's own button components do what
// a click does on Press, and tst_shellviews_atspi (SwitchPill: tst_nowplayingviews_atspi) presses
// each over the bus; every other view builds its buttons on them.
class ButtonKindsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyButtonIsOneOfTheAppsOwn()
    {
        // The app's own components: the only files that may declare a Qt Quick button.
        static const QStringList own{
            "shell/PlainButton.qml",   "shell/PlainTab.qml",      "shell/ChoiceChip.qml", "shell/PlainSwitch.qml",
            "shell/PlainCheckBox.qml", "shell/PlainMenuItem.qml", "shell/SwipeRow.qml",   "nowplaying/SwitchPill.qml",
        };
        // Qt Quick's controls that act on a press, declared bare or qualified ("T.Button {"), as
        // an object or as the base of an inline component.
        static const QRegularExpression declared(
            QStringLiteral(R"((?:^|[^A-Za-z0-9_.])(?:[A-Za-z]\w*\.)?(AbstractButton|Button|RoundButton|ToolButton|DelayButton|)"
                           R"(CheckBox|RadioButton|Switch|TabButton|MenuItem|MenuBarItem|ItemDelegate|CheckDelegate|)"
                           R"(RadioDelegate|SwitchDelegate|SwipeDelegate)\s*\{)"));
        static const QRegularExpression comment(QStringLiteral(R"((?:^|\s)//.*$)"));
        const QString root = qEnvironmentVariable("TUNORA_QML_SOURCES");
        QVERIFY2(!root.isEmpty(), "TUNORA_QML_SOURCES names no folder");
        QStringList found;
        int files = 0;
        QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = path.mid(root.size() + 1);
            ++files;
            if (own.contains(name))
                continue;
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QString code = QString(lines.at(i)).remove(comment);
                for (auto match = declared.globalMatch(code); match.hasNext();)
                    found.append(QStringLiteral("%1:%2 %3").arg(name).arg(i + 1).arg(match.next().captured(1)));
            }
        }
        QVERIFY2(files > 0, qPrintable(root));
        for (const QString &name : own)
            QVERIFY2(QFile::exists(root + u'/' + name), qPrintable(name));
        // One line each: a failure message is cut short.
        for (const QString &line : std::as_const(found))
            qInfo("A Qt Quick button not built on the app's own: %s", qPrintable(line));
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 Qt Quick buttons, listed above").arg(found.size())));
    }
};

QTEST_GUILESS_MAIN(ButtonKindsTest)
#include "tst_buttonkinds.moc"
