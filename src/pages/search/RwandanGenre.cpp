/*
 * Holds the fixed genre table of the search page and turns a record into the map the views read.
 */
#include "RwandanGenre.h"

namespace tunora {

// QList::value gives an invalid colour when the gradient has fewer than two entries, so both
// colour keys exist in any case.
QVariantMap RwandanGenre::value() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("subtitle"), subtitle},
        {QStringLiteral("startColor"), gradientColors.value(0)},
        {QStringLiteral("endColor"), gradientColors.value(1)},
        {QStringLiteral("icon"), icon},
    };
}

// Built on the first call and shared by reference afterwards. The rows are filled by position, so
// their values must follow the order of the struct's fields. Row order is also the order in which
// matching genres are listed, and a changed name or subtitle changes which queries find the genre.
const QList<RwandanGenre> &RwandanGenre::curated()
{
    static const QList<RwandanGenre> genres{
        {"gakondo", "Gakondo", "Traditional inanga & poetic folklore", {QColor(180, 83, 9), QColor(120, 53, 15)},
         "guitars.fill"},
        {"gospel", "Gospel", "Praise, worship & choral anthems", {QColor(5, 150, 105), QColor(6, 95, 70)}, "sparkles"},
        {"afrobeats", "Afrobeats", "Modern upbeat afro-rhythms & dance", {QColor(220, 38, 38), QColor(153, 27, 27)},
         "flame.fill"},
        {"hiphop", "Hip Hop & Drill", "Kigali drill, street flows & trap", {QColor(124, 58, 237), QColor(76, 29, 149)},
         "music.mic"},
        {"rnb", "R&B & Afro-Soul", "Smooth vocal harmonies & melodies", {QColor(219, 39, 119), QColor(157, 23, 77)},
         "heart.fill"},
        {"pop", "Pop & Afro-Pop", "Chart-topping radio favorites", {QColor(37, 99, 235), QColor(30, 64, 175)},
         "star.fill"},
        {"kompa", "Kompa & Zouk", "Tropical Caribbean & Kigali swing", {QColor(217, 119, 6), QColor(146, 64, 14)},
         "waveform"},
        {"dancehall", "Dancehall & Reggae", "Island bounce & high bass vibes", {QColor(13, 148, 136), QColor(17, 94, 89)},
         "speaker.wave.3.fill"},
        {"acoustic", "Acoustic & Indie", "Live instruments & acoustic storytelling",
         {QColor(71, 85, 105), QColor(30, 41, 59)}, "music.note"},
    };
    return genres;
}

} // namespace tunora
