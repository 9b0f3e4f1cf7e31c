#include "FirstPageFonts.h"

#include "SymbolMap.h"

#include <QFontMetricsF>
#include <QGuiApplication>

namespace tunora {

namespace {

struct TextStyle {
    int pixelSize;
    QFont::Weight weight;
};

// The pairs the sidebar, the toolbar, the player bar and the home page's sections use.
constexpr TextStyle textStyles[] = {
    {10, QFont::Black},    {11, QFont::Medium},   {11, QFont::Black},   {12, QFont::Normal},
    {12, QFont::Bold},     {13, QFont::Normal},   {13, QFont::DemiBold}, {13, QFont::Bold},
    {14, QFont::Medium},   {14, QFont::DemiBold}, {14, QFont::Bold},    {15, QFont::DemiBold},
    {20, QFont::Bold},     {26, QFont::Bold},     {28, QFont::Bold},    {28, QFont::Black},
    {42, QFont::Black},
};

// Symbols are drawn at 1.2 times the size of the text beside them, bold or regular.
constexpr TextStyle symbolStyles[] = {
    {12, QFont::Normal}, {13, QFont::Normal}, {13, QFont::Bold}, {14, QFont::Normal}, {16, QFont::Normal},
    {16, QFont::Bold},   {17, QFont::Normal}, {19, QFont::Normal}, {19, QFont::Bold}, {22, QFont::Bold},
    {31, QFont::Bold},   {43, QFont::Bold},
};

QFont styled(QFont font, const TextStyle &style)
{
    font.setPixelSize(style.pixelSize);
    font.setWeight(style.weight);
    return font;
}

} // namespace

QList<QFont> firstPageFonts()
{
    const QFont interface = QGuiApplication::font();
    QList<QFont> fonts{interface};
    for (const TextStyle &style : textStyles)
        fonts.append(styled(interface, style));
    QFont symbols = interface;
    symbols.setFamilies({SymbolMap::fontFamily()});
    for (const TextStyle &style : symbolStyles)
        fonts.append(styled(symbols, style));
    QFont brand = interface;
    brand.setFamilies({QStringLiteral("KawaiiRT-Mona")});
    fonts.append(styled(brand, {28, QFont::Normal}));
    return fonts;
}

FontWarmer::FontWarmer(QObject *parent) : QObject(parent), m_fonts(firstPageFonts())
{
    m_turns.setInterval(0);
    connect(&m_turns, &QTimer::timeout, this, &FontWarmer::warmNext);
}

void FontWarmer::start()
{
    if (!isDone())
        m_turns.start();
}

void FontWarmer::warmNext()
{
    if (isDone()) {
        m_turns.stop();
        return;
    }
    // Asking for a metric makes the engine; the thread's font cache keeps it.
    QFontMetricsF(m_fonts.at(m_next++)).height();
}

} // namespace tunora
