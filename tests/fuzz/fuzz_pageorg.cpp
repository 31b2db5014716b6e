// The page organiser over any bytes: pages removed, moved (and moved back), inserted from a second opening of the same
// file, copied out, turned; then the document saved and read again.

#include "fuzzcommon.h"

#include <pdfengine/documentsave.h>
#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pdfengine/pageorganizer.h>

#include <QDir>

#include <algorithm>
#include <vector>

namespace {

// Page indices as a caller could pass them: mostly in range, now and then one past either end.
std::vector<int> indices(Fuzz::Ops &ops, int pageCount, int most)
{
    std::vector<int> list(size_t(1 + ops.pick(most)));
    for (int &index : list)
        index = ops.range(-1, pageCount);
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Ops ops(data, size);
    Fuzz::Document doc;
    const QString path = Fuzz::openInput(data, size, doc);
    if (path.isEmpty())
        return 0;
    Fuzz::Document source;
    const bool haveSource = source.open(path);
    Fuzz::Document blank;
    blank->initBlank(1, 1.0f, 1.0f);
    IPageOrganizer *organizer = doc->pageOrganizer();
    if (!organizer)
        return 0;
    const int steps = 1 + ops.pick(8);
    for (int step = 0; step < steps; ++step) {
        const int count = doc->getPageCount();
        switch (ops.pick(6)) {
        case 0: {
            // One statement per operation byte: the order of a call's arguments differs between compilers.
            const int first = ops.range(-1, count);
            organizer->removePages(first, ops.range(0, 3));
            break;
        }
        case 1: {
            const std::vector<int> pages = indices(ops, count, 4);
            organizer->movePages(ops.range(-1, count), pages.data(), int(pages.size()));
            break;
        }
        case 2: {
            const std::vector<int> to = indices(ops, count, 3);
            const std::vector<int> from = indices(ops, count, 3);
            const int n = int(std::min(to.size(), from.size()));
            organizer->moveBackPages(to.data(), from.data(), n);
            break;
        }
        case 3:
            if (haveSource) {
                const std::vector<int> pages = indices(ops, source->getPageCount(), 3);
                organizer->importPages(ops.range(-1, count + 1), source.get(), pages.data(), int(pages.size()));
            }
            break;
        case 4: {
            const std::vector<int> pages = indices(ops, count, 3);
            organizer->copyPages(pages.data(), int(pages.size()), blank.get());
            break;
        }
        default:
            if (IPage *page = doc->pageAt(ops.pick(count)))
                page->setRotation(ops.range(-1, 4));
            break;
        }
    }
    organizer->release();
    doc->getPageInfos();
    if (IPage *page = doc->pageAt(0))
        Fuzz::render(page, 64, 0, false);
    const int incremental = ops.flag() ? VYX_SAVE_INCREMENTAL : 0;
    const int flags = incremental | (ops.flag() ? VYX_SAVE_COMPRESS : 0);
    Fuzz::saveAndReopen(doc.get(), flags, QDir(Fuzz::workFolder()).filePath(QStringLiteral("saved.pdf")));
    Fuzz::saveAndReopen(blank.get(), 0, QDir(Fuzz::workFolder()).filePath(QStringLiteral("copies.pdf")));
    return 0;
}
