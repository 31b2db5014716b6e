#pragma once

#include "holders.h"

#include <vector>

namespace vyxengine {

// What leads to page objects outside the page tree. A page taken out of the document keeps its object for an undo,
// and outline entries, links, named destinations, the open action and form fields that led to it still name it.
// Written as they are, they would carry the page, its contents and its comments into the file, and readers that
// resolve every outline entry give up on the whole outline. A save writes the document without them: outline
// entries, links and the open action without their destination, named destinations and fields whose widgets were
// all on such pages left out, and a widget on such a page left out of its field. The document keeps them (an undo of
// the removal finds them again). Puts back what it took when it goes, if restore was not called.
class DetachedPageRefs
{
public:
    DetachedPageRefs() = default;
    DetachedPageRefs(const DetachedPageRefs &) = delete;
    DetachedPageRefs &operator=(const DetachedPageRefs &) = delete;
    ~DetachedPageRefs() { restore(); }

    // Takes them off doc. May throw; what it took until then is restored.
    void detach(fz_context *ctx, pdf_document *doc);
    // Puts back every entry it changed; never throws.
    void restore();
    // The dictionary entries changed.
    int count() const { return int(m_entries.size()); }

    struct Walk;

private:
    // Sets key of dict to value (null: removes the key), noting what it held. May throw.
    void put(fz_context *ctx, pdf_obj *dict, pdf_obj *key, pdf_obj *value);
    void detachDest(Walk &walk, pdf_obj *item);
    void detachOutline(Walk &walk);
    void detachNamedDests(Walk &walk);
    void detachFields(Walk &walk);
    bool pruneField(Walk &walk, pdf_obj *field, int depth);

    struct Entry
    {
        ObjHolder dict;
        ObjHolder key;
        ObjHolder value;
    };
    std::vector<Entry> m_entries;
};

} // namespace vyxengine
