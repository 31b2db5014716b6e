// Page text search over any bytes: keywords from the page's own text and from the operation bytes, with every flag
// and start index, walking every hit with its context and boxes.

#include "fuzzcommon.h"

#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>

#include <algorithm>
#include <string>

namespace {

// Builds a search word in one of three ways: from the fixed list, from the page's text, or from
// random characters.
std::u32string keyword(IPageText *text, Fuzz::Ops &ops)
{
    static const char32_t *const fixed[] = {U"e", U"the", U"a b", U"-", U" ", U"\r\n", U"Page 1", U"\u00e9", U"x-\ny"};
    const int n = text->countChars();
    switch (ops.pick(3)) {
    case 0:
        return fixed[ops.pick(int(std::size(fixed)))];
    case 1: {
        // A piece of the page's own text, so that there are hits to walk.
        const int start = ops.pick(std::max(n, 1));
        // The end lies 0 to 11 past the start and may run beyond the text. On an empty page the
        // start is 0.
        const QString piece = QString::fromUtf8(text->getText(start, start + ops.pick(12)));
        std::u32string word;
        // toUcs4() joins surrogate pairs, so a character outside the BMP is one element of the
        // word.
        for (char32_t c : piece.toUcs4())
            word += c;
        return word;
    }
    default: {
        std::u32string word;
        const int length = 1 + ops.pick(6);
        for (int i = 0; i < length; ++i)
            word += char32_t(ops.flag() ? 0x20 + ops.pick(0x60) : ops.pick(0x3000));
        return word;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Ops ops(data, size);
    Fuzz::Document doc;
    const QString path = Fuzz::openInput(data, size, doc);
    if (path.isEmpty())
        return 0;
    const int pages = std::min(doc->getPageCount(), 3);
    for (int i = 0; i < pages; ++i) {
        IPage *page = doc->pageAt(i);
        IPageText *text = page ? page->getPageText() : nullptr;
        if (!text)
            continue;
        // Parsing first is left to chance, so the calls below also run on text not explicitly
        // parsed.
        if (ops.flag())
            text->parse();
        const int n = text->countChars();
        for (int round = 0; round < 3; ++round) {
            const std::u32string word = keyword(text, ops);
            // Starts up to two places outside the text at either end.
            const int start = ops.range(-2, n + 2);
            if (!text->findStart(word.c_str(), ops.pick(4), start))
                continue;
            // Bounds the walk on pages where a short word matches very often.
            for (int hits = 0; hits < 200; ++hits) {
                const int found = text->getFoundIndex();
                const int count = text->getFoundCount();
                // The last index is inclusive: a hit at 10 with 3 characters ends at 12.
                text->getContextText(found, ops.pick(30), found + count - 1);
                const int rects = text->countRects(found, found + count - 1);
                PDSDK_FloatRect rect;
                for (int r = 0; r < std::min(rects, 16); ++r)
                    text->getRect(r, &rect);
                if (!text->findNext())
                    break;
            }
        }
        text->release();
        page->release();
    }
    return 0;
}
