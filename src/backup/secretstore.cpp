/*
 * Implements the keyring store over QtKeychain, plus the process-wide slot that holds the store in
 * use. Each asynchronous job is run to its end inside a local event loop, so read and write return
 * their results synchronously.
 */
#include "secretstore.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

const QString servicio = QStringLiteral("nuvrarent-copias");

std::unique_ptr<SecretStore> &storeInUse()
{
    static std::unique_ptr<SecretStore> store;
    return store;
}

// Runs a keychain job to its end; the jobs answer through the event loop.
void runJob(QKeychain::Job &job)
{
    // The jobs live on the caller's stack, so auto-delete is off to stop a job from deleting
    // itself once it finishes. The insecure fallback stays off so no secret is written to a plain
    // file.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // User input is held back while waiting, so the window cannot be used until the keyring
    // answers.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

SecretStore::~SecretStore() = default;

std::optional<QString> KeychainSecretStore::read(const QString &key)
{
    QKeychain::ReadPasswordJob job(servicio);
    job.setKey(key);
    runJob(job);
    // Any error, including a missing entry, reads as no secret.
    if (job.error() != QKeychain::NoError)
        return std::nullopt;
    return job.textData();
}

bool KeychainSecretStore::write(const QString &key, const QString &secret)
{
    if (secret.isEmpty()) {
        QKeychain::DeletePasswordJob job(servicio);
        job.setKey(key);
        runJob(job);
        // An empty secret deletes the entry, and a key that was never stored also counts as
        // success.
        return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
    }
    QKeychain::WritePasswordJob job(servicio);
    job.setKey(key);
    job.setTextData(secret);
    runJob(job);
    return job.error() == QKeychain::NoError;
}

SecretStore &secretStore()
{
    auto &store = storeInUse();
    if (!store)
        store = std::make_unique<KeychainSecretStore>();
    return *store;
}

void setSecretStore(std::unique_ptr<SecretStore> store)
{
    storeInUse() = std::move(store);
}
