#pragma once

#include "prefs/secret_store.h"

namespace orvell {

// The platform's per-user credential store (Secret Service, Windows Credential Manager), under
// the service name "Orvell".
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Orvell"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
};

} // namespace orvell
