/*
 * Tests PictureDecoder in two stages: readingFor by arithmetic alone, from sizes with no file, and
 * decode end to end, on a picture written to a temporary folder and read back. Rows of data drive
 * both, each giving the frame to fill and the result expected. For the second stage, bands paints
 * known colours before the file is written and bandAt recognises them in the decoded picture, so a
 * wrong crop or turn shows even where the size is right.
 */
#include "PictureDecoder.h"

#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace tunora;

namespace {

// Three upright bands from left to right: red, blue, green.
QImage bands(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int third = size.width() / 3;
    painter.fillRect(0, 0, third, size.height(), Qt::red);
    // The middle band takes the remainder of the division, so no column is left unpainted: 1600
    // gives 533, 534 and 533.
    painter.fillRect(third, 0, size.width() - 2 * third, size.height(), Qt::blue);
    painter.fillRect(size.width() - third, 0, third, size.height(), Qt::green);
    return image;
}

enum class Band { Red, Blue, Green, None };

// The thresholds leave room for the small shifts of JPEG and scaling, while a blend of two bands
// at their border gives None.
Band bandAt(const QImage &image, int x, int y)
{
    const QColor colour = image.pixelColor(x, y);
    if (colour.red() > 200 && colour.green() < 60 && colour.blue() < 60)
        return Band::Red;
    if (colour.blue() > 200 && colour.red() < 60 && colour.green() < 60)
        return Band::Blue;
    if (colour.green() > 200 && colour.red() < 60 && colour.blue() < 60)
        return Band::Green;
    return Band::None;
}

} // namespace

// Pictures are read at the size they are shown: the part of a picture a frame shows, scaled to the
// frame's pixels before the reader decodes it, whatever the file's shape, format or orientation.
class PictureDecoderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs each test with the function of the same name ending in _data and runs the test
    // once per row.
    void readsThePartShownAtTheFramesPixels_data();
    void readsThePartShownAtTheFramesPixels();
    void decodesNoMoreThanIsShown_data();
    void decodesNoMoreThanIsShown();
};

// The clip is in the pixels of the stored picture, before any turn. An empty clip means the whole
// picture, an empty scaled size no scaling.
void PictureDecoderTest::readsThePartShownAtTheFramesPixels_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("transformation");
    QTest::addColumn<QSize>("fill");
    QTest::addColumn<QRect>("clip");
    QTest::addColumn<QSize>("scaled");

    // An int, because the values of a row must match their column's type exactly; the test turns
    // it back into flags.
    const int none = QImageIOHandler::TransformationNone;
    // The frame's shape at full height takes 400 * 320 / 220 = 582 columns, centred at (1600 -
    // 582) / 2 = 509.
    QTest::addRow("an event's picture in Home's card")
        << QSize(1600, 400) << none << QSize(320, 220) << QRect(509, 0, 582, 400) << QSize(320, 220);
    QTest::addRow("an article's picture in a news card")
        << QSize(1280, 720) << none << QSize(300, 180) << QRect(40, 0, 1200, 720) << QSize(300, 180);
    // Wider than the picture, this frame cuts rows instead: 1280 * 300 / 1200 = 320, starting at
    // (720 - 320) / 2 = 200.
    QTest::addRow("an article's picture in an event's band")
        << QSize(1280, 720) << none << QSize(1200, 300) << QRect(0, 200, 1280, 320) << QSize(1200, 300);
    QTest::addRow("a cover in a square, whole") << QSize(600, 600) << none << QSize(160, 160) << QRect() << QSize(160, 160);
    // The part shown, 582 x 400, has fewer pixels than the 640 x 440 frame, so it is cropped but
    // not scaled.
    QTest::addRow("at twice the pixels, the part at its own size")
        << QSize(1600, 400) << none << QSize(640, 440) << QRect(509, 0, 582, 400) << QSize();
    QTest::addRow("smaller than its frame, never enlarged")
        << QSize(100, 100) << none << QSize(320, 220) << QRect(0, 15, 100, 69) << QSize();
    // Clip and scaled size swap their axes, since both apply before the turn that makes the
    // picture 1600 x 400.
    QTest::addRow("turned on its side by its file")
        << QSize(400, 1600) << int(QImageIOHandler::TransformationRotate90) << QSize(320, 220) << QRect(0, 509, 400, 582)
        << QSize(220, 320);
    QTest::addRow("mirrored by its file") << QSize(1600, 400) << int(QImageIOHandler::TransformationMirror)
                                          << QSize(320, 220) << QRect(509, 0, 582, 400) << QSize(320, 220);
    QTest::addRow("no frame yet") << QSize(1600, 400) << none << QSize() << QRect() << QSize();
    QTest::addRow("a size the file does not tell") << QSize() << none << QSize(320, 220) << QRect() << QSize();
}

void PictureDecoderTest::readsThePartShownAtTheFramesPixels()
{
    QFETCH(QSize, stored);
    QFETCH(int, transformation);
    QFETCH(QSize, fill);
    QFETCH(QRect, clip);
    QFETCH(QSize, scaled);
    const PictureDecoder::Reading reading =
        PictureDecoder::readingFor(stored, QImageIOHandler::Transformations(transformation), fill);
    QCOMPARE(reading.clip, clip);
    QCOMPARE(reading.scaled, scaled);
}

void PictureDecoderTest::decodesNoMoreThanIsShown_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("turned");
    QTest::addColumn<QSize>("fill");
    QTest::addColumn<qreal>("blurRadius");
    QTest::addColumn<QSize>("decoded");

    // The middle band of a 1600 x 400 picture spans 533-1066; a 320 x 220 card shows 509-1090.
    QTest::addRow("an event's JPEG in Home's card") << QByteArray("jpg") << QSize(1600, 400) << false << QSize(320, 220)
                                                    << 0.0 << QSize(320, 220);
    QTest::addRow("the same, turned by its file") << QByteArray("jpg") << QSize(1600, 400) << true << QSize(320, 220) << 0.0
                                                  << QSize(320, 220);
    QTest::addRow("a PNG, whose reader crops after decoding")
        << QByteArray("png") << QSize(1600, 400) << false << QSize(320, 220) << 0.0 << QSize(320, 220);
    QTest::addRow("a small picture, never enlarged")
        << QByteArray("jpg") << QSize(100, 100) << false << QSize(320, 220) << 0.0 << QSize(100, 69);
    // The size keeps the picture's own 4:1 shape, not the frame's, as nothing is cropped.
    QTest::addRow("blurred: the whole picture, small")
        << QByteArray("jpg") << QSize(1600, 400) << false << QSize(320, 220) << 12.0 << QSize(48, 12);
}

void PictureDecoderTest::decodesNoMoreThanIsShown()
{
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QFETCH(bool, turned);
    QFETCH(QSize, fill);
    QFETCH(qreal, blurRadius);
    QFETCH(QSize, decoded);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picture.") + QString::fromLatin1(format));
    QImageWriter writer(path, format);
    QImage stored = bands(size);
    if (turned) {
        // Kept on its side, with the turn that shows it upright in its file.
        stored = stored.transformed(QTransform().rotate(-90));
        // The file now holds 400 x 1600 pixels with the bands stacked, so a row of the decoded
        // picture crosses all three colours only if the turn is applied.
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
    }
    writer.setQuality(95);
    QVERIFY2(writer.write(stored), qPrintable(writer.errorString()));

    const QImage image = PictureDecoder::decode(path, fill, blurRadius);
    QCOMPARE(image.size(), decoded);
    // The places checked below suit a full-size crop only: in the 100 x 69 picture, column 20 is
    // still red.
    if (blurRadius > 0 || decoded.width() < fill.width())
        return;
    // The part shown, upright: the middle band with the inner edges of the others.
    const int middle = image.height() / 2;
    // At 320 wide, each outer band keeps about 13 columns (24 * 320 / 582), so 2 is red and 20
    // already blue. Had the whole picture been squeezed into the frame, red would reach past
    // column 100.
    QCOMPARE(bandAt(image, 2, middle), Band::Red);
    QCOMPARE(bandAt(image, 20, middle), Band::Blue);
    QCOMPARE(bandAt(image, image.width() / 2, 2), Band::Blue);
    QCOMPARE(bandAt(image, image.width() - 21, middle), Band::Blue);
    QCOMPARE(bandAt(image, image.width() - 3, middle), Band::Green);
}

// Painting plain rectangles into a QImage needs no window system, so a core application is enough.
QTEST_GUILESS_MAIN(PictureDecoderTest)
#include "tst_picturedecoder.moc"
