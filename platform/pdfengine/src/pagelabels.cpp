/*
 * Turns the document's /PageLabels number tree into one label per page and writes such a list back
 * as ranges. Reading gathers the ranges from the whole tree, sorts them by first page and spreads
 * them over the pages. Writing reads the tree again, stops if the labels already match, and
 * otherwise starts a range only where a label does not follow on from the one before.
 */
#include "pagelabels_p.h"

#include "document_p.h"
#include "enginecontext.h"

#include <algorithm>
#include <unordered_set>

namespace vyxengine {

namespace {

struct Range
{
    int start = 0;
    PageLabel label;
};

// Walks the tree depth first and appends ranges in the order met, unsorted. The seen set holds
// resolved nodes, so a node reached twice, even through a loop of /Kids, is read once and the
// recursion ends.
void collectRanges(fz_context *ctx, pdf_obj *node, std::unordered_set<pdf_obj *> *seen, std::vector<Range> *ranges)
{
    node = pdf_resolve_indirect(ctx, node);
    if (!pdf_is_dict(ctx, node) || !seen->insert(node).second)
        return;
    pdf_obj *nums = pdf_dict_get(ctx, node, PDF_NAME(Nums));
    const int n = pdf_array_len(ctx, nums);
    // /Nums alternates page index and label dictionary; the bound leaves out a last key that has
    // no value.
    for (int i = 0; i + 1 < n; i += 2) {
        pdf_obj *key = pdf_array_get(ctx, nums, i);
        pdf_obj *value = pdf_array_get(ctx, nums, i + 1);
        if (!pdf_is_int(ctx, key) || !pdf_is_dict(ctx, value))
            continue;
        Range range;
        range.start = pdf_to_int(ctx, key);
        if (pdf_obj *style = pdf_dict_get(ctx, value, PDF_NAME(S)); pdf_is_name(ctx, style))
            range.label.style = pdf_to_name(ctx, style);
        if (pdf_obj *prefix = pdf_dict_get(ctx, value, PDF_NAME(P)); pdf_is_string(ctx, prefix)) {
            range.label.hasPrefix = true;
            range.label.prefix.assign(pdf_to_str_buf(ctx, prefix), pdf_to_str_len(ctx, prefix));
        }
        if (pdf_obj *first = pdf_dict_gets(ctx, value, "St"); pdf_is_int(ctx, first))
            range.label.number = pdf_to_int(ctx, first);
        ranges->push_back(range);
    }
    pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    const int k = pdf_array_len(ctx, kids);
    for (int i = 0; i < k; ++i)
        collectRanges(ctx, pdf_array_get(ctx, kids, i), seen, ranges);
}

pdf_obj *labelsRoot(fz_context *ctx, pdf_document *doc)
{
    return pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/PageLabels");
}

} // namespace

bool readPageLabels(fz_context *ctx, pdf_document *doc, int pageCount, std::vector<PageLabel> *labels)
{
    labels->clear();
    std::vector<Range> ranges;
    bool ok = false;
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *root = labelsRoot(ctx, doc);
        if (pdf_is_dict(ctx, root)) {
            std::unordered_set<pdf_obj *> seen;
            collectRanges(ctx, root, &seen, &ranges);
            ok = true;
        }
    }
    fz_catch(ctx)
    {
        logCaught("read page labels");
        ok = false;
    }
    if (!ok)
        return false;
    // Stable, so among ranges with the same start the one met last in the tree wins in the loop
    // below.
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.start < b.start; });
    labels->reserve(size_t(std::max(pageCount, 0)));
    size_t next = 0;
    const Range *current = nullptr;
    for (int i = 0; i < pageCount; ++i) {
        while (next < ranges.size() && ranges[next].start <= i)
            current = &ranges[next++];
        PageLabel label;
        if (current) {
            label = current->label;
            // A range starting at page 4 with number 1 gives page 6 the number 1 + 6 - 4 = 3.
            // Pages before the first range keep the default label.
            label.number += i - current->start;
        }
        labels->push_back(label);
    }
    return true;
}

void writePageLabels(fz_context *ctx, pdf_document *doc, const std::vector<PageLabel> &labels)
{
    std::vector<PageLabel> now;
    // A document without /PageLabels also ends here, so no tree is ever created.
    if (!readPageLabels(ctx, doc, int(labels.size()), &now) || now == labels)
        return;
    pdf_obj *nums = nullptr;
    pdf_obj *range = nullptr;
    // Both are set inside fz_try and dropped in fz_always, so their values must survive MuPDF's
    // long jump.
    fz_var(nums);
    fz_var(range);
    fz_try(ctx)
    {
        nums = pdf_new_array(ctx, doc, 2);
        for (size_t i = 0; i < labels.size(); ++i) {
            const PageLabel &label = labels[i];
            // Styles r, r, D, D with numbers 1, 2, 1, 2 give ranges at 0 and 2 only.
            if (i > 0 && labels[i - 1].next() == label)
                continue;
            range = pdf_new_dict(ctx, doc, 3);
            if (!label.style.empty()) {
                pdf_dict_put_name(ctx, range, PDF_NAME(S), label.style.c_str());
                // Left out for 1, the number reading assumes when /St is missing.
                if (label.number != 1)
                    pdf_dict_puts_drop(ctx, range, "St", pdf_new_int(ctx, label.number));
            }
            if (label.hasPrefix)
                pdf_dict_put_string(ctx, range, PDF_NAME(P), label.prefix.data(), label.prefix.size());
            pdf_array_push_int(ctx, nums, int64_t(i));
            pdf_array_push_drop(ctx, nums, range);
            // The array took over this reference; a pointer left here would be dropped again in
            // fz_always.
            range = nullptr;
        }
        // A tree of its own (Kids) is flattened into the root's /Nums: the root object stays, as others may name it.
        pdf_obj *root = pdf_resolve_indirect(ctx, labelsRoot(ctx, doc));
        pdf_dict_del(ctx, root, PDF_NAME(Kids));
        pdf_dict_del(ctx, root, PDF_NAME(Limits));
        pdf_dict_put(ctx, root, PDF_NAME(Nums), nums);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, range);
        pdf_drop_obj(ctx, nums);
    }
    fz_catch(ctx)
        logCaught("write page labels");
}

} // namespace vyxengine
