#pragma once

// Editing side: the page editor and page contents kept aside.

class IDocument;

// Changes the page list of one document; every change keeps the document's pages (IDocument::pageAt) in step.
// Pages taken out stay valid objects until the document closes. Released with release().
class IPageOrganizer
{
public:
    // Inserts copies of the pages indices[0..count) of source at index (0..page count). True on success; on failure
    // nothing is inserted.
    virtual bool importPages(int index, IDocument *source, const int *indices, int count) = 0;
    // Removes count pages from index on. False (nothing removed) when the range is not within the document.
    virtual bool removePages(int index, int count) = 0;
    // Removes the pages at indices (ascending, distinct) in one pass over the page tree, however many. False with
    // nothing removed when the tree does not allow that; removePages then still may, page by page.
    virtual bool removePageSet(const int *indices, int count) = 0;
    // Takes the pages out and puts them, in the given order, so that the first stands at target afterwards.
    virtual bool movePages(int target, const int *pages, int count) = 0;
    // Undoes a move: takes the pages at from[] out, then puts page j at to[j], for j = 0, 1, ...
    virtual bool moveBackPages(const int *to, const int *from, int count) = 0;
    // Appends copies of the pages to target, in the given order.
    virtual bool copyPages(const int *pages, int count, IDocument *target) = 0;
    virtual void release() = 0;

protected:
    virtual ~IPageOrganizer() = default;
};

// Keeps a page's contents (content streams, resources, boxes, rotation, annotations) aside, independent of its
// document. handle: IPage::pageHandle. Null on failure. Freed with VYX_DestroyPageHandler.
void *VYX_ClonePageHandler(void *pageHandle);
// Puts kept contents into a page (which is reloaded). True on success.
bool VYX_CopyPageHandler(void *pageHandle, void *pageCopy);
// VYX_ClonePageHandler for the pages at indices (ascending) of document, copies[j] for indices[j], at the cost of
// one look-up of the pages and their labels for all of them.
void VYX_ClonePageHandlers(IDocument *document, const int *indices, int count, void **copies);
// Puts kept contents back as new pages in one pass over the page tree: copy j becomes the page at at[j] of the
// result (at ascending, distinct). The document's pages are made afresh when asked for. False when nothing was put
// back: the tree does not allow a single pass, or a copy could not be made; pages are then to be put back one by one
// (VYX_CopyPageHandler into an inserted page) if the page count is unchanged.
bool VYX_RestorePageHandlers(IDocument *document, const int *at, void *const *copies, int count);
// Accepts null.
void VYX_DestroyPageHandler(void *pageCopy);
