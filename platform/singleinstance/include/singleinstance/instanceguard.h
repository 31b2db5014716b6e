#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// Elects the primary instance among the processes of one user that share a key, and carries messages from the
// others to it. The primary listens on a local socket in a folder that only the user can enter ($XDG_RUNTIME_DIR,
// else a folder of our own in the temporary folder). Both ends check the other's user by the peer's credentials:
// the primary refuses connections from another user, and a client sends nothing to a server of another user.
class InstanceGuard : public QObject
{
    Q_OBJECT
public:
    enum Option {
        NoOption = 0,
        AllowSecondary = 0x1,        // a second process runs on as a secondary instead of failing
        SecondaryNotification = 0x2, // a secondary tells the primary that it started (instanceStarted)
    };
    Q_DECLARE_FLAGS(Options, Option)

    // key names the program; the user's id is added so that each user has an instance of its own.
    InstanceGuard(const QString &key, Options options, int timeoutMs, QObject *parent = nullptr);
    ~InstanceGuard() override;

    bool isPrimary() const { return m_primary; }
    bool isSecondary() const { return !m_primary && m_connectedToPrimary; }
    // True when another instance is primary and this one may not run (AllowSecondary not set).
    bool mustExit() const { return !m_primary && !(m_options & AllowSecondary); }
    quint32 instanceId() const { return m_instanceId; }
    // Full path of the socket; empty when no private folder could be found (the guard then runs alone, primary
    // without a server).
    QString serverName() const { return m_serverName; }

    // Sends a message to the primary; false when this is the primary, the primary is not the same user, or it
    // does not take the message in time.
    bool sendMessage(const QByteArray &message, int timeoutMs = 1000);

    // Ends the primary's part, as the last step of its run: the name goes, so that a start from then on finds no
    // primary and runs as one, and the messages that reached the primary but were not yet read (sent while it was
    // busy closing) are returned instead of emitted. Those starts were told that their message was taken: the
    // caller must carry them out. Nothing is received afterwards.
    QList<QByteArray> stopListening();

    static QString serverNameFor(const QString &key);
    // $XDG_RUNTIME_DIR when it is a folder of this user's that no one else may enter; otherwise
    // "<temp>/vyxsingle-<uid>", made owner-only (0700) and checked to be this user's. Empty when neither will do.
    static QString privateFolder();

Q_SIGNALS:
    void receivedMessage(quint32 instanceId, QByteArray message);
    void instanceStarted();

private:
    void becomePrimary();
    bool connectToPrimary(QLocalSocket &socket, int timeoutMs) const;
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    QString m_serverName;
    Options m_options;
    int m_timeoutMs;
    bool m_primary = false;
    bool m_connectedToPrimary = false;
    bool m_stopped = false;
    QList<QByteArray> m_unread;
    quint32 m_instanceId = 0;
    quint32 m_nextInstanceId = 1;
    QLocalServer *m_server = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(InstanceGuard::Options)
