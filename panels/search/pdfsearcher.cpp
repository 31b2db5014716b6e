#include "panels/search/pdfsearcher.h"

#include "document/docbusinesscontroller.h"
#include "document/pdfbase.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"

#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>
#include <pdfengine/pagetexts.h>

#include <QElapsedTimer>

#include <utility>

struct PdfSearcher::PageFound
{
    int pageIndex = 0;
    QList<QSharedPointer<SearchResultData>> hits;
    QList<QRectF> rects;
};

namespace {

// The hits of one slice, page by page, kept in the task's answer until they are reported.
class SliceFound : public vyx::TaskRspParam
{
public:
    QList<std::pair<int, QList<QSharedPointer<SearchResultData>>>> pages;
    QList<QList<QRectF>> rects;
    bool finished = false;
};

QString fromUcs4(const char32_t *text)
{
    if (!text)
        return {};
    qsizetype length = 0;
    while (text[length])
        ++length;
    QString result = QString::fromUcs4(text, length);
    result.remove(QChar(u'\r'));
    result.remove(QChar(u'\n'));
    return result;
}

} // namespace

PdfSearcher::PdfSearcher(QSharedPointer<DocBusinessController> controller, QObject *)
    : QObject(nullptr), m_controller(controller)
{
    qRegisterMetaType<QSharedPointer<SearchResultData>>("QSharedPointer<SearchResultData>");
    qRegisterMetaType<QList<QRectF>>("QList<QRectF>");
}

PdfSearcher::~PdfSearcher() = default;

QSharedPointer<PdfSearcher> PdfSearcher::create(QSharedPointer<DocBusinessController> controller)
{
    return QSharedPointer<PdfSearcher>(new PdfSearcher(std::move(controller), nullptr), &QObject::deleteLater);
}

void PdfSearcher::setDocBC(QSharedPointer<DocBusinessController> controller)
{
    m_controller = controller;
}

quint64 PdfSearcher::beginSearch()
{
    return ++m_generation;
}

void PdfSearcher::cancel()
{
    ++m_generation;
}

bool PdfSearcher::stale(const DocSearchReqParam &req) const
{
    return req.isCancel() || req.generation != m_generation.load();
}

bool PdfSearcher::searchPages(const DocSearchReqParam &req, DocSearchRspParam &rsp)
{
    if (!req.document || req.keyword.isEmpty())
        return false;
    auto found = QSharedPointer<SliceFound>::create();
    rsp.found = found;
    QElapsedTimer clock;
    clock.start();
    rsp.nextPage = -1;
    // Page texts are read on every core in runs that end with the slice; hits are taken in page order.
    const auto stop = [&] { return stale(req) || clock.elapsed() >= kSliceMs; };
    const auto staleOnly = [&] { return stale(req); };
    int page = req.firstPage;
    const int pageCount = req.document->pageCount();
    // A search that stopped between slices left the readers holding what they parsed for it.
    if (m_reading != 0 && m_reading != req.generation)
        VYX_EmptyPageTextReaders(req.document->handle());
    m_reading = req.generation;
    QList<IPageText *> texts;
    // A page whose text never ends is stopped when the search is.
    int done = VYX_LoadPageTexts(req.document->handle(), page, kPagesPerRun, &texts, stop, staleOnly);
    // At least one page a slice, however long it takes.
    if (done == 0 && page < pageCount)
        done = VYX_LoadPageTexts(req.document->handle(), page, 1, &texts, staleOnly, staleOnly);
    for (int i = 0; i < texts.size(); ++i, ++page) {
        IPageText *text = texts.at(i);
        if (!text)
            continue;
        PageFound pageFound;
        const bool searched = !stale(req) && searchPage(req, page, text, pageFound);
        text->release();
        if (searched) {
            found->pages.append({page, pageFound.hits});
            found->rects.append(pageFound.rects);
        }
    }
    if (stale(req)) {
        // At once, rather than when the next search starts: typing starts one per key.
        VYX_EmptyPageTextReaders(req.document->handle());
        m_reading = 0;
        rsp.cancelled = true;
        return true;
    }
    if (page < req.document->pageCount()) {
        rsp.nextPage = page;
        return true;
    }
    // The engine dropped the readers at the last page.
    m_reading = 0;
    found->finished = !stale(req);
    rsp.cancelled = !found->finished;
    return true;
}

bool PdfSearcher::searchPage(const DocSearchReqParam &req, int pageIndex, IPageText *text, PageFound &found)
{
    PDFPage *wrapper = req.document->getPage(pageIndex);
    IPage *page = wrapper ? wrapper->handle() : nullptr;
    if (!page)
        return false;

    QList<uint> ucs4 = req.keyword.toUcs4();
    ucs4.append(0);
    static_assert(sizeof(uint) == sizeof(char32_t), "UCS-4 code points");
    const auto *keyword = reinterpret_cast<const char32_t *>(ucs4.constData());
    const QRectF itemRect = pageIndex < req.itemRects.size() ? req.itemRects.at(pageIndex) : QRectF();
    found.pageIndex = pageIndex;
    if (text->findStart(keyword, req.flags, 0) != 0) {
        while (text->findNext() != 0) {
            if (stale(req))
                break;
            auto hit = QSharedPointer<SearchResultData>::create();
            hit->pageIndex = pageIndex;
            hit->keyword = req.keyword;
            hit->flags = req.flags;
            hit->docName = req.docName;
            hit->generation = req.generation;
            const int first = text->getFoundIndex();
            // The end index counts the keyword in UTF-16 units, as the engine's context call expects.
            hit->context = fromUcs4(text->getContextText(first, 25, first + int(req.keyword.size())));
            const int count = text->getFoundCount();
            const int rects = count > 0 ? text->countRects(first, first + count - 1) : 0;
            for (int i = 0; i < rects; ++i) {
                PDSDK_FloatRect r;
                if (!text->getRect(i, &r))
                    continue;
                if (r.x1 > r.x2)
                    std::swap(r.x1, r.x2);
                if (r.y1 > r.y2)
                    std::swap(r.y1, r.y2);
                if (itemRect.isEmpty())
                    continue;
                const QRectF mapped = PDFBase::transformBoxToApp(page, r, itemRect);
                hit->rects.append(mapped);
                found.rects.append(mapped);
            }
            found.hits.append(hit);
        }
    }
    return true;
}

void PdfSearcher::reportPages(const DocSearchReqParam &req, const DocSearchRspParam &rsp)
{
    // A stopped search reports nothing more: what it found belongs to a search nobody waits for.
    auto found = rsp.found.dynamicCast<SliceFound>();
    if (!found || rsp.cancelled)
        return;
    for (int i = 0; i < found->pages.size(); ++i) {
        for (const QSharedPointer<SearchResultData> &hit : std::as_const(found->pages.at(i).second)) {
            Q_EMIT searchResult(hit);
        }
        Q_EMIT pageSearchFinish(req.generation, found->pages.at(i).first, found->rects.at(i));
    }
    if (found->finished)
        Q_EMIT docSearchFinish(req.generation, req.docName);
}
