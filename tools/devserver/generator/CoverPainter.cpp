/*
 * Paints pictures with QPainter from seed data: scenes in one of five motifs, song covers and
 * avatars with initials. Each picture seeds a random generator from its own text, settles its
 * colours and then draws from back to front, later shapes covering earlier ones. Helpers take the
 * generator by reference and move the same sequence on, so adding, removing or reordering a random
 * call changes what is drawn after it. Lengths are mainly fractions of the picture's size, which
 * lets a motif fit different formats.
 */
#include "CoverPainter.h"

#include <QConicalGradient>
#include <QCryptographicHash>
#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tunora::devserver {

namespace {

// The two ends of a background gradient: it starts at light and runs to dark.
struct Palette {
    QColor light;
    QColor dark;
};

// Looks the genre up by its exact spelling and case. An unlisted name gets the fallback pair,
// which songs without a genre and account avatars rely on.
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
    // Packs the first four digest bytes with the first one highest: 01 02 03 04 gives 0x01020304.
    // Without the quint8 cast a negative char would be sign-extended and overwrite the bits
    // already gathered.
    quint32 seed = 0;
    for (int i = 0; i < 4; ++i)
        seed = (seed << 8) | quint8(digest.at(i));
    return QRandomGenerator(seed);
}

// Turns the hue by some degrees and keeps saturation and value. Adding 360 before the remainder
// keeps small negative shifts in range: hue 10 shifted by -25 gives 345. A grey has hue -1 and is
// given 0, which does not show because its saturation is 0. The result is opaque whatever the
// alpha of the input.
QColor shifted(const QColor &color, int hueShift)
{
    QColor hsv = color.toHsv();
    const int hue = hsv.hsvHue() < 0 ? 0 : (hsv.hsvHue() + hueShift + 360) % 360;
    return QColor::fromHsv(hue, hsv.hsvSaturation(), hsv.value());
}

// Pixel sizes, unlike points, keep the text's share of the picture independent of the image's
// resolution. Where Inter is not installed Qt substitutes another family, so the lettering can
// differ between machines.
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
    // The upper bound is exclusive, so the shift runs from -25 to 25 degrees. Both ends of the
    // gradient take the same shift and keep their relation.
    const int hueShift = random.bounded(-25, 26);

    // A new QImage has undefined pixels; the background fill below covers all of them before
    // anything translucent is blended on top.
    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The centre lies up and to the left. The farthest corner is about 0.96 sizes away, so the
    // gradient comes close to its dark end only there.
    QRadialGradient background(QPointF(size * 0.35, size * 0.3), size);
    background.setColorAt(0, shifted(palette.light, hueShift));
    background.setColorAt(1, shifted(palette.dark, hueShift));
    painter.fillRect(image.rect(), background);

    painter.setPen(Qt::NoPen);
    // The discs shrink from 0.55 to 0.31 of the size while their alpha rises from 18 to 34, so
    // overlaps build up in faint steps.
    for (int ring = 0; ring < 3; ++ring) {
        painter.setBrush(QColor(255, 255, 255, 18 + 8 * ring));
        const double radius = size * (0.55 - 0.12 * ring);
        painter.drawEllipse(QPointF(size * (0.3 + 0.4 * random.generateDouble()), size * 0.75), radius, radius);
    }

    // Takes the first letter of the first two words that begin with one: "DJ 2 Kay" gives DK.
    // Skipping empty parts makes at(0) valid for doubled spaces, and a name without such a word
    // leaves the picture without text.
    QString initials;
    for (const QString &word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (initials.size() < 2 && word.at(0).isLetter())
            initials.append(word.at(0).toUpper());
    }
    painter.setPen(QColor(255, 255, 255, 235));
    // Multiplied before dividing, since 3 / 8 alone is 0 in integers; a size of 256 gives 96
    // pixels.
    painter.setFont(font(size * 3 / 8, QFont::Bold));
    painter.drawText(image.rect(), Qt::AlignCenter, initials);
    painter.end();
    return image;
}

// The scenes' colours: a night or day sky from light (top) to dark, and an accent for lights.
struct SceneColours {
    QColor top;
    QColor bottom;
    QColor accent;
};

SceneColours sceneColours(QRandomGenerator &random)
{
    static const SceneColours choices[] = {
        {QColor(0x3A1C71), QColor(0x0B0A1A), QColor(0xFFAF7B)}, {QColor(0x0F4C75), QColor(0x06101E), QColor(0x3FE0D0)},
        {QColor(0x7B2342), QColor(0x140812), QColor(0xFFD166)}, {QColor(0x1E5631), QColor(0x07140B), QColor(0xF4D35E)},
        {QColor(0x5B2A86), QColor(0x120A1F), QColor(0xFF6FB5)}, {QColor(0x8A3B12), QColor(0x1A0B05), QColor(0xFFC15E)},
        {QColor(0x1B3B6F), QColor(0x080D1C), QColor(0xF25F5C)}, {QColor(0x2D6A4F), QColor(0x081C15), QColor(0x95D5B2)},
    };
    // The bound follows the table, so a new row needs no other change. Eight rows and 29 hue
    // shifts give 232 combinations.
    const SceneColours &chosen = choices[random.bounded(int(std::size(choices)))];
    const int hueShift = random.bounded(-14, 15);
    return {shifted(chosen.top, hueShift), shifted(chosen.bottom, hueShift), shifted(chosen.accent, hueShift)};
}

// The gradient's axis leans right by 0.15 of the width. Some motifs pass a changed set of colours
// for the sky alone and go on using their own for the rest.
void fillSky(QPainter &painter, const QSizeF &size, const SceneColours &colours)
{
    QLinearGradient sky(0, 0, size.width() * 0.15, size.height());
    sky.setColorAt(0, colours.top);
    sky.setColorAt(1, colours.bottom);
    painter.fillRect(QRectF(QPointF(0, 0), size), sky);
}

// Soft out-of-focus lights scattered over the whole width.
void drawBokeh(QPainter &painter, const QSizeF &size, const QColor &colour, QRandomGenerator &random, int count)
{
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        // Centres stay between 0.05 and 0.65 of the height, which keeps the foot of the picture
        // free for what the motif puts there.
        const QPointF centre(size.width() * random.generateDouble(), size.height() * (0.05 + 0.6 * random.generateDouble()));
        const double radius = size.height() * (0.02 + 0.06 * random.generateDouble());
        QRadialGradient glow(centre, radius);
        QColor inner = i % 3 == 0 ? QColor(255, 255, 255) : colour;
        inner.setAlpha(60 + random.bounded(90));
        QColor outer = inner;
        outer.setAlpha(0);
        glow.setColorAt(0, inner);
        // A third of the alpha is left at 0.7 of the radius: a light of alpha 90 falls to 30 there
        // and to 0 at its rim, so no edge shows.
        glow.setColorAt(0.7, QColor(inner.red(), inner.green(), inner.blue(), inner.alpha() / 3));
        glow.setColorAt(1, outer);
        painter.setBrush(glow);
        painter.drawEllipse(centre, radius, radius);
    }
}

// A crowd's silhouette along the foot: heads, shoulders and a few raised arms. Its people are sized
// by the width too, so that a taller picture (an article's, whose page shows only its lower part)
// shows a crowd below a stage rather than a few heads filling it.
double crowdUnit(const QSizeF &size)
{
    // Height decides only for pictures wider than four to one: 1600 by 900 gives min(900, 400) *
    // 0.07 = 28 pixels, 1600 by 300 gives 21.
    return std::min(size.height(), size.width() / 4) * 0.07;
}

// The crowd takes the lowest 3.7 units, about 104 pixels at 1600 by 900. paintStage places its
// glow by the same value, so the two move together.
double crowdTop(const QSizeF &size)
{
    return size.height() - crowdUnit(size) * 3.7;
}

void drawCrowd(QPainter &painter, const QSizeF &size, const QColor &colour, QRandomGenerator &random)
{
    const double unit = crowdUnit(size);
    const double top = crowdTop(size);
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < 2; ++row) {
        // The second row is darker, stands one unit lower and is drawn over the first, which makes
        // it look nearer.
        QColor fill = colour.darker(row == 0 ? 160 : 260);
        fill.setAlpha(255);
        painter.setBrush(fill);
        const double base = top + unit * row;
        // Starts up to a unit left of the picture and runs a unit past its right edge, so the
        // sides are not left bare. Steps of 1.1 to 1.7 units against shoulders 1.5 wide make many
        // neighbours overlap.
        for (double x = -unit * random.generateDouble(); x < size.width() + unit; x += unit * (1.1 + 0.6 * random.generateDouble())) {
            const double head = unit * (0.38 + 0.1 * random.generateDouble());
            const double y = base + unit * 0.5 * random.generateDouble();
            painter.drawEllipse(QPointF(x, y), head, head * 1.15);
            // As tall as the whole picture, so the body runs off the foot and its lower rounded
            // corners are not seen.
            painter.drawRoundedRect(QRectF(x - unit * 0.75, y + head * 0.9, unit * 1.5, size.height()), unit * 0.5, unit * 0.5);
            if (random.bounded(5) == 0) {
                painter.save();
                // Moving the origin to the shoulder makes the arm turn about it, by up to 15
                // degrees either way. The restore below is needed, or the next person would be
                // drawn in the arm's coordinates.
                painter.translate(x + unit * 0.55, y + head);
                painter.rotate(-15 + 30 * random.generateDouble());
                painter.drawRoundedRect(QRectF(-unit * 0.14, -unit * 2.1, unit * 0.28, unit * 2.2), unit * 0.14, unit * 0.14);
                painter.drawEllipse(QPointF(0, -unit * 2.1), unit * 0.22, unit * 0.26);
                painter.restore();
            }
        }
    }
}

void paintStage(QPainter &painter, const QSizeF &size, const SceneColours &colours, QRandomGenerator &random)
{
    fillSky(painter, size, colours);
    // Beams from lights above the picture, fanned over the whole width.
    const int beams = 5 + random.bounded(4);
    // Each beam starts near the middle of its equal share of the width: with 5 beams over 1000
    // pixels the first starts at 100, give or take 25.
    for (int i = 0; i < beams; ++i) {
        const double from = size.width() * (i + 0.5) / beams + size.width() * 0.05 * (random.generateDouble() - 0.5);
        const double to = from + size.width() * 0.25 * (random.generateDouble() - 0.5);
        const double spread = size.width() * (0.03 + 0.04 * random.generateDouble());
        // Starts just above the picture so that the beam's top edge stays out of sight; it is ten
        // times as wide at the foot as at the top.
        QPainterPath beam(QPointF(from - spread * 0.1, -1));
        beam.lineTo(from + spread * 0.1, -1);
        beam.lineTo(to + spread, size.height());
        beam.lineTo(to - spread, size.height());
        beam.closeSubpath();
        QColor light = i % 2 == 0 ? colours.accent : colours.accent.lighter(140);
        QLinearGradient fade(0, 0, 0, size.height());
        // A gradient stop copies the colour as it is at that moment, so one variable can serve
        // both stops with different alphas.
        light.setAlpha(120);
        fade.setColorAt(0, light);
        light.setAlpha(0);
        fade.setColorAt(0.9, light);
        painter.fillPath(beam, fade);
    }
    drawBokeh(painter, size, colours.accent, random, 18);
    // The stage's glow behind the crowd.
    const double glowTop = crowdTop(size) - size.height() * 0.19;
    // The glow is strongest at its lower end, one unit below the crowd's top, where the figures
    // drawn next largely hide its hard edge.
    const double glowBottom = crowdTop(size) + crowdUnit(size);
    QLinearGradient glow(0, glowTop, 0, glowBottom);
    QColor warm = colours.accent;
    warm.setAlpha(0);
    glow.setColorAt(0, warm);
    warm.setAlpha(150);
    glow.setColorAt(1, warm);
    painter.fillRect(QRectF(0, glowTop, size.width(), glowBottom - glowTop), glow);
    drawCrowd(painter, size, colours.bottom, random);
}

void paintHills(QPainter &painter, const QSizeF &size, const SceneColours &colours, QRandomGenerator &random)
{
    // Runs from a lightened accent down to the scene's top colour, which makes this sky brighter
    // than the plain one.
    fillSky(painter, size, {colours.accent.lighter(115), colours.top, colours.accent});
    const QPointF sunCentre(size.width() * (0.3 + 0.4 * random.generateDouble()), size.height() * (0.3 + 0.1 * random.generateDouble()));
    const double sunRadius = size.height() * 0.12;
    // The gradient spans three sun radii, so the disc ends a third of the way out: the alpha's
    // drop from 220 to 80 between 0.33 and 0.36 draws its edge, and the rest is halo.
    QRadialGradient sun(sunCentre, sunRadius * 3);
    sun.setColorAt(0, QColor(255, 250, 235, 240));
    sun.setColorAt(0.33, QColor(255, 245, 220, 220));
    sun.setColorAt(0.36, QColor(255, 240, 210, 80));
    sun.setColorAt(1, QColor(255, 240, 210, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun);
    painter.drawEllipse(sunCentre, sunRadius * 3, sunRadius * 3);
    // Ranges of hills over the whole width, the farthest first, then a lake along the foot.
    for (int layer = 0; layer < 4; ++layer) {
        const double base = size.height() * (0.45 + 0.09 * layer);
        const double amplitude = size.height() * (0.04 + 0.04 * random.generateDouble());
        const double waves = 2.0 + 4.0 * random.generateDouble();
        const double phase = random.generateDouble() * 2 * M_PI;
        QPainterPath hills(QPointF(0, size.height()));
        // Runs up to one step past the width, so that the ridge reaches the right edge even if the
        // width is no multiple of 4. The curve has 2 to 6 waves over the whole width.
        for (double x = 0; x <= size.width() + 4; x += 4)
            hills.lineTo(x, base + amplitude * std::sin(x / size.width() * waves * 2 * M_PI + phase));
        hills.lineTo(size.width(), size.height());
        hills.closeSubpath();
        // The factors are 180, 145, 110 and 75, and lighter() with less than 100 darkens, so the
        // nearest range is darker than the bottom colour. Alpha rises with it from 200 to 254.
        QColor fill = colours.bottom.lighter(180 - 35 * layer);
        fill.setAlpha(200 + 18 * layer);
        painter.setBrush(fill);
        painter.drawPath(hills);
    }
    QLinearGradient lake(0, size.height() * 0.8, 0, size.height());
    QColor water = colours.accent;
    water.setAlpha(90);
    lake.setColorAt(0, water);
    lake.setColorAt(1, colours.bottom);
    painter.fillRect(QRectF(0, size.height() * 0.8, size.width(), size.height() * 0.2), lake);
    painter.setPen(QPen(QColor(255, 250, 235, 110), std::max(1.0, size.height() * 0.004)));
    // Short strokes within 0.06 of the width from the sun's centre line, all inside the lake,
    // which begins at 0.8 of the height; together they look like its reflection.
    for (int i = 0; i < 14; ++i) {
        const double y = size.height() * (0.83 + 0.15 * random.generateDouble());
        const double x = sunCentre.x() + size.width() * 0.12 * (random.generateDouble() - 0.5);
        const double half = size.width() * (0.01 + 0.03 * random.generateDouble());
        painter.drawLine(QPointF(x - half, y), QPointF(x + half, y));
    }
}

void paintDrums(QPainter &painter, const QSizeF &size, const SceneColours &colours, QRandomGenerator &random)
{
    fillSky(painter, size, {colours.accent.darker(180), colours.bottom, colours.accent});
    drawBokeh(painter, size, colours.accent, random, 10);
    // A row of drums across the width, the nearer ones larger and lower.
    const double height = size.height();
    for (int row = 0; row < 2; ++row) {
        const double scale = row == 0 ? 0.55 : 0.75;
        const double drumWidth = height * 0.42 * scale;
        // A step is at least 1.25 drum widths and a drum at most 1.2, so drums of one row do not
        // overlap. The first may start off the left edge.
        for (double x = -drumWidth * random.generateDouble(); x < size.width(); x += drumWidth * (1.25 + 0.4 * random.generateDouble())) {
            const double w = drumWidth * (0.8 + 0.4 * random.generateDouble());
            const double h = w * (1.3 + 0.4 * random.generateDouble());
            const double top = height * (row == 0 ? 0.38 : 0.55) + height * 0.06 * random.generateDouble();
            const QRectF body(x, top, w, h);
            QLinearGradient wood(body.left(), 0, body.right(), 0);
            // Hue 20 to 39 with limited saturation and value keeps the wood brown whatever the
            // scene's colours are.
            const QColor base = QColor::fromHsv(20 + random.bounded(20), 150 + random.bounded(60), 120 + random.bounded(60));
            wood.setColorAt(0, base.darker(170));
            wood.setColorAt(0.4, base.lighter(120));
            wood.setColorAt(1, base.darker(220));
            // The body narrows by 0.12 of its width on each side towards the foot.
            QPainterPath shape;
            shape.moveTo(body.topLeft());
            shape.lineTo(body.topRight());
            shape.lineTo(body.right() - w * 0.12, body.bottom());
            shape.lineTo(body.left() + w * 0.12, body.bottom());
            shape.closeSubpath();
            painter.setPen(Qt::NoPen);
            painter.fillPath(shape, wood);
            // The lacing that holds the skin.
            painter.setPen(QPen(QColor(240, 225, 190, 190), std::max(1.0, w * 0.025)));
            const int laces = 6;
            for (int i = 0; i < laces; ++i) {
                // The upper ends spread over the full width, the lower ones over the 0.76 left by
                // the taper. For a drum 240 wide the first lace runs from 10 to 51.6 pixels from
                // the left, so it slants inwards.
                const double a = body.left() + w * (i + 0.25) / laces;
                const double b = body.left() + w * 0.12 + (w * 0.76) * (i + 0.75) / laces;
                painter.drawLine(QPointF(a, body.top() + h * 0.08), QPointF(b, body.top() + h * 0.55));
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(235, 215, 180));
            // Centred on the body's top edge and drawn after it, so the ellipse hides that
            // straight edge and reads as the drum's skin.
            painter.drawEllipse(QRectF(body.left(), body.top() - w * 0.12, w, w * 0.24));
        }
    }
    QLinearGradient floor(0, height * 0.8, 0, height);
    floor.setColorAt(0, QColor(0, 0, 0, 0));
    floor.setColorAt(1, QColor(0, 0, 0, 170));
    painter.fillRect(QRectF(0, height * 0.8, size.width(), height * 0.2), floor);
}

void paintRecords(QPainter &painter, const QSizeF &size, const SceneColours &colours, QRandomGenerator &random)
{
    fillSky(painter, size, {colours.accent.darker(130), colours.top.darker(150), colours.accent});
    // Records scattered over the whole width, overlapping.
    const double radius = size.height() * 0.34;
    // At 1600 by 900 the radius is 306 and 1600 / 397.8 gives 4 records; a narrow picture still
    // gets three.
    const int count = std::max(3, int(size.width() / (radius * 1.3)));
    for (int i = 0; i < count; ++i) {
        const QPointF centre(size.width() * (i + 0.5) / count + radius * 0.4 * (random.generateDouble() - 0.5),
                             size.height() * (0.35 + 0.35 * random.generateDouble()));
        const double r = radius * (0.8 + 0.35 * random.generateDouble());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 90));
        // The shadow is offset to the lower right and painted first, so the disc leaves just a rim
        // of it visible.
        painter.drawEllipse(centre + QPointF(r * 0.06, r * 0.08), r, r);
        QRadialGradient vinyl(centre, r);
        vinyl.setColorAt(0, QColor(40, 40, 46));
        vinyl.setColorAt(1, QColor(14, 14, 18));
        painter.setBrush(vinyl);
        painter.drawEllipse(centre, r, r);
        painter.setBrush(Qt::NoBrush);
        // Eight rings from 0.42 to 0.91 of the radius, outside the label at 0.32 and inside the
        // rim.
        for (double groove = 0.42; groove < 0.97; groove += 0.07) {
            painter.setPen(QPen(QColor(255, 255, 255, 16 + random.bounded(14)), std::max(1.0, r * 0.006)));
            painter.drawEllipse(centre, r * groove, r * groove);
        }
        // The sheen a light leaves across the grooves.
        painter.setPen(Qt::NoPen);
        // Two bright wedges peak at 0.1 and 0.7 of a turn. The alpha is 0 at the start and from
        // 0.8 onwards, so no seam shows where the turn closes.
        QConicalGradient sheen(centre, 360 * random.generateDouble());
        sheen.setColorAt(0, QColor(255, 255, 255, 0));
        sheen.setColorAt(0.1, QColor(255, 255, 255, 40));
        sheen.setColorAt(0.2, QColor(255, 255, 255, 0));
        sheen.setColorAt(0.6, QColor(255, 255, 255, 0));
        sheen.setColorAt(0.7, QColor(255, 255, 255, 30));
        sheen.setColorAt(0.8, QColor(255, 255, 255, 0));
        painter.setBrush(sheen);
        painter.drawEllipse(centre, r, r);
        // Painted after the sheen, which therefore stops at the label; the hue shift of up to 60
        // degrees tells the records apart.
        painter.setBrush(shifted(colours.accent, random.bounded(-60, 61)));
        painter.drawEllipse(centre, r * 0.32, r * 0.32);
        painter.setBrush(QColor(10, 10, 12));
        painter.drawEllipse(centre, r * 0.035, r * 0.035);
    }
}

void paintStudio(QPainter &painter, const QSizeF &size, const SceneColours &colours, QRandomGenerator &random)
{
    fillSky(painter, size, {colours.top.darker(120), colours.bottom, colours.accent});
    drawBokeh(painter, size, colours.accent, random, 8);
    // A sound wave across the whole width, brightest where it is loudest.
    const double middle = size.height() * 0.42;
    // A tenth of a pixel step would never show, so bars are at least 3 pixels wide; at a width of
    // 1600 they are 10, placed 18 apart.
    const double bar = std::max(3.0, size.width() / 160);
    double level = 0.3;
    for (double x = bar; x < size.width() - bar; x += bar * 1.8) {
        // A random walk: each bar differs from the last by at most 0.125, so the wave swells and
        // sinks instead of jumping. The lower clamp keeps every bar visible.
        level = std::clamp(level + 0.25 * (random.generateDouble() - 0.5), 0.08, 1.0);
        // Stays between 0.1 and 1 over one and a half periods. With half at most 0.3 of the height
        // around 0.42, the wave ends at 0.72, above the desk at 0.78.
        const double envelope = 0.55 + 0.45 * std::sin(x / size.width() * 3 * M_PI + 1);
        const double half = size.height() * 0.3 * level * envelope;
        QColor fill = colours.accent;
        fill.setAlpha(int(110 + 145 * level));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(x, middle - half, bar, 2 * half), bar / 2, bar / 2);
    }
    // A mixing desk's faders along the foot.
    const double deskTop = size.height() * 0.78;
    painter.fillRect(QRectF(0, deskTop, size.width(), size.height() - deskTop), QColor(12, 12, 16, 235));
    const double slot = size.height() * 0.06;
    for (double x = slot; x < size.width(); x += slot * 1.6) {
        painter.fillRect(QRectF(x, deskTop + slot * 0.6, slot * 0.12, size.height() - deskTop - slot * 1.2),
                         QColor(70, 70, 80));
        // The travel is the track's length less the knob's own 0.4 slot, so the knob stays on its
        // track: at a height of 900 the track is 133.2 pixels, the travel 111.6 and the knob 21.6.
        const double knob = deskTop + slot * 0.6 + (size.height() - deskTop - slot * 1.6) * random.generateDouble();
        painter.setBrush(random.bounded(4) == 0 ? colours.accent : QColor(200, 200, 210));
        painter.drawRoundedRect(QRectF(x - slot * 0.25, knob, slot * 0.62, slot * 0.4), slot * 0.08, slot * 0.08);
    }
}

} // namespace

// The names must match the comparisons in scene. "stage" has none there because it is the
// fallback, so a name added here without a branch would be painted as a stage.
const QStringList &CoverPainter::motifs()
{
    static const QStringList names{QStringLiteral("stage"), QStringLiteral("hills"), QStringLiteral("drums"),
                                   QStringLiteral("records"), QStringLiteral("studio")};
    return names;
}

QImage CoverPainter::scene(const SeedPicture &picture)
{
    // Seeded by the file's name, which no other picture shares.
    QRandomGenerator random = generatorFor(QStringLiteral("picture/") + picture.file);
    // Drawn before the motif is looked at, so a picture keeps its colours when its motif changes.
    const SceneColours colours = sceneColours(random);
    QImage image(picture.size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size(picture.size);
    if (picture.motif == u"hills")
        paintHills(painter, size, colours, random);
    else if (picture.motif == u"drums")
        paintDrums(painter, size, colours, random);
    else if (picture.motif == u"records")
        paintRecords(painter, size, colours, random);
    else if (picture.motif == u"studio")
        paintStudio(painter, size, colours, random);
    else
        paintStage(painter, size, colours, random);
    painter.end();
    return image;
}

// The slug alone drives the random sequence, so a new title or genre changes the text or the
// colours but leaves the sun and hills where they were.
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
    // The gradient spans 2.6 sun radii, so the disc's edge falls at 1 / 2.6, about 0.38, where the
    // alpha drops from 200 to 70.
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
        // In radians per pixel; dividing by the size gives 1.5 to 3.5 waves across the cover at
        // any size.
        const double frequency = (1.5 + 2.0 * random.generateDouble()) * 2 * M_PI / size;
        const double phase = random.generateDouble() * 2 * M_PI;
        QPainterPath hills(QPointF(0, size));
        for (int x = 0; x <= size; x += 4)
            hills.lineTo(x, base + amplitude * std::sin(x * frequency + phase));
        hills.lineTo(size, size);
        hills.closeSubpath();
        // Nearer layers are darker and more solid: the factor goes from 110 to 215 and the alpha
        // from 150 to 240.
        QColor fill = dark.darker(110 + 35 * layer);
        fill.setAlpha(150 + 30 * layer);
        painter.setBrush(fill);
        painter.drawPath(hills);
    }

    // Darkens the lower part so that the white text stands out from light palettes too.
    QLinearGradient shade(0, size * 0.55, 0, size);
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 170));
    painter.fillRect(QRectF(0, size * 0.55, size, size * 0.45), shade);

    const double margin = size * 0.07;
    painter.setPen(QColor(255, 255, 255));
    painter.setFont(font(size / 11, QFont::Bold));
    // The title sits on the bottom of its box and wraps upwards: at a size of 1000 the box ends at
    // 850, clear of the artist's line, which begins at 860.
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
    // value(0) gives an empty string for an artist without genres, where at(0) would be out of
    // range, and so leads to the fallback palette.
    return avatar(artist.slug, paletteFor(artist.genres.value(0)), artist.name, size);
}

// Accounts all start from the fallback palette, so hue shift, rings and initials are what tells
// them apart.
QImage CoverPainter::accountAvatar(const SeedAccount &account, int size)
{
    // Seeded from the id, which no artist's slug shares.
    return avatar(QStringLiteral("account/") + account.id, paletteFor(QString()), account.name, size);
}

} // namespace tunora::devserver
