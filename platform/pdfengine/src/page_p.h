#pragma once

#include "pdfengine/ipage.h"
#include "holders.h"
#include "longwork_p.h"
#include "paragraph_p.h"

#include <memory>
#include <vector>

namespace vyxengine {

class AnnotList;
class Document;
class ParaLayout;
struct DecorationBar;
struct GlyphLook;

// A glyph the content draws with no Unicode (read as U+FFFD): which glyph of its font it is, by its origin in
// MuPDF's page space.
struct UnreadGlyph
{
    fz_font *font = nullptr;
    fz_point origin = {0, 0};
    int gid = 0;
};

// The geometry of a page from its dictionary alone (nothing interpreted); what a Page made over it answers.
PDSDK_PageInfo pageInfoOf(pdf_obj *pageObj);

// What a render or a text extraction draws of a page. While nothing changed since the page was written, its recorded
// content with the annotations over it; else the content without the glyphs and bars of the changed paragraphs,
// each changed paragraph from its own list, then the annotations. Never changes once made: a paused render goes on
// with the drawing it started with.
struct PageDrawing
{
    ListHolder whole; // set when no paragraph changed
    ListHolder content;
    ListHolder annots;                  // null when the page has none
    std::vector<ListHolder> paragraphs; // page space
    DropSet drop;
    fz_matrix pageCtm = fz_identity;
    quint64 version = 0;
    // The page's interpretation was given up: the content is only the part recorded by then.
    bool cut = false;

    // Draws area (device space) onto dev, transform taking MuPDF's page space to the device's. May throw. With a
    // cookie, the drawing ends early when its abort is set.
    void run(fz_context *ctx, fz_device *dev, fz_matrix transform, fz_rect area, bool withAnnots,
             fz_cookie *cookie = nullptr) const;
};

class Page final : public IPage
{
public:
    Page(Document *document, pdf_obj *pageObj);
    ~Page() override;

    void *pageHandle() override { return this; }
    bool isValid() override;
    bool isParsed() override;
    bool parse() override;
    // A warm-up ahead of the page's render: stopped early like a render's interpretation.
    bool prepareDrawing() override { return drawing(true) != nullptr; }
    int isLoaded() override;
    bool reload() override;
    void release() override;
    quint64 parsedMemory() override
    {
        return m_page ? quint64(qMax<qint64>(0, m_parsedBytes + m_contentBytes + m_listBytes)) : 0;
    }
    float width() override;
    float height() override;
    float getUserUnit() override;
    PDSDK_FloatRect getMediaBox() override;
    PDSDK_FloatRect getCropBox() override;
    bool setMediaBox(const PDSDK_FloatRect &box) override;
    bool setCropBox(const PDSDK_FloatRect &box) override;
    int getRotation() override;
    bool setRotation(int quarterTurns) override;
    void getDisplayMatrix(IMatrix *matrix, int x, int y, int width, int height, int rotate) override;
    IPageText *getPageText() override;
    IAnnotList *getAnnotList() override;
    int countPageObjects() override;
    IPageObject *getPageObject(int index) override;
    bool generateContent() override;

    Document *document() const { return m_document; }
    pdf_obj *obj() const { return m_obj.get(); }
    // Null while not parsed.
    pdf_page *pdfPage() const { return m_page.get(); }
    // The page's display list: its content (interpreted once per parse) and its annotations; null when the page
    // cannot be interpreted. Borrowed. A stoppable interpretation (for a render) stops after its grace while the
    // engine is wanted elsewhere (VYX_WantEngine): null then too, and interpretationStopped() tells; unless the stop
    // gave the page up, which keeps the part recorded by then.
    fz_display_list *displayList(bool stoppable = false);
    // The last stoppable interpretation (or text read) was stopped early: it may be tried again, unless
    // drawingGivenUp().
    bool interpretationStopped() const { return m_interpretationStopped; }
    // How long the page's next stoppable work (its interpretation or a band of it drawn) may run before it is
    // stopped for somebody who needs the engine, and the count of the stops so far, which lengthens it.
    std::chrono::steady_clock::duration workGrace() const { return longWorkGrace(m_workStops); }
    void noteWorkStopped(bool overran);
    // Stopped kLongWorkStops times, or once after kLongestWork: the page's content takes too long to draw, for as
    // long as the page object lives. Its display list is what was recorded by then (none once the page is released)
    // and its bands are drawn for their grace at most.
    bool drawingGivenUp() const { return m_workStops >= kLongWorkStops; }
    // An annotation's appearance changed: the annotations are drawn again on the next display list, the content's
    // list is kept.
    void annotationsChanged();
    // The page's /Annots changed: parses the page's annotations again (keeping the content's list) and brings the
    // annotation list up to date.
    void reloadAnnotations();
    // Page space to MuPDF's page space (y down, the visible page's top left at 0, 0).
    fz_matrix pageCtm();
    // The structured text of the page's own content (annotation appearances are not the page's text); null when the
    // content cannot be read, logged under what. The caller drops it. The page must be parsed. With invisible given,
    // it also gets the origins (MuPDF's page space) of the glyphs drawn invisibly (render mode 3, as OCR text is);
    // with rules given, the vertical rules the content draws (page space, see RuleWalk in page.cpp). Stoppable like
    // displayList(true): null then, and interpretationStopped() tells. With bars given (and rules), the flat
    // one-sample image masks it draws, as decoration bars are written (page space, with their colour). With unread
    // given, the glyphs it draws that have no Unicode. With looks given, how the glyphs drawn otherwise than a
    // paragraph writes text are drawn (see newLookDevice).
    fz_stext_page *newContentText(const char *what, std::vector<fz_point> *invisible = nullptr,
                                  std::vector<fz_rect> *rules = nullptr, bool stoppable = false,
                                  std::vector<DecorationBar> *bars = nullptr,
                                  std::vector<UnreadGlyph> *unread = nullptr,
                                  std::vector<GlyphLook> *looks = nullptr);
    fz_rect pageBounds();
    // What the page shows of its content, in page space: the media box cut by the crop box. Infinite when it cannot
    // be told.
    fz_rect shownBox();
    fz_matrix displayMatrix(int x, int y, int width, int height, int rotate);
    // Looks a page object of the owning document up again after the document's page list changed.
    static Page *fromHandle(void *handle);
    void setObj(pdf_obj *obj);
    // The page's paragraphs: made on first use and kept with the page (a reload keeps them and their edits).
    ParaLayout *paraLayout();
    // Paragraph edits not yet written into the page's content.
    bool hasPendingParagraphs() const { return m_paraLayout && m_paraLayout->hasPending(); }
    // What renders draw; null when the page cannot be interpreted (or, stoppable, its interpretation was stopped).
    std::shared_ptr<const PageDrawing> drawing(bool stoppable = false);
    // Counts the changes of what drawing() gives; a drawing of an older count is out of date.
    quint64 drawingVersion() const { return m_drawingVersion; }
    // A paragraph changed: the next drawing shows it.
    void paragraphsChanged();
    // The structured text of what the page shows of its own content (annotations left out), changed paragraphs as
    // they are now; null when it cannot be read. The caller drops it.
    fz_stext_page *newShownText(const char *what);

private:
    bool putBox(pdf_obj *key, const PDSDK_FloatRect &box);
    // The annotations and widgets alone; null when the page has none or they cannot be drawn. Borrowed.
    fz_display_list *annotList();
    void dropDrawing();

    Document *m_document;
    ObjHolder m_obj;
    PageHolder m_page;
    ListHolder m_contentList;
    ListHolder m_list; // the content's list itself when the page has no annotations
    // Engine memory of the parsed page, its content's display list and the list with annotations over it.
    qint64 m_parsedBytes = 0;
    qint64 m_contentBytes = 0;
    qint64 m_listBytes = 0;
    std::unique_ptr<AnnotList> m_annots;
    std::unique_ptr<ParaLayout> m_paraLayout;
    ListHolder m_annotList;
    std::shared_ptr<const PageDrawing> m_drawing;
    quint64 m_drawingVersion = 0;
    std::vector<int> m_objectKinds;
    bool m_objectsCounted = false;
    int m_workStops = 0;
    bool m_interpretationStopped = false;
    // Given up while interpreted: m_list is the content alone (the annotations are drawn from their own list), and
    // with m_contentCut only the part of it recorded by then.
    bool m_listWithoutAnnots = false;
    bool m_contentCut = false;
};

} // namespace vyxengine
