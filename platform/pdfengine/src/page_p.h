#pragma once

#include "pdfengine/ipage.h"
#include "holders.h"

#include <memory>
#include <vector>

namespace vyxengine {

class AnnotList;
class Document;
class ParaLayout;

// The geometry of a page from its dictionary alone (nothing interpreted); what a Page made over it answers.
PDSDK_PageInfo pageInfoOf(pdf_obj *pageObj);

class Page final : public IPage
{
public:
    Page(Document *document, pdf_obj *pageObj);
    ~Page() override;

    void *pageHandle() override { return this; }
    bool isValid() override;
    bool isParsed() override;
    bool parse() override;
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
    // cannot be interpreted. Borrowed.
    fz_display_list *displayList();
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
    // it also gets the origins (MuPDF's page space) of the glyphs drawn invisibly (render mode 3, as OCR text is).
    fz_stext_page *newContentText(const char *what, std::vector<fz_point> *invisible = nullptr);
    fz_rect pageBounds();
    fz_matrix displayMatrix(int x, int y, int width, int height, int rotate);
    // Looks a page object of the owning document up again after the document's page list changed.
    static Page *fromHandle(void *handle);
    void setObj(pdf_obj *obj);
    // The page's paragraphs: made on first use and kept with the page (a reload keeps them and their edits).
    ParaLayout *paraLayout();

private:
    bool putBox(pdf_obj *key, const PDSDK_FloatRect &box);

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
    std::vector<int> m_objectKinds;
    bool m_objectsCounted = false;
};

} // namespace vyxengine
