#include "bookmark_p.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vyxengine {

namespace {

// Outlines from hostile files may be cyclic or absurdly long; walks stop here.
constexpr int kWalkLimit = 1000000;
constexpr int kDepthLimit = 1000;

pdf_obj *outlineRoot(fz_context *ctx, pdf_document *doc, bool create)
{
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    pdf_obj *outlines = pdf_dict_get(ctx, root, PDF_NAME(Outlines));
    if (!pdf_is_dict(ctx, outlines) && create) {
        outlines = pdf_add_new_dict(ctx, doc, 4);
        pdf_dict_put(ctx, outlines, PDF_NAME(Type), PDF_NAME(Outlines));
        pdf_dict_put_drop(ctx, root, PDF_NAME(Outlines), outlines);
    }
    return pdf_is_dict(ctx, outlines) ? outlines : nullptr;
}

bool sameObj(fz_context *ctx, pdf_obj *a, pdf_obj *b)
{
    return a && b && pdf_resolve_indirect(ctx, a) == pdf_resolve_indirect(ctx, b);
}

// Entries shown when node is open: its children and, below each open child, that child's entries. Each entry counts
// once: in a looping outline (a /Next or /First back to an entry already met) the walk stops where the loop closes,
// instead of going round it up to the limits at every level.
int visibleCount(fz_context *ctx, pdf_obj *node, int depth, std::unordered_set<pdf_obj *> *seen)
{
    if (depth > kDepthLimit)
        return 0;
    int total = 0;
    int steps = 0;
    for (pdf_obj *c = pdf_dict_get(ctx, node, PDF_NAME(First)); c && steps < kWalkLimit;
         c = pdf_dict_get(ctx, c, PDF_NAME(Next)), ++steps) {
        if (!seen->insert(pdf_resolve_indirect(ctx, c)).second)
            break;
        ++total;
        if (pdf_dict_get_int(ctx, c, PDF_NAME(Count)) > 0)
            total += visibleCount(ctx, c, depth + 1, seen);
    }
    return total;
}

int visibleCount(fz_context *ctx, pdf_obj *node)
{
    std::unordered_set<pdf_obj *> seen{pdf_resolve_indirect(ctx, node)};
    return visibleCount(ctx, node, 0, &seen);
}

// Brings /Count of node and its ancestors up to date; a closed entry keeps its negative sign.
void updateCounts(fz_context *ctx, pdf_obj *node)
{
    for (int depth = 0; node && depth < kDepthLimit; ++depth) {
        const bool isRoot = !pdf_dict_get(ctx, node, PDF_NAME(Parent));
        const int visible = visibleCount(ctx, node);
        const bool closed = !isRoot && pdf_dict_get_int(ctx, node, PDF_NAME(Count)) < 0;
        if (visible == 0)
            pdf_dict_del(ctx, node, PDF_NAME(Count));
        else
            pdf_dict_put_int(ctx, node, PDF_NAME(Count), closed ? -visible : visible);
        node = pdf_dict_get(ctx, node, PDF_NAME(Parent));
    }
}

void unlink(fz_context *ctx, pdf_obj *item)
{
    pdf_obj *parent = pdf_dict_get(ctx, item, PDF_NAME(Parent));
    pdf_obj *prev = pdf_dict_get(ctx, item, PDF_NAME(Prev));
    pdf_obj *next = pdf_dict_get(ctx, item, PDF_NAME(Next));
    if (prev) {
        if (next)
            pdf_dict_put(ctx, prev, PDF_NAME(Next), next);
        else
            pdf_dict_del(ctx, prev, PDF_NAME(Next));
    } else if (parent) {
        if (next)
            pdf_dict_put(ctx, parent, PDF_NAME(First), next);
        else
            pdf_dict_del(ctx, parent, PDF_NAME(First));
    }
    if (next) {
        if (prev)
            pdf_dict_put(ctx, next, PDF_NAME(Prev), prev);
        else
            pdf_dict_del(ctx, next, PDF_NAME(Prev));
    } else if (parent) {
        if (prev)
            pdf_dict_put(ctx, parent, PDF_NAME(Last), prev);
        else
            pdf_dict_del(ctx, parent, PDF_NAME(Last));
    }
    // The parent stays referenced by the caller's kept handle until the counts are updated.
    pdf_obj *keptParent = pdf_keep_obj(ctx, parent);
    pdf_dict_del(ctx, item, PDF_NAME(Prev));
    pdf_dict_del(ctx, item, PDF_NAME(Next));
    pdf_dict_del(ctx, item, PDF_NAME(Parent));
    fz_try(ctx)
        updateCounts(ctx, keptParent);
    fz_always(ctx)
        pdf_drop_obj(ctx, keptParent);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

void link(fz_context *ctx, pdf_obj *item, pdf_obj *parent, pdf_obj *after)
{
    if (after) {
        pdf_obj *next = pdf_dict_get(ctx, after, PDF_NAME(Next));
        if (next) {
            pdf_dict_put(ctx, item, PDF_NAME(Next), next);
            pdf_dict_put(ctx, next, PDF_NAME(Prev), item);
        } else {
            pdf_dict_put(ctx, parent, PDF_NAME(Last), item);
        }
        pdf_dict_put(ctx, item, PDF_NAME(Prev), after);
        pdf_dict_put(ctx, after, PDF_NAME(Next), item);
    } else {
        pdf_obj *first = pdf_dict_get(ctx, parent, PDF_NAME(First));
        if (first) {
            pdf_dict_put(ctx, item, PDF_NAME(Next), first);
            pdf_dict_put(ctx, first, PDF_NAME(Prev), item);
        } else {
            pdf_dict_put(ctx, parent, PDF_NAME(Last), item);
        }
        pdf_dict_put(ctx, parent, PDF_NAME(First), item);
    }
    pdf_dict_put(ctx, item, PDF_NAME(Parent), parent);
    updateCounts(ctx, parent);
}

// True when node is item or lies below it.
bool insideOf(fz_context *ctx, pdf_obj *node, pdf_obj *item)
{
    for (int depth = 0; node && depth < kDepthLimit; ++depth) {
        if (sameObj(ctx, node, item))
            return true;
        node = pdf_dict_get(ctx, node, PDF_NAME(Parent));
    }
    return false;
}

} // namespace

Bookmark::Bookmark(std::shared_ptr<DocCore> core, pdf_obj *item) : m_core(std::move(core)), m_item(keepObj(item)) {}

QByteArray Bookmark::getTitle()
{
    fz_context *ctx = context();
    const char *title = nullptr;
    fz_var(title);
    fz_try(ctx)
        title = pdf_dict_get_text_string(ctx, m_item.get(), PDF_NAME(Title));
    fz_catch(ctx)
        title = nullptr;
    return title ? QByteArray(title) : QByteArray("");
}

bool Bookmark::setTitle(const char *utf8)
{
    fz_context *ctx = context();
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
        pdf_dict_put_text_string(ctx, m_item.get(), PDF_NAME(Title), utf8 ? utf8 : "");
    fz_catch(ctx)
    {
        logCaught("bookmark title");
        ok = false;
    }
    return ok;
}

quint32 Bookmark::getColor()
{
    fz_context *ctx = context();
    float rgb[3] = {0, 0, 0};
    fz_try(ctx)
    {
        pdf_obj *c = pdf_dict_get(ctx, m_item.get(), PDF_NAME(C));
        if (pdf_array_len(ctx, c) == 3) {
            for (int i = 0; i < 3; ++i)
                rgb[i] = pdf_array_get_real(ctx, c, i);
        }
    }
    fz_catch(ctx)
        logCaught("bookmark colour");
    quint32 value = 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const float v = std::isfinite(rgb[i]) ? qBound(0.0f, rgb[i], 1.0f) : 0.0f;
        value |= quint32(std::lround(v * 255.0f)) << (16 - 8 * i);
    }
    return value;
}

bool Bookmark::setColor(quint32 rgb)
{
    fz_context *ctx = context();
    const float r = float((rgb >> 16) & 0xFF) / 255.0f;
    const float g = float((rgb >> 8) & 0xFF) / 255.0f;
    const float b = float(rgb & 0xFF) / 255.0f;
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *c = pdf_dict_put_array(ctx, m_item.get(), PDF_NAME(C), 3);
        pdf_array_push_real(ctx, c, r);
        pdf_array_push_real(ctx, c, g);
        pdf_array_push_real(ctx, c, b);
    }
    fz_catch(ctx)
    {
        logCaught("bookmark colour");
        ok = false;
    }
    return ok;
}

int Bookmark::getStyle()
{
    fz_context *ctx = context();
    int flags = 0;
    fz_var(flags);
    fz_try(ctx)
        flags = pdf_dict_get_int(ctx, m_item.get(), PDF_NAME(F));
    fz_catch(ctx)
        flags = 0;
    return flags & 3;
}

bool Bookmark::setStyle(int flags)
{
    fz_context *ctx = context();
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        if (flags & 3)
            pdf_dict_put_int(ctx, m_item.get(), PDF_NAME(F), flags & 3);
        else
            pdf_dict_del(ctx, m_item.get(), PDF_NAME(F));
    }
    fz_catch(ctx)
    {
        logCaught("bookmark style");
        ok = false;
    }
    return ok;
}

bool Bookmark::getDest(PDSDK_Dest *dest, IDocument *document)
{
    if (!dest)
        return false;
    *dest = PDSDK_Dest();
    dest->page = -1;
    Document *doc = asDocument(document);
    if (!doc || doc->pdf() != pdf() || !pdf())
        return false;
    fz_context *ctx = context();
    int page = -1;
    int kind = PDSDK_DEST_NONE;
    float values[4] = {0, 0, 0, 0};
    fz_var(page);
    fz_var(kind);
    bool ok = false;
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *d = outlineDestArray(ctx, pdf(), m_item.get());
        if (d) {
            pdf_obj *target = pdf_array_get(ctx, d, 0);
            if (pdf_is_int(ctx, target))
                page = pdf_to_int(ctx, target);
            else if (pdf_is_dict(ctx, target))
                page = pdf_lookup_page_number(ctx, pdf(), target);
            if (page >= pdf_count_pages(ctx, pdf()))
                page = -1;
            pdf_obj *type = pdf_array_get(ctx, d, 1);
            struct { pdf_obj *name; int kind; } kinds[] = {
                {PDF_NAME(XYZ), PDSDK_DEST_XYZ},   {PDF_NAME(Fit), PDSDK_DEST_FIT},
                {PDF_NAME(FitH), PDSDK_DEST_FITH}, {PDF_NAME(FitV), PDSDK_DEST_FITV},
                {PDF_NAME(FitR), PDSDK_DEST_FITR}, {PDF_NAME(FitB), PDSDK_DEST_FITB},
                {PDF_NAME(FitBH), PDSDK_DEST_FITBH}, {PDF_NAME(FitBV), PDSDK_DEST_FITBV}};
            for (auto &k : kinds) {
                if (pdf_name_eq(ctx, type, k.name))
                    kind = k.kind;
            }
            for (int i = 0; i < 4; ++i)
                values[i] = pdf_to_real(ctx, pdf_array_get(ctx, d, 2 + i));
            ok = true;
        }
    }
    fz_catch(ctx)
    {
        logCaught("bookmark destination");
        ok = false;
    }
    dest->page = page;
    dest->kind = kind;
    switch (kind) {
    case PDSDK_DEST_XYZ:
        dest->x = values[0];
        dest->y = values[1];
        dest->zoom = values[2];
        break;
    case PDSDK_DEST_FITH:
    case PDSDK_DEST_FITBH:
        dest->y = values[0];
        break;
    case PDSDK_DEST_FITV:
    case PDSDK_DEST_FITBV:
        dest->x = values[0];
        break;
    case PDSDK_DEST_FITR:
        dest->x = values[0];
        dest->y = values[3];
        break;
    default:
        break;
    }
    return ok;
}

bool Bookmark::setDest(const PDSDK_Dest &dest, IDocument *document)
{
    Document *doc = asDocument(document);
    if (!doc || doc->pdf() != pdf() || !pdf() || dest.page < 0 || dest.page >= doc->getPageCount())
        return false;
    fz_context *ctx = context();
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *page = lookUpPage(ctx, pdf(), dest.page);
        pdf_obj *array = pdf_dict_put_array(ctx, m_item.get(), PDF_NAME(Dest), 5);
        pdf_array_push(ctx, array, page);
        switch (dest.kind) {
        case PDSDK_DEST_FIT:
            pdf_array_push(ctx, array, PDF_NAME(Fit));
            break;
        case PDSDK_DEST_FITB:
            pdf_array_push(ctx, array, PDF_NAME(FitB));
            break;
        case PDSDK_DEST_FITH:
        case PDSDK_DEST_FITBH:
            pdf_array_push(ctx, array, dest.kind == PDSDK_DEST_FITH ? PDF_NAME(FitH) : PDF_NAME(FitBH));
            pdf_array_push_real(ctx, array, dest.y);
            break;
        case PDSDK_DEST_FITV:
        case PDSDK_DEST_FITBV:
            pdf_array_push(ctx, array, dest.kind == PDSDK_DEST_FITV ? PDF_NAME(FitV) : PDF_NAME(FitBV));
            pdf_array_push_real(ctx, array, dest.x);
            break;
        default:
            pdf_array_push(ctx, array, PDF_NAME(XYZ));
            pdf_array_push_real(ctx, array, dest.x);
            pdf_array_push_real(ctx, array, dest.y);
            pdf_array_push_real(ctx, array, dest.zoom);
            break;
        }
        // A GoTo action would take precedence in some readers; the destination is now the only target.
        pdf_dict_del(ctx, m_item.get(), PDF_NAME(A));
    }
    fz_catch(ctx)
    {
        logCaught("bookmark destination");
        ok = false;
    }
    return ok;
}

pdf_obj *destArray(fz_context *ctx, pdf_document *doc, pdf_obj *dest)
{
    if (pdf_is_name(ctx, dest) || pdf_is_string(ctx, dest))
        dest = pdf_lookup_dest(ctx, doc, dest);
    if (pdf_is_dict(ctx, dest))
        dest = pdf_dict_get(ctx, dest, PDF_NAME(D));
    return pdf_is_array(ctx, dest) ? dest : nullptr;
}

pdf_obj *outlineDestArray(fz_context *ctx, pdf_document *doc, pdf_obj *item)
{
    pdf_obj *d = pdf_dict_get(ctx, item, PDF_NAME(Dest));
    if (!d) {
        pdf_obj *action = pdf_dict_get(ctx, item, PDF_NAME(A));
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(GoTo)))
            d = pdf_dict_get(ctx, action, PDF_NAME(D));
    }
    return destArray(ctx, doc, d);
}

Bookmark *BookmarkTree::own(IPDF_Bookmark *bookmark) const
{
    Bookmark *b = static_cast<Bookmark *>(bookmark);
    return b && b->pdf() == m_document->pdf() ? b : nullptr;
}

Bookmark *BookmarkTree::wrap(pdf_obj *item)
{
    return item ? new Bookmark(m_document->core(), item) : nullptr;
}

namespace {

int objNum(pdf_obj *obj)
{
    return pdf_to_num(context(), obj);
}

// The reading's rules, which the repair below shares so that both see one tree. Both may throw.
pdf_obj *readFirstChild(fz_context *ctx, pdf_obj *node)
{
    pdf_obj *child = pdf_dict_get(ctx, node, PDF_NAME(First));
    return pdf_is_dict(ctx, child) ? child : nullptr;
}

pdf_obj *readNextSibling(fz_context *ctx, pdf_obj *item)
{
    pdf_obj *next = pdf_dict_get(ctx, item, PDF_NAME(Next));
    if (!pdf_is_dict(ctx, next))
        return nullptr;
    // The common loop: the last entry points back at the first.
    pdf_obj *parent = pdf_dict_get(ctx, item, PDF_NAME(Parent));
    if (parent && sameObj(ctx, next, pdf_dict_get(ctx, parent, PDF_NAME(First))))
        return nullptr;
    return sameObj(ctx, next, item) ? nullptr : next;
}

// A child whose number is among the entries above it (path) closes a loop.
bool cutsChild(pdf_obj *child, const std::vector<int> &path)
{
    const int num = objNum(child);
    return int(path.size()) > kDepthLimit + 1 || (num && std::find(path.begin(), path.end(), num) != path.end());
}

struct ReadEntry
{
    pdf_obj *item; // as linked (an indirect reference), kept while the repair runs
    std::vector<int> children;
};

// Appends the children of entries[index], as the reading walks them, and their subtrees. path holds the numbers
// of that entry and of those above it. An entry met a second time (a loop the reading does not close) ends its
// chain there. May throw: the containers belong to the caller, whose frame holds the catch.
void collectRead(fz_context *ctx, std::vector<ReadEntry> &entries, std::unordered_set<pdf_obj *> &placed,
                 std::vector<int> &path, int index, int limit)
{
    pdf_obj *child = readFirstChild(ctx, entries[index].item);
    if (child && cutsChild(child, path))
        child = nullptr;
    for (int position = 0; child; ++position) {
        if (!placed.insert(pdf_resolve_indirect(ctx, child)).second)
            break;
        entries[index].children.push_back(int(entries.size()));
        entries.push_back(ReadEntry{pdf_keep_obj(ctx, child), {}});
        child = position + 1 > limit ? nullptr : readNextSibling(ctx, child);
    }
    // By index: entries grows below, and a local copy would not be destroyed when a call throws.
    for (size_t k = 0; k < entries[index].children.size(); ++k) {
        const int c = entries[index].children[k];
        path.push_back(objNum(entries[c].item));
        collectRead(ctx, entries, placed, path, c, limit);
        path.pop_back();
    }
}

// Sets key of dict to the reference value, or takes it away for null; an entry that already says so is left
// untouched, so that a sound outline is written as before. An entry stored in place (not an object of its own)
// cannot be referred to without making a loop of direct objects, so links to it stay as they are.
void putLink(fz_context *ctx, pdf_obj *dict, pdf_obj *key, pdf_obj *value)
{
    pdf_obj *current = pdf_dict_get(ctx, dict, key);
    if (!value) {
        if (current)
            pdf_dict_del(ctx, dict, key);
    } else if (pdf_is_indirect(ctx, value) && !sameObj(ctx, current, value)) {
        pdf_dict_put(ctx, dict, key, value);
    }
}

} // namespace

// Files may link their outline wrongly: a /Parent naming another entry or none, a /Next back to the first entry,
// a /Last that is not the last. The panel shows the outline as the reading walks it, while the edits follow the
// links, so an edit on such links changed entries the user never touched or nothing at all. Rewrites every entry's
// /Parent, /Prev, /Next, /First, /Last and /Count from the tree as read, with its loops cut; never throws.
bool BookmarkTree::repairLinks()
{
    fz_context *ctx = context();
    pdf_document *doc = m_document->pdf();
    std::vector<ReadEntry> entries;
    std::unordered_set<pdf_obj *> placed;
    std::vector<int> path;
    std::vector<int> visible;
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *root = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)), PDF_NAME(Outlines));
        if (pdf_is_dict(ctx, root)) {
            entries.push_back(ReadEntry{pdf_keep_obj(ctx, root), {}});
            placed.insert(pdf_resolve_indirect(ctx, root));
            path.push_back(objNum(root));
            collectRead(ctx, entries, placed, path, 0, qMin(kWalkLimit, pdf_xref_len(ctx, doc)));
        }
        for (const ReadEntry &entry : entries) {
            const std::vector<int> &children = entry.children;
            putLink(ctx, entry.item, PDF_NAME(First), children.empty() ? nullptr : entries[children.front()].item);
            putLink(ctx, entry.item, PDF_NAME(Last), children.empty() ? nullptr : entries[children.back()].item);
            for (size_t i = 0; i < children.size(); ++i) {
                pdf_obj *child = entries[children[i]].item;
                putLink(ctx, child, PDF_NAME(Parent), entry.item);
                putLink(ctx, child, PDF_NAME(Prev), i > 0 ? entries[children[i - 1]].item : nullptr);
                putLink(ctx, child, PDF_NAME(Next), i + 1 < children.size() ? entries[children[i + 1]].item : nullptr);
            }
        }
        // Children come after their parent in entries, so going backwards counts every subtree before its parent.
        visible.assign(entries.size(), 0);
        for (int i = int(entries.size()) - 1; i >= 0; --i) {
            pdf_obj *item = entries[i].item;
            for (int c : entries[i].children)
                visible[i] += 1 + (pdf_dict_get_int(ctx, entries[c].item, PDF_NAME(Count)) > 0 ? visible[c] : 0);
            const int count = pdf_dict_get_int(ctx, item, PDF_NAME(Count));
            if (entries[i].children.empty()) {
                if (count != 0)
                    pdf_dict_del(ctx, item, PDF_NAME(Count));
                continue;
            }
            // An entry with no count stays as the file has it (closed for most readers); the outline is open.
            if (i > 0 && count == 0)
                continue;
            const int wanted = count < 0 ? -visible[i] : visible[i];
            if (count != wanted || !pdf_is_int(ctx, pdf_dict_get(ctx, item, PDF_NAME(Count))))
                pdf_dict_put_int(ctx, item, PDF_NAME(Count), wanted);
        }
    }
    fz_always(ctx)
    {
        for (ReadEntry &entry : entries)
            pdf_drop_obj(ctx, entry.item);
    }
    fz_catch(ctx)
    {
        logCaught("repair the outline links");
        ok = false;
    }
    return ok;
}

IPDF_Bookmark *BookmarkTree::firstChild(IPDF_Bookmark *parent)
{
    fz_context *ctx = context();
    if (parent && !own(parent))
        return nullptr;
    pdf_obj *child = nullptr;
    pdf_obj *root = nullptr;
    fz_var(child);
    fz_var(root);
    fz_try(ctx)
    {
        root = outlineRoot(ctx, m_document->pdf(), false);
        child = readFirstChild(ctx, parent ? own(parent)->item() : root);
    }
    fz_catch(ctx)
    {
        logCaught("bookmark child");
        child = nullptr;
    }
    // The outline itself heads the path: an entry whose /First leads back to it closes a loop too.
    auto path = std::make_shared<std::vector<int>>();
    if (parent) {
        Bookmark *p = own(parent);
        if (p->ancestors)
            *path = *p->ancestors;
        path->push_back(objNum(p->item()));
    } else {
        path->push_back(objNum(root));
    }
    if (child && cutsChild(child, *path))
        child = nullptr;
    Bookmark *result = wrap(child);
    if (result)
        result->ancestors = path;
    return result;
}

IPDF_Bookmark *BookmarkTree::nextSibling(IPDF_Bookmark *bookmark)
{
    fz_context *ctx = context();
    Bookmark *b = own(bookmark);
    if (!b)
        return nullptr;
    pdf_obj *next = nullptr;
    fz_var(next);
    fz_try(ctx)
        next = readNextSibling(ctx, b->item());
    fz_catch(ctx)
    {
        logCaught("bookmark sibling");
        next = nullptr;
    }
    // A sibling chain that loops back would make a reader walk forever.
    const int limit = qMin(kWalkLimit, pdf_xref_len(ctx, m_document->pdf()));
    if (next && b->position + 1 > limit)
        next = nullptr;
    Bookmark *result = wrap(next);
    if (result) {
        result->position = b->position + 1;
        result->ancestors = b->ancestors;
    }
    return result;
}

IPDF_Bookmark *BookmarkTree::createChild(const char *utf8Title, IPDF_Bookmark *parent, IPDF_Bookmark *after)
{
    fz_context *ctx = context();
    pdf_document *doc = m_document->pdf();
    if (!doc || (parent && !own(parent)) || (after && !own(after)) || !repairLinks())
        return nullptr;
    pdf_obj *item = nullptr;
    fz_var(item);
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *node = parent ? own(parent)->item() : outlineRoot(ctx, doc, true);
        pdf_obj *prev = after ? own(after)->item() : nullptr;
        if (prev && !sameObj(ctx, pdf_dict_get(ctx, prev, PDF_NAME(Parent)), node))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the sibling is not under that parent");
        item = pdf_add_new_dict(ctx, doc, 6);
        pdf_dict_put_text_string(ctx, item, PDF_NAME(Title), utf8Title ? utf8Title : "");
        link(ctx, item, node, prev);
    }
    fz_catch(ctx)
    {
        logCaught("create bookmark");
        ok = false;
    }
    IPDF_Bookmark *result = ok ? wrap(item) : nullptr;
    pdf_drop_obj(ctx, item);
    return result;
}

int BookmarkTree::insertChild(IPDF_Bookmark *bookmark, IPDF_Bookmark *parent, IPDF_Bookmark *after)
{
    return moveChild(bookmark, parent, after);
}

int BookmarkTree::moveChild(IPDF_Bookmark *bookmark, IPDF_Bookmark *parent, IPDF_Bookmark *after)
{
    fz_context *ctx = context();
    pdf_document *doc = m_document->pdf();
    Bookmark *b = own(bookmark);
    if (!doc || !b || (parent && !own(parent)) || (after && !own(after)) || !repairLinks())
        return 1;
    int result = 0;
    fz_var(result);
    fz_try(ctx)
    {
        pdf_obj *item = b->item();
        pdf_obj *node = parent ? own(parent)->item() : outlineRoot(ctx, doc, true);
        pdf_obj *prev = after ? own(after)->item() : nullptr;
        if (insideOf(ctx, node, item) || sameObj(ctx, prev, item))
            fz_throw(ctx, FZ_ERROR_GENERIC, "a bookmark cannot go below itself");
        if (prev && !sameObj(ctx, pdf_dict_get(ctx, prev, PDF_NAME(Parent)), node))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the sibling is not under that parent");
        if (pdf_dict_get(ctx, item, PDF_NAME(Parent)))
            unlink(ctx, item);
        link(ctx, item, node, prev);
    }
    fz_catch(ctx)
    {
        logCaught("move bookmark");
        result = 1;
    }
    return result;
}

int BookmarkTree::removeChild(IPDF_Bookmark *bookmark)
{
    fz_context *ctx = context();
    Bookmark *b = own(bookmark);
    if (!b || !m_document->pdf() || !repairLinks())
        return 1;
    int result = 0;
    fz_var(result);
    fz_try(ctx)
    {
        if (!pdf_dict_get(ctx, b->item(), PDF_NAME(Parent)))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the bookmark is not in the outline");
        unlink(ctx, b->item());
    }
    fz_catch(ctx)
    {
        logCaught("remove bookmark");
        result = 1;
    }
    return result;
}

} // namespace vyxengine
