#include "document/pdfpage.h"

#include "document/pdfdocument.h"

#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/iparagraph.h>

PDFPage::PDFPage(IPage *page, QObject *parent) : QObject(parent), m_page(page) {}

PDFPage::~PDFPage() = default;

IPage *PDFPage::handle() const
{
    IPage *page = m_page.load(std::memory_order_relaxed);
    if (!page && m_owner) {
        page = m_owner->enginePageOf(this);
        m_page.store(page, std::memory_order_release);
    }
    return page;
}

void PDFPage::setPageInfo(const PDSDK_PageInfo &info)
{
    m_info = info;
    m_hasInfo = true;
}

void PDFPage::release()
{
    m_layout = nullptr;
    m_paragraphs.clear();
    if (IPage *page = m_page.load(std::memory_order_relaxed))
        page->release();
}

void PDFPage::setSize(double width, double height)
{
    m_width = width;
    m_height = height;
    m_sizeKnown = true;
}

void PDFPage::setEstimatedSize(double width, double height)
{
    m_width = width;
    m_height = height;
    m_sizeKnown = false;
}

// The geometry queries answer from the page tree while no engine page is made: once it is, the engine page
// (which edits change) is the only source.
bool PDFPage::answersFromPageTree() const
{
    return !m_page.load(std::memory_order_relaxed) && m_hasInfo;
}

void PDFPage::innerPageSize(double *width, double *height) const
{
    IPage *page = answersFromPageTree() ? nullptr : handle();
    if (width)
        *width = page ? page->width() : (m_hasInfo ? m_info.width : 0.0);
    if (height)
        *height = page ? page->height() : (m_hasInfo ? m_info.height : 0.0);
}

PDSDK_FloatRect PDFPage::mediaBox() const
{
    if (answersFromPageTree())
        return m_info.mediaBox;
    IPage *page = handle();
    return page ? page->getMediaBox() : PDSDK_FloatRect();
}

PDSDK_FloatRect PDFPage::cropBox() const
{
    PDSDK_FloatRect box;
    if (answersFromPageTree())
        box = m_info.cropBox;
    else if (IPage *page = handle())
        box = page->getCropBox();
    else
        return PDSDK_FloatRect();
    if (box.x2 == 0.0f && box.y2 == 0.0f)
        return mediaBox();
    return box;
}

void PDFPage::setMediaBox(const PDSDK_FloatRect &box)
{
    if (IPage *page = handle())
        page->setMediaBox(box);
}

void PDFPage::setCropBox(const PDSDK_FloatRect &box)
{
    if (IPage *page = handle())
        page->setCropBox(box);
}

void PDFPage::setRotation(int rotation)
{
    if (IPage *page = handle())
        page->setRotation(rotation);
}

IMatrix *PDFPage::createCTM() const
{
    IMatrix *matrix = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
    if (IPage *page = handle())
        page->getDisplayMatrix(matrix, 0, 0, static_cast<int>(m_width), static_cast<int>(m_height), 0);
    return matrix;
}

PDSDK_FloatPoint PDFPage::transformPoint(PDSDK_FloatPoint *point, bool toPage) const
{
    IMatrix *ctm = createCTM();
    if (toPage) {
        IMatrix *inverse = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
        inverse->setReverse(ctm);
        inverse->transformPoint(point);
        inverse->release();
    } else {
        ctm->transformPoint(point);
    }
    ctm->release();
    return *point;
}

PDSDK_FloatBox PDFPage::transformBox(PDSDK_FloatBox *box) const
{
    IMatrix *ctm = createCTM();
    ctm->transformBox(box);
    ctm->release();
    return *box;
}

void PDFPage::analyseParagraph()
{
    IPage *page = handle();
    if (!page)
        return;
    if (!page->isParsed())
        page->parse();
    if (!m_layout) {
        m_layout = VYX_CreateLayout(page);
        if (m_layout)
            m_layout->analyse(page);
    }
}

void PDFPage::reloadParagraph()
{
    m_parsed = true;
    m_modified = true;
    m_paragraphs.clear();
    if (!m_layout)
        return;
    for (int i = 0; i < m_layout->count(); ++i) {
        if (IParagraph *paragraph = m_layout->paragraph(i))
            m_paragraphs.append(paragraph);
    }
}

bool PDFPage::isReadable() const
{
    IPage *page = handle();
    return page && page->parse();
}

IParagraph *PDFPage::getParagraph(PDSDK_FloatPoint *point) const
{
    return m_layout && point ? m_layout->paragraphAt(*point) : nullptr;
}

IParagraph *PDFPage::newParagraph(PDSDK_FloatPoint *point, float width, float height)
{
    m_modified = true;
    IParagraph *paragraph = m_layout && point ? m_layout->newParagraph(*point, width, height) : nullptr;
    if (paragraph)
        m_paragraphs.append(paragraph);
    return paragraph;
}

void PDFPage::deleteParagraph(IParagraph *paragraph, IParaUndoItem *undo)
{
    if (paragraph)
        m_paragraphs.removeOne(paragraph);
    if (m_layout)
        m_layout->deleteParagraph(paragraph, undo);
}

bool PDFPage::storeModify()
{
    // The open paragraphs keep their own mark: an auto-save or a save as writes the page without the view reading it
    // again, and what is edited after it in the same cells must still reach the next save.
    if (!m_modified && !(m_layout && m_layout->hasPending()))
        return true;
    IPage *page = handle();
    if (!page)
        return false;
    m_modified = false;
    // A page the engine cannot read takes no edit: it is kept as the file has it, and the other pages still save.
    if (!page->parse() && !(m_layout && m_layout->hasPending()))
        return true;
    if (!m_layout)
        analyseParagraph();
    bool ok = true;
    // One commit writes every pending paragraph of the page; the others find nothing left to write.
    for (int i = 0; m_layout && i < m_layout->count() && ok; ++i) {
        if (IParagraph *paragraph = m_layout->paragraph(i))
            ok = paragraph->commit();
    }
    ok = ok && page->generateContent();
    if (!ok)
        m_modified = true;
    return ok;
}
