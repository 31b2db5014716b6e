#pragma once

#include "singleinstance/instanceguard.h"

#include <QApplication>

// The application object with a single-instance guard. In user mode each user account has its own primary.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    enum Mode {
        User = 0x1,
        System = 0x2,
        SecondaryNotification = 0x4,
    };
    Q_DECLARE_FLAGS(Options, Mode)

    SingleApplication(int &argc, char **argv, bool allowSecondary = false, Options options = Mode::User,
                      int timeout = 1000, const QString &userData = QString());
    ~SingleApplication() override;

    bool isPrimary() const;
    bool isSecondary() const;
    quint32 instanceId() const;
    bool sendMessage(const QByteArray &message, int timeout = 100);
    // See InstanceGuard::stopListening.
    QList<QByteArray> stopListening();

Q_SIGNALS:
    void receivedMessage(quint32 instanceId, QByteArray message);
    void instanceStarted();

private:
    InstanceGuard *m_guard = nullptr;
};
