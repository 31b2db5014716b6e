#include "convert/print/printdocument.h"

#include <converter/pdfconverter.h>
#include <pdfengine/jobdocument.h>

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageRanges>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

constexpr int kPanelDelayMs = 100;
// Page images above this resolution cost far more memory than they add on paper.
constexpr int kMaxPrintDpi = 300;
// Where Qt's CUPS dialog leaves the options of its Options page (name, value, name, value...).
constexpr int kCupsOptionsProperty = 0xfe00;
// lp returns once the queue has the file.
constexpr int kSpoolTimeoutMs = 120000;

// Callers mark their texts with QT_TRANSLATE_NOOP, so that lupdate finds them.
QString text(const char *source)
{
    return QCoreApplication::translate("PrintDocument", source);
}

// The print preview draws on a picture engine; the printer itself (PDF file or CUPS queue) on a PDF engine.
bool isPreview(QPrinter *printer)
{
    return printer->paintEngine() && printer->paintEngine()->type() == QPaintEngine::Picture;
}

QString failureText(int code, const QString &pages);

void showPanel(const QByteArray &path, const QByteArray &password)
{
    auto document = std::make_unique<JobDocument>();
    const JobResult opened = document->open(QString::fromUtf8(path), password);
    if (opened != JobResult::Ok || document->pageCount() <= 0) {
        qWarning().noquote() << "print: cannot open" << QString::fromUtf8(path);
        // Print is never a button that does nothing: it says why.
        QMessageBox::warning(nullptr, text(QT_TRANSLATE_NOOP("PrintDocument", "Print")),
                             failureText(opened == JobResult::NeedsPassword ? ConvertNeedPassword : -1, QString()));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(QString::fromUtf8(path)).fileName());
    printer.setFromTo(1, document->pageCount());
    QPrintPreviewDialog preview(&printer);
    preview.setWindowTitle(text(QT_TRANSLATE_NOOP("PrintDocument", "Print")));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter *target) {
        if (isPreview(target)) {
            printPages(*document, target);
            return;
        }
        QString message;
        if (printThroughPdf(QString::fromUtf8(path), password, target, &preview, &message) == PrintOutcome::Failed)
            QMessageBox::warning(&preview, text(QT_TRANSLATE_NOOP("PrintDocument", "Print")), message);
    });
    preview.exec();
}

// The chosen pages, 1-based, in print order.
QList<int> chosenPages(const QPrinter &printer)
{
    QList<int> pages;
    const QPageRanges ranges = printer.pageRanges();
    if (printer.printRange() == QPrinter::PageRange && !ranges.isEmpty()) {
        for (const QPageRanges::Range &range : ranges.toRangeList()) {
            for (int page = range.from; page <= range.to; ++page)
                pages.append(page);
        }
    } else if (printer.fromPage() > 0) {
        for (int page = printer.fromPage(); page <= qMax(printer.fromPage(), printer.toPage()); ++page)
            pages.append(page);
    }
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(pages.begin(), pages.end());
    return pages;
}

// "1-3,5,9-7": runs of consecutive pages, either way.
QString pageList(const QList<int> &pages)
{
    QStringList parts;
    for (int i = 0; i < pages.size();) {
        int j = i;
        const int step =
            i + 1 < pages.size() && qAbs(pages.at(i + 1) - pages.at(i)) == 1 ? pages.at(i + 1) - pages.at(i) : 0;
        while (step != 0 && j + 1 < pages.size() && pages.at(j + 1) - pages.at(j) == step)
            ++j;
        parts.append(j == i ? QString::number(pages.at(i)) : QStringLiteral("%1-%2").arg(pages.at(i)).arg(pages.at(j)));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

// Progress of the one print job running; the converter's callback has no room for a context.
std::atomic<double> g_progress{0};
std::atomic<bool> g_cancel{false};

void onProgress(ConvertInfo state, double progress, bool *cancel)
{
    if (state == ConvertInfoConverting)
        g_progress = progress;
    if (g_cancel)
        *cancel = true;
}

// Why a print job failed; pages empty when all were asked for.
QString failureText(int code, const QString &pages)
{
    QString reason;
    switch (code) {
    case ConvertWorkerCrashed:
        reason = text(QT_TRANSLATE_NOOP("PrintDocument", "the converter stopped unexpectedly."));
        break;
    case ConvertOutOfMemory:
        reason = text(QT_TRANSLATE_NOOP("PrintDocument", "the converter ran out of memory."));
        break;
    case ConvertTimedOut:
        reason = text(QT_TRANSLATE_NOOP("PrintDocument", "the converter stopped answering."));
        break;
    case ConvertNeedPassword:
        return text(QT_TRANSLATE_NOOP("PrintDocument", "The document cannot be opened with its password."));
    case ConvertNoPages:
        return text(QT_TRANSLATE_NOOP("PrintDocument", "The pages to print are not in the document."));
    case ConvertReadOnlyOutput:
    case ConvertWriteFailed:
        return text(QT_TRANSLATE_NOOP("PrintDocument", "The printed file cannot be written there."));
    default:
        reason = text(QT_TRANSLATE_NOOP("PrintDocument", "the document cannot be read."));
        break;
    }
    return pages.isEmpty()
               ? text(QT_TRANSLATE_NOOP("PrintDocument", "The printing failed: %1")).arg(reason)
               : text(QT_TRANSLATE_NOOP("PrintDocument", "The printing of pages %1 failed: %2")).arg(pages, reason);
}

} // namespace

void printDocument(const char *utf8Path, const char *utf8Password)
{
    const QByteArray path(utf8Path ? utf8Path : "");
    const QByteArray password(utf8Password ? utf8Password : "");
    QTimer::singleShot(kPanelDelayMs, QCoreApplication::instance(), [path, password] { showPanel(path, password); });
}

bool printPages(const JobDocument &document, QPrinter *printer)
{
    const int count = document.pageCount();
    if (count <= 0)
        return false;
    int first = 1;
    int last = count;
    if (printer->fromPage() > 0) {
        first = qBound(1, printer->fromPage(), count);
        last = qBound(first, printer->toPage() > 0 ? printer->toPage() : count, count);
    }
    QPainter painter;
    if (!painter.begin(printer)) {
        qWarning() << "print: the printer cannot be started";
        return false;
    }
    const double deviceDpi = printer->resolution();
    const double renderDpi = qMin<double>(deviceDpi, kMaxPrintDpi);
    bool complete = true;
    for (int page = first; page <= last; ++page) {
        if (page > first)
            printer->newPage();
        QImage image;
        if (document.renderPage(page - 1, renderDpi, &image) != JobResult::Ok) {
            complete = false;
            continue;
        }
        const QRect paper = painter.viewport();
        // The page's real size on the device.
        QSizeF size = document.pageSize(page - 1) * (deviceDpi / 72.0);
        const bool pageLandscape = size.width() > size.height();
        const bool paperLandscape = paper.width() > paper.height();
        const bool turn = size.width() != size.height() && pageLandscape != paperLandscape;
        if (turn)
            size.transpose();
        const double shrink = qMin(1.0, qMin(paper.width() / size.width(), paper.height() / size.height()));
        size *= shrink;
        const QRectF target(paper.x() + (paper.width() - size.width()) / 2,
                            paper.y() + (paper.height() - size.height()) / 2, size.width(), size.height());
        if (turn)
            image = image.transformed(QTransform().rotate(90));
        painter.drawImage(target, image);
    }
    painter.end();
    return complete;
}

PrintQueueJob printQueueJob(const QPrinter &printer)
{
    PrintQueueJob job;
    job.queue = printer.printerName();
    job.title = printer.docName();
    job.copies = qMax(1, printer.copyCount());
    job.collate = printer.collateCopies();
    switch (printer.duplex()) {
    case QPrinter::DuplexLongSide:
        job.sides = QStringLiteral("two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        job.sides = QStringLiteral("two-sided-short-edge");
        break;
    case QPrinter::DuplexNone:
        job.sides = QStringLiteral("one-sided");
        break;
    case QPrinter::DuplexAuto:
        break;
    }
    job.grayscale = printer.colorMode() == QPrinter::GrayScale;
    job.media = printer.pageLayout().pageSize().key();
    if (QPrintEngine *engine = printer.printEngine())
        job.options = engine->property(QPrintEngine::PrintEnginePropertyKey(kCupsOptionsProperty)).toStringList();
    return job;
}

QStringList printCommandArguments(const PrintQueueJob &job, const QString &file)
{
    QStringList arguments;
    if (!job.queue.isEmpty())
        arguments << QStringLiteral("-d") << job.queue;
    if (!job.title.isEmpty())
        arguments << QStringLiteral("-t") << job.title;
    if (job.copies > 1) {
        arguments << QStringLiteral("-n") << QString::number(job.copies) << QStringLiteral("-o")
                  << (job.collate ? QStringLiteral("collate=true") : QStringLiteral("collate=false"));
    }
    // lp reads several options out of one -o value, so only known, plain values go into one.
    static const QRegularExpression plainValue(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (plainValue.match(job.sides).hasMatch())
        arguments << QStringLiteral("-o") << QStringLiteral("sides=") + job.sides;
    if (job.grayscale)
        arguments << QStringLiteral("-o") << QStringLiteral("print-color-mode=monochrome");
    if (plainValue.match(job.media).hasMatch())
        arguments << QStringLiteral("-o") << QStringLiteral("media=") + job.media;
    static const QRegularExpression numberUp(QStringLiteral("^(1|2|4|6|9|16)$"));
    static const QRegularExpression pageSet(QStringLiteral("^(odd|even)$"));
    for (int i = 0; i + 1 < job.options.size(); i += 2) {
        const QString &name = job.options.at(i);
        const QString &value = job.options.at(i + 1);
        if ((name == QLatin1String("number-up") && numberUp.match(value).hasMatch()) ||
            (name == QLatin1String("page-set") && pageSet.match(value).hasMatch()))
            arguments << QStringLiteral("-o") << name + QLatin1Char('=') + value;
    }
    arguments << QStringLiteral("--") << file;
    return arguments;
}

PrintOutcome printThroughPdf(const QString &path, const QByteArray &password, QPrinter *printer, QWidget *parent,
                             QString *message)
{
    const bool toFile = printer->outputFormat() == QPrinter::PdfFormat;
    const QList<int> pages = chosenPages(*printer);
    QTemporaryDir spool;
    const QString lp = toFile ? QString() : QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (!toFile && lp.isEmpty()) {
        *message = text(QT_TRANSLATE_NOOP(
            "PrintDocument", "Printing needs the CUPS client programs: install the Debian package cups-client."));
        return PrintOutcome::Failed;
    }
    const QString output = toFile ? printer->outputFileName() : spool.filePath(QStringLiteral("print.pdf"));
    if (output.isEmpty() || (!toFile && !spool.isValid())) {
        *message = text(QT_TRANSLATE_NOOP("PrintDocument", "The printed file cannot be written there."));
        return PrintOutcome::Failed;
    }
    // The print dialog proposes the document's own name in the working folder: printing there would replace the
    // document with its printout.
    if (toFile && QFileInfo::exists(output) &&
        QFileInfo(output).canonicalFilePath() == QFileInfo(path).canonicalFilePath()) {
        *message = text(QT_TRANSLATE_NOOP(
            "PrintDocument", "The printed file would replace the document itself: choose another file name."));
        return PrintOutcome::Failed;
    }

    std::unique_ptr<PdfConverter> converter(CreatePdfConverter(1));
    const QByteArray input = path.toUtf8();
    const QByteArray out = output.toUtf8();
    converter->SetInputFormat(ConvertFormatPdf);
    converter->SetInputFile(input.constData(), int(input.size()));
    converter->SetOutputFile(out.constData(), int(out.size()));
    converter->SetPassword(password.constData(), int(password.size()));
    converter->SetProgressCallback(onProgress);
    auto *options = dynamic_cast<PrintOptions *>(converter->GetOptions(ConvertFormatPrint));
    if (!options) {
        *message = text(QT_TRANSLATE_NOOP("PrintDocument", "Printing is not available."));
        return PrintOutcome::Failed;
    }
    const QByteArray list = pageList(pages).toUtf8();
    options->SetPages(list.constData());
    // A queue makes its copies itself; a file holds them.
    options->SetCopies(toFile ? qMax(1, printer->copyCount()) : 1, printer->collateCopies());
    const QPageLayout layout = printer->pageLayout();
    const QRectF paper = layout.fullRect(QPageLayout::Point);
    const QRectF area = layout.paintRect(QPageLayout::Point);
    options->SetPaper(paper.width(), paper.height(), area.left(), area.top(), area.right(), area.bottom());
    options->SetAnnotations(true);

    g_progress = 0;
    g_cancel = false;
    int code = ConvertSuccess;
    QThread *job = QThread::create([&] { code = converter->Convert(ConvertFormatPrint); });
    QProgressDialog progress(text(QT_TRANSLATE_NOOP("PrintDocument", "Preparing the pages to print...")),
                             text(QT_TRANSLATE_NOOP("PrintDocument", "Cancel")), 0, 1000, parent);
    progress.setWindowTitle(text(QT_TRANSLATE_NOOP("PrintDocument", "Print")));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QEventLoop loop;
    QObject::connect(job, &QThread::finished, &loop, &QEventLoop::quit);
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [] { g_cancel = true; });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] { progress.setValue(int(g_progress * 1000)); });
    tick.start(100);
    job->start();
    loop.exec();
    job->wait();
    delete job;
    tick.stop();
    // Closing the dialog reports a cancel.
    progress.disconnect();
    progress.close();

    if (code == ConvertCancelled)
        return PrintOutcome::Cancelled;
    if (code != ConvertSuccess) {
        *message = failureText(code, pageList(pages));
        return PrintOutcome::Failed;
    }
    if (toFile)
        return PrintOutcome::Printed;

    QProcess spooler;
    spooler.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    spooler.start(lp, printCommandArguments(printQueueJob(*printer), output));
    if (!spooler.waitForFinished(kSpoolTimeoutMs) || spooler.exitStatus() != QProcess::NormalExit ||
        spooler.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(spooler.readAllStandardError()).trimmed();
        spooler.kill();
        spooler.waitForFinished(5000);
        *message = text(QT_TRANSLATE_NOOP("PrintDocument", "The printer's queue did not take the job.")) +
                   (said.isEmpty() ? QString() : QStringLiteral("\n") + said);
        return PrintOutcome::Failed;
    }
    return PrintOutcome::Printed;
}
