#include "document/pdfpage.h"

#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>

PDFPage::PDFPage(IPage *page, QObject *parent) : QObject(parent), m_page(page) {}

PDFPage::~PDFPage() = default;

void PDFPage::release()
{
    if (m_page)
        m_page->release();
}

void PDFPage::setSize(double width, double height)
{
    m_width = width;
    m_height = height;
}

void PDFPage::innerPageSize(double *width, double *height) const
{
    if (width)
        *width = m_page ? m_page->width() : 0.0;
    if (height)
        *height = m_page ? m_page->height() : 0.0;
}

PDSDK_FloatRect PDFPage::mediaBox() const
{
    return m_page ? m_page->getMediaBox() : PDSDK_FloatRect();
}

PDSDK_FloatRect PDFPage::cropBox() const
{
    if (!m_page)
        return PDSDK_FloatRect();
    const PDSDK_FloatRect box = m_page->getCropBox();
    if (box.x2 == 0.0f && box.y2 == 0.0f)
        return m_page->getMediaBox();
    return box;
}

void PDFPage::setMediaBox(const PDSDK_FloatRect &box)
{
    if (m_page)
        m_page->setMediaBox(box);
}

void PDFPage::setCropBox(const PDSDK_FloatRect &box)
{
    if (m_page)
        m_page->setCropBox(box);
}

void PDFPage::setRotation(int rotation)
{
    if (m_page)
        m_page->setRotation(rotation);
}

IMatrix *PDFPage::createCTM() const
{
    IMatrix *matrix = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
    if (m_page)
        m_page->getDisplayMatrix(matrix, 0, 0, static_cast<int>(m_width), static_cast<int>(m_height), 0);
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

void PDFPage::storeModify()
{
    if (!m_modified || !m_page)
        return;
    m_modified = false;
    if (!m_page->isParsed())
        m_page->parse();
    m_page->generateContent();
}
