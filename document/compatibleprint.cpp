// Print entry points of the controller.
#include "document/compatibleprint.h"

#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "widgets/dialogmgr.h"

#include <pdfengine/idocument.h>
#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/irender.h>

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

#include <memory>

namespace {

// Built on first use, so registering a handler does not depend on the order in which static
// objects are set up. It starts empty, and the setter and the print command share it through the
// reference.
PrintDocumentHandler &printHandler()
{
    static PrintDocumentHandler handler;
    return handler;
}

// Engine objects are given back through release(), so a plain unique_ptr, which calls delete,
// would not do.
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

} // namespace

// A later call replaces the earlier handler; an empty one brings back the state in which printing
// only logs a warning.
void setPrintDocumentHandler(PrintDocumentHandler handler)
{
    printHandler() = std::move(handler);
}

QImage renderPageForPrint(IDocument *document, int pageIndex, int dpi)
{
    IPage *page = document ? document->pageAt(pageIndex) : nullptr;
    if (!page || !page->parse())
        return QImage();
    // Page sizes are in points, 72 to the inch: 612 points at 150 dpi give 1275 pixels. The lower
    // bound of 1 keeps a tiny page from asking for an empty bitmap.
    const int width = qMax(1, qRound(page->width() * dpi / 72.0));
    const int height = qMax(1, qRound(page->height() * dpi / 72.0));
    // The holders are destroyed in reverse order, so the device goes before the bitmap attached to
    // it. BGRA bytes are what Format_ARGB32 reads on a little-endian machine.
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
    // Any other status gives a null image, so a partly drawn page is not returned as a finished
    // one.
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
    // Read after the permission check, whose prompt can record a typed password that an earlier
    // copy would lack.
    const PdfDocInfo info = docInfo();
    if (isModify()) {
        // The printout is made from the file: changes not saved yet would be missing from it without a word.
        const QString name = QFileInfo(PdfCommon::ParseFileName(info.filePath, nullptr)).fileName();
        const int answer = DialogMgr::QuestionExec(
            tr("Corvandell PDF"), tr("Do you want to save changes to \"%1\" before print?").arg(name),
            TextDialogWidget::TxtDlgType(1),
            DialogDef::DIALOG_BTN_YES | DialogDef::DIALOG_BTN_NO | DialogDef::DIALOG_BTN_CLOSE);
        // Yes prints once the main window reports the finished save; No prints what was last saved; close prints
        // nothing.
        if (answer == DialogDef::DIALOG_BTN_YES)
            Q_EMIT m_signalCenter->saveFile(SaveActionPrint);
        if (answer != DialogDef::DIALOG_BTN_NO)
            return;
    }
    // The permissions password wins when both are recorded.
    const QString password = info.permissionPassword.isEmpty() ? info.openPassword : info.permissionPassword;
    // Calling an empty std::function throws, hence the test.
    if (!printHandler()) {
        qWarning() << "print: no print panel";
        return;
    }
    // After a No, the third argument can name the working copy, which holds saves that the file at
    // the first path does not have yet.
    printHandler()(info.filePath.toUtf8(), password.toUtf8(), savedContentPath().toUtf8());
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
    // Keeps tasks on other threads out of the engine while the detection runs.
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    return m_document->detectsDocIsScanned();
}
