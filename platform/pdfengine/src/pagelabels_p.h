#pragma once

#include <mupdf/pdf.h>

#include <string>
#include <vector>

namespace vyxengine {

// A page's label as its /PageLabels range gives it: the range's numbering style (a name, empty for none) and
// prefix, and the page's number in that style.
struct PageLabel
{
    std::string style;
    std::string prefix;
    bool hasPrefix = false;
    int number = 1;

    bool operator==(const PageLabel &other) const
    {
        return style == other.style && hasPrefix == other.hasPrefix && prefix == other.prefix
            && (style.empty() || number == other.number);
    }
    bool operator!=(const PageLabel &other) const { return !(*this == other); }
    // The label of the page after this one in the same range.
    PageLabel next() const
    {
        PageLabel label = *this;
        ++label.number;
        return label;
    }
};

// The labels of the first pageCount pages; false (nothing read) when the document has no /PageLabels or they
// cannot be read. Never throws.
bool readPageLabels(fz_context *ctx, pdf_document *doc, int pageCount, std::vector<PageLabel> *labels);
// Rewrites /PageLabels so that page i gets labels[i], unless the tree gives every page that label already. Logged
// when it fails; never throws.
void writePageLabels(fz_context *ctx, pdf_document *doc, const std::vector<PageLabel> &labels);

} // namespace vyxengine
