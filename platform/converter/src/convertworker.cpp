/*
 * Turns one job record from standard input into one conversion, answered in lines on standard
 * output. The record's fields are set on an in-process converter, whose blocking Convert call
 * sends progress lines through the callback before the closing result line.
 */
#include "converter/convertworker.h"
#include "converter/pdfconverter.h"

#include "inprocess.h"
#include "options_p.h"
#include "workerprotocol.h"

#include <QFile>

#include <cstdio>
#include <memory>

namespace {

// Cancel never comes this way: the parent kills the worker.
void progressToParent(ConvertInfo state, double progress, bool *)
{
    // The finished and failed states send nothing, since the result line carries the outcome.
    if (state == ConvertInfoConverting)
        converter::writeWorkerLine("progress " + QByteArray::number(progress, 'f', 4));
}

} // namespace

void VYX_ConvertWorkerSetUp()
{
    converter::setWorkerOutOfMemoryExit("corvandell-worker: out of memory\n");
}

int VYX_RunConvertWorker()
{
    // Comes before the record is read, so that running out of memory there also ends with the
    // agreed exit code.
    VYX_ConvertWorkerSetUp();
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 2;
    converter::WorkerJob job;
    if (!converter::decodeJob(in.readAll(), &job)) {
        std::fputs("corvandell-worker: unreadable job record\n", stderr);
        return 2;
    }
    std::unique_ptr<PdfConverter> converter(converter::newInProcessConverter(job.staging));
    // The length counts UTF-8 bytes, not characters: "é" passes 2.
    auto pass = [](const QString &text, auto setter) {
        const QByteArray utf8 = text.toUtf8();
        setter(utf8.constData(), int(utf8.size()));
    };
    pass(job.logFolder, [&](const char *text, int length) { converter->SetLogPath(text, length); });
    pass(job.pluginFolder, [&](const char *text, int length) { converter->SetPluginPath(text, length); });
    pass(job.input, [&](const char *text, int length) { converter->SetInputFile(text, length); });
    pass(job.output, [&](const char *text, int length) { converter->SetOutputFile(text, length); });
    converter->SetPassword(job.password.constData(), int(job.password.size()));
    // Must follow SetPassword, which would otherwise read zeros.
    job.password.fill('\0');
    converter->SetInputFormat(job.inputFormat);
    converter->SetToolTimeout(job.toolTimeout);
    converter->SetProgressCallback(progressToParent);
    converter::applyOptions(converter->GetOptions(job.format), job.options);
    const int code = converter->Convert(job.format);
    // Written ahead of the result, which has to be the last line.
    if (code == ConvertToolMissing)
        converter::writeWorkerLine("missing " + converter->MissingPackage().toUtf8());
    converter::writeWorkerLine("result " + QByteArray::number(code));
    // A failed conversion also exits with 0: ConvertNoTables sends "result 8".
    return 0;
}
