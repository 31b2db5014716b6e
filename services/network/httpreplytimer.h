#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QNetworkReply;

// Bounds the running time of one network reply and measures it.
class HttpReplyTimer : public QObject
{
    Q_OBJECT
public:
    HttpReplyTimer(QNetworkReply *reply, int timeoutMs, QObject *parent = nullptr);

    void stop();
    qint64 elapseTime() const;

Q_SIGNALS:
    void timeout();

public Q_SLOTS:
    void onTimeout();

private:
    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    QElapsedTimer m_clock;
};
