#pragma once

#include <QString>

namespace vyxengine {

// A private copy of a file that no other program can reach: made in the snapshot folder and removed from it at
// once, so it lives only as long as a descriptor on it. Returns that descriptor (close-on-exec), or -1 with errno
// set when no copy could be made.
int makeSnapshot(const QString &source);

// The name through which the snapshot behind fd can be opened again while fd is open.
QByteArray snapshotName(int fd);

} // namespace vyxengine
