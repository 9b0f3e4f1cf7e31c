#include "OrvoPreviewSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_PlatformClientPlugin)

using namespace tunora;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// "<time> <message>" with the time in UTC to the millisecond.
const QRegularExpression linePattern(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (.*)$)"),
                                     QRegularExpression::DotMatchesEverythingOption);

QStringList runtimeMessages()
{
    QStringList messages;
    const QList<QByteArray> lines = readAll(OrvoPreviewSupport::runtimeLogPath()).split('\n');
    for (const QByteArray &line : lines.mid(0, lines.size() - 1)) {
        const auto match = linePattern.match(QString::fromUtf8(line));
        messages.append(match.hasMatch() ? match.captured(1) : QStringLiteral("<malformed> ") + QString::fromUtf8(line));
    }
    return messages;
}

QString childProgram()
{
    return QCoreApplication::applicationFilePath();
}

QStringList childArguments(const QString &function)
{
    QStringList arguments;
    if (QFileInfo(childProgram()).fileName() != QLatin1String("tst_orvo_preview"))
        arguments << QStringLiteral("tst_orvo_preview");
    return arguments << function;
}

} // namespace

class TestOrvoPreview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The documents folder is fixed on first use: this process gets a temporary one.
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("ORVO_PREVIEW_CHILD"))
            return;
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(".config")));
        QVERIFY(QDir(m_home.path()).mkpath("Documents"));
        QCOMPARE(OrvoPreviewSupport::runtimeLogPath(), m_home.filePath("Documents/orvo-runtime.log"));
        QCOMPARE(OrvoPreviewSupport::viewLogPath(), m_home.filePath("Documents/orvo-view-log.json"));
    }

    void init()
    {
        if (qEnvironmentVariableIsSet("ORVO_PREVIEW_CHILD"))
            return;
        QFile::remove(OrvoPreviewSupport::runtimeLogPath());
        QFile::remove(OrvoPreviewSupport::viewLogPath());
    }

    void records_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");

        QTest::addRow("plain") << "home" << "view=home";
        QTest::addRow("line break becomes a space") << "a\nb" << "view=a b";
        QTest::addRow("CR LF becomes two spaces") << "a\r\n" << "view=a  ";
        QTest::addRow("empty") << "" << "view=";
        QTest::addRow("outside ASCII") << QString::fromUtf8("caf\u00e9 \U0001F3B5") << QString::fromUtf8("view=caf\u00e9 \U0001F3B5");
        QTest::addRow("quotes and backslash") << "\"x\\\"" << "view=\"x\\\"";
    }

    // One record: the view log holds the name unchanged and its time; the runtime log, made
    // afresh, holds exactly the one cleaned line.
    void records()
    {
        QFETCH(QString, name);
        const double before = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        OrvoPreviewSupport::recordViewAppearance(name);
        const double after = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        QFETCH(QString, message);
        QCOMPARE(runtimeMessages(), QStringList{message});
        const QByteArray viewLog = readAll(OrvoPreviewSupport::viewLogPath());
        QVERIFY2(!viewLog.contains(' ') || name.contains(' '), viewLog.constData());
        const QJsonObject record = QJsonDocument::fromJson(viewLog).object();
        QCOMPARE(record.keys(), QStringList({"timestamp", "view"}));
        QCOMPARE(record.value("view").toString(), name);
        QVERIFY(record.value("timestamp").toDouble() >= before && record.value("timestamp").toDouble() <= after);
    }

    void appendsAfterTheLastByte()
    {
        QFile file(OrvoPreviewSupport::runtimeLogPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old line\nno feed");
        file.close();
        OrvoPreviewSupport::recordViewAppearance("a");
        OrvoPreviewSupport::recordViewAppearance("b");
        const QList<QByteArray> lines = readAll(OrvoPreviewSupport::runtimeLogPath()).split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QByteArray("old line"));
        QVERIFY2(lines[1].startsWith("no feed") && lines[1].endsWith(" view=a"), lines[1].constData());
        QVERIFY(linePattern.match(QString::fromUtf8(lines[2])).hasMatch());
        QCOMPARE(lines[3], QByteArray());
        QCOMPARE(QJsonDocument::fromJson(readAll(OrvoPreviewSupport::viewLogPath())).object().value("view").toString(), "b");
    }

    // Standard output gets each line with its prefix, flushed as it is written; the files never
    // carry the prefix. A documents folder that does not exist yet is made.
    void printedLines_data()
    {
        QTest::addColumn<bool>("withDocuments");
        QTest::addRow("documents folder") << true;
        QTest::addRow("no documents folder") << false;
    }

    void printedLines()
    {
        QFETCH(bool, withDocuments);
        QTemporaryDir home;
        if (withDocuments)
            QVERIFY(QDir(home.path()).mkpath("Documents"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ORVO_PREVIEW_CHILD", "1");
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        child.setProcessEnvironment(environment);
        child.start(childProgram(), childArguments("recordInChild"));
        QVERIFY(child.waitForFinished(120'000));
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
        QStringList printed;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            if (line.startsWith("[Orvo-runtime] "))
                printed.append(linePattern.match(QString::fromUtf8(line.mid(15))).captured(1));
        }
        QCOMPARE(printed, QStringList({"view=one", "view=two"}));
        const QByteArray logged = readAll(home.filePath("Documents/orvo-runtime.log"));
        QCOMPARE(logged.count('\n'), 2);
        QVERIFY(!logged.contains("[Orvo-runtime]"));
        QVERIFY(readAll(home.filePath("Documents/orvo-view-log.json")).contains("\"view\":\"two\""));
    }

    void recordInChild()
    {
        if (!qEnvironmentVariableIsSet("ORVO_PREVIEW_CHILD"))
            QSKIP("run by printedLines in a process of its own");
        OrvoPreviewSupport::recordViewAppearance("one");
        OrvoPreviewSupport::recordViewAppearance("two");
    }

    // One showing gives two records; a new name while shown one more; hiding and showing again
    // two more.
    void trackerInAWindow()
    {
        QList<QString> warnings;
        QQmlApplicationEngine engine;
        connect(&engine, &QQmlApplicationEngine::warnings, this, [&](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                warnings.append(error.toString());
        });
        engine.loadData(R"(
            import QtQuick
            import Tunora.PlatformClient
            Window {
                width: 100; height: 100
                OrvoPreviewTracker { objectName: "tracker"; viewName: "home" }
            })");
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QCOMPARE(runtimeMessages(), QStringList());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE(runtimeMessages(), QStringList({"view=home", "view=home"}));
        window->findChild<QObject *>("tracker")->setProperty("viewName", "settings");
        QCOMPARE(runtimeMessages(), QStringList({"view=home", "view=home", "view=settings"}));
        window->hide();
        QTRY_VERIFY(!window->isExposed());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE(runtimeMessages().size(), 5);
        QCOMPARE(runtimeMessages().mid(3), QStringList({"view=settings", "view=settings"}));
        QCOMPARE(QJsonDocument::fromJson(readAll(OrvoPreviewSupport::viewLogPath())).object().value("view").toString(),
                 "settings");
        QCOMPARE(warnings, QList<QString>());
    }

private:
    QTemporaryDir m_home;
};

QTEST_MAIN(TestOrvoPreview)
#include "tst_orvo_preview.moc"
