/*
 * Filters file-open events, dropping quick repeats of one path and passing other paths to the set
 * handler or the main window.
 */
#include "shell/macopenmethod.h"

#include "mainwindow/mainwindow.h"

#include <QFileOpenEvent>
#include <singleinstance/singleapplication.h>

MacOpenMethod::MacOpenMethod(QObject *parent)
    : QObject(parent), m_lastTime(QDate(1970, 1, 1), QTime(0, 0)), m_clock([] { return QDateTime::currentDateTime(); })
{
}

bool MacOpenMethod::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FileOpen) {
        const QString path = static_cast<QFileOpenEvent *>(event)->file();
        const QDateTime now = m_clock();
        // A clock set back gives a negative difference, which also counts as a repeat.
        const bool repeated = path == m_lastPath && m_lastTime.msecsTo(now) <= 399;
        if (!repeated) {
            m_lastPath = path;
            if (m_open)
                m_open(path);
            else
                openInMainWindow(path);
            // Read again after the open, which may take long: the interval for repeats runs from
            // its end, not from the event's arrival.
            m_lastTime = m_clock();
        }
    }
    return QObject::eventFilter(watched, event);
}

void MacOpenMethod::openInMainWindow(const QString &path)
{
    if (!qobject_cast<SingleApplication *>(QCoreApplication::instance()))
        return;
    MainWindow::bringToFront()->OnOpenFile(path);
}
