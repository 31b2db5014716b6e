// Annotations over any bytes: the page's own annotations read and changed, new ones made, some taken off and put
// back or copied, then the document saved (whole or as an update) and the saved file read again.

#include "fuzzcommon.h"

#include <pdfengine/documentsave.h>
#include <pdfengine/iannot.h>
#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>

#include <QDir>

#include <algorithm>

namespace {

const int kCreatable[] = {VYX_ANNOT_HIGHLIGHT, VYX_ANNOT_UNDERLINE, VYX_ANNOT_SQUIGGLY, VYX_ANNOT_STRIKEOUT,
                          VYX_ANNOT_FREETEXT,  VYX_ANNOT_STAMP,     VYX_ANNOT_POPUP};
// One pool serves dates, authors, contents and names alike, so a date setter also gets plain text.
// The entries include two- and three-byte UTF-8, and the parentheses and backslash that need
// escaping in a PDF literal string.
const char *const kTexts[] = {"", "note", "D:20240102030405+00'00'", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac", "(x) \\ y",
                              "D:garbage"};

// The results are dropped: the point is to run the getters, both on what the file held and on what
// change() left behind.
void read(IAnnotation *annot)
{
    annot->getSubtype();
    annot->getRect();
    annot->getVertices();
    annot->getQuadPoints();
    unsigned int colour = 0;
    annot->getColor(&colour);
    annot->getFillColor(&colour);
    annot->getOpacity();
    annot->getBorderWidth();
    annot->getBorderStyle();
    annot->getFlags();
    annot->getDate(VYX_DATE_CREATION);
    annot->getDate(VYX_DATE_MODIFICATION);
    annot->getAuthor();
    annot->getSubject();
    annot->getContents();
    annot->getName();
    annot->getExtraText();
    if (IAnnotation *popup = annot->getPopup())
        popup->isOpen();
}

// Makes one of 14 kinds of change. The text is picked before the switch, so its operation bytes
// are used up even by changes that need no text; moving that line would give kept inputs another
// meaning.
void change(IAnnotation *annot, IAnnotList *list, Fuzz::Ops &ops)
{
    const char *text = kTexts[ops.pick(int(std::size(kTexts)))];
    switch (ops.pick(14)) {
    case 0: {
        const float x = ops.coordinate();
        const float y = ops.coordinate();
        // Width and height can be negative: x = 100 with a width of -10 puts the right edge at 90.
        annot->setRect({x, y, x + ops.range(-10, 300), y + ops.range(-10, 300)});
        break;
    }
    case 1: {
        QList<PDSDK_FloatPoint> points;
        // Takes 0 to 9 points. A quad needs four, so 9 points are two quads and one left over.
        const int n = ops.pick(10);
        for (int i = 0; i < n; ++i)
            points.append({ops.coordinate(), ops.coordinate()});
        if (ops.flag())
            annot->setQuadPoints(points);
        else
            annot->setVertices(points);
        break;
    }
    case 2: {
        // One byte per statement fixes which byte becomes which channel: 0x12, 0x34, 0x56 give
        // 0x123456.
        const unsigned red = ops.byte();
        const unsigned green = ops.byte();
        annot->setColor(red << 16 | green << 8 | ops.byte());
        break;
    }
    case 3:
        if (ops.flag())
            annot->setFillColor(unsigned(ops.byte()) * 0x10101u);
        else
            annot->removeFillColor();
        break;
    case 4:
        // Runs from -0.1 to 1.1, so values just outside 0 to 1 are tried too.
        annot->setOpacity(float(ops.range(-10, 110)) / 100.0f);
        break;
    case 5:
        annot->setBorderWidth(ops.range(-2, 40));
        annot->setBorderStyle(ops.range(0, 6));
        break;
    case 6:
        // -1 sets all the flag bits at once.
        annot->setFlags(ops.range(-1, 1024));
        break;
    case 7:
        annot->setDate(ops.pick(2), text);
        break;
    case 8:
        annot->setAuthor(text);
        annot->setSubject(text);
        break;
    case 9:
        annot->setContents(text, 0);
        annot->setName(text);
        annot->setExtraText(text);
        break;
    case 10:
        // The popup comes from the same list as its parent, so this case can change the list that
        // the caller is stepping through.
        if (IAnnotation *popup = list->create(VYX_ANNOT_POPUP)) {
            annot->setPopup(popup);
            popup->setPopupRect({ops.coordinate(), ops.coordinate(), ops.coordinate(), ops.coordinate()});
            popup->setOpen(ops.flag());
        }
        break;
    case 11: {
        const int kind = ops.pick(2);
        // Tried on whatever annotation came in, not just free text. The setters run only when the
        // edit was begun, and endFreeText() must close it.
        if (annot->beginFreeText(kind, ops.range(-1, 3))) {
            const char *family = ops.flag() ? "Helvetica" : "No Such Family";
            const float size = float(ops.range(-2, 72));
            annot->setDefaultAppearance(family, size, ops.byte());
            annot->setContents(text, 0);
            annot->endFreeText();
        }
        break;
    }
    case 12:
        annot->removeColor();
        break;
    default:
        annot->generateAppearance();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The operation bytes come from the raw input, so they don't depend on how the engine reads
    // the file.
    Fuzz::Ops ops(data, size);
    Fuzz::Document doc;
    const QString path = Fuzz::openInput(data, size, doc);
    if (path.isEmpty())
        return 0;
    const int pages = std::min(doc->getPageCount(), 2);
    for (int i = 0; i < pages; ++i) {
        IPage *page = doc->pageAt(i);
        IAnnotList *list = page ? page->getAnnotList() : nullptr;
        if (!list)
            continue;
        for (int j = 0; j < std::min(list->count(), 32); ++j)
            if (IAnnotation *annot = list->getAt(j))
                read(annot);
        list->hitTest({ops.coordinate(), ops.coordinate()});
        const int steps = 2 + ops.pick(8);
        for (int step = 0; step < steps; ++step) {
            // Counted again at each step, as the step before may have added or removed entries.
            // With an empty list pick(0) gives 0, and the null check on getAt(0) covers that.
            const int count = list->count();
            switch (ops.pick(5)) {
            case 0:
            case 1:
                if (IAnnotation *made = list->create(kCreatable[ops.pick(int(std::size(kCreatable)))]))
                    change(made, list, ops);
                break;
            case 2:
                if (IAnnotation *annot = list->getAt(ops.pick(count)))
                    change(annot, list, ops);
                break;
            case 3:
                if (IAnnotation *annot = list->getAt(ops.pick(count))) {
                    void *handle = annot->getHandle();
                    // The same handle goes back in, at an index from -1 to count + 1. The list is
                    // one shorter by then, so the index can lie well past its end.
                    if (list->remove(handle) && ops.flag())
                        list->insert(ops.range(-1, count + 1), handle);
                }
                break;
            default:
                if (IAnnotation *annot = list->getAt(ops.pick(count)))
                    if (void *copy = VYX_CopyAnnotBody(doc.get(), annot))
                        list->insert(ops.range(-1, count + 1), copy);
                break;
            }
        }
        // Reads again after the changes, so the getters also meet the odd values set above.
        for (int j = 0; j < std::min(list->count(), 32); ++j)
            if (IAnnotation *annot = list->getAt(j))
                read(annot);
        Fuzz::render(page, 96, 0, false);
    }
    // Kept apart from the next line because the operands of | have no fixed order, and two flag()
    // calls in one expression could swap their bytes.
    const int incremental = ops.flag() ? VYX_SAVE_INCREMENTAL : 0;
    const int flags = incremental | (ops.flag() ? VYX_SAVE_COMPRESS : 0);
    Fuzz::saveAndReopen(doc.get(), flags, QDir(Fuzz::workFolder()).filePath(QStringLiteral("saved.pdf")));
    return 0;
}
