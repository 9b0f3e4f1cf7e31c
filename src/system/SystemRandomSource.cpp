/*
 * Supplies 64-bit random numbers from Qt's global generator through one shared, lazily created
 * instance.
 */
#include "SystemRandomSource.h"

#include <QRandomGenerator>

namespace tunora {

quint64 SystemRandomSource::next()
{
    return QRandomGenerator::global()->generate64();
}

SystemRandomSource &SystemRandomSource::instance()
{
    static SystemRandomSource source;
    return source;
}

} // namespace tunora
