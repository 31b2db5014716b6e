#include "app/hugeheap.h"
#include "support/testmain.h"

#include <QFile>
#include <QTest>

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

// The VmFlags line of the mapping that holds `address`, from /proc/self/smaps.
QByteArray vmFlagsAt(const void *address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.startsWith("VmFlags")) {
            bool okFrom = false;
            bool okTo = false;
            const auto from = line.left(dash).toULongLong(&okFrom, 16);
            const auto to = line.mid(dash + 1, space - dash - 1).toULongLong(&okTo, 16);
            if (okFrom && okTo) {
                inside = at >= from && at < to;
                continue;
            }
        }
        if (inside && line.startsWith("VmFlags:"))
            return line;
    }
    return {};
}

bool advised(const void *address)
{
    return vmFlagsAt(address).split(' ').contains("hg");
}

} // namespace

// Start-up's heaps in transparent huge pages: the main heap grown and advised at once, and a thread's own arena
// advised over its whole reserved range.
class tst_HugeHeap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
            QSKIP("this kernel has no transparent huge pages");
    }

    // A block of several megabytes, the size of a window's backing store, lands on the advised main heap rather
    // than in a mapping of its own; the pad goes back afterwards, and the heap's unused top with it.
    void mainHeapHoldsLargeBlocksInHugePages()
    {
        HugeHeap::growMain(32ul << 20);
        auto *block = static_cast<char *>(std::malloc(6 << 20));
        QVERIFY(block);
        QVERIFY2(reinterpret_cast<std::uintptr_t>(block) < reinterpret_cast<std::uintptr_t>(sbrk(0)),
                 "the block was mapped apart from the heap");
        QVERIFY2(advised(block + (5 << 20)), vmFlagsAt(block + (5 << 20)).constData());
        std::free(block);

        HugeHeap::restoreMainPad();
        const auto grown = reinterpret_cast<std::uintptr_t>(sbrk(0));
        std::free(std::malloc(64));
        malloc_trim(0);
        QVERIFY(reinterpret_cast<std::uintptr_t>(sbrk(0)) < grown);
    }

    void threadArenaIsAdvised()
    {
        bool inArena = false;
        bool advisedThere = false;
        QByteArray flags;
        std::thread worker([&] {
            HugeHeap::adviseThreadArena();
            void *block = std::malloc(256);
            inArena = reinterpret_cast<std::uintptr_t>(block) > reinterpret_cast<std::uintptr_t>(sbrk(0));
            advisedThere = advised(block);
            flags = vmFlagsAt(block);
            std::free(block);
        });
        worker.join();
        if (!inArena)
            QSKIP("the thread allocates from the main heap here");
        QVERIFY2(advisedThere, flags.constData());
    }
};

VYX_TEST_GUILESS_MAIN(tst_HugeHeap)
#include "tst_hugeheap.moc"
