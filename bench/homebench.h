#pragma once

// What the start-page benchmarks share: a start page on the program's icons, and the time from an action to the
// end of the next paint of a widget.

#include "benchutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QResource>
#include <QTimer>
#include <QWidget>

namespace homebench {

// The machine's load average over the last minute, as uptime shows it.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

inline void registerIcons()
{
    QResource::registerResource(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/res/generalres.rcc"));
}

// Watches a widget's paints: the time from start() to the end of the first paint after it (queued right after the
// paint returns). -1 when nothing was painted within timeoutMs.
class PaintClock : public QObject
{
public:
    explicit PaintClock(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }

    double run(const std::function<void()> &action, int timeoutMs = 5000)
    {
        m_painted = false;
        m_ms = -1;
        QEventLoop loop;
        m_loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        m_timer.start();
        action();
        if (!m_painted)
            loop.exec();
        m_loop = nullptr;
        return m_ms;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint && !m_painted && m_timer.isValid()) {
            m_painted = true;
            QTimer::singleShot(0, this, [this] {
                m_ms = m_timer.nsecsElapsed() / 1e6;
                if (m_loop)
                    m_loop->quit();
            });
        }
        return false;
    }

private:
    QWidget *m_widget;
    QElapsedTimer m_timer;
    QEventLoop *m_loop = nullptr;
    bool m_painted = false;
    double m_ms = -1;
};

} // namespace homebench
