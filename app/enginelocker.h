#pragma once

#include <QtGlobal>

// Holds the global engine lock (Framework::engineMutex) for a scope unless this thread holds it through another
// EngineLocker already, so that code called both from a locked sequence (an edit command) and on its own (a caret
// read between commands) serialises with the task thread without locking twice. Only holders that take the lock
// through this class are known; code that locks the mutex directly must not call into code that uses it.
class EngineLocker
{
public:
    EngineLocker();
    ~EngineLocker();
    EngineLocker(const EngineLocker &) = delete;
    EngineLocker &operator=(const EngineLocker &) = delete;

    // Whether this thread holds the lock through an EngineLocker now.
    static bool heldHere();

private:
    bool m_took = false;
};
