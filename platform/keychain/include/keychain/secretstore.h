#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace vyxkeychain {

enum class SecretResult {
    Ok,
    NotFound,    // the store answered: no secret under this key
    Unavailable, // no store answered (no session bus, locked or missing Secret Service, time-out)
    Failed,      // the store answered with an error
};

// A store of secrets by key within one service name. Calls are synchronous and never log secret values.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    virtual SecretResult read(const QString &key, QString *value) = 0;
    virtual SecretResult write(const QString &key, const QString &value) = 0;
    virtual SecretResult remove(const QString &key) = 0;

    // Reads without waiting: done gets the answer later, from context's event loop, and is dropped when context is
    // destroyed first. This default answers with read() on the next pass of the loop.
    using ReadDone = std::function<void(SecretResult result, const QString &value)>;
    virtual void readLater(const QString &key, QObject *context, ReadDone done);
};

// The desktop's Secret Service (through QtKeychain), filed under the given service name. Each call waits at most
// timeoutMs for the service; it runs a local event loop while it waits, so call it from a thread with one. readLater
// runs no local loop: its answer (Unavailable after timeoutMs) comes through the caller's own loop.
std::unique_ptr<SecretStore> createSystemSecretStore(const QString &service, int timeoutMs = 10000);

// Keeps secrets in memory only; for tests.
class MemorySecretStore : public SecretStore
{
public:
    SecretResult read(const QString &key, QString *value) override;
    SecretResult write(const QString &key, const QString &value) override;
    SecretResult remove(const QString &key) override;

    // Makes every call answer Unavailable, as a desktop without a Secret Service does.
    void setAvailable(bool available) { m_available = available; }

private:
    QHash<QString, QString> m_values;
    bool m_available = true;
};

} // namespace vyxkeychain
