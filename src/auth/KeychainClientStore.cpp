/*
 * Builds the SecretItem that reads, writes and removals are all forwarded to.
 */
#include "KeychainClientStore.h"

namespace tunora {

KeychainClientStore::KeychainClientStore(QString service, QString key)
    : m_item(std::move(service), std::move(key), QStringLiteral("signing in lasts until Tunora quits."))
{
}

} // namespace tunora
