#pragma once

#include <pdfengine/pdsdktypes.h>

#include <QObject>

class IMatrix;
class IPage;

// The program's handle on one engine page: its index, its size in view units at zoom 1, and the maps between
// page space and that unzoomed view. Owned by its PDFDocument. Not thread-safe: every call runs under the global
// engine lock.
class PDFPage : public QObject
{
    Q_OBJECT
public:
    PDFPage(IPage *page, QObject *parent = nullptr);
    ~PDFPage() override;

    IPage *handle() const { return m_page; }
    // Ends the wrapper's use of the engine page (drops its parsed state); the wrapper itself stays.
    void release();

    int pageIndex() const { return m_pageIndex; }
    void setPageIndex(int index) { m_pageIndex = index; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    void setSize(double width, double height);

    // The engine page's own size in points.
    void innerPageSize(double *width, double *height) const;
    PDSDK_FloatRect mediaBox() const;
    // The media box stands in for a crop box that is unset (second corner at 0, 0).
    PDSDK_FloatRect cropBox() const;
    void setMediaBox(const PDSDK_FloatRect &box);
    void setCropBox(const PDSDK_FloatRect &box);
    // Quarter turns clockwise, passed to the engine unchanged.
    void setRotation(int rotation);

    // The map from page space onto the unzoomed view of the page. The caller releases it.
    IMatrix *createCTM() const;
    // toPage false: page to view; true: view to page. The point is changed in place and returned.
    PDSDK_FloatPoint transformPoint(PDSDK_FloatPoint *point, bool toPage) const;
    // Page to view, in place; returns a copy.
    PDSDK_FloatBox transformBox(PDSDK_FloatBox *box) const;

    // Pending content edits wait to be written into the page.
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }
    bool isParsed() const { return m_parsed; }
    // Writes pending edits into the page content; nothing when none are pending.
    void storeModify();

    // Memory growth measured while the page was rendered.
    quint64 memory() const { return m_memory; }
    void setMemory(quint64 bytes) { m_memory = bytes; }

private:
    IPage *m_page = nullptr;
    double m_width = 0.0;
    double m_height = 0.0;
    int m_pageIndex = 0;
    bool m_parsed = false;
    bool m_modified = false;
    quint64 m_memory = 0;
};
