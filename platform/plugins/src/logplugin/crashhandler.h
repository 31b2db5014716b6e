#pragma once

#include <QByteArray>

namespace crashhandler {

// Suffix of a report written by the handler and not yet seen by a later start.
inline constexpr char kPendingSuffix[] = ".pending";

// Installs the handlers for the fatal signals. dumpDir must exist; header is written at the top of every report.
// Both are copied into fixed buffers now, because the handler may not allocate. False when they do not fit or the
// handlers cannot be installed.
bool install(const QByteArray &dumpDir, const QByteArray &header);

} // namespace crashhandler
