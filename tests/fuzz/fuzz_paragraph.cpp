// Paragraphs over any bytes: the page's text split into paragraphs, read, edited and formatted (with undo and redo),
// a paragraph deleted and one added, the page written and the document saved and read again.

#include "fuzzcommon.h"

#include <pdfengine/documentsave.h>
#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pdfengine/iparagraph.h>

#include <QDir>

#include <algorithm>

namespace {

// Includes UTF-8 sequences of two, three and four bytes, and line breaks both inside a text and
// alone.
const char *const kTexts[] = {"a", "edit ", "two\nlines", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", " ", "\n"};

void read(IParagraph *para, Fuzz::Ops &ops)
{
    PDSDK_FloatBox box;
    para->getBox(&box);
    para->getText(-1, -1);
    const int n = para->charCount();
    // Runs from -1 to n, so the index can fall just before the first character or just after the
    // last. The same index then serves the caret, style and font queries below.
    const int at = ops.range(-1, n);
    para->hitTest({ops.coordinate(), ops.coordinate()});
    PDSDK_FloatPoint top;
    PDSDK_FloatPoint bottom;
    para->getCaretPoints(at, &top, &bottom);
    para->moveCaret(at, ops.pick(5) - 2);
    // An empty paragraph asks for the range 0 to -1. The cap of 32 bounds the work on long
    // selections.
    const int boxes = std::min(para->selectionBoxCount(0, n - 1), 32);
    for (int i = 0; i < boxes; ++i)
        para->selectionBox(i, &box);
    para->isBold(at);
    para->getFontSize(at);
    para->getFontColor(at);
    para->getAlign(at);
    if (IParaFont *font = para->getFont(at))
        font->getName();
}

// One edit of the paragraph, recorded into an undo item that is then undone, redone or just dropped.
void edit(IParagraph *para, IParaLayout *layout, Fuzz::Ops &ops)
{
    static const int kinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 19, 20};
    // The undo item is created with the same number that selects the edit below, so this list and
    // the switch must stay in step. A number without a case of its own, such as 20, ends in the
    // default branch of resize, move and transform.
    const int kind = kinds[ops.pick(int(std::size(kinds)))];
    IParaUndoItem *undo = VYX_CreateParaUndoItem(kind);
    const int n = para->charCount();
    // The two ends are drawn independently, so the range may be reversed or reach outside the
    // text.
    const int first = ops.range(-1, n);
    const int last = ops.range(-1, n);
    const char *text = kTexts[ops.pick(int(std::size(kTexts)))];
    switch (kind) {
    case 1: {
        const int side = ops.range(-1, 1);
        const unsigned color = 0xFF000000u | ops.byte();
        const int font = ops.pick(4);
        const float size = float(ops.range(0, 40));
        const int style = ops.pick(4);
        para->insertText(first, side, color, text, font, size, style, ops.pick(3), undo);
        break;
    }
    case 2:
        // Deleting a range and backspacing from one position share an undo kind.
        if (ops.flag())
            para->deleteText(first, last, undo);
        else
            para->backspace(first, undo);
        break;
    case 3:
        para->setFont(first, last, ops.range(-1, 1), undo);
        break;
    case 4:
        para->setFontSize(first, last, float(ops.range(-1, 100)), undo);
        break;
    case 5:
        para->setFontColor(first, last, 0x80000000u | ops.byte() << 8, undo);
        break;
    case 6:
        para->setBold(first, last, undo);
        break;
    case 7:
        para->setItalic(first, last, undo);
        break;
    case 8:
        para->setUnderline(first, last, undo);
        break;
    case 9:
        para->setStrikeout(first, last, undo);
        break;
    case 10:
    case 11:
    case 12:
        // Maps kind 10 to 1, 11 to 2 and 12 to 0.
        para->setScript(first, last, kind - 10 == 2 ? 0 : kind - 9, undo);
        break;
    case 16:
        para->setAlign(first, last, ops.range(-1, 4), undo);
        break;
    case 19: {
        int out = 0;
        // The empty replacement makes this a deletion by another route.
        para->replaceText(first, last, ops.flag() ? U"new" : U"", &out, undo);
        break;
    }
    default:
        switch (ops.pick(3)) {
        case 0: {
            // Drawn in its own statement, as the order in which call arguments are evaluated isn't
            // fixed.
            const int edge = ops.pick(2);
            para->resize(edge, float(ops.range(-300, 300)), undo);
            break;
        }
        case 1: {
            const float dx = float(ops.range(-300, 300));
            para->move(dx, float(ops.range(-300, 300)), undo);
            break;
        }
        default: {
            // The flips and quarter turns the edit cells apply.
            static const float maps[][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}, {-1, 0, 0, 1},
                                            {1, 0, 0, -1}};
            // A row holds the four numbers of a 2x2 matrix. The first is the identity, so a
            // transform that changes nothing is tried as well.
            const float *m = maps[ops.pick(int(std::size(maps)))];
            para->transform(m[0], m[1], m[2], m[3], undo);
            break;
        }
        }
        break;
    }
    // Redo is only tried straight after an undo, the state in which there is something to redo. In
    // the third case the edit stays and its record is dropped unused.
    switch (ops.pick(3)) {
    case 0:
        undo->undo(layout);
        break;
    case 1:
        undo->undo(layout);
        undo->redo(layout);
        break;
    default:
        break;
    }
    // Reached on each path through the switches above, so a new case must break rather than
    // return.
    undo->release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Ops ops(data, size);
    Fuzz::Document doc;
    const QString path = Fuzz::openInput(data, size, doc);
    if (path.isEmpty())
        return 0;
    const int pages = std::min(doc->getPageCount(), 2);
    for (int i = 0; i < pages; ++i) {
        IPage *page = doc->pageAt(i);
        IParaLayout *layout = page ? VYX_CreateLayout(page) : nullptr;
        // Paragraphs are only asked for once analyse() has succeeded. A page skipped here uses up
        // no operation bytes, so the next page gets them instead.
        if (!layout || !layout->analyse(page))
            continue;
        const int count = std::min(layout->count(), 16);
        for (int j = 0; j < count; ++j)
            read(layout->paragraph(j), ops);
        layout->paragraphAt({ops.coordinate(), ops.coordinate()});
        const int steps = 1 + ops.pick(8);
        for (int step = 0; step < steps; ++step) {
            // Four of the six values lead to an edit, one adds a paragraph and one deletes one.
            switch (ops.pick(6)) {
            case 0: {
                const PDSDK_FloatPoint at{ops.coordinate(), ops.coordinate()};
                // Width and height can be zero or negative, down to -5.
                const float width = float(ops.range(-5, 400));
                if (IParagraph *para = layout->newParagraph(at, width, float(ops.range(-5, 100))))
                    para->insertText(0, 0, 0xFF000000u, kTexts[ops.pick(int(std::size(kTexts)))], 0, 12.0f, 0, 0);
                break;
            }
            case 1:
                // When no paragraphs are left, pick(0) gives 0 and the null check ends the step.
                if (IParagraph *para = layout->paragraph(ops.pick(layout->count()))) {
                    IParaUndoItem *undo = VYX_CreateParaUndoItem(0);
                    // The flag is read only if the deletion succeeded. The undo goes through the
                    // layout, and para isn't touched again after the deletion.
                    if (layout->deleteParagraph(para, undo) && ops.flag())
                        undo->undo(layout);
                    undo->release();
                }
                break;
            default:
                if (IParagraph *para = layout->paragraph(ops.pick(layout->count()))) {
                    edit(para, layout, ops);
                    // Read at once after the edit, to query the text and caret in the state that
                    // the edit, undo or redo left.
                    read(para, ops);
                }
                break;
            }
        }
        if (ops.flag())
            Fuzz::render(page, 96, 0, ops.flag());
        // Writes the page by one of two routes: through its first paragraph or directly. Without a
        // paragraph no flag is read and the page route is taken.
        if (IParagraph *para = layout->paragraph(0); para && ops.flag())
            para->commit();
        else
            page->generateContent();
        const float x = ops.coordinate();
        // Comes after the write, so that the text is extracted from the page as edited.
        Fuzz::readText(page, x, ops.coordinate());
    }
    const int incremental = ops.flag() ? VYX_SAVE_INCREMENTAL : 0;
    const int flags = incremental | (ops.flag() ? VYX_SAVE_COMPRESS : 0);
    Fuzz::saveAndReopen(doc.get(), flags, QDir(Fuzz::workFolder()).filePath(QStringLiteral("saved.pdf")));
    return 0;
}
