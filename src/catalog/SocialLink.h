#pragma once

#include <QString>

namespace tunora {

class StrictJsonReader;
class StrictJsonWriter;

// One of an artist's links; the address is kept as the text the catalogue gives.
struct SocialLink {
    QString label;
    QString url;

    // label, "-", url
    QString identity() const;

    static SocialLink fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    friend bool operator==(const SocialLink &, const SocialLink &) = default;
};

size_t qHash(const SocialLink &link, size_t seed = 0);

} // namespace tunora
