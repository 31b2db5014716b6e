// corvandell-worker: runs one conversion job handed over by the program on standard input, in a process of its own.
#include <converter/convertworker.h>

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // Image writers are Qt plug-ins, found through the application's library paths.
    QCoreApplication app(argc, argv);
    return VYX_RunConvertWorker();
}
