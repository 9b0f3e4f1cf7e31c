#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tunora {

// How one named symbol is drawn: a glyph of the Material Icons font, or, where no glyph fits, an
// outline of our own in a 24 by 24 box.
struct SymbolGlyph {
    char16_t codepoint = 0;
    const char *svgPath = nullptr;
    bool evenOddFill = false;
};

// The one map from the symbol names the views use ("play.fill", "music.note") to what draws them.
class SymbolMap final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    explicit SymbolMap(QObject *parent = nullptr) : QObject(parent) {}

    static std::optional<SymbolGlyph> find(QStringView name);
    static QStringList names();
    // The icon font's family, registered for the process on first use.
    static QString fontFamily();

    // The glyph as text; empty for an unknown name or a symbol drawn as an outline.
    Q_INVOKABLE QString glyph(const QString &name) const;
    // SVG path data in a 24 by 24 box; empty unless the symbol is drawn as an outline.
    Q_INVOKABLE QString svgPath(const QString &name) const;
    Q_INVOKABLE bool evenOddFill(const QString &name) const;
};

} // namespace tunora
