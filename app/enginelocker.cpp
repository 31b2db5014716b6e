/*
 * Counts nested lockers per thread, so the outermost one alone locks and unlocks the engine mutex.
 */
#include "app/enginelocker.h"

#include "app/framework.h"
#include "app/singleton.h"

namespace {
thread_local int t_depth = 0;
}

EngineLocker::EngineLocker()
{
    if (t_depth == 0) {
        Singleton<Framework>::instance()->engineMutex.lock();
        m_took = true;
    }
    ++t_depth;
}

EngineLocker::~EngineLocker()
{
    --t_depth;
    // The locker that locked must be the thread's last to end.
    if (m_took)
        Singleton<Framework>::instance()->engineMutex.unlock();
}

bool EngineLocker::heldHere()
{
    return t_depth > 0;
}
