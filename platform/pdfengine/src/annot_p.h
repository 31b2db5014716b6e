#pragma once

#include "pdfengine/iannot.h"
#include "holders.h"

#include <memory>
#include <vector>

namespace vyxengine {

class Annotation final : public IAnnotation
{
public:
    Annotation(pdf_annot *annot, int subtype, pdf_obj *obj);
    int getSubtype() override { return m_subtype; }
    void *getHandle() override { return m_obj; }
    PDSDK_FloatRect getRect() override;
    pdf_annot *annot() const { return m_annot; }

private:
    pdf_annot *m_annot; // borrowed from the parsed page
    int m_subtype;
    pdf_obj *m_obj; // the annotation's dictionary: its identity for as long as the document lives
};

class AnnotList final : public IAnnotList
{
public:
    explicit AnnotList(pdf_page *page);
    int count() override { return int(m_items.size()); }
    IAnnotation *getAt(int index) override;
    IAnnotation *getByHandle(void *handle) override;

private:
    std::vector<std::unique_ptr<Annotation>> m_items;
};

} // namespace vyxengine
