// Opens a PDF with its address space limited and reads every page's geometry, then prints
// "result <open result> pages <page count> grown <KiB>": how far the peak address space rose above what the process
// had before the open. Usage: engine_memprobe <file> <MiB of address space allowed on top>. Exits 0 after a run
// that ended cleanly, whatever the open result; an allocation the limit refuses outside MuPDF ends it abnormally.

#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pdfengine/vyxengine.h>

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

namespace {

// A "Vm..." line of /proc/self/status, in KiB; -1 when missing.
qint64 statusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const qint64 allowedMiB = std::atoll(argv[2]);
    if (allowedMiB <= 0 || !VYX_Init())
        return 2;
    const qint64 before = statusKiB("VmSize");
    if (before <= 0)
        return 2;
    // A reservation sized by what a file claims fails here instead of taking the machine's memory.
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(before + allowedMiB * 1024) * 1024;
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return 2;

    IDocument *doc = VYX_CreateDocument();
    const int result = doc->open(argv[1], 0);
    int pages = 0;
    if (result == VYX_OPEN_OK) {
        pages = doc->getPageCount();
        const QList<PDSDK_PageInfo> infos = doc->getPageInfos();
        if (infos.size() != pages || (pages > 0 && (!doc->pageAt(0) || !doc->pageAt(pages - 1))))
            return 3;
    }
    const qint64 grown = statusKiB("VmPeak") - before;
    VYX_ReleaseDocument(doc);
    VYX_UnInit();
    std::printf("result %d pages %d grown %lld\n", result, pages, grown);
    return 0;
}
