#pragma once

#include "pdfengine/pageorganizer.h"
#include "holders.h"

#include <vector>

namespace vyxengine {

class Document;

// Whether pages can be inserted into and deleted from doc's page tree: after either, MuPDF fixes the page counts by
// following /Parent up from the node that held the page, and never stops on a chain that comes back on itself (nor on
// one through a reference to a missing object, which the edit's first new object takes), and fails half-way on a
// /Parent that is no dictionary. Checks every node that its look-up by index may descend through. Makes no call that
// throws.
bool parentChainsEnd(fz_context *ctx, pdf_document *doc);

// Where a page sits in the page tree: the node whose /Kids holds it and its place there (both borrowed).
struct PageSpot
{
    pdf_obj *page;
    pdf_obj *node;
    int kid;
};

// The spot of every page of document, in page order, from one walk of the tree, so that many pages can be taken out
// or put in without a look-up by index each (each walks the kids before the page). False when the tree cannot be
// edited (parentChainsEnd) or a look-up by index would read it otherwise; callers then edit page by page. Never throws.
bool pageSpots(fz_context *ctx, Document *document, std::vector<PageSpot> *spots);
// Adds delta to the /Count of node and of every node up its /Parent chain, as MuPDF's page insert and delete do.
// Throws.
void addToCounts(fz_context *ctx, pdf_obj *node, int delta);

class PageOrganizer final : public IPageOrganizer
{
public:
    explicit PageOrganizer(Document *document) : m_document(document) {}

    bool importPages(int index, IDocument *source, const int *indices, int count) override;
    bool removePages(int index, int count) override;
    bool removePageSet(const int *indices, int count) override;
    bool movePages(int target, const int *pages, int count) override;
    bool moveBackPages(const int *to, const int *from, int count) override;
    bool copyPages(const int *pages, int count, IDocument *target) override;
    void release() override { delete this; }

private:
    // Takes the pages at take[] out, then inserts the page of take[j] at insertAt[j], for j in order.
    bool takeAndInsert(const std::vector<int> &take, const std::vector<int> &insertAt);

    Document *m_document;
};

} // namespace vyxengine
