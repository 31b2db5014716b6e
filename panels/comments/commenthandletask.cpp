/*
 * Reads the annotations of one page or of a whole document into comment items and delivers them by
 * signal. execute() publishes the answer first and then fills it through readPage(), which both
 * kinds of read share. A whole-document read stops once its time slice is used up and leaves the
 * page to go on from in nextPage, so the rest needs further requests until that is -1. callback()
 * stamps the answer with the task's id and the request's type before finishTask passes it on.
 */
#include "panels/comments/commenthandletask.h"

#include "panels/comments/commentitem.h"

#include "document/pdfbase.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"

#include <pdfengine/iannot.h>
#include <pdfengine/ipage.h>

#include <QDebug>
#include <QElapsedTimer>

namespace {

// Tested only after a page is finished, so a slice can run longer. With pages of 15 ms each, the
// slice ends after the third, at 45 ms.
constexpr qint64 kSliceMs = 40;

} // namespace

const QList<int> &commentAnnotTypes()
{
    static const QList<int> types = {VYX_ANNOT_CIRCLE,    VYX_ANNOT_SQUARE,    VYX_ANNOT_POLYLINE,  VYX_ANNOT_POLYGON,
                                     VYX_ANNOT_FREETEXT,  VYX_ANNOT_HIGHLIGHT, VYX_ANNOT_UNDERLINE, VYX_ANNOT_SQUIGGLY,
                                     VYX_ANNOT_STRIKEOUT, VYX_ANNOT_TEXT,      VYX_ANNOT_STAMP};
    return types;
}

CommentRspResult::~CommentRspResult()
{
    qDeleteAll(items);
}

QList<CommentItem *> CommentRspResult::takeItems()
{
    // The swap leaves items empty, so the destructor deletes only what nobody took.
    QList<CommentItem *> taken;
    taken.swap(items);
    return taken;
}

CommentHandleTask::CommentHandleTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req)
{
    qRegisterMetaType<QSharedPointer<CommentRspResult>>("QSharedPointer<CommentRspResult>");
}

CommentHandleTask::~CommentHandleTask() = default;

void CommentHandleTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    // Handed over before the request is checked: a request that cannot be used yields an empty
    // answer, not a null one.
    auto result = QSharedPointer<CommentRspResult>::create();
    *rsp = result;
    m_request = m_req.dynamicCast<CommentReqParam>();
    if (!m_request || !m_request->document)
        return;
    m_doc = m_request->doc;
    if (m_request->type == 0) {
        result->items = paraseComment();
        result->nextPage = m_nextPage;
    } else if (m_request->type == 1) {
        result->items = parasePageComment(m_request->page);
    }
}

QList<CommentItem *> CommentHandleTask::paraseComment()
{
    QList<CommentItem *> items;
    m_nextPage = -1;
    if (!m_request || !m_request->document)
        return items;
    QElapsedTimer clock;
    clock.start();
    // Asked again before every page: the count is the engine's, not a copy.
    for (int page = qMax(0, m_request->firstPage); page < m_request->document->pageCount(); ++page) {
        readPage(page, true, items);
        // At least one page is read in each slice, so the read moves forward even when a single
        // page takes too long. After the last page nextPage stays -1.
        if (clock.elapsed() >= kSliceMs && page + 1 < m_request->document->pageCount()) {
            m_nextPage = page + 1;
            break;
        }
    }
    return items;
}

QList<CommentItem *> CommentHandleTask::parasePageComment(int page)
{
    QList<CommentItem *> items;
    if (m_request && m_request->document && page >= 0 && page < m_request->document->pageCount())
        readPage(page, false, items);
    return items;
}

void CommentHandleTask::readPage(int pageIndex, bool log, QList<CommentItem *> &items)
{
    PDFPage *wrapper = m_request->document->getPage(pageIndex);
    IPage *page = wrapper ? wrapper->handle() : nullptr;
    if (!page) {
        if (log)
            qInfo() << "CommentHandleTask::paraseComment page nullptr";
        return;
    }
    IAnnotList *list = page->getAnnotList();
    if (!list) {
        if (log)
            qInfo() << "CommentHandleTask::paraseComment annotList nullptr";
        return;
    }
    // Pages beyond the copied rectangles are converted with a null rectangle.
    const QRectF pageRect = pageIndex < m_request->pageRects.size() ? m_request->pageRects.at(pageIndex) : QRectF();
    for (int i = 0; i < list->count(); ++i) {
        IAnnotation *annot = list->getAt(i);
        if (!annot) {
            if (log)
                qInfo() << "CommentHandleTask::paraseComment pAnnot nullptr";
            continue;
        }
        if (!commentAnnotTypes().contains(annot->getSubtype()))
            continue;
        QSharedPointer<vyx::AnnotData> record =
            PDFBase::AnnotationConvertToApp(annot->getHandle(), page, pageRect, pageIndex, {});
        if (!record)
            continue;
        auto *item = new CommentItem;
        item->setCommentItemIndex(CommentItem::CommentLevel);
        // setData() has to come first: setPageNumber() writes into the record the item holds at
        // that moment.
        item->setData(record);
        item->setPageNumber(pageIndex);
        items.append(item);
    }
}

void CommentHandleTask::callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    auto result = rsp.dynamicCast<CommentRspResult>();
    if (!result)
        return;
    result->taskId = taskId;
    const auto req = m_req.dynamicCast<CommentReqParam>();
    result->type = req ? req->type : -1;
    Q_EMIT finishTask(result);
}
