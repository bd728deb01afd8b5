/*
 * Holds secrets in a shared hash behind the coroutine interface of the stores, and defines their
 * error type. None of the coroutines awaits anything, so each completes without suspending.
 */
#include "prefs/secret_store.h"

namespace orvell {

// Converted from the member, as the parameter is already moved from.
SecretStoreError::SecretStoreError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{}

MemorySecretStore::MemorySecretStore()
    : m_contents(std::make_shared<Contents>())
{}

// A null pointer gets fresh contents, so the operations can dereference without a check.
MemorySecretStore::MemorySecretStore(std::shared_ptr<Contents> contents)
    : m_contents(contents ? std::move(contents) : std::make_shared<Contents>())
{}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    const auto found = m_contents->constFind(key);
    if (found == m_contents->constEnd())
        co_return std::nullopt;
    co_return *found;
}

QCoro::Task<void> MemorySecretStore::write(QString key, QString value)
{
    m_contents->insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecretStore::remove(QString key)
{
    m_contents->remove(key);
    co_return;
}

} // namespace orvell
