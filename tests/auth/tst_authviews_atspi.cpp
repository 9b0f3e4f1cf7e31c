#include "ClerkAuthSession.h"
#include "QmlHarness.h"
#include "ScriptedAuthClient.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

// An accessible object as the AT-SPI registry hands it out: the bus name and the object path.
struct AtspiObject {
    QString service;
    QDBusObjectPath path;
};

const QDBusArgument &operator>>(const QDBusArgument &argument, AtspiObject &object)
{
    argument.beginStructure();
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

} // namespace

Q_DECLARE_METATYPE(AtspiObject)

namespace {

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

} // namespace

// What a screen reader hears of the sign-in sheet, read through the accessibility bus rather
// than from the process: a name the process holds can be lost on the way.
class TestAuthViewsAtspi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qDBusRegisterMetaType<AtspiObject>();
        qDBusRegisterMetaType<QList<AtspiObject>>();
    }

    void theEmailFormsFieldsAreNamedOnTheBus()
    {
        QDBusReply<QString> address = QDBusInterface(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                     QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus())
                                          .call(QStringLiteral("GetAddress"));
        if (!address.isValid())
            QSKIP("No accessibility bus in this session (at-spi2-core).");
        QDBusConnection bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("atspi-reader"));
        QVERIFY(bus.isConnected());

        auto client = std::make_shared<ScriptedAuthClient>();
        ClerkAuthSession session(client);
        QmlHarness harness;
        QQmlComponent component(&harness.engine());
        component.setData("import QtQuick\nimport Tunora.Auth\n"
                          "AuthenticationView { required property QtObject session; authSession: session }\n", QUrl());
        QQuickItem *view = harness.create(component, {{"session", QVariant::fromValue<QObject *>(&session)}}, {480, 640});
        QVERIFY2(view, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
        QVERIFY(QMetaObject::invokeMethod(view->property("model").value<QObject *>(), "showEmailSignIn", Q_ARG(bool, true)));
        QQuickItem *password = nullptr;
        QTRY_VERIFY(password = findItem(view, QStringLiteral("emailPassword")));
        QQuickItem *identifier = findItem(view, QStringLiteral("emailIdentifier"));
        QVERIFY(identifier);
        identifier->setProperty("text", QStringLiteral("ada"));
        password->setProperty("text", QStringLiteral("hunter2"));

        AtspiReader reader(bus);
        const AtspiObject registry{QStringLiteral("org.a11y.atspi.Registry"),
                                   QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
        QStringList fields;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     fields.clear();
                                     for (const AtspiObject &application : reader.children(registry)) {
                                         if (application.service == bus.baseService())
                                             continue;
                                         reader.collect(application, {QStringLiteral("text"), QStringLiteral("password text")},
                                                        fields);
                                     }
                                     return fields.size() >= 2;
                                 })(),
                                 30'000);
        // Named, and the password read as the screen shows it: one bullet a character.
        QVERIFY2(fields.contains(QStringLiteral("text: Email or Username: ada")), qPrintable(fields.join(u" | ")));
        const QString bullets = password->property("displayText").toString();
        QCOMPARE(bullets.size(), 7);
        QVERIFY(!bullets.contains(u'h'));
        QVERIFY2(fields.contains(QStringLiteral("password text: Password: ") + bullets), qPrintable(fields.join(u" | ")));
    }
};

int main(int argc, char *argv[])
{
    // The bridge to the accessibility bus starts with the application only when asked to, or
    // when a screen reader runs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication application(argc, argv);
    TestAuthViewsAtspi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_authviews_atspi.moc"
