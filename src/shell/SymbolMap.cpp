#include "SymbolMap.h"

#include <QFile>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

Q_LOGGING_CATEGORY(lcSymbols, "tunora.symbols")

namespace tunora {

namespace {

struct Entry {
    const char *name;
    SymbolGlyph glyph;
};

constexpr SymbolGlyph icon(char16_t codepoint)
{
    return SymbolGlyph{codepoint, nullptr, false};
}

// Sorted by name for the binary search below.
constexpr auto entries = std::to_array<Entry>({
    {"apple.logo", icon(0xea80)},
    {"arrow.down.circle", icon(0xf181)},
    {"arrow.down.to.line", icon(0xf090)},
    {"arrow.right", icon(0xe5c8)},
    {"arrow.right.circle.fill", icon(0xeaaa)},
    {"arrow.triangle.swap", icon(0xe8d4)},
    {"arrow.up.left", icon(0xf1e2)},
    {"arrow.up.left.and.arrow.down.right", icon(0xf1ce)},
    {"arrow.up.right", icon(0xf1e1)},
    {"arrow.up.right.square", icon(0xe89e)},
    {"backward.fill", icon(0xe020)},
    {"bookmark", icon(0xe867)},
    {"bookmark.fill", icon(0xe866)},
    {"bubble.left", icon(0xe0cb)},
    {"bubble.left.and.bubble.right.fill", icon(0xe0bf)},
    {"calendar", icon(0xe935)},
    {"checkmark", icon(0xe5ca)},
    {"checkmark.circle.fill", icon(0xe86c)},
    {"chevron.down", icon(0xe5cf)},
    {"chevron.left", icon(0xe5cb)},
    {"chevron.right", icon(0xe5cc)},
    {"chevron.up", icon(0xe5ce)},
    {"clock", icon(0xe8b5)},
    {"clock.arrow.circlepath", icon(0xe889)},
    {"clock.fill", icon(0xe924)},
    {"dot.radiowaves.left.and.right", icon(0xe51e)},
    {"ellipsis", icon(0xe5d3)},
    {"envelope.badge.shield.half.filled", icon(0xf18c)},
    {"envelope.fill", icon(0xe0be)},
    {"exclamationmark.circle.fill", icon(0xe000)},
    {"exclamationmark.triangle.fill", icon(0xe002)},
    {"eye.fill", icon(0xe8f4)},
    {"face.smiling", icon(0xe813)},
    {"flame.fill", icon(0xef55)},
    {"forward.fill", icon(0xe01f)},
    // A disc with a G cut out of it.
    {"g.circle.fill",
     {0,
      "M2 12 A10 10 0 1 1 22 12 A10 10 0 1 1 2 12 Z M16.16 8.25 A5.6 5.6 0 1 0 17.6 12 L12.3 12 "
      "L12.3 13.9 L14.82 13.9 A3.4 3.4 0 1 1 14.53 9.72 Z",
      true}},
    {"globe", icon(0xe894)},
    // A guitar: two discs for the body, a neck and a head.
    {"guitars.fill",
     {0,
      "M3.6 16 A5 5 0 1 1 13.6 16 A5 5 0 1 1 3.6 16 Z M8.5 12 A3.7 3.7 0 1 1 15.9 12 A3.7 3.7 0 1 1 "
      "8.5 12 Z M10.93 11.33 L18.53 3.73 L19.87 5.07 L12.27 12.67 Z M17.34 4.14 L20.54 0.94 "
      "L22.66 3.06 L19.46 6.26 Z",
      false}},
    {"heart", icon(0xe87e)},
    {"heart.fill", icon(0xe87d)},
    {"heart.slash", icon(0xeac2)},
    {"house.fill", icon(0xe88a)},
    {"infinity", icon(0xeb3d)},
    {"info.circle", icon(0xe88f)},
    {"link", icon(0xe157)},
    {"list.bullet", icon(0xe241)},
    {"magnifyingglass", icon(0xe8b6)},
    {"mappin.and.ellipse", icon(0xe55e)},
    {"mappin.circle.fill", icon(0xe0c8)},
    {"message", icon(0xe0cb)},
    {"music.mic", icon(0xe029)},
    {"music.note", icon(0xe405)},
    {"music.note.list", icon(0xe03d)},
    {"music.quarternote.3", icon(0xe3a1)},
    {"newspaper", icon(0xf009)},
    {"newspaper.fill", icon(0xeb81)},
    {"paperplane.fill", icon(0xe163)},
    {"pause.fill", icon(0xe034)},
    {"person.2", icon(0xe7fc)},
    {"person.2.fill", icon(0xe7fb)},
    {"person.2.slash", icon(0xe747)},
    {"person.badge.plus", icon(0xe7fe)},
    {"person.circle.fill", icon(0xe853)},
    {"person.crop.circle", icon(0xe853)},
    {"person.crop.circle.badge.checkmark", icon(0xe174)},
    {"person.crop.circle.badge.plus", icon(0xea4d)},
    {"person.fill", icon(0xe7fd)},
    {"phone.badge.waveform", icon(0xe61d)},
    {"pip", icon(0xe911)},
    {"play.circle.fill", icon(0xe038)},
    {"play.fill", icon(0xe037)},
    {"plus", icon(0xe145)},
    {"questionmark.circle", icon(0xe8fd)},
    {"quote.bubble", icon(0xec0b)},
    {"rectangle.portrait.and.arrow.right", icon(0xe9ba)},
    {"repeat", icon(0xe040)},
    {"repeat.1", icon(0xe041)},
    {"shield.lefthalf.filled.badge.checkmark", icon(0xe8e8)},
    {"shuffle", icon(0xe043)},
    {"sparkles", icon(0xe65f)},
    {"speaker.slash.fill", icon(0xe04f)},
    {"speaker.wave.2.fill", icon(0xe050)},
    {"speaker.wave.3.fill", icon(0xe050)},
    {"square.and.arrow.up", icon(0xe6b8)},
    {"square.grid.2x2.fill", icon(0xe9b0)},
    {"star", icon(0xe83a)},
    {"star.fill", icon(0xe838)},
    // An outlined star struck through; the inner star runs the other way round to leave a hole.
    {"star.slash",
     {0,
      "M12 2.2 L14.53 9.12 L21.89 9.39 L16.09 13.93 L18.11 21.01 L12 16.9 L5.89 21.01 L7.91 13.93 "
      "L2.11 9.39 L9.47 9.12 Z M10.24 10.17 L4.77 10.25 L9.15 13.53 L7.53 18.75 L12 15.6 "
      "L16.47 18.75 L14.85 13.53 L19.23 10.25 L13.76 10.17 L12 5 Z M3.93 2.11 L21.53 20.71 "
      "L20.07 22.09 L2.47 3.49 Z",
      false}},
    {"stop.fill", icon(0xe047)},
    {"tag.fill", icon(0xf05b)},
    {"text.badge.plus", icon(0xe03b)},
    {"text.line.first.and.arrowtriangle.forward", icon(0xe066)},
    {"ticket.fill", icon(0xe638)},
    {"trash", icon(0xe92e)},
    {"trash.fill", icon(0xe872)},
    {"video.slash", icon(0xe04c)},
    {"waveform", icon(0xe1b8)},
    {"wifi.exclamationmark", icon(0xf066)},
    {"wifi.slash", icon(0xe648)},
    {"xmark", icon(0xe5cd)},
    {"xmark.circle.fill", icon(0xe5c9)},
});

static_assert(std::is_sorted(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    return std::string_view(a.name) < std::string_view(b.name);
}));

const QString fontFile = QStringLiteral(
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

void warnOnce(const QString &name)
{
    static QSet<QString> warned;
    if (!warned.contains(name)) {
        warned.insert(name);
        qCWarning(lcSymbols) << "No glyph for the symbol" << name;
    }
}

} // namespace

std::optional<SymbolGlyph> SymbolMap::find(QStringView name)
{
    const auto it = std::lower_bound(entries.begin(), entries.end(), name, [](const Entry &entry, QStringView key) {
        return QLatin1StringView(entry.name) < key;
    });
    if (it == entries.end() || QLatin1StringView(it->name) != name)
        return std::nullopt;
    return it->glyph;
}

QStringList SymbolMap::names()
{
    QStringList result;
    result.reserve(qsizetype(entries.size()));
    for (const Entry &entry : entries)
        result.append(QLatin1StringView(entry.name));
    return result;
}

QString SymbolMap::fontFamily()
{
    // fontconfig knows the packaged font too; registering the file makes it certain.
    static const QString family = [] {
        if (QFile::exists(fontFile)) {
            const QStringList families = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(fontFile));
            if (!families.isEmpty())
                return families.first();
        }
        return QStringLiteral("Material Icons");
    }();
    return family;
}

QString SymbolMap::glyph(const QString &name) const
{
    const auto symbol = find(name);
    if (!symbol) {
        if (!name.isEmpty())
            warnOnce(name);
        return {};
    }
    return symbol->codepoint ? QString(QChar(symbol->codepoint)) : QString();
}

QString SymbolMap::svgPath(const QString &name) const
{
    const auto symbol = find(name);
    return symbol && symbol->svgPath ? QString::fromLatin1(symbol->svgPath) : QString();
}

bool SymbolMap::evenOddFill(const QString &name) const
{
    const auto symbol = find(name);
    return symbol && symbol->evenOddFill;
}

} // namespace tunora
