/*
 * Puts a deadline on a running reply with a single-shot timer, while a separate clock measures the
 * time since construction.
 */
#include "httpreplytimer.h"

#include <QNetworkReply>

HttpReplyTimer::HttpReplyTimer(QNetworkReply *reply, int timeoutMs, QObject *parent) : QObject(parent), m_reply(reply)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpReplyTimer::onTimeout);
    // A reply that has already ended gets no deadline.
    if (reply && reply->isRunning())
        m_timer.start(timeoutMs);
}

void HttpReplyTimer::onTimeout()
{
    m_timer.stop();
    // The guarded pointer is null once the reply is deleted, so a late tick does nothing.
    if (!m_reply || !m_reply->isRunning())
        return;
    // The owner marks the time-out before the abort's end reaches it.
    Q_EMIT timeout();
    m_reply->abort();
}

void HttpReplyTimer::stop()
{
    m_timer.stop();
}

qint64 HttpReplyTimer::elapseTime() const
{
    return m_clock.elapsed();
}
