/*
 * Hands the parent to QObject, which deletes this object with it.
 */
#include "view/bus/signalcenter.h"

SignalCenter::SignalCenter(QObject *parent) : QObject(parent) {}

SignalCenter::~SignalCenter() = default;
