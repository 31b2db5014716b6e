#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// The process-wide relay for widgets that have no link to a main window: a sender's widget name, a key and a
// value. Listeners connect to sigSendWidget with themselves as context, so a destroyed listener hears nothing.
// GUI thread only.
class WidgetSignalsManager : public QObject
{
    Q_OBJECT
public:
    // Made without parent on the first call; lives until the process ends.
    static WidgetSignalsManager *getInstance();

    // Listeners on the GUI thread have run when this returns.
    void sendWidget(QString name, const QString &eventName, const QVariant &value);

Q_SIGNALS:
    void sigSendWidget(QString name, const QString &eventName, const QVariant &value);

private:
    WidgetSignalsManager();
    static WidgetSignalsManager *_this;
};
