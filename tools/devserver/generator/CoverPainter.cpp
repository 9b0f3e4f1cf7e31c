#include "CoverPainter.h"

#include <QCryptographicHash>
#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>

namespace tunora::devserver {

namespace {

struct Palette {
    QColor light;
    QColor dark;
};

Palette paletteFor(const QString &genre)
{
    static const QHash<QString, Palette> palettes{
        {"Afrobeat", {QColor(0xF2994A), QColor(0x9B2335)}},
        {"R&B", {QColor(0xB06AB3), QColor(0x1B1F3B)}},
        {"Pop", {QColor(0xFF6FB5), QColor(0x6A3DE8)}},
        {"Hip Hop", {QColor(0xF5C518), QColor(0x232526)}},
        {"Gospel", {QColor(0xFDEB71), QColor(0x2B5876)}},
        {"Gakondo", {QColor(0xD6A45A), QColor(0x1E4D2B)}},
        {"Amapiano", {QColor(0x38EF7D), QColor(0x11344F)}},
        {"Reggae", {QColor(0xF4D03F), QColor(0x1E7B3A)}},
        {"Electronic", {QColor(0x00C6FF), QColor(0x4A00E0)}},
    };
    return palettes.value(genre, {QColor(0x89A7C2), QColor(0x2C3E50)});
}

// A generator seeded from the text itself, so that every run draws the same picture.
QRandomGenerator generatorFor(const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    quint32 seed = 0;
    for (int i = 0; i < 4; ++i)
        seed = (seed << 8) | quint8(digest.at(i));
    return QRandomGenerator(seed);
}

QColor shifted(const QColor &color, int hueShift)
{
    QColor hsv = color.toHsv();
    const int hue = hsv.hsvHue() < 0 ? 0 : (hsv.hsvHue() + hueShift + 360) % 360;
    return QColor::fromHsv(hue, hsv.hsvSaturation(), hsv.value());
}

QFont font(int pixelSize, int weight)
{
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Initials on a radial gradient of `palette`, with rings placed by `seedText`.
QImage avatar(const QString &seedText, const Palette &palette, const QString &name, int size)
{
    QRandomGenerator random = generatorFor(seedText);
    const int hueShift = random.bounded(-25, 26);

    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient background(QPointF(size * 0.35, size * 0.3), size);
    background.setColorAt(0, shifted(palette.light, hueShift));
    background.setColorAt(1, shifted(palette.dark, hueShift));
    painter.fillRect(image.rect(), background);

    painter.setPen(Qt::NoPen);
    for (int ring = 0; ring < 3; ++ring) {
        painter.setBrush(QColor(255, 255, 255, 18 + 8 * ring));
        const double radius = size * (0.55 - 0.12 * ring);
        painter.drawEllipse(QPointF(size * (0.3 + 0.4 * random.generateDouble()), size * 0.75), radius, radius);
    }

    QString initials;
    for (const QString &word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (initials.size() < 2 && word.at(0).isLetter())
            initials.append(word.at(0).toUpper());
    }
    painter.setPen(QColor(255, 255, 255, 235));
    painter.setFont(font(size * 3 / 8, QFont::Bold));
    painter.drawText(image.rect(), Qt::AlignCenter, initials);
    painter.end();
    return image;
}

} // namespace

QImage CoverPainter::songCover(const SeedSong &song, const QString &artistName, int size)
{
    QRandomGenerator random = generatorFor(song.slug);
    const Palette palette = paletteFor(song.primaryGenre.value_or(QString()));
    const int hueShift = random.bounded(-18, 19);
    const QColor light = shifted(palette.light, hueShift);
    const QColor dark = shifted(palette.dark, hueShift);

    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, size * 0.3, size);
    sky.setColorAt(0, light);
    sky.setColorAt(1, dark);
    painter.fillRect(image.rect(), sky);

    const QPointF sunCentre(size * (0.2 + 0.6 * random.generateDouble()), size * (0.18 + 0.2 * random.generateDouble()));
    const double sunRadius = size * (0.1 + 0.08 * random.generateDouble());
    QRadialGradient glow(sunCentre, sunRadius * 2.6);
    glow.setColorAt(0, QColor(255, 250, 235, 230));
    glow.setColorAt(0.38, QColor(255, 245, 220, 200));
    glow.setColorAt(0.4, QColor(255, 240, 210, 70));
    glow.setColorAt(1, QColor(255, 240, 210, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(sunCentre, sunRadius * 2.6, sunRadius * 2.6);

    // Layers of hills, the farthest first.
    for (int layer = 0; layer < 4; ++layer) {
        const double base = size * (0.5 + 0.1 * layer);
        const double amplitude = size * (0.05 + 0.03 * random.generateDouble());
        const double frequency = (1.5 + 2.0 * random.generateDouble()) * 2 * M_PI / size;
        const double phase = random.generateDouble() * 2 * M_PI;
        QPainterPath hills(QPointF(0, size));
        for (int x = 0; x <= size; x += 4)
            hills.lineTo(x, base + amplitude * std::sin(x * frequency + phase));
        hills.lineTo(size, size);
        hills.closeSubpath();
        QColor fill = dark.darker(110 + 35 * layer);
        fill.setAlpha(150 + 30 * layer);
        painter.setBrush(fill);
        painter.drawPath(hills);
    }

    QLinearGradient shade(0, size * 0.55, 0, size);
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 170));
    painter.fillRect(QRectF(0, size * 0.55, size, size * 0.45), shade);

    const double margin = size * 0.07;
    painter.setPen(QColor(255, 255, 255));
    painter.setFont(font(size / 11, QFont::Bold));
    const QRectF titleBox(margin, size * 0.45, size - 2 * margin, size * 0.4);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, song.title);
    painter.setPen(QColor(255, 255, 255, 210));
    painter.setFont(font(size / 24, QFont::Medium));
    painter.drawText(QRectF(margin, size * 0.86, size - 2 * margin, size * 0.1), Qt::AlignLeft | Qt::AlignVCenter,
                     artistName.toUpper());
    painter.end();
    return image;
}

QImage CoverPainter::artistAvatar(const SeedArtist &artist, int size)
{
    return avatar(artist.slug, paletteFor(artist.genres.value(0)), artist.name, size);
}

QImage CoverPainter::accountAvatar(const SeedAccount &account, int size)
{
    // Seeded from the id, which no artist's slug shares.
    return avatar(QStringLiteral("account/") + account.id, paletteFor(QString()), account.name, size);
}

} // namespace tunora::devserver
