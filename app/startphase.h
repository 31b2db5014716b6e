#pragma once

#include <QtGlobal>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <string>

// Benchmark hook (bench/bench_view-open): with CORVANDELL_BENCH_PHASES set, the steps from process start to the
// first page on screen print "phase NAME monotonic-ns N" on standard output, so that the benchmark can show where
// the time before page 1 goes. Each name prints once; any thread.
inline void startPhase(const char *name)
{
    static const bool on = qEnvironmentVariableIsSet("CORVANDELL_BENCH_PHASES");
    if (!on)
        return;
    static std::mutex mutex;
    static std::set<std::string> printed;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!printed.insert(name).second)
            return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("phase %s monotonic-ns %lld\n", name, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
}
