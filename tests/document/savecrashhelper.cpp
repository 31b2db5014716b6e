// Child process of the save reliability test: opens a document, changes its title, saves it in place into its
// working copy and writes the copy back, announcing each step on stdout so that the test can kill it in between.
#include "app/pdfcommon.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"

#include <pdfengine/idocument.h>
#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

namespace {
void announce(const char *step)
{
    std::fputs(step, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
} // namespace

// Arguments: application name (to share the test's temporary folder), file, new title.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    QApplication::setApplicationName(QString::fromLocal8Bit(argv[1]));
    QStandardPaths::setTestModeEnabled(true);
    if (!VYX_Init())
        return 3;
    const QString path = QString::fromLocal8Bit(argv[2]);
    int code = 0;
    {
        PDFDocument document(nullptr);
        if (document.open(path, QString()) != OpenResult::Opened)
            return 4;
        PdfDocInfo info;
        info.filePath = path;
        document.setDocInfo(info);
        document.handle()->setTitle(argv[3]);
        QDir().mkpath(PdfCommon::TempDir());
        announce("saving");
        QString errorText;
        int errorCode = 0;
        if (document.save(errorText, errorCode, 14) != SaveResult::Saved)
            code = 5;
        announce("saved");
        document.release();
    }
    if (code == 0 && DocBusinessController::writeBackWorkingCopy(path) != DocBusinessController::WriteBackDone)
        code = 6;
    announce("done");
    VYX_UnInit();
    return code;
}
