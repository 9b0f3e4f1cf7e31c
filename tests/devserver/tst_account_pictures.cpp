/*
 * Compares avatar files that were generated beforehand with the seed they came from, reading both
 * from disk without starting a server. The data folder comes from the TUNORA_DEVSERVER_DATA
 * environment variable and the seed folder from TUNORA_SEED_DIR, fixed at build time. One test
 * looks for files shared byte for byte, another redraws the avatars with CoverPainter and measures
 * how far the stored JPEGs are from them. The last one feeds DemoSeed::load a temporary folder
 * with a users.json written by the test and expects it to throw.
 */
#include "CoverPainter.h"
#include "DemoSeed.h"
#include "TestFiles.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <stdexcept>

using namespace tunora::devserver;
using tunora::test::readFile;
using tunora::test::writeFile;

namespace {

// The mean difference of two pictures of one size, 0 to 255 a channel; 255 when the sizes differ.
double meanDifference(const QImage &first, const QImage &second)
{
    // Two null images have equal sizes, so the null check is what keeps the division at the end
    // from being by zero. The 255 returned here makes a file that did not load fail the
    // kSamePicture check.
    if (first.size() != second.size() || first.isNull())
        return 255;
    // Both become 32-bit pixels first, because the loop reads each scan line as QRgb whatever
    // format the decoder or the painter produced.
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    qint64 total = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            total += std::abs(qRed(rowA[x]) - qRed(rowB[x])) + std::abs(qGreen(rowA[x]) - qGreen(rowB[x]))
                + std::abs(qBlue(rowA[x]) - qBlue(rowB[x]));
        }
    }
    // Three channels a pixel: in a 2 x 1 picture where one red value differs by 30 and the rest
    // agree, this is 30 / (3 * 2 * 1) = 5, still the same picture under kSamePicture.
    return double(total) / (3.0 * a.width() * a.height());
}

// Well above what the catalogue's JPEG encoding changes in a picture, well below two avatars apart.
constexpr double kSamePicture = 6;

} // namespace

// The pictures of the demo's sign-in accounts, as the devserver serves them from its data: each
// account's own, drawn with its own initials.
class AccountPicturesTest : public QObject {
    Q_OBJECT

    QDir m_data{qEnvironmentVariable("TUNORA_DEVSERVER_DATA")};

    // Text that does not parse gives an empty array, which the withPicture check then turns into a
    // failure.
    QJsonArray servedAccounts() const
    {
        return QJsonDocument::fromJson(readFile(m_data.filePath(QStringLiteral("users.json")))).array();
    }

private Q_SLOTS:
    void everyPictureIsTheAccountsOwn()
    {
        // The key is the whole file as Base64, so arbitrary bytes fit a QString and two files
        // match when their bytes do.
        QHash<QString, QString> owners; // avatar file -> who it shows
        const DemoSeed seed = DemoSeed::load(QStringLiteral(TUNORA_SEED_DIR));
        for (const SeedArtist &artist : seed.artists)
            owners.insert(readFile(m_data.filePath(QStringLiteral("media/avatars/%1.jpg").arg(artist.id))).toBase64(),
                          QStringLiteral("artist ") + artist.slug);
        // An artist's empty avatar file would have been stored under this key.
        QVERIFY(!owners.contains(QByteArray().toBase64()));

        int withPicture = 0;
        for (const QJsonValue &value : servedAccounts()) {
            const QJsonObject account = value.toObject();
            const QString id = account.value("id").toString();
            if (!account.value("image_url").isString())
                continue;
            ++withPicture;
            const QString path = account.value("image_url").toString();
            QVERIFY2(path.startsWith(QLatin1String("/media/avatars/")), qPrintable(id));
            // Without its leading slash the path is relative: "/media/avatars/a.jpg" becomes
            // "media/avatars/a.jpg" inside m_data. QDir::filePath would return a path with the
            // slash unchanged, as an absolute one.
            const QByteArray picture = readFile(m_data.filePath(path.mid(1)));
            QVERIFY2(picture.startsWith("\xFF\xD8"), qPrintable(id + QStringLiteral(": no picture at ") + path));
            const QString owner = owners.value(picture.toBase64());
            // An unknown picture gives an empty owner. The account is inserted after this check,
            // so a later account with the same bytes is reported against it.
            QVERIFY2(owner.isEmpty(), qPrintable(QStringLiteral("%1 shows the picture of %2").arg(id, owner)));
            owners.insert(picture.toBase64(), QStringLiteral("account ") + id);
        }
        // The demo account has a picture; kalisa shows the app's own initials instead.
        QVERIFY(withPicture >= 1);
    }

    void picturesShowTheAccountsInitials()
    {
        DemoSeed seed;
        try {
            seed = DemoSeed::load(QStringLiteral(TUNORA_SEED_DIR));
        } catch (const std::exception &error) {
            QFAIL(error.what());
        }
        QVERIFY(!seed.accounts.isEmpty());
        for (const SeedAccount &account : seed.accounts) {
            const QImage served(m_data.filePath(QStringLiteral("media/avatars/") + account.avatarFile));
            const double own = meanDifference(served, CoverPainter::accountAvatar(account));
            QVERIFY2(own < kSamePicture, qPrintable(QStringLiteral("%1: %2 from its own picture").arg(account.id).arg(own)));
            // A picture of other initials on the same colours is far from it.
            SeedAccount renamed = account;
            renamed.name = QStringLiteral("Zed Quill");
            QVERIFY(meanDifference(served, CoverPainter::accountAvatar(renamed)) > kSamePicture);
        }
        QCOMPARE(seed.accounts.first().name, QStringLiteral("Ada Uwase"));
    }

    // The generator refuses a seed whose account would show a picture that is not its own.
    void seedRefusesAPictureOfAnother_data()
    {
        QTest::addColumn<QString>("imageUrl");
        QTest::addColumn<QString>("complaint");
        const DemoSeed seed = DemoSeed::load(QStringLiteral(TUNORA_SEED_DIR));
        // The id is taken from the real seed because the test copies artists.json, so the address
        // belongs to an artist in that folder.
        QTest::addRow("an artist's avatar") << QStringLiteral("/media/avatars/%1.jpg").arg(seed.artists.first().id)
                                            << QStringLiteral("is another's");
        QTest::addRow("another account's") << QStringLiteral("/media/avatars/user_other.jpg")
                                            << QStringLiteral("is another's");
        QTest::addRow("outside the avatars") << QStringLiteral("/media/covers/x.jpg") << QStringLiteral("image_url must be");
        // It has the right prefix, so the part after the prefix is what must be refused.
        QTest::addRow("a climbing name") << QStringLiteral("/media/avatars/../x.jpg") << QStringLiteral("image_url must be");
    }

    void seedRefusesAPictureOfAnother()
    {
        QFETCH(QString, imageUrl);
        QFETCH(QString, complaint);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QDir seedFolder(QStringLiteral(TUNORA_SEED_DIR));
        for (const char *name : {"artists.json", "songs.json"})
            QVERIFY(QFile::copy(seedFolder.filePath(QLatin1String(name)), folder.filePath(QLatin1String(name))));
        // user_other comes with its own address, which gives user_tried something to collide with.
        const QJsonArray accounts{
            QJsonObject{{"id", "user_other"}, {"username", "other"}, {"image_url", "/media/avatars/user_other.jpg"}},
            QJsonObject{{"id", "user_tried"}, {"first_name", "Tried"}, {"image_url", imageUrl}}};
        writeFile(folder.filePath(QStringLiteral("users.json")), QJsonDocument(accounts).toJson());
        try {
            DemoSeed::load(folder.path());
            QFAIL("the seed was taken");
        } catch (const std::runtime_error &error) {
            const QString message = QString::fromUtf8(error.what());
            // The message has to name user_tried as well, so a refusal over user_other does not
            // pass.
            QVERIFY2(message.contains(QStringLiteral("user_tried")) && message.contains(complaint), error.what());
        }
    }
};

// Painting text with Qt's fonts needs a GUI application object, which the guiless main does not
// create.
QTEST_MAIN(AccountPicturesTest)
#include "tst_account_pictures.moc"
