#pragma once

#include <memory>
#include <mutex>

// Process-wide service object, created on first use and released explicitly at shut-down.
// instance(), exists() and destroy() may be called from any thread, also at the same time (analytics reports from
// the task thread while the GUI thread shuts down): the holder is read and written atomically, and a caller that
// got the object keeps it alive until it lets go. Creation happens exactly once. After destroy(), instance()
// returns an empty pointer and never creates a second object. destroy() of an object that was never made makes none.
template <typename T>
class Singleton
{
public:
    static std::shared_ptr<T> instance()
    {
        std::call_once(onceFlag(), [] { std::atomic_store(&m_instance, std::shared_ptr<T>(new T)); });
        return std::atomic_load(&m_instance);
    }

    static void destroy()
    {
        // Firing the once-flag with an empty step keeps a later instance() from creating the object.
        std::call_once(onceFlag(), [] {});
        std::atomic_store(&m_instance, std::shared_ptr<T>());
    }

    // True while the object exists (made and not yet destroyed); never creates it.
    static bool exists() { return static_cast<bool>(std::atomic_load(&m_instance)); }

private:
    static std::once_flag &onceFlag()
    {
        static std::once_flag flag;
        return flag;
    }

    static inline std::shared_ptr<T> m_instance;
};
