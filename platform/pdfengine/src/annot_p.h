#pragma once

#include "pdfengine/iannot.h"
#include "holders.h"

#include <memory>
#include <vector>

namespace vyxengine {

class AnnotList;
class Page;
class Paragraph;

class Annotation final : public IAnnotation
{
public:
    // handle: the dictionary as first seen, which names the annotation from then on; num: its object number, 0 for
    // a dictionary written into /Annots itself.
    Annotation(AnnotList *list, pdf_annot *annot, pdf_obj *handle, int num);
    int getSubtype() override { return m_subtype; }
    void *getHandle() override { return m_handle; }
    PDSDK_FloatRect getRect() override;
    bool setRect(const PDSDK_FloatRect &rect) override;
    int vertexCount() override;
    QList<PDSDK_FloatPoint> getVertices() override;
    bool setVertices(const QList<PDSDK_FloatPoint> &points) override;
    int quadPointCount() override;
    QList<PDSDK_FloatPoint> getQuadPoints() override;
    bool setQuadPoints(const QList<PDSDK_FloatPoint> &points) override;
    bool hitTest(const PDSDK_FloatPoint &point) override;
    bool getColor(unsigned int *bgr) override;
    bool setColor(unsigned int bgr) override;
    bool removeColor() override;
    bool getFillColor(unsigned int *bgr) override;
    bool setFillColor(unsigned int bgr) override;
    bool removeFillColor() override;
    float getOpacity() override;
    bool setOpacity(float opacity) override;
    int getBorderWidth() override;
    bool setBorderWidth(int width) override;
    int getBorderStyle() override;
    bool setBorderStyle(int style) override;
    int getFlags() override;
    bool setFlags(int flags) override;
    QByteArray getDate(int which) override;
    bool setDate(int which, const char *pdfDate) override;
    QList<uint> getAuthor() override;
    bool setAuthor(const char *utf8) override;
    QList<uint> getSubject() override;
    bool setSubject(const char *utf8) override;
    QByteArray getContents() override;
    bool setContents(const char *utf8, int reserved) override;
    QByteArray getName() override;
    bool setName(const char *utf8) override;
    QByteArray getExtraText() override;
    bool setExtraText(const char *utf8) override;
    IAnnotation *getPopup() override;
    bool setPopup(IAnnotation *popup) override;
    bool setPopupRect(const PDSDK_FloatRect &rect) override;
    bool isOpen() override;
    bool setOpen(bool open) override;
    IAnnotation *getInReplyTo() override;
    bool beginFreeText(int plainText, int alignment) override;
    bool endFreeText() override;
    bool setDefaultAppearance(const char *utf8Family, float size, unsigned int bgr) override;
    bool getTextColor(unsigned int *bgr) override;
    bool setStampImage(const char *utf8Path, int length) override;
    bool generateAppearance() override;
    IParagraph *getParagraph() override;
    bool updateFromParagraph() override;
    // The paragraph getParagraph made; null before.
    Paragraph *madeParagraph() const;

    // MuPDF's parsed annotation; null while the annotation is off its page, and for a pop-up.
    pdf_annot *annot() const { return m_annot; }
    bool onPage() const { return m_onPage; }
    void attach(pdf_annot *annot)
    {
        m_annot = annot;
        m_onPage = true;
    }
    void detach()
    {
        m_annot = nullptr;
        m_onPage = false;
    }
    // The annotation's dictionary as the document holds it now, which need not be the one first seen: MuPDF moves
    // an object between its cross-reference sections when it draws an appearance only for display, and leaves a copy
    // in the document. Every read and write goes through here; null when the object cannot be read.
    pdf_obj *body() const;
    int num() const { return m_num; }

private:
    // Renew: a free text with rich text, or whose paragraph was taken, draws that paragraph again (a move, a
    // colour or a border must not lose its character formats); RenewPlain: the engine draws the plain entries, for
    // edits of the text or its default appearance themselves.
    enum class Appearance { Keep, Renew, RenewPlain };
    // Runs edit (a plain function of the context and the annotation's dictionary, which may throw) inside fz_try,
    // then renews the appearance. False when the annotation is off its page or the edit failed.
    template <typename Edit>
    bool change(const char *where, Edit edit, Appearance appearance = Appearance::Renew);
    QByteArray textOf(const char *key);
    bool putText(const char *where, const char *key, const char *utf8);
    // A stamp with an appearance (a picture, another program's drawing): moves and resizes keep it, as readers scale
    // it into the rectangle; the engine would draw a stamp from /Name instead.
    bool customStamp();
    // The engine draws the line of an underline, strike-out or squiggly one sixteenth of the text's height thick,
    // whatever the border width says: a width N above 1 makes it N times as thick (the rectangle grows with it).
    bool weighMarkupLine();
    // A free text's contents, rich text, default appearance and rectangle, in one change (appearance kept); border,
    // when given, becomes the annotation's colour.
    bool writeTextEntries(const char *plain, const char *rich, const char *font, float size, const float colour[3],
                          const fz_rect &rect, const unsigned int *border);
    // Inside the border: where a free text's paragraph lies, in the paragraph's own space; matrix: that space to
    // page space (a box turned with /Rotate keeps its text upright as it is shown).
    fz_rect textArea(fz_matrix *matrix);
    // An integer entry of the annotation's dictionary; 0 when it is missing or cannot be read.
    int intEntry(pdf_obj *name);
    // The free text's appearance from MuPDF (border and fill) with the paragraph's text drawn over it.
    bool writeRichAppearance(Paragraph *paragraph);

    AnnotList *m_list;
    pdf_annot *m_annot; // borrowed from the parsed page
    bool m_onPage;
    int m_subtype;
    pdf_obj *m_handle; // kept alive by the document's body registry, so never another annotation's
    int m_num;
};

class AnnotList final : public IAnnotList
{
public:
    explicit AnnotList(Page *page);
    int count() override { return int(m_order.size()); }
    IAnnotation *getAt(int index) override;
    IAnnotation *find(void *handle) override;
    IAnnotation *hitTest(const PDSDK_FloatPoint &point) override;
    IAnnotation *create(int subtype) override;
    IAnnotation *insert(int index, void *handle) override;
    bool remove(void *handle) override;

    Page *page() const { return m_page; }
    // Walks the page's annotations again after the parsed page changed: objects already handed out keep their
    // identity; those no longer on the page are kept, detached, until the list goes.
    void sync();
    // The appearance of an annotation changed: the page draws its annotations again.
    void appearanceChanged();

    // The annotation whose dictionary is now dict, or null.
    Annotation *byBody(pdf_obj *dict) const;

private:
    // The annotation of that object number, or for a dictionary written into /Annots itself (num 0), of that
    // handle.
    Annotation *byIdentity(int num, pdf_obj *dict) const;

    Page *m_page;
    std::vector<std::unique_ptr<Annotation>> m_all;
    std::vector<Annotation *> m_order;
};

int engineSubtype(enum pdf_annot_type type);
// The nearest of MuPDF's built-in font resource names ("Helv", "TiRo", "Cour") for a family name.
const char *builtinFamily(const QByteArray &family);
// Renews a free text's appearance with its fill from /IC and its border colour from /C; throws as MuPDF does.
void renewFreeTextAppearance(fz_context *ctx, pdf_annot *annot);

} // namespace vyxengine
