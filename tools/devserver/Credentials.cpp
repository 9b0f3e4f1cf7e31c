/*
 * Loads the publishable key from a file and compares candidates with it. A file that cannot be
 * read or holds too short a key makes load() throw, so a returned object has a key of at least the
 * minimum length.
 */
#include "Credentials.h"

#include <QFile>

#include <stdexcept>

namespace tunora::devserver {

namespace {

constexpr qsizetype minimumSecretLength = 16;

QByteArray readSecret(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1").arg(path).toStdString());
    // Trimming drops a trailing newline, and the length is checked afterwards, so blanks around
    // the key do not count towards the 16 bytes.
    const QByteArray secret = file.readAll().trimmed();
    if (secret.size() < minimumSecretLength)
        throw std::runtime_error(QStringLiteral("%1 holds no usable secret").arg(path).toStdString());
    return secret;
}

// Compares every byte, so that the time taken does not tell how much of a guess was right.
bool sameSecret(const QByteArray &candidate, const QByteArray &secret)
{
    if (candidate.size() != secret.size())
        return false;
    // XOR gives 0 only for equal bytes, and OR keeps each difference found, so a single mismatch
    // leaves the result non-zero.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned char>(candidate.at(i) ^ secret.at(i));
    return difference == 0;
}

} // namespace

Credentials Credentials::load(const QString &publishableKeyFile)
{
    Credentials credentials;
    credentials.m_publishableKey = readSecret(publishableKeyFile);
    return credentials;
}

bool Credentials::isPublishableKey(const QByteArray &candidate) const
{
    return sameSecret(candidate, m_publishableKey);
}

} // namespace tunora::devserver
