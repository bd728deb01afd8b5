#include "prefs/keychain_secret_store.h"

#include <QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace orvell {

namespace {

// Starts the job and waits for its end. The job belongs to the caller's frame, so nothing here
// depends on the store object still existing once the wait is over.
QCoro::Task<void> run(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    // Listen before starting, in case a backend finishes on the spot.
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await finished;
}

SecretStoreError failure(const char *operation, const QKeychain::Job &job)
{
    return SecretStoreError(QStringLiteral("credential store %1 of \"%2\" failed (%3): %4")
                                .arg(QString::fromLatin1(operation), job.key())
                                .arg(int(job.error()))
                                .arg(job.errorString()));
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service))
{}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    const auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw failure("read", *job);
    co_return job->textData();
}

QCoro::Task<void> KeychainSecretStore::write(QString key, QString value)
{
    const auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw failure("write", *job);
}

QCoro::Task<void> KeychainSecretStore::remove(QString key)
{
    const auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw failure("remove", *job);
}

} // namespace orvell
