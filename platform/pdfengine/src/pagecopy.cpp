#include "pagecopy_p.h"

#include "bookmark_p.h"
#include "document_p.h"

#include <cstring>

namespace vyxengine {

namespace {

// Attributes a page may inherit from its tree; copied resolved so the copy stands alone.
pdf_obj *inheritableKeys[] = {PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox), PDF_NAME(Rotate)};

bool skippedKey(pdf_obj *key)
{
    return pdf_name_eq(nullptr, key, PDF_NAME(Parent)) || pdf_name_eq(nullptr, key, PDF_NAME(Type))
           || pdf_name_eq(nullptr, key, PDF_NAME(Annots)) || pdf_name_eq(nullptr, key, PDF_NAME(StructParents))
           || pdf_name_eq(nullptr, key, PDF_NAME(B));
}

} // namespace

void copyPageInto(fz_context *ctx, pdf_graft_map *map, pdf_obj *src, pdf_obj *dstPage)
{
    pdf_document *dst = pdf_get_bound_document(ctx, dstPage);
    // Clear the target first (walking backwards, as deleting shifts the keys).
    for (int i = pdf_dict_len(ctx, dstPage) - 1; i >= 0; --i) {
        pdf_obj *key = pdf_dict_get_key(ctx, dstPage, i);
        if (!pdf_name_eq(ctx, key, PDF_NAME(Type)) && !pdf_name_eq(ctx, key, PDF_NAME(Parent)))
            pdf_dict_del(ctx, dstPage, key);
    }
    pdf_dict_put(ctx, dstPage, PDF_NAME(Type), PDF_NAME(Page));
    const int n = pdf_dict_len(ctx, src);
    for (int i = 0; i < n; ++i) {
        pdf_obj *key = pdf_dict_get_key(ctx, src, i);
        if (skippedKey(key))
            continue;
        pdf_dict_put_drop(ctx, dstPage, key, pdf_graft_mapped_object(ctx, map, pdf_dict_get_val(ctx, src, i)));
    }
    for (pdf_obj *key : inheritableKeys) {
        if (pdf_dict_get(ctx, dstPage, key))
            continue;
        pdf_obj *value = pdf_dict_get_inheritable(ctx, src, key);
        if (value)
            pdf_dict_put_drop(ctx, dstPage, key, pdf_graft_mapped_object(ctx, map, value));
    }

    pdf_obj *annots = pdf_dict_get(ctx, src, PDF_NAME(Annots));
    const int count = pdf_array_len(ctx, annots);
    if (count <= 0)
        return;
    // First a new dictionary per annotation, so links between annotations (pop-ups, replies) can point at copies.
    // An entry that is no dictionary (a number, a reference to nothing) is no annotation: it gets a null in its place,
    // taken out at the end, rather than an empty annotation on the copy.
    pdf_obj *copies = pdf_new_array(ctx, dst, count);
    fz_try(ctx)
    {
        for (int i = 0; i < count; ++i) {
            if (pdf_is_dict(ctx, pdf_array_get(ctx, annots, i)))
                pdf_array_push_drop(ctx, copies, pdf_add_new_dict(ctx, dst, 8));
            else
                pdf_array_push(ctx, copies, PDF_NULL);
        }
        for (int i = 0; i < count; ++i) {
            pdf_obj *from = pdf_array_get(ctx, annots, i);
            pdf_obj *to = pdf_array_get(ctx, copies, i);
            if (!pdf_is_dict(ctx, to))
                continue;
            const int keys = pdf_dict_len(ctx, from);
            for (int k = 0; k < keys; ++k) {
                pdf_obj *key = pdf_dict_get_key(ctx, from, k);
                pdf_obj *value = pdf_dict_get_val(ctx, from, k);
                if (pdf_name_eq(ctx, key, PDF_NAME(P))) {
                    pdf_dict_put(ctx, to, key, dstPage);
                } else if (pdf_name_eq(ctx, key, PDF_NAME(Popup)) || pdf_name_eq(ctx, key, PDF_NAME(Parent))
                           || pdf_name_eq(ctx, key, PDF_NAME(IRT))) {
                    for (int j = 0; j < count; ++j) {
                        if (pdf_is_dict(ctx, pdf_array_get(ctx, copies, j)) &&
                            !pdf_objcmp_resolve(ctx, pdf_array_get(ctx, annots, j), value)) {
                            pdf_dict_put(ctx, to, key, pdf_array_get(ctx, copies, j));
                            break;
                        }
                    }
                } else {
                    pdf_dict_put_drop(ctx, to, key, pdf_graft_mapped_object(ctx, map, value));
                }
            }
        }
        for (int i = count - 1; i >= 0; --i) {
            if (!pdf_is_dict(ctx, pdf_array_get(ctx, copies, i)))
                pdf_array_delete(ctx, copies, i);
        }
        if (pdf_array_len(ctx, copies) > 0)
            pdf_dict_put(ctx, dstPage, PDF_NAME(Annots), copies);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, copies);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

pdf_obj *newPageCopy(fz_context *ctx, pdf_graft_map *map, pdf_document *dst, pdf_obj *src)
{
    pdf_obj *page = pdf_add_new_dict(ctx, dst, 8);
    fz_try(ctx)
    {
        pdf_dict_put(ctx, page, PDF_NAME(Type), PDF_NAME(Page));
        copyPageInto(ctx, map, src, page);
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, page);
        fz_rethrow(ctx);
    }
    return page;
}

} // namespace vyxengine

namespace vyxengine {

namespace {

bool isType(fz_context *ctx, pdf_obj *dict, pdf_obj *type)
{
    return pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Type)), type);
}

// A node of a field tree: its kids are fields or widgets, which may lie on pages left out.
bool isFieldNode(fz_context *ctx, pdf_obj *dict)
{
    return pdf_dict_get(ctx, dict, PDF_NAME(Kids)) && !isType(ctx, dict, PDF_NAME(Pages))
           && (pdf_dict_get(ctx, dict, PDF_NAME(T)) || pdf_dict_get(ctx, dict, PDF_NAME(FT))
               || pdf_dict_get(ctx, dict, PDF_NAME(Parent)));
}

// [page /XYZ ...], [page /Fit] and the like.
bool isExplicitDest(fz_context *ctx, pdf_obj *array)
{
    return pdf_array_len(ctx, array) >= 2 && pdf_is_indirect(ctx, pdf_array_get(ctx, array, 0))
           && pdf_is_name(ctx, pdf_array_get(ctx, array, 1));
}

// The form's defaults that its fields and widgets rely on.
const char *formKeys[] = {"DA", "DR", "NeedAppearances", "SigFlags", "Q"};

} // namespace

PageGraft::~PageGraft()
{
    for (pdf_obj *page : m_pages)
        pdf_drop_obj(m_ctx, page);
    for (pdf_obj *list : m_annotLists)
        pdf_drop_obj(m_ctx, list);
    for (auto &entry : m_copies)
        pdf_drop_obj(m_ctx, entry.second);
    for (auto &entry : m_fieldKids) {
        pdf_drop_obj(m_ctx, entry.first);
        pdf_drop_obj(m_ctx, entry.second);
    }
}

const std::vector<pdf_obj *> &PageGraft::copyPages(const std::vector<int> &indices)
{
    // MuPDF's errors jump past this frame: what must be freed lives in members.
    std::vector<pdf_obj *> &sources = m_sources;
    for (int index : indices)
        sources.push_back(lookUpPage(m_ctx, m_src, index));
    // First every page and annotation gets its new dictionary, so that references between them (links, pop-ups,
    // replies, an action naming its own annotation) can point at the copies whatever the order.
    for (size_t j = 0; j < sources.size(); ++j) {
        pdf_obj *src = sources[j];
        m_pages.push_back(nullptr);
        m_pages.back() = pdf_add_new_dict(m_ctx, m_dst, 8);
        pdf_dict_put(m_ctx, m_pages.back(), PDF_NAME(Type), PDF_NAME(Page));
        if (pdf_is_indirect(m_ctx, src))
            m_pageOf.emplace(pdf_to_num(m_ctx, src), m_pages.back());
        pdf_obj *annots = pdf_dict_get(m_ctx, src, PDF_NAME(Annots));
        const int count = pdf_array_len(m_ctx, annots);
        m_annotLists.push_back(nullptr);
        m_annotLists.back() = pdf_new_array(m_ctx, m_dst, count);
        // An entry that is no dictionary (a number, a reference to nothing) is no annotation: it gets a null in its
        // place, taken out at the end, rather than an empty annotation on the copy.
        for (int i = 0; i < count; ++i) {
            pdf_obj *annot = pdf_array_get(m_ctx, annots, i);
            if (!pdf_is_dict(m_ctx, annot)) {
                pdf_array_push(m_ctx, m_annotLists.back(), PDF_NULL);
                continue;
            }
            pdf_array_push_drop(m_ctx, m_annotLists.back(), pdf_add_new_dict(m_ctx, m_dst, 8));
            pdf_obj *to = pdf_array_get(m_ctx, m_annotLists.back(), i);
            if (!pdf_is_indirect(m_ctx, annot))
                continue;
            const int num = pdf_to_num(m_ctx, annot);
            if (!m_copies.count(num))
                m_copies.emplace(num, pdf_keep_obj(m_ctx, to));
            m_annots[num].push_back(to);
        }
    }
    // Whatever lies on the pages left out stays behind. The tree is walked, not counted: a damaged count may claim
    // millions of pages. Nothing here throws.
    {
        std::unordered_set<pdf_obj *> seen;
        std::vector<pdf_obj *> todo{pdf_dict_getp(m_ctx, pdf_trailer(m_ctx, m_src), "Root/Pages")};
        while (!todo.empty()) {
            pdf_obj *page = todo.back();
            todo.pop_back();
            if (!pdf_is_dict(m_ctx, page) || !seen.insert(pdf_resolve_indirect(m_ctx, page)).second)
                continue;
            if (pdf_obj *kids = pdf_dict_get(m_ctx, page, PDF_NAME(Kids))) {
                for (int k = 0, n = pdf_array_len(m_ctx, kids); k < n; ++k)
                    todo.push_back(pdf_array_get(m_ctx, kids, k));
                continue;
            }
            if (!pdf_is_indirect(m_ctx, page) || m_pageOf.count(pdf_to_num(m_ctx, page)))
                continue;
            m_left.insert(pdf_to_num(m_ctx, page));
            pdf_obj *annots = pdf_dict_get(m_ctx, page, PDF_NAME(Annots));
            for (int k = 0, n = pdf_array_len(m_ctx, annots); k < n; ++k) {
                pdf_obj *annot = pdf_array_get(m_ctx, annots, k);
                if (pdf_is_indirect(m_ctx, annot) && !m_copies.count(pdf_to_num(m_ctx, annot)))
                    m_left.insert(pdf_to_num(m_ctx, annot));
            }
        }
    }

    for (size_t j = 0; j < sources.size(); ++j) {
        pdf_obj *src = sources[j];
        pdf_obj *page = m_pages[j];
        pdf_obj *copies = m_annotLists[j];
        pdf_obj *annots = pdf_dict_get(m_ctx, src, PDF_NAME(Annots));
        const int count = pdf_array_len(m_ctx, copies);
        // A page copied twice has annotations of its own each time.
        m_annotsHere.clear();
        for (int i = 0; i < count; ++i) {
            pdf_obj *annot = pdf_array_get(m_ctx, annots, i);
            if (pdf_is_indirect(m_ctx, annot) && pdf_is_dict(m_ctx, pdf_array_get(m_ctx, copies, i)))
                m_annotsHere[pdf_to_num(m_ctx, annot)] = pdf_array_get(m_ctx, copies, i);
        }
        const int n = pdf_dict_len(m_ctx, src);
        for (int i = 0; i < n; ++i) {
            pdf_obj *key = pdf_dict_get_key(m_ctx, src, i);
            if (skippedKey(key))
                continue;
            if (pdf_obj *value = copy(pdf_dict_get_val(m_ctx, src, i)))
                pdf_dict_put_drop(m_ctx, page, key, value);
        }
        for (pdf_obj *key : inheritableKeys) {
            if (pdf_dict_get(m_ctx, page, key))
                continue;
            if (pdf_obj *inherited = pdf_dict_get_inheritable(m_ctx, src, key)) {
                if (pdf_obj *value = copy(inherited))
                    pdf_dict_put_drop(m_ctx, page, key, value);
            }
        }
        for (int i = 0; i < count; ++i) {
            pdf_obj *to = pdf_array_get(m_ctx, copies, i);
            if (pdf_is_dict(m_ctx, to))
                fillAnnot(to, pdf_array_get(m_ctx, annots, i), page);
        }
        for (int i = count - 1; i >= 0; --i) {
            if (!pdf_is_dict(m_ctx, pdf_array_get(m_ctx, copies, i)))
                pdf_array_delete(m_ctx, copies, i);
        }
        if (pdf_array_len(m_ctx, copies) > 0)
            pdf_dict_put(m_ctx, page, PDF_NAME(Annots), copies);
    }
    m_annotsHere.clear();
    finishFields();
    return m_pages;
}

pdf_obj *PageGraft::copy(pdf_obj *obj)
{
    if (pdf_is_indirect(m_ctx, obj))
        return copyRef(obj);
    if (pdf_is_dict(m_ctx, obj))
        return copyDict(obj);
    if (pdf_is_array(m_ctx, obj))
        return copyArray(obj);
    return pdf_keep_obj(m_ctx, obj);
}

pdf_obj *PageGraft::copyRef(pdf_obj *ref)
{
    const int num = pdf_to_num(m_ctx, ref);
    auto page = m_pageOf.find(num);
    if (page != m_pageOf.end())
        return pdf_keep_obj(m_ctx, page->second);
    auto here = m_annotsHere.find(num);
    if (here != m_annotsHere.end())
        return pdf_keep_obj(m_ctx, here->second);
    if (m_left.count(num))
        return nullptr;
    auto done = m_copies.find(num);
    if (done != m_copies.end())
        return pdf_keep_obj(m_ctx, done->second);
    pdf_obj *value = pdf_resolve_indirect(m_ctx, ref);
    // A page outside the tree or a node of the tree would bring the source's pages along.
    if (!value || isType(m_ctx, value, PDF_NAME(Page)) || isType(m_ctx, value, PDF_NAME(Pages)))
        return nullptr;
    const int newNum = pdf_create_object(m_ctx, m_dst);
    pdf_obj *newRef = pdf_new_indirect(m_ctx, m_dst, newNum, 0);
    m_copies.emplace(num, newRef);
    pdf_obj *copied = nullptr;
    fz_buffer *buffer = nullptr;
    fz_var(copied);
    fz_var(buffer);
    fz_try(m_ctx)
    {
        // Put first: the object may refer to itself.
        copied = copy(value);
        pdf_update_object(m_ctx, m_dst, newNum, copied ? copied : PDF_NULL);
        if (pdf_is_stream(m_ctx, ref)) {
            buffer = pdf_load_raw_stream(m_ctx, ref);
            pdf_update_stream(m_ctx, m_dst, newRef, buffer, 1);
        }
    }
    fz_always(m_ctx)
    {
        pdf_drop_obj(m_ctx, copied);
        fz_drop_buffer(m_ctx, buffer);
    }
    fz_catch(m_ctx)
        fz_rethrow(m_ctx);
    return pdf_keep_obj(m_ctx, newRef);
}

pdf_obj *PageGraft::copyDict(pdf_obj *src)
{
    pdf_obj *to = pdf_new_dict(m_ctx, m_dst, pdf_dict_len(m_ctx, src));
    fz_try(m_ctx)
        fillDict(to, src);
    fz_catch(m_ctx)
    {
        pdf_drop_obj(m_ctx, to);
        fz_rethrow(m_ctx);
    }
    // A go-to action whose destination page stayed behind leads nowhere.
    if (pdf_name_eq(m_ctx, pdf_dict_get(m_ctx, src, PDF_NAME(S)), PDF_NAME(GoTo))
        && pdf_dict_get(m_ctx, src, PDF_NAME(D)) && !pdf_dict_get(m_ctx, to, PDF_NAME(D))) {
        pdf_drop_obj(m_ctx, to);
        return nullptr;
    }
    return to;
}

pdf_obj *PageGraft::copyArray(pdf_obj *src)
{
    const int n = pdf_array_len(m_ctx, src);
    pdf_obj *to = pdf_new_array(m_ctx, m_dst, n);
    bool lost = false;
    fz_var(lost);
    fz_try(m_ctx)
    {
        for (int i = 0; i < n; ++i) {
            pdf_obj *value = copy(pdf_array_get(m_ctx, src, i));
            if (value)
                pdf_array_push_drop(m_ctx, to, value);
            else
                pdf_array_push(m_ctx, to, PDF_NULL);
            if (i == 0 && !value)
                lost = true;
        }
    }
    fz_catch(m_ctx)
    {
        pdf_drop_obj(m_ctx, to);
        fz_rethrow(m_ctx);
    }
    if (lost && isExplicitDest(m_ctx, src)) {
        pdf_drop_obj(m_ctx, to);
        return nullptr;
    }
    return to;
}

pdf_obj *PageGraft::namedDestArray(pdf_obj *dest)
{
    pdf_obj *name = pdf_resolve_indirect(m_ctx, dest);
    if (!pdf_is_name(m_ctx, name) && !pdf_is_string(m_ctx, name))
        return nullptr;
    pdf_obj *array = nullptr;
    fz_var(array);
    fz_try(m_ctx)
        array = destArray(m_ctx, m_src, name);
    fz_catch(m_ctx)
        array = nullptr;
    return array;
}

void PageGraft::fillDict(pdf_obj *to, pdf_obj *from)
{
    const bool field = isFieldNode(m_ctx, from);
    const bool goTo = pdf_name_eq(m_ctx, pdf_dict_get(m_ctx, from, PDF_NAME(S)), PDF_NAME(GoTo));
    const int n = pdf_dict_len(m_ctx, from);
    for (int i = 0; i < n; ++i) {
        pdf_obj *key = pdf_dict_get_key(m_ctx, from, i);
        pdf_obj *value = pdf_dict_get_val(m_ctx, from, i);
        // The copy has none of the source's named destinations: a link or go-to action naming one gets the page it
        // names, as an explicit destination to its copy, and none when that page stays behind (as for an explicit
        // one). A name the source does not define either is left as it is.
        if (pdf_name_eq(m_ctx, key, PDF_NAME(Dest)) || (goTo && pdf_name_eq(m_ctx, key, PDF_NAME(D)))) {
            if (pdf_obj *named = namedDestArray(value)) {
                if (pdf_obj *copied = copyArray(named))
                    pdf_dict_put_drop(m_ctx, to, key, copied);
                continue;
            }
        }
        // A field's kids are known only when all pages are copied: those on pages left out stay behind.
        if (field && pdf_name_eq(m_ctx, key, PDF_NAME(Kids))) {
            m_fieldKids.emplace_back(nullptr, nullptr);
            m_fieldKids.back() = {pdf_keep_obj(m_ctx, to), pdf_keep_obj(m_ctx, pdf_resolve_indirect(m_ctx, value))};
            continue;
        }
        if (pdf_obj *copied = copy(value))
            pdf_dict_put_drop(m_ctx, to, key, copied);
    }
}

void PageGraft::fillAnnot(pdf_obj *to, pdf_obj *from, pdf_obj *dstPage)
{
    fillDict(to, from);
    // An annotation belongs to the page it is on, whatever the source said.
    pdf_dict_put(m_ctx, to, PDF_NAME(P), dstPage);
    if (pdf_name_eq(m_ctx, pdf_dict_get(m_ctx, from, PDF_NAME(Subtype)), PDF_NAME(Widget)))
        m_widgets.emplace_back(from, to);
}

void PageGraft::finishFields()
{
    for (const auto &entry : m_fieldKids) {
        // The field owns the list at once: nothing is left to drop when MuPDF throws.
        pdf_obj *kids = pdf_dict_put_array(m_ctx, entry.first, PDF_NAME(Kids), pdf_array_len(m_ctx, entry.second));
        for (int i = 0, n = pdf_array_len(m_ctx, entry.second); i < n; ++i) {
            const int num = pdf_to_num(m_ctx, pdf_array_get(m_ctx, entry.second, i));
            auto annot = m_annots.find(num);
            if (annot != m_annots.end()) {
                for (pdf_obj *copy : annot->second)
                    pdf_array_push(m_ctx, kids, copy);
                continue;
            }
            auto done = m_copies.find(num);
            if (num > 0 && done != m_copies.end())
                pdf_array_push(m_ctx, kids, done->second);
        }
        if (pdf_array_len(m_ctx, kids) == 0)
            pdf_dict_del(m_ctx, entry.first, PDF_NAME(Kids));
    }
}

void PageGraft::copyFormAndLayers()
{
    pdf_obj *srcRoot = pdf_dict_get(m_ctx, pdf_trailer(m_ctx, m_src), PDF_NAME(Root));
    pdf_obj *dstRoot = pdf_dict_get(m_ctx, pdf_trailer(m_ctx, m_dst), PDF_NAME(Root));
    if (!pdf_is_dict(m_ctx, dstRoot))
        return;

    // The top field of every copied widget, once each. Dictionary look-ups do not throw.
    std::vector<pdf_obj *> &tops = m_tops;
    {
        std::unordered_set<pdf_obj *> listed;
        for (auto &widget : m_widgets) {
            pdf_obj *top = widget.first;
            std::unordered_set<pdf_obj *> chain{pdf_resolve_indirect(m_ctx, top)};
            for (pdf_obj *up = pdf_dict_get(m_ctx, top, PDF_NAME(Parent));
                 pdf_is_dict(m_ctx, up) && chain.insert(pdf_resolve_indirect(m_ctx, up)).second;
                 up = pdf_dict_get(m_ctx, up, PDF_NAME(Parent)))
                top = up;
            pdf_obj *copied = widget.second;
            if (top != widget.first) {
                auto done = m_copies.find(pdf_to_num(m_ctx, top));
                if (!pdf_is_indirect(m_ctx, top) || done == m_copies.end())
                    continue;
                copied = done->second;
            }
            if (listed.insert(pdf_resolve_indirect(m_ctx, copied)).second)
                tops.push_back(copied);
        }
    }
    if (!tops.empty()) {
        pdf_obj *srcForm = pdf_dict_get(m_ctx, srcRoot, PDF_NAME(AcroForm));
        pdf_obj *form = pdf_dict_get(m_ctx, dstRoot, PDF_NAME(AcroForm));
        if (!pdf_is_dict(m_ctx, form))
            form = pdf_dict_put_dict(m_ctx, dstRoot, PDF_NAME(AcroForm), 4);
        pdf_obj *fields = pdf_dict_get(m_ctx, form, PDF_NAME(Fields));
        if (!pdf_is_array(m_ctx, fields))
            fields = pdf_dict_put_array(m_ctx, form, PDF_NAME(Fields), int(tops.size()));
        for (pdf_obj *top : tops)
            pdf_array_push(m_ctx, fields, top);
        for (const char *key : formKeys) {
            pdf_obj *value = pdf_dict_gets(m_ctx, srcForm, key);
            if (value && !pdf_dict_gets(m_ctx, form, key)) {
                if (pdf_obj *copied = copy(value))
                    pdf_dict_puts_drop(m_ctx, form, key, copied);
            }
        }
    }

    // Without the layers' states every layer shows.
    pdf_obj *srcLayers = pdf_dict_get(m_ctx, srcRoot, PDF_NAME(OCProperties));
    if (!pdf_is_dict(m_ctx, srcLayers))
        return;
    pdf_obj *layers = pdf_dict_get(m_ctx, dstRoot, PDF_NAME(OCProperties));
    if (!pdf_is_dict(m_ctx, layers)) {
        if (pdf_obj *copied = copy(srcLayers))
            pdf_dict_put_drop(m_ctx, dstRoot, PDF_NAME(OCProperties), copied);
        return;
    }
    // The target has layers of its own: the source's join them, those that were off staying off.
    pdf_obj *srcOff = pdf_dict_getp(m_ctx, srcLayers, "D/OFF");
    pdf_obj *srcGroups = pdf_dict_get(m_ctx, srcLayers, PDF_NAME(OCGs));
    pdf_obj *groups = pdf_dict_get(m_ctx, layers, PDF_NAME(OCGs));
    if (!pdf_is_array(m_ctx, groups))
        groups = pdf_dict_put_array(m_ctx, layers, PDF_NAME(OCGs), pdf_array_len(m_ctx, srcGroups));
    for (int i = 0, n = pdf_array_len(m_ctx, srcGroups); i < n; ++i) {
        if (pdf_obj *copied = copy(pdf_array_get(m_ctx, srcGroups, i)))
            pdf_array_push_drop(m_ctx, groups, copied);
    }
    if (pdf_array_len(m_ctx, srcOff) > 0) {
        pdf_obj *config = pdf_dict_get(m_ctx, layers, PDF_NAME(D));
        if (!pdf_is_dict(m_ctx, config))
            config = pdf_dict_put_dict(m_ctx, layers, PDF_NAME(D), 2);
        pdf_obj *off = pdf_dict_get(m_ctx, config, PDF_NAME(OFF));
        if (!pdf_is_array(m_ctx, off))
            off = pdf_dict_put_array(m_ctx, config, PDF_NAME(OFF), pdf_array_len(m_ctx, srcOff));
        for (int i = 0, n = pdf_array_len(m_ctx, srcOff); i < n; ++i) {
            if (pdf_obj *copied = copy(pdf_array_get(m_ctx, srcOff, i)))
                pdf_array_push_drop(m_ctx, off, copied);
        }
    }
}

} // namespace vyxengine
