#include "app/hugeheap.h"

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <utility>

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif
#endif

namespace HugeHeap {

#ifdef __GLIBC__
namespace {

constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
// glibc's arena heaps: reserved at this size and aligned to it (HEAP_MAX_SIZE on 64-bit).
constexpr std::uintptr_t kArenaHeap = std::uintptr_t(64) << 20;
constexpr int kDefaultTopPad = 128 * 1024;

void *&mainFiller()
{
    static void *filler = nullptr;
    return filler;
}

// Whether [from, to) is wholly anonymous memory, from /proc/self/maps: no hole, no file.
bool anonymousRange(std::uintptr_t from, std::uintptr_t to)
{
    FILE *maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    char line[512];
    std::uintptr_t covered = from;
    bool anonymous = true;
    while (anonymous && covered < to && std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0;
        unsigned long end = 0;
        unsigned long inode = 0;
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %lu %n", &start, &end, &inode, &pathAt) < 3)
            continue;
        if (end <= covered || start >= to)
            continue;
        anonymous = start <= covered && inode == 0 && (line[pathAt] == '\n' || line[pathAt] == '\0');
        covered = end;
    }
    std::fclose(maps);
    return anonymous && covered >= to;
}

} // namespace

void growMain(unsigned long padBytes)
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TOP_PAD, int(padBytes));
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // The free top of the heap runs up to its end.
    const std::uintptr_t topSize = mallinfo2().keepcost;
    // A block just larger than the free top makes the heap grow by the pad; the split it leaves lies right at the old
    // end, so that nothing in the grown range is touched before it is advised.
    void *grow = malloc(topSize + 4096);
    // Kept from being folded away: the pair is there for what it does to the heap.
    asm volatile("" : : "r"(grow) : "memory");
    free(grow);
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t from = (before + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t to = after & ~(kHuge - 1);
    if (to <= from)
        return;
    madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    if (from <= before)
        return;
    // The 2 MiB that hold the old end are partly in use: the rest of them in one huge page too, where the kernel
    // collapses them on request. Where it cannot (the heap begins inside them), a block held until the pad goes
    // back takes the rest, so that the next allocations start in the advised range rather than page by page.
    if (madvise(reinterpret_cast<void *>(from - kHuge), kHuge, MADV_COLLAPSE) != 0 && before - topSize + 64 < from)
        mainFiller() = malloc(from - (before - topSize) - 64);
}

void restoreMainPad()
{
    free(std::exchange(mainFiller(), nullptr));
    mallopt(M_TOP_PAD, kDefaultTopPad);
}

void adviseThreadArena()
{
    // A small block binds the thread to its arena and lies in that arena's heap.
    void *probe = malloc(64);
    if (!probe)
        return;
    const auto address = reinterpret_cast<std::uintptr_t>(probe);
    free(probe);
    // The main heap lies below the program break; only an arena heap of its own is advised here.
    if (address < reinterpret_cast<std::uintptr_t>(sbrk(0)))
        return;
    const std::uintptr_t base = address & ~(kArenaHeap - 1);
    // An arena heap is anonymous memory over its whole reserved range; anything else is left alone.
    if (!anonymousRange(base, base + kArenaHeap))
        return;
    madvise(reinterpret_cast<void *>(base), kArenaHeap, MADV_HUGEPAGE);
    // The arena's own record at the start touched the first 2 MiB before the advice: collapsed into one huge page,
    // the rest of them costs no faults either.
    madvise(reinterpret_cast<void *>(base), kHuge, MADV_COLLAPSE);
}

#else

void growMain(unsigned long) {}
void restoreMainPad() {}
void adviseThreadArena() {}

#endif

} // namespace HugeHeap
