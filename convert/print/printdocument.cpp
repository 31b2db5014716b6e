#include "convert/print/printdocument.h"

#include "app/pdfcommon.h"
#include "document/docbusinesscontroller.h"

#include <converter/pdfconverter.h>
#include <pdfengine/jobdocument.h>

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QFormLayout>
#include <QKeySequence>
#include <QMessageBox>
#include <QPageRanges>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPrintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace {

constexpr int kPanelDelayMs = 100;
// The preview's page images: Qt's preview shows a page at its real size on the screen at 100 %, and keeps every
// page's image until it closes, so they are made at screen resolution, and only so many as fit the budget.
constexpr double kPreviewDpi = 96;
constexpr qint64 kPreviewBudgetBytes = qint64(128) << 20;
// The longest a page may take to draw for the preview, which draws on the GUI thread: past it, the page is not
// previewed.
constexpr int kPreviewPageMs = 3000;
// What a page image costs the preview, per pixel.
constexpr int kPreviewPixelBytes = 4;
// Where Qt's CUPS dialog leaves the options of its Options page (name, value, name, value...).
constexpr int kCupsOptionsProperty = 0xfe00;
// lp returns once the queue has the file.
constexpr int kSpoolTimeoutMs = 120000;
// The scales the print dialog offers, in percent.
constexpr int kMinScalePercent = 10;
constexpr int kMaxScalePercent = 400;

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

// Qt's print dialog takes "pages from 5 to 2" for page 5 alone; whoever typed it meant pages 2 to 5 (in reverse
// order when Reverse is ticked, as for any range).
class PrintDialog : public QPrintDialog
{
public:
    using QPrintDialog::QPrintDialog;

    void accept() override
    {
        auto *from = findChild<QSpinBox *>(QStringLiteral("from"));
        auto *to = findChild<QSpinBox *>(QStringLiteral("to"));
        if (from && to && from->value() > to->value()) {
            const int last = from->value();
            from->setValue(to->value());
            to->setValue(last);
        }
        QPrintDialog::accept();
    }
};

void showPanel(const QByteArray &path, const QByteArray &password, const QByteArray &content)
{
    const QString document = QString::fromUtf8(path);
    const QString source = content.isEmpty() ? document : QString::fromUtf8(content);
    auto pages = std::make_unique<JobDocument>();
    const JobResult opened = pages->open(source, password);
    if (opened != JobResult::Ok || pages->pageCount() <= 0) {
        qWarning().noquote() << "print: cannot open" << source;
        // Print is never a button that does nothing: it says why.
        QMessageBox::warning(nullptr, text(QT_TRANSLATE_NOOP("PrintDocument", "Print")),
                             failureText(opened == JobResult::NeedsPassword ? ConvertNeedPassword : -1, QString()));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The print dialog proposes a file named after the job: a recovered or working copy's own name is hidden and
    // means nothing to the user.
    printer.setDocName(PdfCommon::UserFileName(document));
    printer.setFromTo(1, pages->pageCount());
    QPrintPreviewDialog preview(&printer);
    preview.setWindowTitle(text(QT_TRANSLATE_NOOP("PrintDocument", "Print")));
    double scale = 1;
    auto print = [&](QPrinter *target) {
        QString message;
        if (printThroughPdf(source, password, target, &preview, &message, document, scale) == PrintOutcome::Failed)
            QMessageBox::warning(&preview, text(QT_TRANSLATE_NOOP("PrintDocument", "Print")), message);
    };
    // Each repaint of the preview draws every page again: a page that took too long once is not tried again.
    QSet<int> givenUp;
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter *target) {
        if (isPreview(target))
            printPages(*pages, target, &givenUp);
        else
            print(target);
    });
    // The preview's Print asks through a print dialog of ours, then prints as the preview's own would.
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    const QList<QAction *> actions = preview.findChildren<QAction *>();
    const auto printAction = std::find_if(actions.begin(), actions.end(),
                                          [&](const QAction *action) { return action->text() == printText; });
    if (printAction != actions.end()) {
        // Without a key and a tab stop the print could not be finished from the keyboard.
        (*printAction)->setShortcut(QKeySequence::Print);
        for (QToolButton *button : preview.findChildren<QToolButton *>()) {
            if (button->defaultAction() == *printAction)
                button->setFocusPolicy(Qt::TabFocus);
        }
        (*printAction)->disconnect(&preview);
        QObject::connect(*printAction, &QAction::triggered, &preview, [&] {
            PrintDialog dialog(&printer, &preview);
            // Qt's dialog has no scaling of its own: a tab of ours among its options, 100 % each time.
            auto *scaling = new QWidget;
            scaling->setWindowTitle(text(QT_TRANSLATE_NOOP("PrintDocument", "Scaling")));
            auto *percent = new QSpinBox(scaling);
            percent->setObjectName(QStringLiteral("scale"));
            percent->setRange(kMinScalePercent, kMaxScalePercent);
            percent->setValue(100);
            percent->setSuffix(QStringLiteral(" %"));
            auto *form = new QFormLayout(scaling);
            form->addRow(text(QT_TRANSLATE_NOOP("PrintDocument", "&Scale:")), percent);
            dialog.setOptionTabs({scaling});
            if (dialog.exec() != QDialog::Accepted)
                return;
            scale = percent->value() / 100.0;
            print(&printer);
            preview.accept();
        });
    }
    preview.exec();
}

QStringList cupsOptions(const QPrinter &printer)
{
    QPrintEngine *engine = printer.printEngine();
    return engine ? engine->property(QPrintEngine::PrintEnginePropertyKey(kCupsOptionsProperty)).toStringList()
                  : QStringList();
}

// The chosen pages of a document of count pages, 1-based, in print order.
QList<int> chosenPages(const QPrinter &printer, int count)
{
    // A range set without the dialog counts as well, as QPrinter's own "0: all pages" says.
    return printedPages(count, printer.pageRanges(), printer.printRange() == QPrinter::PageRange, cupsOptions(printer),
                        printer.pageOrder() == QPrinter::LastPageFirst);
}

// The printed file holds only the chosen pages: a queue that applied the page set again would choose among its
// sheets.
void dropPageSet(QPrinter *printer)
{
    QPrintEngine *engine = printer->printEngine();
    if (!engine)
        return;
    const QStringList options = cupsOptions(*printer);
    QStringList kept;
    for (int i = 0; i + 1 < options.size(); i += 2) {
        if (options.at(i) != QLatin1String("page-set"))
            kept << options.at(i) << options.at(i + 1);
    }
    if (kept.size() != options.size())
        engine->setProperty(QPrintEngine::PrintEnginePropertyKey(kCupsOptionsProperty), kept);
}

// A page the preview has no room for: its outline, and that it is printed all the same.
void drawUnshownPage(QPainter &painter, const QRectF &place, int page)
{
    painter.save();
    painter.setPen(QPen(Qt::gray, 0));
    painter.drawRect(place);
    QFont font = painter.font();
    font.setPointSizeF(14);
    painter.setFont(font);
    painter.setPen(Qt::darkGray);
    painter.drawText(place, Qt::AlignCenter | Qt::TextWordWrap,
                     text(QT_TRANSLATE_NOOP("PrintDocument", "Page %1 is printed but not previewed.")).arg(page));
    painter.restore();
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
    case ConvertWorkerNotStarted:
        reason = text(QT_TRANSLATE_NOOP("PrintDocument", "the converter cannot be started."));
        break;
    case ConvertOutOfMemory:
        reason = text(QT_TRANSLATE_NOOP("PrintDocument", "the converter ran out of memory."));
        break;
    case ConvertTimedOut:
        reason = text(QT_TRANSLATE_NOOP("PrintDocument", "the converter stopped answering."));
        break;
    case ConvertSourceChanged:
        reason = text(QT_TRANSLATE_NOOP("PrintDocument", "the file changed while it was being read. Try again."));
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

void printDocument(const char *utf8Path, const char *utf8Password, const char *utf8Content)
{
    const QByteArray path(utf8Path ? utf8Path : "");
    const QByteArray password(utf8Password ? utf8Password : "");
    const QByteArray content(utf8Content ? utf8Content : "");
    QTimer::singleShot(kPanelDelayMs, QCoreApplication::instance(),
                       [path, password, content] { showPanel(path, password, content); });
}

bool printPages(const JobDocument &document, QPrinter *printer, QSet<int> *givenUp)
{
    const int count = document.pageCount();
    if (count <= 0)
        return false;
    QPainter painter;
    if (!painter.begin(printer)) {
        qWarning() << "print: the printer cannot be started";
        return false;
    }
    // The preview shows the page images smaller than made (a whole page in its window): sampled to the nearest
    // pixel, thin strokes and letters broke up.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double deviceDpi = printer->resolution();
    qint64 budget = kPreviewBudgetBytes;
    bool complete = true;
    bool started = false;
    for (const int page : chosenPages(*printer, count)) {
        if (page < 1 || page > count) {
            complete = false;
            continue;
        }
        if (started)
            printer->newPage();
        started = true;
        const QSizeF points = document.pageSize(page - 1);
        const JobSheetPlacement placement =
            VYX_PlaceOnSheet(points * (deviceDpi / 72.0), document.pageRotation(page - 1), painter.viewport());
        // Fine enough for the screen where the page lands on the paper, shrunk with the page.
        const double dpi = qMin(deviceDpi, kPreviewDpi) * placement.scale;
        const QSizeF pixels = points * (dpi / 72.0);
        const qint64 cost = qint64(std::ceil(pixels.width())) * qint64(std::ceil(pixels.height())) * kPreviewPixelBytes;
        // Once one page is past the budget all later ones are, so that the preview ends in one run of them.
        if (cost > budget) {
            budget = 0;
            drawUnshownPage(painter, placement.target, page);
            continue;
        }
        if (givenUp && givenUp->contains(page)) {
            drawUnshownPage(painter, placement.target, page);
            continue;
        }
        QImage image;
        bool cut = false;
        // Drawn as printed: without the annotations meant for the screen only.
        if (document.renderPage(page - 1, dpi, &image, &cut, givenUp ? kPreviewPageMs : 0, JobUsage::Print) !=
            JobResult::Ok) {
            complete = false;
            continue;
        }
        if (cut && givenUp) {
            givenUp->insert(page);
            drawUnshownPage(painter, placement.target, page);
            continue;
        }
        budget -= cost;
        if (placement.turn != 0)
            image = image.transformed(QTransform().rotate(placement.turn));
        painter.drawImage(placement.target, image);
    }
    painter.end();
    return complete;
}

QList<int> printedPages(int count, const QPageRanges &ranges, bool rangeChosen, const QStringList &cupsOptions,
                        bool lastFirst)
{
    QList<int> pages;
    if (!ranges.isEmpty()) {
        for (const QPageRanges::Range &range : ranges.toRangeList()) {
            // A range running past the end prints the pages of it that there are.
            const int last = count > 0 ? qMin(range.to, count) : range.to;
            for (int page = range.from; page <= last; ++page)
                pages.append(page);
        }
    } else {
        for (int page = 1; page <= count; ++page)
            pages.append(page);
    }
    QString pageSet;
    for (int i = 0; i + 1 < cupsOptions.size(); i += 2) {
        if (cupsOptions.at(i) == QLatin1String("page-set"))
            pageSet = cupsOptions.at(i + 1);
    }
    // Qt's dialog turns the set over for a range that starts on an even page, counting the range's first page as 1.
    const bool fromEven = rangeChosen && !ranges.isEmpty() && ranges.firstPage() % 2 == 0;
    int keep = -1;
    if (pageSet == QLatin1String("odd"))
        keep = fromEven ? 0 : 1;
    else if (pageSet == QLatin1String("even"))
        keep = fromEven ? 1 : 0;
    if (keep >= 0)
        pages.removeIf([keep](int page) { return page % 2 != keep; });
    if (lastFirst)
        std::reverse(pages.begin(), pages.end());
    return pages;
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
    job.options = cupsOptions(printer);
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
                             QString *message, const QString &document, double scale)
{
    const bool toFile = printer->outputFormat() == QPrinter::PdfFormat;
    int count = 0;
    {
        JobDocument pages;
        if (pages.open(path, password) == JobResult::Ok)
            count = pages.pageCount();
    }
    const QList<int> pages = chosenPages(*printer, count);
    dropPageSet(printer);
    // An empty list would ask the converter for every page.
    if (count > 0 && pages.isEmpty()) {
        *message = failureText(ConvertNoPages, QString());
        return PrintOutcome::Failed;
    }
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
    // document with its printout. A recovered copy stands for the user's file, which is just as much the document.
    const QString outputFile = QFileInfo(output).canonicalFilePath();
    const auto isOutput = [&](const QString &file) {
        return !file.isEmpty() && outputFile == QFileInfo(file).canonicalFilePath();
    };
    if (toFile && QFileInfo::exists(output) &&
        (isOutput(path) || isOutput(document) || isOutput(PdfCommon::UserFilePath(document)))) {
        *message = text(QT_TRANSLATE_NOOP(
            "PrintDocument", "The printed file would replace the document itself: choose another file name."));
        return PrintOutcome::Failed;
    }
    if (toFile) {
        const QString tip = DocBusinessController::openInAnotherTabTip(output);
        if (!tip.isEmpty()) {
            *message = tip;
            return PrintOutcome::Failed;
        }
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
    options->SetScale(scale);
    options->SetAnnotations(true);
    options->SetGrayscale(printer->colorMode() == QPrinter::GrayScale);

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
