#pragma once

#include <functional>

// SIGTERM, SIGHUP and SIGINT (a logout or shut-down, kill, Ctrl+C in a terminal) end the run as a crash would, but
// only once every open document with changes has its auto-save copy written, as the auto-save timer writes it: the
// next start offers those copies for reopening. Nothing is asked and no tab is closed, so no working copy is written
// back (the next start does that). A second signal while the copies are written ends the program the system's way.
namespace QuitSignals {

// Installs the handlers (the signal handler only writes to a pipe, read on the GUI thread). quit runs on the GUI
// thread once the copies are written. False when the pipe or a handler could not be set up.
bool install(std::function<void()> quit);

// Ends the run without a question: out of the event loop to main's shut-down when no nested loop runs; inside one
// (a dialog, a menu), whose caller would go on with an answer nobody gave, the shut-down runs here and the process
// ends at once.
void endRun();

} // namespace QuitSignals
