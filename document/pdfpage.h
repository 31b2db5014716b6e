#pragma once

#include <pdfengine/pdsdktypes.h>

#include <QList>
#include <QObject>

#include <atomic>

class IMatrix;
class IPage;
class IParaLayout;
class IParaUndoItem;
class IParagraph;
class PDFDocument;

// The program's handle on one engine page: its index, its size in view units at zoom 1, and the maps between
// page space and that unzoomed view. Owned by its PDFDocument. A wrapper made from the page tree's geometry
// alone (null engine page) takes its engine page from its document when something first needs it, so that
// opening a long document makes no engine page. Not thread-safe: every call but loadedHandle() runs under the global
// engine lock.
class PDFPage : public QObject
{
    Q_OBJECT
public:
    PDFPage(IPage *page, QObject *parent = nullptr);
    ~PDFPage() override;

    // The engine page, made now (at this wrapper's place in its document) when it was not yet; null when the
    // wrapper belongs to no open document or the engine has no page there.
    IPage *handle() const;
    // The engine page if it has been made; never makes one. The one call that needs no engine lock: the GUI thread
    // may ask it while the task thread makes the engine page.
    IPage *loadedHandle() const { return m_page.load(std::memory_order_acquire); }
    // The page tree's geometry of the page, answered by the box and size queries until the engine page is made.
    void setPageInfo(const PDSDK_PageInfo &info);
    // Ends the wrapper's use of the engine page (drops its parsed state) and forgets its paragraphs (the engine page
    // keeps them with its layout); the wrapper itself stays.
    void release();

    int pageIndex() const { return m_pageIndex; }
    void setPageIndex(int index) { m_pageIndex = index; }
    // The size in view units at zoom 1. Until the page's geometry is read (sizeKnown), an estimate: page 1's size,
    // which the layout uses meanwhile. Callers that need the page's own size make it known first
    // (PDFDocument::ensurePageSizes, DocBusinessController::ensurePageSizes).
    double width() const { return m_width; }
    double height() const { return m_height; }
    // Sets the page's own size (known from here on).
    void setSize(double width, double height);
    // Sets a stand-in size for a page whose geometry is not read yet.
    void setEstimatedSize(double width, double height);
    bool sizeKnown() const { return m_sizeKnown; }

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

    // Whether the engine can read the page (parses it when it was not): a page it cannot read takes no edit.
    bool isReadable() const;

    // The paragraphs for text editing. The layout belongs to the engine page and outlives this wrapper (a reload
    // of the page keeps paragraphs, edits and undo items). analyseParagraph comes first.
    void analyseParagraph();
    // Fills the paragraph list from the layout; marks the page parsed and modified.
    void reloadParagraph();
    QList<IParagraph *> getParagraphs() const { return m_paragraphs; }
    // The paragraph at a page-space point; null when none or not analysed.
    IParagraph *getParagraph(PDSDK_FloatPoint *point) const;
    // An empty paragraph at a page-space point (upper left corner) of the given width and height; null on failure.
    // Marks the page modified either way.
    IParagraph *newParagraph(PDSDK_FloatPoint *point, float width, float height);
    // Takes the paragraph out of the list and deletes it through the layout, recording into undo.
    void deleteParagraph(IParagraph *paragraph, IParaUndoItem *undo);
    // Null until analyseParagraph.
    IParaLayout *layout() const { return m_layout; }

    // Pending content edits wait to be written into the page.
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }
    // The paragraphs were parsed (set on the task thread, read on the GUI thread).
    bool isParsed() const { return m_parsed.load(); }
    // The next parse fills the paragraph list again from the layout (which keeps its paragraphs and edits).
    void clearParsed() { m_parsed = false; }
    // Writes pending edits into the page content; true when none were pending or all were written. On failure
    // the page keeps its old content and stays modified.
    bool storeModify();

    // Memory growth measured while the page was rendered.
    quint64 memory() const { return m_memory; }
    void setMemory(quint64 bytes) { m_memory = bytes; }

private:
    friend class PDFDocument;

    bool answersFromPageTree() const;

    // Written by the lazy handle(): the engine page is part of the wrapper's state, not of its value.
    mutable std::atomic<IPage *> m_page{nullptr};
    // The document whose page list holds this wrapper; set and cleared by that document.
    PDFDocument *m_owner = nullptr;
    PDSDK_PageInfo m_info;
    bool m_hasInfo = false;
    double m_width = 0.0;
    double m_height = 0.0;
    bool m_sizeKnown = false;
    int m_pageIndex = 0;
    IParaLayout *m_layout = nullptr;
    QList<IParagraph *> m_paragraphs;
    std::atomic<bool> m_parsed{false};
    bool m_modified = false;
    quint64 m_memory = 0;
};
