#include "convert/print/printdocument.h"

#include <pdfengine/jobdocument.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QTransform>

#include <memory>

namespace {

constexpr int kPanelDelayMs = 100;
// Page images above this resolution cost far more memory than they add on paper.
constexpr int kMaxPrintDpi = 300;

void showPanel(const QByteArray &path, const QByteArray &password)
{
    auto document = std::make_unique<JobDocument>();
    if (document->open(QString::fromUtf8(path), password) != JobResult::Ok || document->pageCount() <= 0) {
        qWarning().noquote() << "print: cannot open" << QString::fromUtf8(path);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(QString::fromUtf8(path)).fileName());
    printer.setFromTo(1, document->pageCount());
    QPrintPreviewDialog preview(&printer);
    preview.setWindowTitle(QCoreApplication::translate("PrintDocument", "Print"));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&document](QPrinter *target) { printPages(*document, target); });
    preview.exec();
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
