#pragma once

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>

// What a screen reader meets on the accessibility bus (AT-SPI), read from the test's side: the
// objects, their names, roles, boxes and actions, and every event the application sends.
namespace tunora::test {

// An accessible object as the AT-SPI registry hands it out: the bus name and the object path.
struct AtspiObject {
    QString service;
    QDBusObjectPath path;
};

const QDBusArgument &operator>>(const QDBusArgument &argument, AtspiObject &object);
QDBusArgument &operator<<(QDBusArgument &argument, const AtspiObject &object);

// Registers the bus types above; once, before the first call.
void registerAtspiTypes();

// The accessibility bus's address as a screen reader finds it on the session bus; empty when the
// session has none.
QString accessibilityBusAddress();

} // namespace tunora::test

Q_DECLARE_METATYPE(tunora::test::AtspiObject)

namespace tunora::test {

// Reads the accessibility bus as a screen reader does, from the registry down. The app under test
// answers on this same thread, so every call waits with the event loop running.
class AtspiReader {
public:
    explicit AtspiReader(const QDBusConnection &bus) : m_bus(bus) {}

    std::optional<QDBusMessage> call(const AtspiObject &object, const QString &interface, const QString &method,
                                     const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path.path(), interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = m_bus.asyncCall(message, 5000);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 10'000) || pending.isError())
            return std::nullopt;
        return pending.reply();
    }

    QList<AtspiObject> children(const AtspiObject &object)
    {
        const auto reply = call(object, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        if (!reply || reply->arguments().isEmpty())
            return {};
        return qdbus_cast<QList<AtspiObject>>(reply->arguments().constFirst());
    }

    // The role as a screen reader takes it: GetRole's number (GetRoleName gives Qt's word for
    // the accessible's role, which has no password edit of its own).
    QString roleName(const AtspiObject &object)
    {
        const auto reply = call(object, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
        if (!reply || reply->arguments().isEmpty())
            return {};
        switch (reply->arguments().constFirst().toUInt()) {
        case 2:
            return QStringLiteral("alert");
        case 40:
            return QStringLiteral("password text");
        case 61:
            return QStringLiteral("text");
        default:
            return QString::number(reply->arguments().constFirst().toUInt());
        }
    }

    QString name(const AtspiObject &object)
    {
        const auto reply = call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
        if (!reply || reply->arguments().isEmpty())
            return {};
        return reply->arguments().constFirst().value<QDBusVariant>().variant().toString();
    }

    // The whole text of a text object, as a screen reader reads it out.
    QString wholeText(const AtspiObject &object)
    {
        const auto reply = call(object, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
        return reply && !reply->arguments().isEmpty() ? reply->arguments().constFirst().toString() : QString();
    }

    // The first object under `object` with this role and name.
    std::optional<AtspiObject> find(const AtspiObject &object, const QString &role, const QString &name, int depth = 0)
    {
        if (depth > 40)
            return std::nullopt;
        if (roleName(object) == role && this->name(object) == name)
            return object;
        for (const AtspiObject &child : children(object)) {
            if (auto found = find(child, role, name, depth + 1))
                return found;
        }
        return std::nullopt;
    }

    // The box a screen reader is given, in screen coordinates.
    std::optional<QRect> extents(const AtspiObject &object)
    {
        const auto reply = call(object, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"),
                                {QVariant::fromValue(0U)});
        if (!reply || reply->arguments().isEmpty())
            return std::nullopt;
        int x = 0, y = 0, width = 0, height = 0;
        const QDBusArgument box = reply->arguments().constFirst().value<QDBusArgument>();
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        return QRect(x, y, width, height);
    }

    // A method's Boolean answer; false when there is no answer.
    bool ask(const AtspiObject &object, const QString &interface, const QString &method, const QVariantList &arguments = {})
    {
        const auto reply = call(object, interface, method, arguments);
        return reply && !reply->arguments().isEmpty() && reply->arguments().constFirst().toBool();
    }

    // The names of the actions the object offers, in their order.
    QStringList actionNames(const AtspiObject &object)
    {
        const auto reply = call(object, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
        if (!reply || reply->arguments().isEmpty())
            return {};
        QStringList names;
        const QDBusArgument actions = reply->arguments().constFirst().value<QDBusArgument>();
        actions.beginArray();
        while (!actions.atEnd()) {
            QString name, description, keyBinding;
            actions.beginStructure();
            actions >> name >> description >> keyBinding;
            actions.endStructure();
            names.append(name);
        }
        actions.endArray();
        return names;
    }

    // The interfaces the object offers, as a screen reader asks for them once and keeps them.
    QStringList interfaces(const AtspiObject &object)
    {
        const auto reply = call(object, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetInterfaces"));
        return reply && !reply->arguments().isEmpty() ? reply->arguments().constFirst().toStringList() : QStringList();
    }

    // The object's states as AT-SPI numbers them (ATSPI_STATE_CHECKED is 4); nullopt when there
    // is no answer.
    std::optional<quint64> states(const AtspiObject &object)
    {
        const auto reply = call(object, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
        if (!reply || reply->arguments().isEmpty())
            return std::nullopt;
        const QList<uint> words = qdbus_cast<QList<uint>>(reply->arguments().constFirst());
        quint64 bits = 0;
        for (int i = 0; i < std::min<qsizetype>(words.size(), 2); ++i)
            bits |= quint64(words.at(i)) << (32 * i);
        return bits;
    }
    static bool hasState(quint64 states, int state) { return (states >> state) & 1U; }

    // Performs the named action (the Action interface's "Press"); false when the object has no
    // such action or the application says it failed.
    bool doAction(const AtspiObject &object, const QString &name)
    {
        const auto index = actionNames(object).indexOf(name);
        return index >= 0 && ask(object, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {int(index)});
    }

    // The application under test: the registry's child that is not this reader.
    std::optional<AtspiObject> application()
    {
        const AtspiObject registry{QStringLiteral("org.a11y.atspi.Registry"),
                                   QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
        for (const AtspiObject &candidate : children(registry)) {
            if (candidate.service != m_bus.baseService())
                return candidate;
        }
        return std::nullopt;
    }

    // The bus object of an accessible of the application under test, where its bridge puts it.
    static AtspiObject objectOf(const AtspiObject &application, quint32 accessibleId)
    {
        return {application.service, QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/%1").arg(accessibleId))};
    }

    // The bus object of `object`, an item of the application under test in this process.
    std::optional<AtspiObject> objectFor(QObject *object)
    {
        const auto found = application();
        QAccessibleInterface *accessible = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
        if (!found || !accessible)
            return std::nullopt;
        return objectOf(*found, QAccessible::uniqueId(accessible));
    }

    // The first object of another application on the bus (the app under test) with this role
    // and name.
    std::optional<AtspiObject> findInApplications(const QString &role, const QString &name)
    {
        const AtspiObject registry{QStringLiteral("org.a11y.atspi.Registry"),
                                   QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
        for (const AtspiObject &application : children(registry)) {
            if (application.service == m_bus.baseService())
                continue;
            if (auto found = find(application, role, name))
                return found;
        }
        return std::nullopt;
    }

    // "role: name: text" of every object under `object` whose role is one of `roles`.
    void collect(const AtspiObject &object, const QStringList &roles, QStringList &found, int depth = 0)
    {
        if (depth > 40)
            return;
        const QString role = roleName(object);
        if (roles.contains(role))
            found.append(role + QStringLiteral(": ") + name(object) + QStringLiteral(": ") + wholeText(object));
        for (const AtspiObject &child : children(object))
            collect(child, roles, found, depth + 1);
    }

private:
    QDBusConnection m_bus;
};

// Every string in a signal's arguments, variants and containers opened.
void collectStrings(const QVariant &value, QStringList &strings);

// A screen reader's event listener: registered with the registry for every kind of event, so
// that the app's bridge sends them all, and given every signal of AT-SPI's event interfaces.
class EventListener : public QObject {
    Q_OBJECT

public:
    struct Event {
        QString kind; // "Object.TextChanged"
        QStringList strings;
        QString path; // the object the event is about
    };

    explicit EventListener(const QString &address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("atspi-listener")))
    {
    }
    ~EventListener() override { QDBusConnection::disconnectFromBus(QStringLiteral("atspi-listener")); }

    bool listen()
    {
        for (const char *kind : {"Object", "Window", "Mouse", "Keyboard", "Terminal", "Document", "Focus"}) {
            if (!m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.") + QLatin1String(kind), QString(),
                               this, SLOT(record(QDBusMessage))))
                return false;
        }
        QDBusInterface registry(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                                QStringLiteral("org.a11y.atspi.Registry"), m_bus);
        for (const char *event : {"object:text-changed", "object:", "window:", "mouse:", "keyboard:", "terminal:",
                                  "document:", "focus:"}) {
            if (registry.call(QStringLiteral("RegisterEvent"), QString::fromLatin1(event)).type() == QDBusMessage::ErrorMessage)
                return false;
        }
        return true;
    }

    const QList<Event> &events() const { return m_events; }

    bool heard(const QString &kind, const std::function<bool(const QString &)> &matches) const
    {
        return std::any_of(m_events.cbegin(), m_events.cend(), [&](const Event &event) {
            return event.kind == kind && std::any_of(event.strings.cbegin(), event.strings.cend(), matches);
        });
    }

private Q_SLOTS:
    void record(const QDBusMessage &message)
    {
        Event event{message.interface().section(u'.', -1) + u'.' + message.member(), {}, message.path()};
        for (const QVariant &argument : message.arguments())
            collectStrings(argument, event.strings);
        m_events.append(event);
    }

private:
    QDBusConnection m_bus;
    QList<Event> m_events;
};

} // namespace tunora::test
