#include "document/docopentask.h"

#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "app/startphase.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "services/analytics/gadealer.h"

#include <pagelayout/renderutil.h>
#include <pdfengine/idocument.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

QString infoText(const QByteArray &engineText)
{
    return QString::fromLocal8Bit(engineText);
}

// A file without the date gets an invalid date rather than a failed parse.
QDateTime infoDate(const QByteArray &engineDate)
{
    if (engineDate.isEmpty())
        return QDateTime();
    return PdfCommon::CoreStrToDateTime(engineDate.constData(), -1);
}

} // namespace

DocOpenTask::DocOpenTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req) {}

void DocOpenTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    auto *response = new DocOpenRspParam;
    *rsp = QSharedPointer<vyx::TaskRspParam>(response);
    const QSharedPointer<DocOpenReqParam> req = qSharedPointerDynamicCast<DocOpenReqParam>(m_req);
    if (!req) {
        response->result = OpenResult::Damaged;
        return;
    }

    startPhase("open-task");
    // Held plainly while under the engine lock: the owning pointer's deleter takes that lock.
    auto *document = new PDFDocument(nullptr);
    QElapsedTimer timer;
    timer.start();
    response->result = document->open(req->filePath, req->password);
    const qint64 elapsed = timer.elapsed();
    // Only an analytics object that start-up made; none is created from the task thread.
    if (Singleton<GaDealer>::exists()) {
        Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("Performance"), QStringLiteral("OpenTime"),
                                                    QString::number(elapsed), false);
    }

    if (response->result != OpenResult::Opened) {
        document->release();
        delete document;
        return;
    }

    IDocument *engine = document->handle();
    const int pageCount = document->pageCount();
    PdfDocInfo info;
    info.permissions = engine->getPermissions();
    info.fileVersion = float(engine->getVersion());
    info.filePath = req->filePath;
    info.openPassword = req->password;
    info.pageCount = pageCount;
    info.fullAccess = engine->hasFullAccess();
    info.infoMap.insert(PdfDocInfo::Title, infoText(engine->getTitle()));
    info.infoMap.insert(PdfDocInfo::Author, infoText(engine->getAuthor()));
    info.infoMap.insert(PdfDocInfo::Creator, infoText(engine->getCreator()));
    info.infoMap.insert(PdfDocInfo::Keywords, infoText(engine->getKeywords()));
    info.infoMap.insert(PdfDocInfo::Subject, infoText(engine->getSubject()));
    info.infoMap.insert(PdfDocInfo::Producer, infoText(engine->getProducer()));
    info.infoMap.insert(PdfDocInfo::CreationDate, infoDate(engine->getCreationDate()));
    info.infoMap.insert(PdfDocInfo::ModificationDate, infoDate(engine->getModDate()));
    document->setDocInfo(info);

    const double scale = RenderUtil::winDpiScale();
    // In a long document only page 1's geometry is read here: reading every page's walks the whole page tree, which
    // in a long file written with object streams loads nearly all of them before page 1 can show. The other pages
    // stand in with page 1's size until the controller reads theirs after the first paint (PageSizeTask). A document
    // no longer than one piece of that read is read whole.
    const int readNow = pageCount <= DocBusinessController::kPageSizePiece ? pageCount : 1;
    const QList<PDSDK_PageInfo> first = engine->getPageInfos(0, readNow);
    const double estimatedWidth = first.isEmpty() ? 0.0 : first.first().width * scale;
    const double estimatedHeight = first.isEmpty() ? 0.0 : first.first().height * scale;
    QThread *guiThread = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    for (int i = 0; i < pageCount; ++i) {
        auto *page = new PDFPage(nullptr, nullptr);
        page->setPageIndex(i);
        if (i < first.size()) {
            page->setPageInfo(first.at(i));
            page->setSize(first.at(i).width * scale, first.at(i).height * scale);
        } else {
            page->setEstimatedSize(estimatedWidth, estimatedHeight);
        }
        if (guiThread)
            page->moveToThread(guiThread);
        document->addPage(page);
    }
    // The GUI thread owns the document from here on.
    if (guiThread)
        document->moveToThread(guiThread);
    response->document = QSharedPointer<OpenedDocument>::create(PDFDocumentPtr(document));
    if (req->prepare && pageCount > 0) {
        req->prepare->document = document;
        req->prepare->opened = response->document;
        req->prepare->pageIndex = qBound(0, req->prepare->pageIndex, pageCount - 1);
    }
    startPhase("open-done");
}

void DocOpenTask::callback(int, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    const QSharedPointer<DocOpenRspParam> response = qSharedPointerDynamicCast<DocOpenRspParam>(rsp);
    const QSharedPointer<DocOpenReqParam> req = qSharedPointerDynamicCast<DocOpenReqParam>(m_req);
    DocOpenRspParam copy;
    if (response)
        copy = *response;
    if (req)
        copy.request = *req;
    // The prepare behind the open is the task thread's own.
    copy.request.prepare.reset();
    Q_EMIT finishTask(copy);
}
