/*
 * Defines only construction and destruction; moc generates the signal bodies.
 */
#include "document/bus/signalcenter.h"

SignalCenter::SignalCenter(QObject *parent) : QObject(parent) {}

SignalCenter::~SignalCenter() = default;
