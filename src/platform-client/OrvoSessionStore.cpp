#include "OrvoSessionStore.h"

#include <QJsonDocument>

namespace tunora {

OrvoKeychainSessionStore::OrvoKeychainSessionStore(QString account)
    : m_item(QString::fromLatin1(service), std::move(account), QStringLiteral("tokens last until Tunora quits."))
{
}

QCoro::Task<std::optional<QJsonObject>> OrvoKeychainSessionStore::load()
{
    const std::optional<QByteArray> data = co_await m_item.read();
    if (!data)
        co_return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        co_return std::nullopt;
    co_return document.object();
}

void OrvoKeychainSessionStore::save(const QJsonObject &record)
{
    m_item.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

void OrvoKeychainSessionStore::clear()
{
    m_item.remove();
}

QString OrvoSessionScope::accountKey(const OrvoProject &project)
{
    QString account = QStringLiteral("orvo.session.v1.");
    const QString url = project.projectAPIURL.toString();
    for (const char32_t scalar : url.toUcs4()) {
        const bool kept = (scalar >= U'a' && scalar <= U'z') || (scalar >= U'A' && scalar <= U'Z')
            || (scalar >= U'0' && scalar <= U'9') || scalar == U'.' || scalar == U'-' || scalar == U'_';
        account += kept ? QChar(char16_t(scalar)) : QLatin1Char('_');
    }
    return account;
}

} // namespace tunora
