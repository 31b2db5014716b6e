/*
 * Relays widget events through one object: getInstance makes it on first use, and sendWidget
 * passes its arguments on unchanged as sigSendWidget.
 */
#include "widgets/widgetsignalsmanager.h"

WidgetSignalsManager *WidgetSignalsManager::_this = nullptr;

WidgetSignalsManager::WidgetSignalsManager() : QObject(nullptr) {}

WidgetSignalsManager *WidgetSignalsManager::getInstance()
{
    if (!_this)
        _this = new WidgetSignalsManager();
    return _this;
}

void WidgetSignalsManager::sendWidget(QString name, const QString &eventName, const QVariant &value)
{
    Q_EMIT sigSendWidget(name, eventName, value);
}
