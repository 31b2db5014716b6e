#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// Facts about the machine for the start-up analytics, read from the kernel's files and from Qt, never by running
// tools, so that reading them costs the start-up only a few milliseconds. Empty texts where a fact is unknown.
namespace DeviceInfo {

// Installed memory from the text of /proc/meminfo ("MemTotal: 16318504 kB"), as whole MiB followed by "MB".
QString memorySizeFromMeminfo(const QByteArray &meminfo);
QString memorySize();

// The computer's model as the firmware names it (dmiDir/product_name; dmiDir defaults to /sys/class/dmi/id).
QString computerModel(const QString &dmiDir = QStringLiteral("/sys/class/dmi/id"));

// Make of the first screen's display (from its EDID, as the windowing system reports it).
QString displayMake();

// The OpenGL renderer string of the graphics chipset; empty where no OpenGL context can be made. Read once per
// process, by a short-lived child process that makes the context, so that no GL driver, context or driver thread
// stays in this one. The first call runs the event loop (without user input) until the child answers, a tenth of a
// second or more: call it after the start-up, from a plain event handler. GUI thread.
QString graphicsRenderer();
// The same without waiting: done gets the renderer (empty where unknown) on the GUI thread once the child answers,
// unless receiver is gone by then. GUI thread.
void requestGraphicsRenderer(QObject *receiver, std::function<void(const QString &)> done);

} // namespace DeviceInfo

// Product names of the connected displays.
QStringList getDisplayBrand();
