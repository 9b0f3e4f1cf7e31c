/*
 * Checks the rewriting of picture addresses and the making of brand icon addresses by comparing
 * whole URLs as text. Qt Test calls each slot ending in _data first, then runs the slot of the
 * same name once for each row it added, and QFETCH reads the columns by name. The picture rows go
 * through the static RemoteImageUrls functions and then through RemoteImageSources objects, which
 * must reach the same results. The icon rows go through BrandIcons, and a last slot checks the
 * form of the icon URLs. No state is shared between rows, as each run builds its own objects.
 */
#include "BrandIcons.h"
#include "RemoteImageUrls.h"

#include <QSignalSpy>
#include <QTest>

using namespace tunora;

// Picture addresses: the image service's size and blur rewriting, and the brand icons' addresses.
class ImageAddressesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rewritesImageServiceAddresses_data();
    void rewritesImageServiceAddresses();
    void brandIconSlugs_data();
    void brandIconSlugs();
    void brandIconAddressesAreHttpsOnTheIconService();
};

void ImageAddressesTest::rewritesImageServiceAddresses_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("targetPixels");
    QTest::addColumn<bool>("transformable");
    QTest::addColumn<QString>("sharp");
    QTest::addColumn<QString>("blurred");

    const QString upload = QStringLiteral("https://res.cloudinary.com/tunora/image/upload/v17/covers/a.jpg");
    // The requested width has a floor of 120, so 90 becomes w_120. The blurred address takes no
    // size from the caller and stays at w_48 in every rewritten row.
    QTest::addRow("small width is raised to 120")
        << upload << 90 << true << "https://res.cloudinary.com/tunora/image/upload/q_auto:eco,w_120/v17/covers/a.jpg"
        << "https://res.cloudinary.com/tunora/image/upload/e_blur:1000,q_15,w_48/v17/covers/a.jpg";
    QTest::addRow("width 120 stays")
        << upload << 120 << true << "https://res.cloudinary.com/tunora/image/upload/q_auto:eco,w_120/v17/covers/a.jpg"
        << "https://res.cloudinary.com/tunora/image/upload/e_blur:1000,q_15,w_48/v17/covers/a.jpg";
    QTest::addRow("width 400")
        << upload << 400 << true << "https://res.cloudinary.com/tunora/image/upload/q_auto:eco,w_400/v17/covers/a.jpg"
        << "https://res.cloudinary.com/tunora/image/upload/e_blur:1000,q_15,w_48/v17/covers/a.jpg";
    // A negative size meets the same floor: -5 gives w_120, never a negative width in the address.
    QTest::addRow("negative width")
        << upload << -5 << true << "https://res.cloudinary.com/tunora/image/upload/q_auto:eco,w_120/v17/covers/a.jpg"
        << "https://res.cloudinary.com/tunora/image/upload/e_blur:1000,q_15,w_48/v17/covers/a.jpg";
    // Pins down that the parameters go in after each "/image/upload/" in the path, not just after
    // the first.
    QTest::addRow("both occurrences rewritten")
        << "https://res.cloudinary.com/t/image/upload/x/image/upload/a.png" << 200 << true
        << "https://res.cloudinary.com/t/image/upload/q_auto:eco,w_200/x/image/upload/q_auto:eco,w_200/a.png"
        << "https://res.cloudinary.com/t/image/upload/e_blur:1000,q_15,w_48/x/image/upload/e_blur:1000,q_15,w_48/a.png";
    QTest::addRow("query and fragment kept")
        << "https://res.cloudinary.com/t/image/upload/a.png?v=2#f" << 300 << true
        << "https://res.cloudinary.com/t/image/upload/q_auto:eco,w_300/a.png?v=2#f"
        << "https://res.cloudinary.com/t/image/upload/e_blur:1000,q_15,w_48/a.png?v=2#f";
    QTest::addRow("encoded characters kept as written")
        << "https://res.cloudinary.com/t/image/upload/My%20Cover%C3%A9.png" << 300 << true
        << "https://res.cloudinary.com/t/image/upload/q_auto:eco,w_300/My%20Cover%C3%A9.png"
        << "https://res.cloudinary.com/t/image/upload/e_blur:1000,q_15,w_48/My%20Cover%C3%A9.png";
    // From here on the rows are not transformable, and both addresses must come back exactly as
    // they went in. The blurred column is still filled, since a blurred address exists even when
    // nothing could be rewritten.
    QTest::addRow("service host without an upload path")
        << "https://res.cloudinary.com/t/video/upload/a.mp4" << 300 << false
        << "https://res.cloudinary.com/t/video/upload/a.mp4" << "https://res.cloudinary.com/t/video/upload/a.mp4";
    // The upload marker counts only in the path. A search over the whole address text would
    // wrongly accept this row.
    QTest::addRow("upload path only in the query")
        << "https://res.cloudinary.com/t/a.png?p=/image/upload/" << 300 << false
        << "https://res.cloudinary.com/t/a.png?p=/image/upload/" << "https://res.cloudinary.com/t/a.png?p=/image/upload/";
    QTest::addRow("upload path in another letter case")
        << "https://res.cloudinary.com/t/Image/Upload/a.png" << 300 << false
        << "https://res.cloudinary.com/t/Image/Upload/a.png" << "https://res.cloudinary.com/t/Image/Upload/a.png";
    QTest::addRow("another host")
        << "https://images.example.org/image/upload/a.png" << 300 << false
        << "https://images.example.org/image/upload/a.png" << "https://images.example.org/image/upload/a.png";
    // The service's host name stands inside this longer one, so a substring test on the host would
    // accept it. The host has to match as a whole.
    QTest::addRow("a host that ends like the service")
        << "https://evil-res.cloudinary.com.example.org/image/upload/a.png" << 300 << false
        << "https://evil-res.cloudinary.com.example.org/image/upload/a.png"
        << "https://evil-res.cloudinary.com.example.org/image/upload/a.png";
    QTest::addRow("local file")
        << "file:///home/u/Documents/TunoraDownloads/artwork/s1.jpg" << 300 << false
        << "file:///home/u/Documents/TunoraDownloads/artwork/s1.jpg"
        << "file:///home/u/Documents/TunoraDownloads/artwork/s1.jpg";
    QTest::addRow("no address") << "" << 300 << false << "" << "";
}

void ImageAddressesTest::rewritesImageServiceAddresses()
{
    QFETCH(QString, input);
    QFETCH(int, targetPixels);
    QFETCH(bool, transformable);
    QFETCH(QString, sharp);
    QFETCH(QString, blurred);

    const QUrl url(input);
    QCOMPARE(RemoteImageUrls::isTransformableImageURL(url), transformable);
    // toEncoded() keeps percent escapes as written, where the default toString() would turn %C3%A9
    // into the letter and hide a change of encoding.
    QCOMPARE(QString::fromUtf8(RemoteImageUrls::sizedImageURL(url, targetPixels).toEncoded()), sharp);
    const auto blurredUrl = RemoteImageUrls::blurredImageURL(url);
    // Presence depends on the address being non-empty, not on it being transformable: the local
    // file row has a blurred address, and only the "no address" row has none.
    QCOMPARE(blurredUrl.has_value(), !blurred.isEmpty());
    if (blurredUrl)
        QCOMPARE(QString::fromUtf8(blurredUrl->toEncoded()), blurred);

    // What a picture's layers load follows its address and size in either order of change, also
    // as QML makes it (the values set before it is complete), and goes with the address.
    const auto expect = [&](const RemoteImageSources &sources) {
        QCOMPARE(sources.hasAddress(), !url.isEmpty());
        QCOMPARE(QString::fromUtf8(sources.sized().toEncoded()), sharp);
        QCOMPARE(QString::fromUtf8(sources.blurred().toEncoded()), blurred);
    };
    RemoteImageSources addressFirst;
    addressFirst.setUrl(url);
    addressFirst.setTargetPixels(targetPixels);
    expect(addressFirst);
    RemoteImageSources sizeFirst;
    // Starts from a different size so that the last call really changes it. For 400 the object
    // goes from 1400 to 400, and a sized address not worked out again would still say w_1400.
    sizeFirst.setTargetPixels(targetPixels + 1000);
    sizeFirst.setUrl(url);
    sizeFirst.setTargetPixels(targetPixels);
    expect(sizeFirst);
    RemoteImageSources made;
    QSignalSpy sizedChanges(&made, &RemoteImageSources::sizedChanged);
    // Stands in for the QML engine, which calls classBegin() before it sets the properties and
    // componentComplete() after. No sizedChanged may come in between, or a half-set picture could
    // start loading at a wrong size.
    made.classBegin();
    made.setUrl(url);
    made.setTargetPixels(targetPixels);
    QCOMPARE(sizedChanges.size(), 0);
    made.componentComplete();
    expect(made);
    // The pixel size stays set here, so clearing the address alone must empty both layers.
    made.setUrl(QUrl());
    QVERIFY(!made.hasAddress());
    QVERIFY(made.sized().isEmpty());
    QVERIFY(made.blurred().isEmpty());
}

// An empty slug means that the label has no icon.
void ImageAddressesTest::brandIconSlugs_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("slug");

    QTest::addRow("mixed case") << "YouTube" << "youtube";
    QTest::addRow("trailing line feed") << "instagram\n" << "instagram";
    QTest::addRow("spaces and tabs around") << " \tSpotify  " << "spotify";
    // Both names of this service lead to one slug, "x".
    QTest::addRow("twitter") << "TWITTER" << "x";
    QTest::addRow("x") << "X" << "x";
    QTest::addRow("apple music, one space") << "Apple Music" << "applemusic";
    QTest::addRow("applemusic") << "AppleMusic" << "applemusic";
    QTest::addRow("facebook") << "facebook" << "facebook";
    QTest::addRow("tiktok") << "TikTok" << "tiktok";
    QTest::addRow("soundcloud") << "SoundCloud" << "soundcloud";
    QTest::addRow("snapchat") << "snapchat" << "snapchat";
    QTest::addRow("linkedin") << "LinkedIn" << "linkedin";
    QTest::addRow("whatsapp") << "WhatsApp" << "whatsapp";
    QTest::addRow("telegram") << "telegram" << "telegram";
    QTest::addRow("pinterest") << "Pinterest" << "pinterest";
    // Space is trimmed at the ends but not collapsed inside, so two spaces miss the match that one
    // space makes.
    QTest::addRow("apple music, two spaces") << "apple  music" << "";
    QTest::addRow("website") << "Website" << "";
    QTest::addRow("web") << "web" << "";
    QTest::addRow("site") << "site" << "";
    QTest::addRow("empty") << "" << "";
    // A label with path characters is refused as a whole, not cut down to the known name in it,
    // because the slug becomes part of the URL's path.
    QTest::addRow("a path in the label") << "../youtube" << "";
    QTest::addRow("a slug with a slash") << "youtube/fff" << "";
}

void ImageAddressesTest::brandIconSlugs()
{
    QFETCH(QString, label);
    QFETCH(QString, slug);

    QCOMPARE(BrandIcons::iconSlug(label).value_or(QString()), slug);
    const auto url = BrandIcons::iconURL(label);
    // value_or() above makes a missing slug and an empty one look alike. This line makes sure that
    // such a label yields no URL at all.
    QCOMPARE(url.has_value(), !slug.isEmpty());
    if (url)
        QCOMPARE(url->toString(), QStringLiteral("https://cdn.simpleicons.org/%1/fff").arg(slug));
}

void ImageAddressesTest::brandIconAddressesAreHttpsOnTheIconService()
{
    // These are the distinct slugs of the table above, used here as labels: each must be accepted
    // as its own name.
    for (const QString label : {"youtube", "instagram", "x", "facebook", "spotify", "tiktok", "applemusic",
                                "soundcloud", "snapchat", "linkedin", "whatsapp", "telegram", "pinterest"}) {
        // A name without an icon would throw std::bad_optional_access here.
        const QUrl url = BrandIcons::iconURL(label).value();
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), QStringLiteral("cdn.simpleicons.org"));
        // "/youtube/fff" has two slashes, one before the slug and one before the colour. A third
        // would mean that a slug brought its own.
        QCOMPARE(url.path().count(QLatin1Char('/')), 2);
    }
}

QTEST_GUILESS_MAIN(ImageAddressesTest)
#include "tst_imageaddresses.moc"
