#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

namespace orvell {

// A credential store could not be reached or refused the operation. The message never holds a
// stored value.
class SecretStoreError : public std::exception {
public:
    explicit SecretStoreError(QString message);

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Small secrets by name (the session token). Every operation may throw SecretStoreError.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // None when nothing is stored under the key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a missing key succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// Held in memory only. Instances built on the same contents see one another's changes, which
// lets a test play a second run of the program.
class MemorySecretStore : public SecretStore {
public:
    using Contents = QHash<QString, QString>;

    MemorySecretStore();
    explicit MemorySecretStore(std::shared_ptr<Contents> contents);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    const std::shared_ptr<Contents> &contents() const { return m_contents; }

private:
    std::shared_ptr<Contents> m_contents;
};

} // namespace orvell
