#pragma once

#include "ClientStore.h"
#include "SecretItem.h"

#include <QString>

namespace tunora {

// The client blob in the desktop's secret service, under the application id. Without a secret
// service nothing is kept and sign-in lasts for the run (SecretItem).
class KeychainClientStore final : public ClientStore {
public:
    explicit KeychainClientStore(QString service, QString key = QStringLiteral("clerk-client"));

    QCoro::Task<std::optional<QByteArray>> read() override { return m_item.read(); }
    void write(QByteArray blob) override { m_item.write(std::move(blob)); }
    void remove() override { m_item.remove(); }

private:
    SecretItem m_item;
};

} // namespace tunora
