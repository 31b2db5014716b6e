#include "document/docopentask.h"

#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "app/startphase.h"
#include "app/taskmanager.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "services/analytics/gadealer.h"

#include <pagelayout/renderutil.h>
#include <pdfengine/idocument.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <utility>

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

// The open ahead's result, from its end (on the task thread) until a tab's open takes it or it is discarded.
struct Ahead
{
    QMutex mutex;
    QString filePath;
    QSharedPointer<DocOpenRspParam> response;
};

// Never destroyed: a document left in it at the process exit is not released after the engine.
Ahead &ahead()
{
    static auto *slot = new Ahead;
    return *slot;
}

// The result kept for `filePath`, or for any file when it is empty.
QSharedPointer<DocOpenRspParam> takeAhead(const QString &filePath)
{
    Ahead &slot = ahead();
    QMutexLocker locker(&slot.mutex);
    if (!slot.response || (!filePath.isEmpty() && slot.filePath != filePath))
        return {};
    slot.filePath.clear();
    return std::exchange(slot.response, {});
}

} // namespace

DocOpenTask::DocOpenTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req) {}

void DocOpenTask::openAhead(const QString &filePath)
{
    // A working copy that a killed run left replaces the file when the window is made; read before that, the tab
    // would show the file as it was and base its saves on bytes that are no longer there.
    if (QFileInfo::exists(PdfCommon::TempDir() + PdfCommon::SavePrefix + PdfCommon::FileKey(filePath)))
        return;
    auto req = QSharedPointer<DocOpenReqParam>::create();
    req->filePath = filePath;
    auto *task = new DocOpenTask(req);
    task->m_ahead = true;
    Singleton<TaskManager>::instance()->addTask(QSharedPointer<AbstractTask>(task));
}

void DocOpenTask::discardAhead()
{
    // The document goes here, outside the slot's lock.
    takeAhead(QString());
}

void DocOpenTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    const QSharedPointer<DocOpenReqParam> req = qSharedPointerDynamicCast<DocOpenReqParam>(m_req);
    if (!req) {
        auto response = QSharedPointer<DocOpenRspParam>::create();
        response->result = OpenResult::Damaged;
        *rsp = response;
        return;
    }
    QSharedPointer<DocOpenRspParam> response;
    if (!m_ahead && req->password.isEmpty() && !req->filePath.isEmpty())
        response = takeAhead(req->filePath);
    if (!response) {
        response = QSharedPointer<DocOpenRspParam>::create();
        open(*req, response.data());
    }
    *rsp = response;
    if (m_ahead)
        return;
    // Only an analytics object that start-up made; none is created from the task thread.
    if (Singleton<GaDealer>::exists()) {
        Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("Performance"), QStringLiteral("OpenTime"),
                                                    QString::number(response->openMs), false);
    }
    PDFDocument *document = response->document ? response->document->get() : nullptr;
    const int pageCount = document ? document->pageCount() : 0;
    if (req->prepare && pageCount > 0) {
        req->prepare->document = document;
        req->prepare->opened = response->document;
        req->prepare->pageIndex = qBound(0, req->prepare->pageIndex, pageCount - 1);
    }
}

void DocOpenTask::open(const DocOpenReqParam &req, DocOpenRspParam *response)
{
    startPhase("open-task");
    // Held plainly while under the engine lock: the owning pointer's deleter takes that lock.
    auto *document = new PDFDocument(nullptr);
    QElapsedTimer timer;
    timer.start();
    response->result = document->open(req.filePath, req.password);
    response->openMs = timer.elapsed();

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
    info.filePath = req.filePath;
    info.openPassword = req.password;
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
    startPhase("open-done");
}

void DocOpenTask::callback(int, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    const QSharedPointer<DocOpenRspParam> response = qSharedPointerDynamicCast<DocOpenRspParam>(rsp);
    const QSharedPointer<DocOpenReqParam> req = qSharedPointerDynamicCast<DocOpenReqParam>(m_req);
    if (m_ahead) {
        // Kept for the tab's open, which runs next on this thread; nobody listens to this task.
        if (response && req) {
            Ahead &slot = ahead();
            QMutexLocker locker(&slot.mutex);
            slot.filePath = req->filePath;
            slot.response = response;
        }
        return;
    }
    DocOpenRspParam copy;
    if (response)
        copy = *response;
    if (req)
        copy.request = *req;
    // The prepare behind the open is the task thread's own.
    copy.request.prepare.reset();
    Q_EMIT finishTask(copy);
}
