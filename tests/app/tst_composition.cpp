/*
 * Builds a whole TunoraApp from small configurations and checks which services it makes, how they
 * are joined and which folders they use. Further tests call the start-up helpers directly: font
 * registration, the interface font's family and the choice of renderer, with temporary folders
 * standing in for the real ones. The tests share one process, and with it the environment, the
 * application font and the font database. Those that change HOME or the application font therefore
 * put it back before their first comparison, because a failing QCOMPARE returns at once.
 */
#include "AnalyticsService.h"
#include "AppConfiguration.h"
#include "BundledFonts.h"
#include "ClerkAuthSession.h"
#include "ClerkClient.h"
#include "DownloadManager.h"
#include "ImageCache.h"
#include "LibraryController.h"
#include "MusicLibrary.h"
#include "PlayerController.h"
#include "RendererChoice.h"
#include "SkipMissing.h"
#include "SymbolMap.h"
#include "TunoraApp.h"
#include "WorkerPlaybackTelemetry.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tunora;

namespace {

// The base every row starts from; a row adds at most one key, so a difference in the outcome comes
// from that key.
const QJsonObject minimal{{"SupabaseHost", "data.example.org"}, {"SupabasePublishableKey", "pk-1"}};

// The object is taken by value, so the shared base stays as it is.
QJsonObject with(QJsonObject object, const QString &key, const QString &value)
{
    object.insert(key, value);
    return object;
}

// Font files whose content does not matter: the test checks which files are handed on.
void touch(const QDir &folder, const QString &name)
{
    // A name may carry folders: "dri/renderD128" needs "dri" made first, since QFile creates no
    // folders.
    QVERIFY(folder.mkpath(QFileInfo(folder.filePath(name)).path()));
    QFile file(folder.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a font");
}

} // namespace

// The composition root under each configuration, and the bundle's fonts.
class CompositionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before the test functions, so the variable is set before the first TunoraApp is built.
    void initTestCase() { qputenv("TUNORA_AUDIO_OUTPUT", "null"); }
    // First: nothing before it may have asked for the symbols' font.
    void bundledFontsLeaveNoFontForTheFirstSymbol();
    void composesUnderEachConfiguration_data();
    void composesUnderEachConfiguration();
    void picturesComeFromTheAppsCache();
    void downloadsLiveInTheDocumentsFolder_data();
    void downloadsLiveInTheDocumentsFolder();
    void registersTheBundledFonts_data();
    void registersTheBundledFonts();
    void namesTheInterfaceFontByItsFamily_data();
    void namesTheInterfaceFontByItsFamily();
    void drawsInSoftwareWithoutAGraphicsDevice_data();
    void drawsInSoftwareWithoutAGraphicsDevice();
};

// A font added once a window exists makes that window drop every font it made and lay out all of
// its text again: the symbols' font, asked for by the first symbol a window shows, is registered
// with the bundle's own, before any window.
void CompositionTest::bundledFontsLeaveNoFontForTheFirstSymbol()
{
    if (!QFontDatabase::families().contains(QStringLiteral("Material Icons")))
        TUNORA_SKIP_MISSING("the symbols' font is not installed here");
    QTemporaryDir folder;
    // The folder is empty, so it offers no font of its own to register.
    registerBundledFonts(QDir(folder.path()));
    // Watching starts only after the registration, so a count of zero means that asking for the
    // family added nothing more.
    QSignalSpy added(qGuiApp, &QGuiApplication::fontDatabaseChanged);
    QCOMPARE(SymbolMap::fontFamily(), QStringLiteral("Material Icons"));
    QCOMPARE(added.size(), 0);
}

void CompositionTest::composesUnderEachConfiguration_data()
{
    QTest::addColumn<QJsonObject>("dictionary");
    // Also serves as the flag for the web API: an empty value means the test expects no URL,
    // telemetry, analytics or library repository.
    QTest::addColumn<QString>("tunoraAPIURL");

    QTest::addRow("no optional host, no publishable key") << minimal << QString();
    QTest::addRow("web API host") << with(minimal, "TunoraAPIHost", "api.example.org")
                                  << QStringLiteral("https://api.example.org");
    // The two hosts are independent: this row expects a recommendations repository but no web API
    // URL.
    QTest::addRow("recommendations host only") << with(minimal, "RecommendationsAPIHost", "mix.example.org")
                                               << QString();
    QTest::addRow("unusable publishable key") << with(minimal, "ClerkPublishableKey", "pk_test_1") << QString();
    QTest::addRow("publishable key") << with(minimal, "ClerkPublishableKey", "pk_test_Y2xlcmsuZXhhbXBsZS5vcmck") << QString();
}

void CompositionTest::composesUnderEachConfiguration()
{
    QFETCH(QJsonObject, dictionary);
    QFETCH(QString, tunoraAPIURL);

    // Declared before the app, so it is destroyed after it and the app's folders outlast the app.
    QTemporaryDir folder;
    const AppConfiguration configuration = AppConfiguration::live(dictionary);
    TunoraApp app(configuration, {folder.filePath("pictures"), folder.filePath("downloads"), folder.filePath("defaults.json")});

    QCOMPARE(app.configuration(), configuration);
    QCOMPARE(app.tunoraAPIURL().has_value(), !tunoraAPIURL.isEmpty());
    if (app.tunoraAPIURL())
        QCOMPARE(app.tunoraAPIURL()->toString(), tunoraAPIURL);
    QCOMPARE(app.downloads().root(), folder.filePath("downloads"));
    QCOMPARE(app.downloads().apiURL(), app.tunoraAPIURL());
    QVERIFY(app.library().repository());
    // The Auto Mix and the store's recommendations share one client, made only with its host.
    QCOMPARE(bool(app.library().recommendationsRepository()), dictionary.contains("RecommendationsAPIHost"));
    // Building the app starts no load of the library by itself.
    QCOMPARE(app.library().state().status(), LoadState::Status::Idle);
    // The player finds songs through the store; nothing is known before the first load.
    QVERIFY(app.player().downloadManager());
    QVERIFY(app.player().catalogProvider());
    QCOMPARE(app.player().catalogProvider()(), app.library().knownSongs());
    QVERIFY(!app.player().current());

    // The download store works with the app's one session, over the sign-in client; a key that
    // names no https host leaves the client unconfigured and nobody signed in.
    QVERIFY(app.authSession());
    // The cast gives both sides of the comparison one pointer type; what counts is that they are
    // the same object.
    QCOMPARE(app.authSession().get(), static_cast<AuthSession *>(&app.clerkAuthSession()));
    QCOMPARE(app.clerk().isConfigured(), dictionary.value("ClerkPublishableKey").toString() == "pk_test_Y2xlcmsuZXhhbXBsZS5vcmck");
    QVERIFY(!app.authSession()->isSignedIn());
    QVERIFY(!app.clerkAuthSession().isAuthenticationPresented());
    // The store hands out a weak reference; had the session expired, lock() would give null and
    // the comparison would fail.
    QCOMPARE(app.downloads().auth().lock().get(), app.authSession().get());
    // With a web API host the views count plays through a service of their own, apart from the
    // telemetry's; without one there is neither.
    const auto *telemetry = dynamic_cast<const WorkerPlaybackTelemetry *>(app.player().telemetry());
    // The cast gives null both for no telemetry and for telemetry of another type, so this one
    // check covers both.
    QCOMPARE(bool(telemetry), !tunoraAPIURL.isEmpty());
    QCOMPARE(bool(app.analytics()), !tunoraAPIURL.isEmpty());
    // Both pointers were just compared with the same flag, and a mismatch would have left the
    // test, so telemetry is not null in here.
    if (app.analytics()) {
        QVERIFY(app.analytics() != &telemetry->analytics());
        QCOMPARE(app.analytics()->apiURL(), *app.tunoraAPIURL());
        QCOMPARE(telemetry->analytics().apiURL(), *app.tunoraAPIURL());
    }
    // The library state reaches the web API only when there is one; nobody is signed in yet.
    QCOMPARE(app.libraryController().hasRepository(), !tunoraAPIURL.isEmpty());
    // The factory QML calls for its singleton must hand back the app's own controller, not make a
    // second one.
    QCOMPARE(LibraryController::create(nullptr, nullptr), &app.libraryController());
    QVERIFY(app.libraryController().currentUser().isEmpty());
}

void CompositionTest::picturesComeFromTheAppsCache()
{
    QTemporaryDir folder;
    {
        // The inner block ends the first app before the next is made, so the shared cache has to
        // change hands within one process.
        TunoraApp app(AppConfiguration::fallback(), {folder.filePath("pictures"), folder.filePath("downloads"), folder.filePath("defaults.json")});
        QCOMPARE(&ImageCache::shared(), &app.imageCache());
        QCOMPARE(app.imageCache().directory(), folder.filePath("pictures"));
    }
    // Once the app is gone no view may reach its cache.
    QTemporaryDir other;
    TunoraApp next(AppConfiguration::fallback(), {other.filePath("pictures"), other.filePath("downloads"), other.filePath("defaults.json")});
    QCOMPARE(&ImageCache::shared(), &next.imageCache());
}

void CompositionTest::downloadsLiveInTheDocumentsFolder_data()
{
    QTest::addColumn<QByteArray>("userDirs");
    QTest::addColumn<QString>("documents");

    QTest::addRow("no user folders set") << QByteArray() << QStringLiteral("Documents");
    // The $HOME in the file stands for the test's own home, so the downloads belong in
    // Dokumente/TunoraDownloads below it.
    QTest::addRow("documents folder in the user's language")
        << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n") << QStringLiteral("Dokumente");
}

void CompositionTest::downloadsLiveInTheDocumentsFolder()
{
    QFETCH(QByteArray, userDirs);
    QFETCH(QString, documents);

    QTemporaryDir home;
    // An empty value writes no file at all, which is the case of a user without configured
    // folders.
    if (!userDirs.isEmpty()) {
        QVERIFY(QDir(home.path()).mkpath(".config"));
        QFile file(home.filePath(".config/user-dirs.dirs"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(userDirs);
    }
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // A value left from the real session would point the lookup away from the .config folder below
    // the test's home.
    qunsetenv("XDG_CONFIG_HOME");
    // Only the result is kept here; it is compared after the environment is restored, so a failure
    // cannot leave later tests with the wrong home.
    const QString downloads = TunoraApp::defaultFolders().downloads;
    qputenv("HOME", savedHome);
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing; unset must go back to unset.
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);

    QCOMPARE(downloads, QDir(home.path()).filePath(documents + "/TunoraDownloads"));
}

void CompositionTest::registersTheBundledFonts_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("registered");

    QTest::addRow("none") << QStringList{} << QStringList{};
    // The brand face comes first by its fixed name and again from the scan of the folder.
    QTest::addRow("brand face twice")
        << QStringList{"Inter.ttf", "kawaii_rt_mona.ttf"}
        << QStringList{"kawaii_rt_mona.ttf", "Inter.ttf", "kawaii_rt_mona.ttf"};
    // Of four files the two dingbats are dropped. The brand face in the subfolder is listed once,
    // by the scan, since the fixed names are looked for only in the top folder.
    QTest::addRow("dingbats in any case, anywhere")
        << QStringList{"ZapfDingbats.ttf", "Fonts/DINGBATS-Extra.ttf", "Fonts/Serif.ttf", "Fonts/KawaiiRT-Words.ttf"}
        << QStringList{"Fonts/KawaiiRT-Words.ttf", "Fonts/Serif.ttf"};
    QTest::addRow("only TrueType files")
        << QStringList{"Logo.otf", "notes.txt", "KawaiiRT-Words.ttf"}
        << QStringList{"KawaiiRT-Words.ttf", "KawaiiRT-Words.ttf"};
    // Two files give four entries: first the fixed names in their own order, words before Mona,
    // then the scan in the order of the file names.
    QTest::addRow("fixed names in their order")
        << QStringList{"KawaiiRT-Mona.ttf", "kawaii_rt_words.ttf"}
        << QStringList{"kawaii_rt_words.ttf", "KawaiiRT-Mona.ttf", "KawaiiRT-Mona.ttf", "kawaii_rt_words.ttf"};
}

void CompositionTest::registersTheBundledFonts()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, registered);

    QTemporaryDir folder;
    const QDir resources(folder.path());
    for (const QString &file : files)
        touch(resources, file);

    // The order counts as well as the content, because QCOMPARE compares the lists entry by entry.
    QStringList expected;
    for (const QString &file : registered)
        expected << resources.filePath(file);
    QCOMPARE(registerBundledFonts(resources), expected);
}

void CompositionTest::namesTheInterfaceFontByItsFamily_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("generic");
    QTest::addRow("generic sans") << "Sans Serif" << true;
    QTest::addRow("generic monospace") << "Monospace" << true;
    // Asks this machine what the generic name resolves to; that name is already a real family and
    // must stay unchanged.
    QTest::addRow("a real family") << QFontInfo(QFont(QStringLiteral("Sans Serif"))).family() << false;
}

// The desktop's font draws as before: the same face, size, weight and slant, only named by its
// own family.
void CompositionTest::namesTheInterfaceFontByItsFamily()
{
    QFETCH(QString, family);
    QFETCH(bool, generic);
    const QFont original = QGuiApplication::font();
    QFont desktop(family);
    // Size, weight and slant all differ from a default QFont's, so losing one of them would show.
    desktop.setPixelSize(13);
    desktop.setWeight(QFont::Medium);
    desktop.setItalic(true);
    QGuiApplication::setFont(desktop);
    // Taken before the call, as the record of the face the requested name really draws with.
    const QFontInfo before(desktop);

    resolveInterfaceFontFamily();
    const QFont after = QGuiApplication::font();
    QGuiApplication::setFont(original);
    // A generic name has to be replaced, and a real family has to be left alone.
    QCOMPARE(after.family() != family, generic);
    QCOMPARE(after.family(), before.family());
    const QFontInfo drawn(after);
    QCOMPARE(drawn.family(), before.family());
    QCOMPARE(drawn.styleName(), before.styleName());
    QCOMPARE(after.pixelSize(), 13);
    QCOMPARE(after.weight(), QFont::Medium);
    QVERIFY(after.italic());
}

void CompositionTest::drawsInSoftwareWithoutAGraphicsDevice_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<bool>("software");
    QTest::newRow("no device") << QStringList{} << QStringList{} << true;
    // Creates dev/dri without a card or render node in it: the folder alone does not count as a
    // device.
    QTest::newRow("an empty dri folder") << QStringList{"dri/by-path/x"} << QStringList{} << true;
    QTest::newRow("a render node") << QStringList{"dri/renderD128"} << QStringList{} << false;
    QTest::newRow("a card node only") << QStringList{"dri/card0"} << QStringList{} << false;
    QTest::newRow("the NVIDIA driver's node") << QStringList{"nvidiactl"} << QStringList{} << false;
    // The value of the variable decides, not its presence: 1 asks for software in spite of the
    // device, 0 leaves the device in use.
    QTest::newRow("a device, software asked for") << QStringList{"dri/renderD128"} << QStringList{"LIBGL_ALWAYS_SOFTWARE=1"} << true;
    QTest::newRow("a device, software turned off") << QStringList{"dri/renderD128"} << QStringList{"LIBGL_ALWAYS_SOFTWARE=0"} << false;
    // A backend the user chose is left to stand, even where no device is found.
    QTest::newRow("no device, the user's backend") << QStringList{} << QStringList{"QT_QUICK_BACKEND=rhi"} << false;
    QTest::newRow("no device, the user's graphics API") << QStringList{} << QStringList{"QSG_RHI_BACKEND=opengl"} << false;
    QTest::newRow("the user's backend beats the software flag")
        << QStringList{} << QStringList{"LIBGL_ALWAYS_SOFTWARE=1", "QT_QUICK_BACKEND=rhi"} << false;
}

void CompositionTest::drawsInSoftwareWithoutAGraphicsDevice()
{
    QFETCH(QStringList, devices);
    QFETCH(QStringList, variables);
    QFETCH(bool, software);
    QTemporaryDir dev;
    for (const QString &device : devices)
        touch(QDir(dev.path()), device);
    // Starts empty, so the variables of the machine running the test have no influence on the
    // result.
    QProcessEnvironment environment;
    for (const QString &variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    QCOMPARE(prefersSoftwareRenderer(environment, dev.path()), software);
}

QTEST_MAIN(CompositionTest)
#include "tst_composition.moc"
