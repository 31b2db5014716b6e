#pragma once

#include <functional>

class QObject;

// Start-up work that the first page on screen does not need waits for it: jobs given to run() start once the first
// page image of the first document is painted, or once the shell says nothing waits for one (no document at start,
// or its fallback time passed). GUI thread only.
namespace AfterFirstPaint {

// Runs job from context's event loop once the first paint is done (on the next pass of the loop when it already
// is); dropped when context is destroyed first.
void run(QObject *context, std::function<void()> job);
// Marks the first paint done and lets the waiting jobs go; later calls do nothing.
void markDone();
bool isDone();
// Starts waiting again with no jobs, as at start-up; for tests.
void reset();

} // namespace AfterFirstPaint
