#pragma once

#include "pdfengine/idocument.h"
#include "holders.h"

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vyxengine {

class BookmarkTree;
class Page;
class ParaFont;
struct TextReaders;

// The MuPDF document, shared by the document object and every handle taken from it (bookmarks), so that a handle
// released after the document's close still finds its objects.
struct DocCore
{
    DocumentHolder pdf;
    // Every annotation body handed out, kept until close: a handle (the body's dictionary when first seen) then names
    // one annotation for as long as the document is open, and a removed or copied body can always be put on a page
    // again. The handle keeps the body's object number: the dictionary that number stands for may change (see
    // Annotation::body). Declared after pdf, so it is dropped first.
    struct AnnotBody
    {
        ObjHolder kept;
        int num = 0; // 0 for a dictionary written into /Annots itself
    };
    std::unordered_map<pdf_obj *, AnnotBody> annotBodies;
    // The handle given for each object number.
    std::unordered_map<int, pdf_obj *> annotHandles;
    // Fonts that paragraph edits embedded, by face (file and index) and kind: a CID font holding the glyphs written
    // with the face so far, made anew (a superset, under the same glyph ids) when an edit needs a glyph it lacks; a
    // face that cannot be cut down is embedded whole, once.
    struct ParaFont
    {
        ObjHolder obj;
        bool whole = false;
        std::map<int, std::u32string> glyphs; // each glyph written and the characters it was typed for
    };
    std::unordered_map<std::string, ParaFont> paraFonts;
    // The image mask that draws paragraph underlines and strikeouts; made on first use.
    ObjHolder decorationBar;
    // More readers of the opened bytes and the page texts kept for the next search (pagetexts.cpp); null when the
    // bytes cannot be read again.
    std::shared_ptr<TextReaders> textReaders;
    bool alive() const { return pdf != nullptr; }
    void keepAnnotBody(pdf_obj *handle, int num)
    {
        if (!handle || annotBodies.count(handle))
            return;
        annotBodies.emplace(handle, AnnotBody{keepObj(handle), num});
        if (num > 0)
            annotHandles.emplace(num, handle);
    }
    // The handle already given for object num; null for none.
    pdf_obj *annotHandle(int num) const
    {
        auto found = annotHandles.find(num);
        return found != annotHandles.end() ? found->second : nullptr;
    }
    // The object number kept with a handle; -1 for no handle of this document.
    int annotBodyNum(pdf_obj *handle) const
    {
        auto found = annotBodies.find(handle);
        return found != annotBodies.end() ? found->second.num : -1;
    }
};

class Document final : public IDocument
{
public:
    Document();
    ~Document() override;

    VYX_OpenResult open(const char *utf8Path, int flags) override;
    VYX_OpenResult open(const char *utf8Path, const char *utf8Password, int flags) override;
    void close() override;
    bool isOpened() const override;
    int getPageCount() override;
    IPage *pageAt(int index) override;
    QList<PDSDK_PageInfo> getPageInfos() override;
    QList<PDSDK_PageInfo> getPageInfos(int first, int count) override;
    quint32 getPermissions() override;
    bool hasFullAccess() override;
    int checkPermissionPassword(const char *utf8Password, int length, int mode) override;
    QByteArray getTitle() override;
    QByteArray getAuthor() override;
    QByteArray getCreator() override;
    QByteArray getKeywords() override;
    QByteArray getSubject() override;
    QByteArray getProducer() override;
    QByteArray getCreationDate() override;
    QByteArray getModDate() override;
    int getVersion() override;
    bool setTitle(const char *utf8) override;
    bool setSubject(const char *utf8) override;
    bool setKeywords(const char *utf8) override;
    bool setAuthor(const char *utf8) override;
    bool setModDate(const char *pdfDate) override;
    bool initBlank(int pageCount, float widthScale, float heightScale) override;
    IPageOrganizer *pageOrganizer() override;
    IPDF_BookmarkTree *getBookmarkTree() override;
    // See VYX_ReleaseParsedObjects (documentmemory.h).
    qint64 releaseParsedObjects(bool olderOnly);

    pdf_document *pdf() const { return m_core ? m_core->pdf.get() : nullptr; }
    const std::shared_ptr<DocCore> &core() const { return m_core; }
    QString path() const { return m_path; }
    bool loadedFromFile() const { return !m_path.isEmpty(); }
    // Where the last cross-reference section of the bytes the document reads starts. MuPDF moves its own record of
    // it to the section an incremental save wrote into the saved file, which the document does not read from.
    int64_t openedStartxref() const { return m_openedStartxref; }
    // The last bytes of those it was opened from (up to a few kilobytes; empty when they could not be read): a
    // save that copies the opened bytes checks that its copy still ends with them.
    const QByteArray &openedTail() const { return m_openedTail; }
    // Whether the file the document reads still ends with those bytes: a document without a private copy reads
    // the file itself, which another program may have emptied or rewritten in place since.
    bool readsOpenedBytes();

    // Page list upkeep for the page editor. Pages are made lazily; slots hold null until asked for.
    int indexOfPage(const Page *page) const;
    void dropParsedPages();
    void insertPageSlots(int index, int count);
    void removePageSlots(int index, int count);
    // Whether a page was taken out since the open: its object stays for an undo, and what leads to it still may.
    bool pagesTakenOut() const { return m_pagesTakenOut; }
    // Reorders the slots: newOrder[i] is the old index of the page that ends at i.
    void reorderPageSlots(const std::vector<int> &newOrder);
    void setFullAccess(bool full) { m_fullAccess = full; }
    // Forgets the page objects found by walks of the page tree; called before the tree changes.
    void forgetPageTree();
    // Finds the page objects of pages [first, first + count) not found yet by one walk of the page tree.
    void findPageObjs(int first, int count);
    // The pages of the page tree as open counts them (those its look-up finds), up to most.
    int countFindablePages(int most);
    // After a change of the page tree that failed half way (its state unknown): every page is looked up afresh, at
    // most `most` of them.
    void relistPages(int most);
    // The font mapper's fonts handed out for this document, by mapper index.
    std::map<int, std::unique_ptr<ParaFont>> &mapperFonts() { return m_mapperFonts; }
    // The system faces its page layouts write with, by file and index (null: the face cannot write).
    std::map<std::string, FontHolder> &systemFaces() { return m_systemFaces; }

private:
    VYX_OpenResult openImpl(const char *utf8Path, const char *utf8Password, int flags);
    QByteArray infoText(const char *key);
    bool setInfoText(const char *key, const char *utf8);
    void resetPages(int count);
    // The page object at index: from a walk of the page tree when the tree is sound, else looked up on its own.
    // Borrowed; null when there is none.
    pdf_obj *pageObj(int index);

    std::shared_ptr<DocCore> m_core;
    std::vector<std::unique_ptr<Page>> m_pages;
    // Pages removed from the document: callers may still hold and release them until close.
    std::vector<std::unique_ptr<Page>> m_retired;
    std::unique_ptr<BookmarkTree> m_bookmarks;
    // Page objects by index from walks of the page tree, each over the pages first needed (page 1 at open, the
    // rest in pieces later), so that no walk reads every page dictionary (every object stream) before page 1 shows.
    // Empty after a change of the tree; never filled for a tree whose look-up by index the walk cannot stand in for.
    std::vector<ObjHolder> m_pageObjs;
    bool m_pageTreeSound = true;
    bool m_pagesTakenOut = false;
    QString m_path;
    int64_t m_openedStartxref = 0;
    QByteArray m_openedTail;
    // The cross-reference sections read at open: a change in memory adds one.
    int m_openedSections = 0;
    // The password that opened the document, to re-key MuPDF after a failed owner-password check.
    std::string m_password;
    bool m_fullAccess = false;
    std::map<int, std::unique_ptr<ParaFont>> m_mapperFonts;
    std::map<std::string, FontHolder> m_systemFaces;
};

Document *asDocument(IDocument *document);

// The page object at index as MuPDF's look-up by index (pdf_lookup_page_loc) finds it, in its order and with its
// reading of the tree; null (logged when reading failed) where that look-up fails, and also where it would never end:
// on a null entry in a node that is no object of its own, or a node met again on the way down. Borrowed. MuPDF's own
// loads, inserts and deletes of a page by index look it up that way, so they are asked only for an index found here
// first.
pdf_obj *findPageObj(fz_context *ctx, pdf_document *doc, int index);
// Every page object of the page tree in page order (borrowed), from one walk; false (nothing listed) when the tree
// does not hold expected pages or its look-up by index would read it otherwise (see findPageObj).
bool listPageTree(fz_context *ctx, pdf_document *doc, int expected, std::vector<pdf_obj *> *pages);
// findPageObj's page, thrown (fz_throw) as MuPDF's look-up throws where there is none.
pdf_obj *lookUpPage(fz_context *ctx, pdf_document *doc, int index);
// pdf_delete_page and pdf_insert_page (at -1: appended), thrown before MuPDF is called where findPageObj does not
// find the page that MuPDF looks up first.
void deletePage(fz_context *ctx, pdf_document *doc, int index);
void insertPage(fz_context *ctx, pdf_document *doc, int at, pdf_obj *page);
// fz_load_page, a PDF's page looked up by findPageObj first (thrown where there is none): for the job documents,
// which load pages of any document by index.
fz_page *loadPageChecked(fz_context *ctx, fz_document *doc, int index);
// pdf_load_page, the page looked up by findPageObj first.
pdf_page *loadPdfPageChecked(fz_context *ctx, pdf_document *doc, int index);
// The page count of a file just opened, one rule for a document tab and a job: the page tree's /Count where the
// look-up finds its last page and none past it, else the pages a walk of /Kids finds (each object taken once, so
// loops are cut), written into the tree's /Count entries in memory so that every look-up by index, every save and
// every reader of a saved copy finds exactly those. -1 when the file has no page tree or it cannot be read;
// *mended (when given) tells whether the tree was mended.
int settlePageCount(fz_context *ctx, pdf_document *doc, bool *mended = nullptr);

} // namespace vyxengine
