#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

namespace tunora {

// A page the user asked to open from the player: a song or an artist, by slug. The desktop root
// view turns it into a page and clears it.
struct PendingNavigation {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString slug MEMBER slug)
public:
    enum class Kind { Song, Artist };
    Q_ENUM(Kind)

    Kind kind = Kind::Song;
    QString slug;

    static PendingNavigation song(QString slug) { return {Kind::Song, std::move(slug)}; }
    static PendingNavigation artist(QString slug) { return {Kind::Artist, std::move(slug)}; }

    friend bool operator==(const PendingNavigation &, const PendingNavigation &) = default;
};

size_t qHash(const PendingNavigation &navigation, size_t seed = 0);

} // namespace tunora

Q_DECLARE_METATYPE(tunora::PendingNavigation)
