// corvandell-worker: runs one conversion job handed over by the program on standard input, in a process of its own.
#include <converter/convertworker.h>

#include <QCoreApplication>

#include <clocale>
#include <malloc.h>

int main(int argc, char **argv)
{
    // One job, then exit. Threads that build and free one page at a time would otherwise give their arena's top back
    // to the kernel after every page and fault it in again: half the time of a text conversion went there.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Image writers are Qt plug-ins, found through the application's library paths.
    QCoreApplication app(argc, argv);
    // The application object takes the user's locale for the C library too: the writers' numbers (a Word file's
    // sizes) would then take its decimal comma, which no reader reads.
    std::setlocale(LC_NUMERIC, "C");
    return VYX_RunConvertWorker();
}
