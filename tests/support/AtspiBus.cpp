/*
 * Turns D-Bus data into plain Qt values for the accessibility tests: object references, the
 * address of the accessibility bus, and the strings inside a signal's arguments.
 * registerAtspiTypes() makes the two stream operators known to QtDBus's type system. The
 * collectStrings() overloads call each other, one walking a marshalled argument and the other
 * opening variants, and both append to the same list in the order the strings are met.
 */
#include "AtspiBus.h"

#include <QDBusReply>

namespace tunora::test {

const QDBusArgument &operator>>(const QDBusArgument &argument, AtspiObject &object)
{
    argument.beginStructure();
    // Service before path, the same order as operator<< writes them; D-Bus structures carry no
    // field names to match by.
    argument >> object.service >> object.path;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const AtspiObject &object)
{
    argument.beginStructure();
    argument << object.service << object.path;
    argument.endStructure();
    return argument;
}

void registerAtspiTypes()
{
    qDBusRegisterMetaType<AtspiObject>();
    // The list needs a registration of its own, since QtDBus keeps a signature for each type.
    qDBusRegisterMetaType<QList<AtspiObject>>();
}

QString accessibilityBusAddress()
{
    const QDBusReply<QString> address = QDBusInterface(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus())
                                            .call(QStringLiteral("GetAddress"));
    // An error reply, as when nobody owns org.a11y.Bus, ends up as the empty string.
    return address.isValid() ? address.value() : QString();
}

void collectStrings(const QDBusArgument &argument, QStringList &strings);

void collectStrings(const QDBusArgument &argument, QStringList &strings)
{
    switch (argument.currentType()) {
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType:
        // asVariant() takes one element and moves past it, which is what brings the loops below to
        // atEnd().
        collectStrings(argument.asVariant(), strings);
        break;
    case QDBusArgument::ArrayType:
        argument.beginArray();
        while (!argument.atEnd())
            collectStrings(argument, strings);
        argument.endArray();
        break;
    case QDBusArgument::StructureType:
        argument.beginStructure();
        while (!argument.atEnd())
            collectStrings(argument, strings);
        argument.endStructure();
        break;
    case QDBusArgument::MapType:
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            // Key first, then value: each call consumes one element of the entry.
            collectStrings(argument, strings);
            collectStrings(argument, strings);
            argument.endMapEntry();
        }
        argument.endMap();
        break;
    default:
        break;
    }
}

void collectStrings(const QVariant &value, QStringList &strings)
{
    // Values of other types, such as numbers, add nothing to the list.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        collectStrings(value.value<QDBusVariant>().variant(), strings);
    else if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        collectStrings(value.value<QDBusArgument>(), strings);
    else if (value.metaType() == QMetaType::fromType<QString>())
        strings.append(value.toString());
    else if (value.metaType() == QMetaType::fromType<QStringList>())
        strings.append(value.toStringList());
}

} // namespace tunora::test
