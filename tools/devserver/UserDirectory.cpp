#include "UserDirectory.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <stdexcept>

namespace tunora::devserver {

namespace {

constexpr int hashBytes = 32;

std::optional<QString> optionalText(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

UserDirectory UserDirectory::load(const QString &usersFile)
{
    QFile file(usersFile);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1").arg(usersFile).toStdString());
    const QJsonArray users = QJsonDocument::fromJson(file.readAll()).array();
    UserDirectory directory;
    for (const QJsonValue &value : users) {
        const QJsonObject object = value.toObject();
        User user{object.value("id").toString(), object.value("email_address").toString(), optionalText(object, "username"),
                  optionalText(object, "first_name"), optionalText(object, "last_name"), optionalText(object, "image_url"),
                  std::nullopt};
        const QJsonObject password = object.value("password").toObject();
        if (!password.isEmpty())
            user.password = PasswordHash{QByteArray::fromBase64(password.value("salt").toString().toLatin1()),
                                         password.value("iterations").toInt(),
                                         QByteArray::fromBase64(password.value("hash").toString().toLatin1())};
        if (user.id.isEmpty() || user.emailAddress.isEmpty())
            throw std::runtime_error(QStringLiteral("%1: every user needs an id and an e-mail address").arg(usersFile).toStdString());
        directory.m_users.append(std::move(user));
    }
    return directory;
}

UserDirectory::PasswordHash UserDirectory::hashPassword(const QString &password, int iterations)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    return {salt, iterations,
            QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, hashBytes)};
}

bool UserDirectory::passwordMatches(const PasswordHash &stored, const QString &password)
{
    if (stored.iterations <= 0 || stored.hash.isEmpty())
        return false;
    const QByteArray candidate = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                                                    stored.salt, stored.iterations, stored.hash.size());
    // Every byte is compared, so the time taken tells nothing about a guess.
    if (candidate.size() != stored.hash.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < candidate.size(); ++i)
        difference |= static_cast<unsigned char>(candidate.at(i) ^ stored.hash.at(i));
    return difference == 0;
}

UserDirectory::User *UserDirectory::find(const QString &identifier)
{
    if (User *user = byEmail(identifier))
        return user;
    for (User &user : m_users) {
        if (user.username && *user.username == identifier)
            return &user;
    }
    return nullptr;
}

UserDirectory::User *UserDirectory::byId(const QString &id)
{
    for (User &user : m_users) {
        if (user.id == id)
            return &user;
    }
    return nullptr;
}

UserDirectory::User *UserDirectory::byEmail(const QString &emailAddress)
{
    for (User &user : m_users) {
        if (user.emailAddress.compare(emailAddress, Qt::CaseInsensitive) == 0)
            return &user;
    }
    return nullptr;
}

bool UserDirectory::usernameTaken(const QString &username) const
{
    for (const User &user : m_users) {
        if (user.username && user.username->compare(username, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

UserDirectory::User &UserDirectory::add(User user)
{
    m_users.append(std::move(user));
    return m_users.last();
}

void UserDirectory::remove(const QString &id)
{
    m_users.removeIf([&](const User &user) { return user.id == id; });
}

} // namespace tunora::devserver
