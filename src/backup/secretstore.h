// Passwords of the backup utility's servers, kept in the desktop keyring and
// never in its settings files.
#pragma once

#include <QString>

#include <memory>
#include <optional>

// A store of secrets by key. Tests install one of their own.
class SecretStore {
public:
    virtual ~SecretStore();
    // The secret under key; nullopt when there is none or no keyring answers.
    virtual std::optional<QString> read(const QString &key) = 0;
    // Stores (or, for an empty secret, removes) the secret under key; false
    // when no keyring could take it, and then nothing is stored anywhere.
    virtual bool write(const QString &key, const QString &secret) = 0;
};

// The desktop keyring through QtKeychain (service "nuvrarent-copias"); never
// falls back to a plain file.
class KeychainSecretStore : public SecretStore {
public:
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &secret) override;
};

// The store in use: the keyring unless a test installed another.
SecretStore &secretStore();
// Replaces the store in use (nullptr goes back to the keyring).
void setSecretStore(std::unique_ptr<SecretStore> store);
