#include "AppConfiguration.h"
#include "CatalogError.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tunora"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tunora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.tunora.Tunora"));

    tunora::AppConfiguration configuration;
    try {
        configuration = tunora::AppConfiguration::live();
    } catch (const tunora::CatalogError &error) {
        std::printf("%s\n", qPrintable(tunora::AppConfiguration::fallbackLine(error)));
        std::fflush(stdout);
        configuration = tunora::AppConfiguration::fallback();
    }

    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tunora/App/Main.qml")));
    return QGuiApplication::exec();
}
