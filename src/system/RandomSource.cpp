/*
 * Draws UUIDs and bounded numbers either from Qt's shared generator or from a seeded one whose
 * sequence can be replayed.
 */
#include "RandomSource.h"

namespace tunora {

namespace {

// Sets the version (4) and variant (RFC 4122) bits of 128 random bits.
QUuid uuidFromBits(quint64 high, quint64 low)
{
    QByteArray bytes(16, '\0');
    for (int i = 0; i < 8; ++i) {
        // Most significant byte first: i = 0 shifts by 56, i = 7 by 0.
        bytes[i] = char(high >> (56 - 8 * i));
        bytes[8 + i] = char(low >> (56 - 8 * i));
    }
    bytes[6] = char((bytes[6] & 0x0f) | 0x40);
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes);
}

} // namespace

QUuid SystemRandomSource::uuid()
{
    return QUuid::createUuid();
}

quint64 SystemRandomSource::bounded(quint64 bound)
{
    return bound == 0 ? 0 : QRandomGenerator::global()->bounded(bound);
}

SystemRandomSource &SystemRandomSource::instance()
{
    static SystemRandomSource source;
    return source;
}

QUuid SeededRandomSource::uuid()
{
    // Drawn in a statement of its own: C++ leaves the order of argument evaluation open, and
    // swapped halves would change the UUID a seed gives.
    const quint64 high = m_generator.generate64();
    return uuidFromBits(high, m_generator.generate64());
}

quint64 SeededRandomSource::bounded(quint64 bound)
{
    return bound == 0 ? 0 : m_generator.bounded(bound);
}

} // namespace tunora
