// Open, render and page text over any bytes: the viewing path a file takes when the user opens it.

#include "fuzzcommon.h"

#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Ops ops(data, size);
    Fuzz::Document doc;
    const QString path = Fuzz::openInput(data, size, doc);
    if (path.isEmpty())
        return 0;
    doc->getPageInfos();
    doc->getTitle();
    doc->getPermissions();
    // Three pages bound the time spent on one input, however many the file claims.
    const int pages = std::min(doc->getPageCount(), 3);
    for (int i = 0; i < pages; ++i) {
        IPage *page = doc->pageAt(i);
        if (!page)
            continue;
        page->getMediaBox();
        page->getCropBox();
        page->getRotation();
        page->getUserUnit();
        // Gives 64 to 255 pixels. Side and turns have their own statements so that their bytes are
        // read in a fixed order.
        const int side = 64 + ops.pick(192);
        const int turns = ops.pick(4);
        Fuzz::render(page, side, turns, ops.flag());
        const float x = ops.coordinate();
        Fuzz::readText(page, x, ops.coordinate());
        // The cap keeps pages with huge object counts from taking over the run.
        const int objects = std::min(page->countPageObjects(), 64);
        for (int j = 0; j < objects; ++j)
            if (IPageObject *object = page->getPageObject(j)) {
                object->getKind();
                // An object is released before the next is fetched, and the page only after its
                // objects.
                object->release();
            }
        page->release();
    }
    return 0;
}
