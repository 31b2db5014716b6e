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

class PageOrganizer final : public IPageOrganizer
{
public:
    explicit PageOrganizer(Document *document) : m_document(document) {}

    bool importPages(int index, IDocument *source, const int *indices, int count) override;
    bool removePages(int index, int count) override;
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
