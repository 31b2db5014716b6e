/*
 * Carries out one page-set change per request. execute checks the request, obtains the page
 * organizer and branches on the type: deletions, insertions and rotations update the PDFPage list
 * as the engine succeeds, while moves alter the engine alone and describe themselves in the
 * response. Page-by-page work goes on after a failure, so a response can report both a failure and
 * the pages that were changed. callback emits a copy of it through finishTask.
 */
#include "document/pagechangetask.h"

#include "document/pdfdocument.h"
#include "document/pdfpage.h"

#include <pagelayout/renderutil.h>
#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pdfengine/pageorganizer.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

std::vector<int> toArray(const QList<int> &list)
{
    return std::vector<int>(list.cbegin(), list.cend());
}

void storeModify(PDFDocument *doc, int index)
{
    if (PDFPage *page = doc->getPage(index))
        page->storeModify();
}

// Wraps the engine page at index into a new PDFPage inserted into the page list there.
void wrapInsertedPage(PDFDocument *doc, int index)
{
    IPage *enginePage = doc->handle()->pageAt(index);
    if (!enginePage)
        return;
    enginePage->parse();
    auto *page = new PDFPage(enginePage, nullptr);
    page->setPageIndex(index);
    const double scale = RenderUtil::winDpiScale();
    page->setSize(enginePage->width() * scale, enginePage->height() * scale);
    // Qt lets an object be moved only from the thread it lives in, and only without a parent; the
    // page was just created here with none.
    if (QCoreApplication::instance())
        page->moveToThread(QCoreApplication::instance()->thread());
    doc->insertPage(index, page);
    // The wrappers behind the new one now stand one place further on.
    doc->reindexPages();
}

// Starting from secondIndex keeps the span defined for an empty list; secondIndex 3 with pages 5
// and 7 gives 3 to 7.
void spanIndices(PageChangeRsqParam *rsp, int secondIndex, const QList<int> &pages)
{
    rsp->minIndex = secondIndex;
    rsp->maxIndex = secondIndex;
    for (int index : pages) {
        rsp->minIndex = qMin(rsp->minIndex, index);
        rsp->maxIndex = qMax(rsp->maxIndex, index);
    }
}

} // namespace

DocPageChangeTask::DocPageChangeTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req) {}

void DocPageChangeTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    auto *response = new PageChangeRsqParam;
    *rsp = QSharedPointer<vyx::TaskRspParam>(response);
    const QSharedPointer<PageChangeReqParam> req = qSharedPointerDynamicCast<PageChangeReqParam>(m_req);
    if (!req)
        return;
    response->type = req->type;
    response->requestId = req->requestId;
    PDFDocument *doc = req->doc;
    if (!doc || !doc->handle() || req->type < 0 || req->type > 5) {
        response->result = false;
        return;
    }
    IDocument *engine = doc->handle();
    IPageOrganizer *organizer = engine->pageOrganizer();
    if (!organizer) {
        response->result = false;
        return;
    }

    // The wrapper list follows a move only when the view takes the result: until then no wrapper may look its
    // engine page up by place. Removals and insertions change both lists here, together.
    if (req->type == 2 || req->type == 3) {
        doc->bindPageHandles();
        response->targetIndex = req->targetIndex;
        response->dropPage = req->secondIndex;
    }
    switch (req->type) {
    case 0: {
        QList<int> pages = req->pages;
        // Highest first, so a removal leaves the smaller indices still to come in place: with 2
        // and 5, taking out 5 does not shift 2.
        std::sort(pages.begin(), pages.end(), std::greater<int>());
        for (int index : std::as_const(pages)) {
            storeModify(doc, index);
            // The program's list follows only what the engine really removed.
            if (!organizer->removePages(index, 1)) {
                response->result = false;
                continue;
            }
            bool modified = false;
            doc->removePage(index, &modified);
            response->pages.append(index);
        }
        doc->reindexPages();
        break;
    }
    case 1:
        for (const PageInsertItem &item : req->insertList) {
            // The organizer imports pages from a document, so a one-page blank supplies a
            // placeholder that then receives the saved content. Items go in by list order, each
            // index counting the pages inserted before it.
            IDocument *blank = VYX_CreateDocument();
            bool inserted = false;
            if (blank && blank->initBlank(1, 1.0f, 1.0f)) {
                const int first = 0;
                inserted = organizer->importPages(item.index, blank, &first, 1);
                IPage *page = inserted ? engine->pageAt(item.index) : nullptr;
                if (page && page->pageHandle() && VYX_CopyPageHandler(page->pageHandle(), item.pageHandler))
                    response->pages.append(item.index);
                else
                    response->result = false;
            } else {
                response->result = false;
            }
            VYX_ReleaseDocument(blank);
            // Depends on the import alone: even if copying the content failed, the engine has one
            // page more. Wrapping after the copy lets the size come from the final content.
            if (inserted)
                wrapInsertedPage(doc, item.index);
        }
        break;
    case 2: {
        for (int index : req->pages)
            storeModify(doc, index);
        const std::vector<int> pages = toArray(req->pages);
        if (!organizer->movePages(req->targetIndex, pages.data(), int(pages.size())))
            response->result = false;
        // Filled in even after a refusal; changedNothing() judges a move by result and type, not
        // by this list.
        response->pages = req->pages;
        spanIndices(response, req->secondIndex, req->pages);
        break;
    }
    case 3: {
        std::vector<int> to;
        std::vector<int> from;
        for (int j = 0; j < req->pages.size(); ++j) {
            const int current = req->targetIndex + j;
            int back = req->pages.at(j);
            // A page later in the list with a smaller index pushes this one up when it returns, so
            // it is discounted here. With targetIndex 6 and pages 4, 1 the pairs are 6 to 3 and 7
            // to 1; the second return lifts the first page from 3 to 4.
            for (int k = j + 1; k < req->pages.size(); ++k) {
                if (req->pages.at(k) < req->pages.at(j))
                    --back;
            }
            response->movedBack.append({current, back});
            to.push_back(back);
            from.push_back(current);
        }
        if (!organizer->moveBackPages(to.data(), from.data(), int(to.size())))
            response->result = false;
        spanIndices(response, req->secondIndex, req->pages);
        break;
    }
    case 4:
    case 5: {
        const double scale = RenderUtil::winDpiScale();
        for (int index : req->pages) {
            storeModify(doc, index);
            PDFPage *page = doc->getPage(index);
            IPage *enginePage = page ? page->handle() : nullptr;
            if (!enginePage) {
                response->result = false;
                continue;
            }
            const int rotation = enginePage->getRotation();
            // Quarter turns modulo 4: adding 3 goes back by one without turning negative, so 0
            // becomes 3; clockwise, 3 becomes 0.
            const int turned = req->type == 4 ? (rotation + 3) % 4 : (rotation + 1) % 4;
            if (!enginePage->setRotation(turned)) {
                response->result = false;
                continue;
            }
            page->setSize(enginePage->width() * scale, enginePage->height() * scale);
            response->pages.append(index);
        }
        break;
    }
    default:
        break;
    }
    // The cases above leave by break, not return, so the organizer is released after failures too.
    organizer->release();
}

void DocPageChangeTask::callback(int, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    const QSharedPointer<PageChangeRsqParam> response = qSharedPointerDynamicCast<PageChangeRsqParam>(rsp);
    Q_EMIT finishTask(response ? *response : PageChangeRsqParam());
}
