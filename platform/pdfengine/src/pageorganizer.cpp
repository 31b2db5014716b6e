#include "pageorganizer_p.h"

#include "document_p.h"
#include "page_p.h"
#include "pagecopy_p.h"
#include "pagelabels_p.h"
#include "pdfengine/vyxengine.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace vyxengine {

bool parentChainsEnd(fz_context *ctx, pdf_document *doc)
{
    // Dictionary look-ups resolve references and report a damaged object as missing: nothing here throws.
    std::unordered_set<pdf_obj *> ending; // nodes whose chain is known to end
    std::unordered_set<pdf_obj *> seen;
    std::vector<pdf_obj *> todo{pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages")};
    while (!todo.empty()) {
        pdf_obj *node = pdf_resolve_indirect(ctx, todo.back());
        todo.pop_back();
        if (!pdf_is_dict(ctx, node) || !seen.insert(node).second)
            continue;
        std::unordered_set<pdf_obj *> chain;
        for (pdf_obj *up = node; up && !ending.count(up);) {
            if (!chain.insert(up).second)
                return false;
            // A /Parent that is no dictionary stops MuPDF's count fix-up half-way; a reference to an object not
            // (yet) in the file is taken by the first object the edit adds, such as the inserted page, whose
            // /Parent then leads back here.
            pdf_obj *parent = pdf_dict_get(ctx, up, PDF_NAME(Parent));
            up = pdf_resolve_indirect(ctx, parent);
            if (parent && !pdf_is_dict(ctx, up))
                return false;
        }
        ending.insert(chain.begin(), chain.end());
        pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
        const int n = pdf_array_len(ctx, kids);
        for (int i = 0; i < n; ++i) {
            pdf_obj *kid = pdf_array_get(ctx, kids, i);
            if (pdf_dict_get(ctx, kid, PDF_NAME(Kids)))
                todo.push_back(kid);
        }
    }
    return true;
}

bool pageSpots(fz_context *ctx, Document *document, std::vector<PageSpot> *spots)
{
    spots->clear();
    pdf_document *doc = document->pdf();
    std::vector<pdf_obj *> pages;
    if (!doc || !parentChainsEnd(ctx, doc) || !listPageTree(ctx, doc, document->getPageCount(), &pages))
        return false;
    // The walk vouched for the tree (nodes and pages typed, true counts, no node inside itself): a plain descent
    // meets the same pages in the same order and notes where each sits.
    std::vector<std::pair<pdf_obj *, int>> stack;
    spots->reserve(pages.size());
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        stack.push_back({pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"), 0});
        while (ok && !stack.empty()) {
            pdf_obj *node = stack.back().first;
            pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            const int at = stack.back().second++;
            if (at >= pdf_array_len(ctx, kids)) {
                stack.pop_back();
                continue;
            }
            pdf_obj *kid = pdf_array_get(ctx, kids, at);
            if (pdf_name_eq(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Type)), PDF_NAME(Pages))) {
                stack.push_back({kid, 0});
            } else {
                ok = spots->size() < pages.size() && kid == pages[spots->size()];
                spots->push_back({kid, node, at});
            }
        }
    }
    fz_catch(ctx)
    {
        logCaught("page tree");
        ok = false;
    }
    if (!ok || spots->size() != pages.size()) {
        spots->clear();
        return false;
    }
    return true;
}

void addToCounts(fz_context *ctx, pdf_obj *node, int delta)
{
    for (pdf_obj *up = node; up; up = pdf_dict_get(ctx, up, PDF_NAME(Parent)))
        pdf_dict_put_int(ctx, up, PDF_NAME(Count), pdf_dict_get_int(ctx, up, PDF_NAME(Count)) + delta);
}

namespace {

// Refuses (logged) an edit of a page tree that MuPDF could not finish.
bool editablePageTree(fz_context *ctx, pdf_document *doc)
{
    if (parentChainsEnd(ctx, doc))
        return true;
    VYX_LogPrint(QStringLiteral("page tree: a node is its own ancestor or has a parent that is no node; pages are not "
                                "inserted or removed"));
    return false;
}

// Whether the pages at the indices may be taken out and put back: each must be an object of its own, and none of them
// may lie on the /Parent chain of a node of the page tree (a damaged tree may list one of its own nodes as a page).
// MuPDF's insert makes the page's new parent its /Parent and counts up that parent's chain, which would then never
// end. Logged when refused.
bool movablePages(fz_context *ctx, pdf_document *doc, const std::vector<int> &indices)
{
    // Dictionary look-ups resolve references and report a damaged object as missing: they do not throw.
    std::unordered_set<pdf_obj *> ancestors;
    std::unordered_set<pdf_obj *> seen;
    std::vector<pdf_obj *> todo{pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages")};
    while (!todo.empty()) {
        pdf_obj *node = pdf_resolve_indirect(ctx, todo.back());
        todo.pop_back();
        if (!pdf_is_dict(ctx, node) || !seen.insert(node).second)
            continue;
        for (pdf_obj *up = node; up && ancestors.insert(up).second;
             up = pdf_resolve_indirect(ctx, pdf_dict_get(ctx, up, PDF_NAME(Parent)))) {
        }
        pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
        const int n = pdf_array_len(ctx, kids);
        for (int i = 0; i < n; ++i) {
            pdf_obj *kid = pdf_array_get(ctx, kids, i);
            if (pdf_dict_get(ctx, kid, PDF_NAME(Kids)))
                todo.push_back(kid);
        }
    }
    for (int index : indices) {
        pdf_obj *page = findPageObj(ctx, doc, index);
        if (!page) {
            VYX_LogPrint(QStringLiteral("page tree: page %1 cannot be found; pages are not moved").arg(index));
            return false;
        }
        // MuPDF's insert gives the page its new node as /Parent: a page written inside a node written inside it
        // would then hold each other, and saving would print them without end.
        if (!pdf_is_indirect(ctx, page)) {
            VYX_LogPrint(QStringLiteral("page tree: page %1 is no object of its own; pages are not moved").arg(index));
            return false;
        }
        if (ancestors.count(pdf_resolve_indirect(ctx, page))) {
            VYX_LogPrint(QStringLiteral("page tree: page %1 is a node of the tree; pages are not moved").arg(index));
            return false;
        }
    }
    return true;
}

bool validIndices(const int *indices, int count, int pageCount, bool distinct)
{
    if (!indices || count <= 0)
        return false;
    std::set<int> seen;
    for (int i = 0; i < count; ++i) {
        if (indices[i] < 0 || indices[i] >= pageCount)
            return false;
        if (distinct && !seen.insert(indices[i]).second)
            return false;
    }
    return true;
}

} // namespace

bool PageOrganizer::importPages(int index, IDocument *source, const int *indices, int count)
{
    Document *src = asDocument(source);
    pdf_document *dst = m_document->pdf();
    const int pageCount = m_document->getPageCount();
    if (!dst || !src || !src->pdf() || src == m_document || index < 0 || index > pageCount
        || !validIndices(indices, count, src->getPageCount(), false))
        return false;
    fz_context *ctx = context();
    if (!editablePageTree(ctx, dst))
        return false;
    m_document->dropParsedPages();
    m_document->forgetPageTree();
    std::vector<PageLabel> labels;
    const bool labelled = readPageLabels(ctx, dst, pageCount, &labels);
    pdf_document *from = src->pdf();
    fz_var(from);
    // Constructed outside the fz_try: MuPDF's errors jump past destructors.
    PageGraft graft(ctx, from, dst);
    const std::vector<int> picked(indices, indices + count);
    int done = 0;
    fz_var(done);
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        const std::vector<pdf_obj *> &pages = graft.copyPages(picked);
        for (int j = 0; j < count; ++j) {
            insertPage(ctx, dst, index + j, pages[size_t(j)]);
            ++done;
        }
        graft.copyFormAndLayers();
    }
    fz_catch(ctx)
    {
        logCaught("import pages");
        ok = false;
    }
    if (!ok) {
        // Nothing half-done stays: take the pages already inserted out again.
        fz_try(ctx)
        {
            for (int j = done - 1; j >= 0; --j)
                deletePage(ctx, dst, index + j);
        }
        fz_catch(ctx)
            logCaught("undo import");
        return false;
    }
    if (labelled) {
        // The pages after the new ones keep their labels; the new ones go on from the page before them.
        PageLabel label = index > 0 ? labels[size_t(index - 1)].next() : PageLabel();
        std::vector<PageLabel> added;
        for (int j = 0; j < count; ++j, label = label.next())
            added.push_back(label);
        labels.insert(labels.begin() + index, added.begin(), added.end());
        writePageLabels(ctx, dst, labels);
    }
    m_document->insertPageSlots(index, count);
    return true;
}

bool PageOrganizer::removePages(int index, int count)
{
    pdf_document *doc = m_document->pdf();
    const int pageCount = m_document->getPageCount();
    if (!doc || index < 0 || count <= 0 || index + count > pageCount)
        return false;
    fz_context *ctx = context();
    if (!editablePageTree(ctx, doc))
        return false;
    m_document->dropParsedPages();
    m_document->forgetPageTree();
    std::vector<PageLabel> labels;
    const bool labelled = readPageLabels(ctx, doc, pageCount, &labels);
    int done = 0;
    fz_var(done);
    fz_try(ctx)
    {
        for (int i = count - 1; i >= 0; --i) {
            deletePage(ctx, doc, index + i);
            ++done;
        }
    }
    fz_catch(ctx)
        logCaught("remove pages");
    // Keep the list in step with what was removed (from the end of the range backwards).
    if (done > 0) {
        // The pages left keep their labels: a range whose first page went starts at the next page left.
        if (labelled) {
            labels.erase(labels.begin() + (index + count - done), labels.begin() + (index + count));
            writePageLabels(ctx, doc, labels);
        }
        m_document->removePageSlots(index + count - done, done);
    }
    return done == count;
}

bool PageOrganizer::removePageSet(const int *indices, int count)
{
    pdf_document *doc = m_document->pdf();
    const int pageCount = m_document->getPageCount();
    if (!doc || !validIndices(indices, count, pageCount, true) || !std::is_sorted(indices, indices + count)
        || count >= pageCount)
        return false;
    fz_context *ctx = context();
    std::vector<PageSpot> spots;
    if (!pageSpots(ctx, m_document, &spots))
        return false;
    m_document->dropParsedPages();
    m_document->forgetPageTree();
    std::vector<PageLabel> labels;
    const bool labelled = readPageLabels(ctx, doc, pageCount, &labels);
    std::unordered_map<pdf_obj *, int> taken; // pages taken out of each node
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        // Highest first, so that the places noted for the pages before stay right.
        for (int j = count - 1; j >= 0; --j) {
            const PageSpot &spot = spots[size_t(indices[j])];
            pdf_array_delete(ctx, pdf_dict_get(ctx, spot.node, PDF_NAME(Kids)), spot.kid);
            ++taken[spot.node];
        }
        for (const auto &[node, n] : taken)
            addToCounts(ctx, node, -n);
    }
    fz_catch(ctx)
    {
        logCaught("remove pages");
        ok = false;
    }
    if (!ok) {
        m_document->relistPages(pageCount);
        return false;
    }
    // The pages left keep their labels.
    if (labelled) {
        std::vector<PageLabel> kept;
        kept.reserve(labels.size());
        for (int i = 0, j = 0; i < int(labels.size()); ++i) {
            if (j < count && indices[j] == i)
                ++j;
            else
                kept.push_back(labels[size_t(i)]);
        }
        writePageLabels(ctx, doc, kept);
    }
    for (int j = count - 1; j >= 0; --j)
        m_document->removePageSlots(indices[j], 1);
    return true;
}

bool PageOrganizer::takeAndInsert(const std::vector<int> &take, const std::vector<int> &insertAt)
{
    pdf_document *doc = m_document->pdf();
    const int pageCount = m_document->getPageCount();
    const int count = int(take.size());
    if (!doc || !validIndices(take.data(), count, pageCount, true) || int(insertAt.size()) != count)
        return false;
    // Work the new order out on plain indices first, so that invalid targets change nothing.
    std::vector<int> order;
    order.reserve(size_t(pageCount));
    std::vector<int> sortedTake(take);
    std::sort(sortedTake.begin(), sortedTake.end());
    for (int i = 0; i < pageCount; ++i) {
        if (!std::binary_search(sortedTake.begin(), sortedTake.end(), i))
            order.push_back(i);
    }
    for (int j = 0; j < count; ++j) {
        if (insertAt[size_t(j)] < 0 || insertAt[size_t(j)] > int(order.size()))
            return false;
        order.insert(order.begin() + insertAt[size_t(j)], take[size_t(j)]);
    }

    fz_context *ctx = context();
    if (!editablePageTree(ctx, doc) || !movablePages(ctx, doc, take))
        return false;
    m_document->dropParsedPages();
    m_document->forgetPageTree();
    std::vector<PageLabel> labels;
    const bool labelled = readPageLabels(ctx, doc, pageCount, &labels);
    pdf_obj **objs = nullptr;
    fz_var(objs);
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        objs = (pdf_obj **)fz_calloc(ctx, size_t(count), sizeof(pdf_obj *));
        for (int j = 0; j < count; ++j)
            objs[j] = pdf_keep_obj(ctx, lookUpPage(ctx, doc, take[size_t(j)]));
        for (int j = count - 1; j >= 0; --j)
            deletePage(ctx, doc, sortedTake[size_t(j)]);
        for (int j = 0; j < count; ++j) {
            const int at = insertAt[size_t(j)];
            for (int k = 0; k < count; ++k) {
                if (take[size_t(k)] == take[size_t(j)]) {
                    insertPage(ctx, doc, at, objs[k]);
                    break;
                }
            }
        }
    }
    fz_always(ctx)
    {
        if (objs) {
            for (int j = 0; j < count; ++j)
                pdf_drop_obj(ctx, objs[j]);
            fz_free(ctx, objs);
        }
    }
    fz_catch(ctx)
    {
        logCaught("move pages");
        ok = false;
    }
    if (!ok) {
        // A move never adds pages, whatever count the tree now claims.
        m_document->relistPages(pageCount);
        return false;
    }
    if (labelled) {
        // Each page takes its label along.
        std::vector<PageLabel> moved;
        moved.reserve(order.size());
        for (int from : order)
            moved.push_back(labels[size_t(from)]);
        writePageLabels(ctx, doc, moved);
    }
    m_document->reorderPageSlots(order);
    return true;
}

bool PageOrganizer::movePages(int target, const int *pages, int count)
{
    if (!pages || count <= 0)
        return false;
    std::vector<int> take(pages, pages + count);
    std::vector<int> insertAt;
    for (int j = 0; j < count; ++j)
        insertAt.push_back(target + j);
    return takeAndInsert(take, insertAt);
}

bool PageOrganizer::moveBackPages(const int *to, const int *from, int count)
{
    if (!to || !from || count <= 0)
        return false;
    return takeAndInsert(std::vector<int>(from, from + count), std::vector<int>(to, to + count));
}

bool PageOrganizer::copyPages(const int *pages, int count, IDocument *target)
{
    Document *dst = asDocument(target);
    if (!dst || !dst->pdf() || dst == m_document)
        return false;
    PageOrganizer other(dst);
    return other.importPages(dst->getPageCount(), m_document, pages, count);
}

} // namespace vyxengine
