#include "pagerefs_p.h"

#include "bookmark_p.h"

#include <unordered_set>

namespace vyxengine {

namespace {

// Hostile files may make outlines cyclic or absurdly long, and fields nest without end; walks stop here.
constexpr int kRefWalkLimit = 1000000;
constexpr int kFieldDepthLimit = 64;

} // namespace

// What the walks share. Owned by detach's frame, outside its fz_try: a throw passes no frame that owns anything.
struct DetachedPageRefs::Walk
{
    fz_context *ctx = nullptr;
    pdf_document *doc = nullptr;
    // The page objects of the page tree, and the annotations they list.
    std::unordered_set<pdf_obj *> pages;
    std::unordered_set<pdf_obj *> annots;
    std::unordered_set<pdf_obj *> seen;
    std::vector<pdf_obj *> stack;
    // Fields left out, for the calculation order.
    std::unordered_set<pdf_obj *> dropped;
    // Arrays made for the file in place of the document's, and names MuPDF has no constant for.
    std::vector<ObjHolder> made;

    pdf_obj *name(const char *text)
    {
        made.push_back(ObjHolder(pdf_new_name(ctx, text)));
        return made.back().get();
    }

    pdf_obj *copyOf(pdf_obj *array)
    {
        made.push_back(ObjHolder(pdf_copy_array(ctx, array)));
        return made.back().get();
    }
    // Whether obj is a page object the page tree does not hold.
    bool offTree(pdf_obj *obj) const
    {
        obj = pdf_resolve_indirect(ctx, obj);
        return pdf_is_dict(ctx, obj) && !pages.count(obj);
    }
    // Whether item (an outline entry or an annotation, through its /Dest or GoTo action; else a destination of its
    // own) leads off the page tree. A destination that cannot be read stays as it is.
    bool leadsOffTree(pdf_obj *item, bool isItem)
    {
        pdf_obj *target = nullptr;
        fz_var(target);
        fz_try(ctx)
            target = pdf_array_get(ctx, isItem ? outlineDestArray(ctx, doc, item) : destArray(ctx, doc, item), 0);
        fz_catch(ctx)
            target = nullptr;
        return offTree(target);
    }
    // Fills pages and annots. May throw.
    void collectTree()
    {
        stack.assign(1, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"));
        seen.clear();
        while (!stack.empty()) {
            pdf_obj *node = pdf_resolve_indirect(ctx, stack.back());
            stack.pop_back();
            if (!pdf_is_dict(ctx, node))
                continue;
            pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            if (!pdf_is_array(ctx, kids)) {
                pages.insert(node);
                pdf_obj *list = pdf_dict_get(ctx, node, PDF_NAME(Annots));
                for (int i = 0, n = pdf_array_len(ctx, list); i < n; ++i)
                    annots.insert(pdf_resolve_indirect(ctx, pdf_array_get(ctx, list, i)));
            } else if (seen.insert(node).second) {
                for (int i = pdf_array_len(ctx, kids) - 1; i >= 0; --i)
                    stack.push_back(pdf_array_get(ctx, kids, i));
            }
        }
    }
};

void DetachedPageRefs::put(fz_context *ctx, pdf_obj *dict, pdf_obj *key, pdf_obj *value)
{
    m_entries.push_back(Entry{keepObj(dict), keepObj(key), keepObj(pdf_dict_get(ctx, dict, key))});
    if (value)
        pdf_dict_put(ctx, dict, key, value);
    else
        pdf_dict_del(ctx, dict, key);
}

void DetachedPageRefs::detachDest(Walk &walk, pdf_obj *item)
{
    // The /Dest first, as readers take it; then a GoTo action that may be there too. Other keys stay.
    for (int round = 0; round < 2 && walk.leadsOffTree(item, true); ++round)
        put(walk.ctx, item, pdf_dict_get(walk.ctx, item, PDF_NAME(Dest)) ? PDF_NAME(Dest) : PDF_NAME(A), nullptr);
}

void DetachedPageRefs::detachOutline(Walk &walk)
{
    fz_context *ctx = walk.ctx;
    walk.seen.clear();
    walk.stack.assign(1, pdf_dict_getp(ctx, pdf_trailer(ctx, walk.doc), "Root/Outlines/First"));
    while (!walk.stack.empty() && int(walk.seen.size()) < kRefWalkLimit) {
        pdf_obj *item = pdf_resolve_indirect(ctx, walk.stack.back());
        walk.stack.pop_back();
        if (!pdf_is_dict(ctx, item) || !walk.seen.insert(item).second)
            continue;
        walk.stack.push_back(pdf_dict_get(ctx, item, PDF_NAME(Next)));
        walk.stack.push_back(pdf_dict_get(ctx, item, PDF_NAME(First)));
        detachDest(walk, item);
    }
}

void DetachedPageRefs::detachNamedDests(Walk &walk)
{
    fz_context *ctx = walk.ctx;
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, walk.doc), PDF_NAME(Root));
    // The name tree: each leaf written without the pairs that lead off the tree (its limits still hold the rest).
    walk.seen.clear();
    walk.stack.assign(1, pdf_dict_getp(ctx, root, "Names/Dests"));
    while (!walk.stack.empty() && int(walk.seen.size()) < kRefWalkLimit) {
        pdf_obj *node = pdf_resolve_indirect(ctx, walk.stack.back());
        walk.stack.pop_back();
        if (!pdf_is_dict(ctx, node) || !walk.seen.insert(node).second)
            continue;
        pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
        for (int i = pdf_array_len(ctx, kids) - 1; i >= 0; --i)
            walk.stack.push_back(pdf_array_get(ctx, kids, i));
        pdf_obj *names = pdf_dict_get(ctx, node, PDF_NAME(Names));
        pdf_obj *kept = nullptr;
        for (int i = (pdf_array_len(ctx, names) & ~1) - 2; i >= 0; i -= 2) {
            if (!walk.leadsOffTree(pdf_array_get(ctx, names, i + 1), false))
                continue;
            if (!kept)
                kept = walk.copyOf(names);
            pdf_array_delete(ctx, kept, i + 1);
            pdf_array_delete(ctx, kept, i);
        }
        if (kept)
            put(ctx, node, PDF_NAME(Names), kept);
    }
    // The older dictionary of names.
    pdf_obj *dests = pdf_dict_get(ctx, root, PDF_NAME(Dests));
    walk.stack.clear();
    for (int i = 0, n = pdf_dict_len(ctx, dests); i < n; ++i) {
        if (walk.leadsOffTree(pdf_dict_get_val(ctx, dests, i), false))
            walk.stack.push_back(pdf_dict_get_key(ctx, dests, i));
    }
    for (pdf_obj *key : walk.stack)
        put(ctx, dests, key, nullptr);
}

bool DetachedPageRefs::pruneField(Walk &walk, pdf_obj *field, int depth)
{
    fz_context *ctx = walk.ctx;
    field = pdf_resolve_indirect(ctx, field);
    if (!pdf_is_dict(ctx, field) || depth > kFieldDepthLimit || !walk.seen.insert(field).second)
        return false;
    pdf_obj *kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
    const int count = pdf_array_len(ctx, kids);
    bool gone = false;
    if (count > 0) {
        pdf_obj *kept = nullptr;
        int left = count;
        for (int i = count - 1; i >= 0; --i) {
            if (!pruneField(walk, pdf_array_get(ctx, kids, i), depth + 1))
                continue;
            if (!kept)
                kept = walk.copyOf(kids);
            pdf_array_delete(ctx, kept, i);
            --left;
        }
        gone = left == 0;
        if (kept && !gone)
            put(ctx, field, PDF_NAME(Kids), kept);
    } else {
        // A widget that no page of the tree lists, on a page taken out.
        gone = pdf_name_eq(ctx, pdf_dict_get(ctx, field, PDF_NAME(Subtype)), PDF_NAME(Widget))
               && !walk.annots.count(field) && walk.offTree(pdf_dict_get(ctx, field, PDF_NAME(P)));
    }
    if (gone)
        walk.dropped.insert(field);
    return gone;
}

void DetachedPageRefs::detachFields(Walk &walk)
{
    fz_context *ctx = walk.ctx;
    pdf_obj *form = pdf_dict_getp(ctx, pdf_trailer(ctx, walk.doc), "Root/AcroForm");
    pdf_obj *fields = pdf_dict_get(ctx, form, PDF_NAME(Fields));
    walk.seen.clear();
    pdf_obj *kept = nullptr;
    for (int i = pdf_array_len(ctx, fields) - 1; i >= 0; --i) {
        if (!pruneField(walk, pdf_array_get(ctx, fields, i), 0))
            continue;
        if (!kept)
            kept = walk.copyOf(fields);
        pdf_array_delete(ctx, kept, i);
    }
    if (kept)
        put(ctx, form, PDF_NAME(Fields), kept);
    if (walk.dropped.empty())
        return;
    // The calculation order names fields too.
    pdf_obj *co = walk.name("CO");
    pdf_obj *order = pdf_dict_get(ctx, form, co);
    kept = nullptr;
    for (int i = pdf_array_len(ctx, order) - 1; i >= 0; --i) {
        if (!walk.dropped.count(pdf_resolve_indirect(ctx, pdf_array_get(ctx, order, i))))
            continue;
        if (!kept)
            kept = walk.copyOf(order);
        pdf_array_delete(ctx, kept, i);
    }
    if (kept)
        put(ctx, form, co, kept);
}

void DetachedPageRefs::detach(fz_context *ctx, pdf_document *doc)
{
    Walk walk;
    walk.ctx = ctx;
    walk.doc = doc;
    fz_try(ctx)
    {
        walk.collectTree();
        // Destinations first: they may name a destination that goes below.
        detachOutline(walk);
        for (pdf_obj *annot : walk.annots)
            detachDest(walk, annot);
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        // A destination, or an action's /D.
        pdf_obj *openAction = walk.name("OpenAction");
        if (walk.leadsOffTree(pdf_dict_get(ctx, root, openAction), false))
            put(ctx, root, openAction, nullptr);
        detachNamedDests(walk);
        detachFields(walk);
    }
    fz_catch(ctx)
    {
        restore();
        fz_rethrow(ctx);
    }
}

void DetachedPageRefs::restore()
{
    fz_context *ctx = context();
    if (!ctx) {
        m_entries.clear();
        return;
    }
    // Newest first: an entry changed twice gets its first value back.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        fz_try(ctx)
        {
            if (it->value)
                pdf_dict_put(ctx, it->dict.get(), it->key.get(), it->value.get());
            else
                pdf_dict_del(ctx, it->dict.get(), it->key.get());
        }
        fz_catch(ctx)
            logCaught("restore what led to a page taken out");
    }
    m_entries.clear();
}

} // namespace vyxengine
