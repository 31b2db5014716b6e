#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>

// Application event filter for files opened from the system (QFileOpenEvent). The same path repeated within
// 400 ms of the last one acted on is dropped; the filter never consumes an event.
class MacOpenMethod : public QObject
{
    Q_OBJECT
public:
    explicit MacOpenMethod(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Hooks for tests: the clock and the action taken for an accepted path (by default: open it in the active
    // main window, making one when there is none).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setOpenHandler(std::function<void(const QString &)> handler) { m_open = std::move(handler); }

private:
    void openInMainWindow(const QString &path);

    QString m_lastPath;
    QDateTime m_lastTime;
    std::function<QDateTime()> m_clock;
    std::function<void(const QString &)> m_open;
};
