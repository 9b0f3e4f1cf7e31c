#include "BundledFonts.h"

#include "SymbolMap.h"

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

namespace tunora {

namespace {

const QStringList brandFontNames{
    QStringLiteral("kawaii_rt_mona"),          QStringLiteral("kawaii_rt_mona_layer_line"),
    QStringLiteral("kawaii_rt_mona_shadow"),   QStringLiteral("kawaii_rt_mona_shine"),
    QStringLiteral("kawaii_rt_layer_line"),    QStringLiteral("kawaii_rt_words"),
    QStringLiteral("kawaii_rt_help_loyola_round"), QStringLiteral("KawaiiRT-Mona"),
    QStringLiteral("KawaiiRT-MonaLayerLine"),  QStringLiteral("KawaiiRT-MonaShadow"),
    QStringLiteral("KawaiiRT-MonaShine"),      QStringLiteral("KawaiiRT-LayerLine"),
    QStringLiteral("KawaiiRT-Words"),          QStringLiteral("KawaiiRT-Help_LoyolaRound"),
};

void registerFont(const QString &path, QStringList &registered)
{
    // A face that fails to load, or that is already known, is not worth a message.
    QFontDatabase::addApplicationFont(path);
    registered.append(path);
}

void registerFolder(const QDir &folder, QStringList &registered)
{
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        if (!file.fileName().toLower().contains(QLatin1String("dingbats")))
            registerFont(file.filePath(), registered);
    }
}

} // namespace

QStringList registerBundledFonts(const QDir &resources)
{
    QStringList registered;
    for (const QString &name : brandFontNames) {
        const QString path = resources.filePath(name + QStringLiteral(".ttf"));
        if (QFileInfo(path).isFile())
            registerFont(path, registered);
    }
    registerFolder(resources, registered);
    registerFolder(QDir(resources.filePath(QStringLiteral("Fonts"))), registered);
    // The symbols' font too, now: a font added once a window exists makes that window drop every
    // font it has made and lay out all of its text again.
    SymbolMap::fontFamily();
    return registered;
}

void resolveInterfaceFontFamily()
{
    QFont font = QGuiApplication::font();
    const QString resolved = QFontInfo(font).family();
    if (resolved.isEmpty() || resolved == font.family())
        return;
    font.setFamilies({resolved});
    QGuiApplication::setFont(font);
}

QDir bundleResourcesFolder()
{
    return QDir(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Resources")));
}

} // namespace tunora
