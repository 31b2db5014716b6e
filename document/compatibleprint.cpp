// Print entry points of the controller and the print operation behind them.
#include "document/compatibleprint.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"

#include <pdfengine/idocument.h>
#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/irender.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>

#include <memory>

namespace {

constexpr int kDialogDelayMs = 100;
// Page images above this resolution cost far more memory than they add on paper.
constexpr int kMaxPrintDpi = 300;

PrintDocumentHandler &printHandler()
{
    static PrintDocumentHandler handler;
    return handler;
}

template <typename T>
struct EngineRelease
{
    void operator()(T *object) const
    {
        if (object)
            object->release();
    }
};
template <typename T>
using EngineHolder = std::unique_ptr<T, EngineRelease<T>>;

struct DocumentRelease
{
    void operator()(IDocument *document) const { VYX_ReleaseDocument(document); }
};

void runPrint(const QByteArray &path, const QByteArray &password)
{
    QMutex &engineMutex = Singleton<Framework>::instance()->engineMutex;
    std::unique_ptr<IDocument, DocumentRelease> document;
    int pageCount = 0;
    {
        QMutexLocker locker(&engineMutex);
        document.reset(VYX_CreateDocument());
        if (!document)
            return;
        const int opened = password.isEmpty() ? document->open(path.constData(), 0)
                                              : document->open(path.constData(), password.constData(), 0);
        if (opened != VYX_OPEN_OK) {
            qWarning().noquote() << "print: cannot open" << QString::fromUtf8(path);
            return;
        }
        pageCount = document->getPageCount();
    }
    if (pageCount <= 0)
        return;

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromUtf8(path).section(QLatin1Char('/'), -1));
    printer.setFromTo(1, pageCount);
    QPrintDialog dialog(&printer);
    dialog.setMinMax(1, pageCount);
    if (dialog.exec() != QDialog::Accepted)
        return;

    int first = 1;
    int last = pageCount;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = qBound(1, printer.fromPage(), pageCount);
        last = qBound(first, printer.toPage(), pageCount);
    }
    const int dpi = qBound(72, printer.resolution(), kMaxPrintDpi);

    QProgressDialog progress(QCoreApplication::translate("DocBusinessController", "Printing..."),
                             QCoreApplication::translate("DocBusinessController", "Cancel"), 0, last - first + 1);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    QPainter painter;
    if (!painter.begin(&printer)) {
        qWarning() << "print: the printer cannot be started";
        return;
    }
    for (int page = first; page <= last; ++page) {
        progress.setValue(page - first);
        QCoreApplication::processEvents();
        if (progress.wasCanceled()) {
            printer.abort();
            break;
        }
        if (page > first)
            printer.newPage();
        QImage image;
        {
            QMutexLocker locker(&engineMutex);
            image = renderPageForPrint(document.get(), page - 1, dpi);
        }
        if (image.isNull())
            continue;
        const QRect target = painter.viewport();
        const QSize fitted = image.size().scaled(target.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(target.topLeft(), fitted), image);
    }
    painter.end();
    progress.setValue(last - first + 1);
    QMutexLocker locker(&engineMutex);
    document.reset();
}

} // namespace

void setPrintDocumentHandler(PrintDocumentHandler handler)
{
    printHandler() = std::move(handler);
}

void printDocument(const char *utf8Path, const char *utf8Password)
{
    const QByteArray path(utf8Path ? utf8Path : "");
    const QByteArray password(utf8Password ? utf8Password : "");
    if (printHandler()) {
        printHandler()(path, password);
        return;
    }
    QTimer::singleShot(kDialogDelayMs, QCoreApplication::instance(), [path, password] { runPrint(path, password); });
}

QImage renderPageForPrint(IDocument *document, int pageIndex, int dpi)
{
    IPage *page = document ? document->pageAt(pageIndex) : nullptr;
    if (!page || !page->parse())
        return QImage();
    const int width = qMax(1, qRound(page->width() * dpi / 72.0));
    const int height = qMax(1, qRound(page->height() * dpi / 72.0));
    EngineHolder<IDIBitmap> bitmap(VYX_CreateDIBitmap(VYX_BITMAP_BGRA, width, height));
    EngineHolder<IFGERDevice> device(VYX_CreateFGERDevice());
    EngineHolder<IMatrix> matrix(VYX_CreateMatrix(1, 0, 0, 1, 0, 0));
    EngineHolder<IRenderContext> context(VYX_CreateRenderContext());
    EngineHolder<IProgressiveRenderer> renderer(VYX_CreateProgressiveRenderer());
    if (!bitmap || !device || !matrix || !context || !renderer)
        return QImage();
    bitmap->fill(0xFFFFFFFF);
    device->attach(bitmap.get());
    page->getDisplayMatrix(matrix.get(), 0, 0, width, height, 0);
    context->setPage(page, matrix.get());
    VYX_RenderOptions options;
    if (renderer->start(context.get(), device.get(), options, nullptr, 0) != VYX_RENDER_DONE)
        return QImage();
    // A deep copy: the bitmap goes with this scope.
    return QImage(bitmap->buffer(), bitmap->width(), bitmap->height(), bitmap->stride(), QImage::Format_ARGB32)
        .copy();
}

void DocBusinessController::CompatiblePrint()
{
    if (!checkPermissionWidthUI(PermissionKind::Print, QString()))
        return;
    const PdfDocInfo info = docInfo();
    const QString password = info.permissionPassword.isEmpty() ? info.openPassword : info.permissionPassword;
    printDocument(info.filePath.toUtf8().constData(), password.toUtf8().constData());
}

void DocBusinessController::CompatiblePrintPage(int)
{
    CompatiblePrint();
}

void DocBusinessController::CompatiblePrintPages(QList<int> &)
{
    CompatiblePrint();
}

bool DocBusinessController::checkScanFile()
{
    if (!m_document)
        return false;
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    return m_document->detectsDocIsScanned();
}
