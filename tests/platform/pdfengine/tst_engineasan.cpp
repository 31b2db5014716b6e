// The open, render, text and paragraph editing path over hostile files, built with its own copy of the engine layer under
// AddressSanitizer (see CMakeLists.txt). Every file must give a result code or an empty page, never a memory fault.

#include "enginetest.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/bookmark.h>
#include <pdfengine/fontmapper.h>
#include <pdfengine/iannot.h>
#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>
#include <pdfengine/iparagraph.h>
#include <pdfengine/irender.h>

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace EngineTest;

namespace {

// Answers yes each time the renderer asks, so a render hands back control at every point where it
// can pause. The callers keep it on the stack and pass it to start and to each continueRender, so
// it has to outlive the whole loop.
class EveryBand : public IPDF_Pause
{
public:
    bool needToPauseNow() override { return true; }
};

// Renders the page at half size, pausing after every band; between runs (when given) at the first pause.
void renderPage(IPage *page, const std::function<void()> &between = {})
{
    // Half size, held between 1 and 2000 pixels: a side of 612 gives 306, 0 gives 1 and 9000 gives
    // 2000. The lower bound keeps the bitmap from having an empty side when a file declares a zero
    // or negative page size.
    const int w = qBound(1, int(page->width() * 0.5), 2000);
    const int h = qBound(1, int(page->height() * 0.5), 2000);
    IRenderContext *context = VYX_CreateRenderContext();
    IMatrix *matrix = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
    IDIBitmap *bitmap = VYX_CreateDIBitmap(VYX_BITMAP_BGRA, w, h);
    IFGERDevice *device = VYX_CreateFGERDevice();
    IProgressiveRenderer *renderer = VYX_CreateProgressiveRenderer();
    bitmap->fill(0xFFFFFFFF);
    device->attach(bitmap);
    // Replaces the identity matrix with the one that maps the page onto w by h pixels, so it has
    // to come before setPage hands the matrix to the context.
    page->getDisplayMatrix(matrix, 0, 0, w, h, 0);
    context->setPage(page, matrix);
    EveryBand pause;
    int status = renderer->start(context, device, VYX_RenderOptions(), &pause, 0);
    // At most 100 continues. A render that is still paused after that is released half done, which
    // is a path worth running too.
    for (int i = 0; status == VYX_RENDER_PAUSED && i < 100; ++i) {
        // Runs once, and only if start itself paused; a page drawn in one go never reaches it.
        if (i == 0 && between)
            between();
        status = renderer->continueRender(&pause);
    }
    renderer->release();
    device->release();
    bitmap->release();
    matrix->release();
    context->release();
}

void readText(IPage *page)
{
    IPageText *text = page->getPageText();
    text->parse();
    // n is 0 on a page without text. The calls below then get the range 0 to -1 and the index 0 of
    // an empty text, and have to cope with both.
    const int n = text->countChars();
    text->getText(0, n - 1);
    text->countRects(0, n - 1);
    text->getCharIndexAtPos(10, 10, 30000, 30000);
    int a = 0;
    int b = 0;
    text->getWordAtIndex(n / 2, &a, &b);
    text->getLineRange(n / 2, &a, &b);
    // Held in a named string because the search goes on through findNext: the pointer from c_str
    // stays valid until the loop ends, whether or not the engine copies the text.
    const std::u32string k = U"e";
    if (text->findStart(k.c_str(), 0, 0))
        while (text->findNext())
            text->getContextText(text->getFoundIndex(), 25, text->getFoundIndex() + 1);
    text->release();
}

// Edits every paragraph, deletes one and undoes it, adds one, draws and reads the page before and while it changes,
// writes the page; then a free text's paragraph.
void editParagraphs(IPage *page)
{
    IParaLayout *layout = VYX_CreateLayout(page);
    if (!layout)
        return;
    layout->analyse(page);
    // The count is read again on every pass, so the index stays in range if an edit changes the
    // number of paragraphs.
    for (int i = 0; i < layout->count(); ++i) {
        IParagraph *para = layout->paragraph(i);
        para->insertText(0, 0, 0xFF000000u, "edit ", 1, 11.0f, 1, 1);
        // The last index is taken after the insert, so the range takes in the new characters as
        // well.
        para->setBold(0, para->charCount() - 1);
        para->setAlign(0, para->getAlignRangeEnd(0), 3);
        // Read in PDF order as a, b, c, d, these values send (1, 0) to (0, 1) and (0, 1) to (-1,
        // 0): a quarter turn.
        para->transform(0.0f, 1.0f, -1.0f, 0.0f);
    }
    if (layout->count() > 0) {
        // The undo item is handed to deleteParagraph and then replayed on the same layout, so it
        // must live until undo has returned.
        IParaUndoItem *item = VYX_CreateParaUndoItem(0);
        layout->deleteParagraph(layout->paragraph(0), item);
        item->undo(layout);
        item->release();
    }
    if (IParagraph *added = layout->newParagraph({20.0f, 100.0f}, 6.0f, 8.0f))
        added->insertText(0, 0, 0x80FF0000u, "new text\nsecond line", 2, 9.0f, 2, 0);
    // The text is deleted while the render stands paused, so the renderer continues over a page
    // that has changed under it. The null check covers a page where no paragraph was found and
    // none could be added.
    renderPage(page, [layout] {
        if (IParagraph *para = layout->paragraph(0))
            para->deleteText(0, 2);
    });
    readText(page);
    page->generateContent();
    if (IAnnotList *list = page->getAnnotList()) {
        // This comes after generateContent, so the free text is not part of the page content
        // written above. updateFromParagraph follows the insert so that the annotation is updated
        // with the text in place.
        IAnnotation *box = list->create(VYX_ANNOT_FREETEXT);
        if (box && box->setRect({10.0f, 10.0f, 80.0f, 30.0f})) {
            if (IParagraph *para = box->getParagraph()) {
                para->insertText(0, 0, 0xFF0000FFu, "box", 1, 10.0f, 0, 0);
                box->updateFromParagraph();
            }
        }
    }
}

// Walks the children of parent, null meaning the top level, and goes down into each. Outline links
// may form loops, so two limits end the walk: 1000 siblings per level and no descent from depth
// 20. Each bookmark got from the tree is released here once.
void walkOutline(IPDF_BookmarkTree *tree, IPDF_Bookmark *parent, IDocument *doc, int depth)
{
    IPDF_Bookmark *b = tree->firstChild(parent);
    int n = 0;
    while (b && n++ < 1000) {
        PDSDK_Dest dest;
        b->getDest(&dest, doc);
        b->getTitle();
        if (depth < 20)
            walkOutline(tree, b, doc, depth + 1);
        // The next sibling is looked up from b, so b can be released only afterwards.
        IPDF_Bookmark *next = tree->nextSibling(b);
        b->release();
        b = next;
    }
    // Still set only when the sibling limit ended the loop; that last bookmark was fetched but not
    // visited.
    if (b)
        b->release();
}

} // namespace

// Qt Test runs the slots in the order declared, with initTestCase first and cleanupTestCase last,
// and calls hostileFiles once for each row of hostileFiles_data. The slots share one running
// engine, so a slot that stops it must start it again before it returns.
class tst_EngineAsan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void hostileFiles_data();
    void hostileFiles();
    void threadedRenderAcrossRestart();

private:
    // Holds every file the tests write and is removed along with the test object.
    QTemporaryDir m_dir;
};

void tst_EngineAsan::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(VYX_Init());
}

void tst_EngineAsan::cleanupTestCase()
{
    VYX_UnInit();
}

void tst_EngineAsan::hostileFiles_data()
{
    using namespace PdfFixtures;
    QTest::addColumn<QString>("file");
    const QString dir = m_dir.path();
    QList<PageSpec> pages = numberedPages(3);
    // Brackets and the backslash are special inside PDF strings, and the run of 200 letters gives
    // no place to break a line.
    pages[1].lines << QStringLiteral("some (parenthesised) text \\ with escapes") << QString(200, QLatin1Char('x'));
    const QString plain = writeWithAnnotation(dir, QStringLiteral("plain.pdf"), pages, "Highlight", QRectF(50, 50, 100, 20));
    QTest::newRow("plain") << plain;
    // Each cut gets its own file name, such as cut0.1.pdf, so the rows do not overwrite one
    // another.
    for (double cut : {0.1, 0.3, 0.5, 0.7, 0.9, 0.98})
        QTest::newRow(qPrintable(QStringLiteral("truncated %1").arg(cut)))
            << writeTruncated(plain, dir, QStringLiteral("cut%1.pdf").arg(cut), cut);
    QTest::newRow("garbage") << writeGarbage(dir, QStringLiteral("garbage.pdf"), 20000);
    QTest::newRow("not a pdf") << writeNonPdf(dir, QStringLiteral("text.pdf"));
    const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>";
    // The strings are objects 1, 2, 3 and so on in order. The page tree lists itself as a kid,
    // form 5 draws itself, bookmark 7 is its own first child, and 7 and 8 are each other's next.
    // The font promises widths for codes 0 to 255 but its array holds three.
    QTest::newRow("cycles") << writeRaw(
        dir, QStringLiteral("cycles.pdf"),
        {catalog, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /XObject << /X 5 0 R >> /Font << /F 9 0 R >> >> >>",
         "<< /Length 60 >>\nstream\nq /X Do Q BT /F 12 Tf 10 10 Td (abc) Tj ET 0 0 m 100 100 l S ] } >>\nendstream",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /X 5 0 R >> >> /Length 5 >>\nstream\n/X Do\nendstream",
         "<< /Type /Outlines /First 7 0 R /Last 8 0 R /Count 2 >>",
         "<< /Title (a) /Parent 6 0 R /Next 8 0 R /First 7 0 R /Dest [3 0 R /XYZ null null null] >>",
         "<< /Title (b) /Parent 6 0 R /Next 7 0 R /A << /S /GoTo /D (missing) >> >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Nonexistent /Widths 10 0 R /FirstChar 0 /LastChar 255 >>",
         "[1 2 3]"},
        "/Root 1 0 R");
    // The form shows its text before drawing itself, and its matrix moves by 5 each time. The text
    // starts at (15, 205) on the page, and one level deeper it would start at (20, 210).
    QTest::newRow("text in a form drawing itself") << writeRaw(
        dir, QStringLiteral("selfform.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /XObject << /X 5 0 R >> >> >>",
         "<< /Length 11 >>\nstream\nq /X Do Q\nendstream",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 300 300] /Matrix [1 0 0 1 5 5] "
         "/Resources << /XObject << /X 5 0 R >> /Font << /F 6 0 R >> >> /Length 45 >>\nstream\n"
         "BT /F 12 Tf 10 200 Td (form text) Tj ET /X Do\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        "/Root 1 0 R");
    // The count says 99999 but there is one kid, so hostileFiles also asks for indexes that have
    // no page behind them.
    QTest::newRow("lying page count") << writeRaw(dir, QStringLiteral("count.pdf"),
                                                  {"<< /Type /Catalog /Pages 2 0 R >>",
                                                   "<< /Type /Pages /Kids [3 0 R] /Count 99999 >>",
                                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1e30 -5] >>"},
                                                  "/Root 1 0 R");
    // Glyph origins left of and below the page origin, seen and invisible (as OCR text is), through the paragraph
    // edits that record and look them up by position; then origins beyond the range of an int.
    QTest::newRow("text at negative coordinates") << writeRaw(
        dir, QStringLiteral("negative.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [-300 -300 300 300] /Contents 4 0 R "
         "/Resources << /Font << /F 5 0 R >> >> >>",
         "<< /Length 96 >>\nstream\n"
         "BT /F 12 Tf -250 -120 Td (left below) Tj ET BT 3 Tr /F 12 Tf -200.5 -0.5 Td (hidden words) Tj ET"
         "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        "/Root 1 0 R");
    // The text matrix scales the Td offset: 1000000 times 1000000 is 10^12, while a 32-bit int
    // ends at 2147483647. The second text is invisible and has the signs swapped.
    QTest::newRow("text far off the page") << writeRaw(
        dir, QStringLiteral("far.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
         "/Resources << /Font << /F 5 0 R >> >> >>",
         "<< /Length 163 >>\nstream\n"
         "BT /F 12 Tf 1000000 0 0 1000000 0 0 Tm 1000000 -1000000 Td (far away) Tj ET "
         "BT 3 Tr /F 12 Tf 1000000 0 0 1000000 0 0 Tm -1000000 1000000 Td (hidden far away) Tj ET"
         "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        "/Root 1 0 R");
    // /Annots is a number here, and editParagraphs still asks for the annotation list and tries to
    // add a free text to it.
    QTest::newRow("annotation list that is no list") << writeRaw(
        dir, QStringLiteral("annots.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 7 /Contents 4 0 R "
         "/Resources << /Font << /F 5 0 R >> >> >>",
         "<< /Length 39 >>\nstream\nBT /F 12 Tf 20 100 Td (some text) Tj ET\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        "/Root 1 0 R");
    // The first kid is an array and the second a plain empty page, so the loop has to get past the
    // bad one to reach the good one.
    QTest::newRow("page object that is no dictionary") << writeRaw(
        dir, QStringLiteral("notadict.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", "[/Type /Page]",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
        "/Root 1 0 R");
    // The declared size comes to 50000 x 50000 x 3 = 7,500,000,000 bytes, more than 32 bits can
    // count.
    QTest::newRow("broken image") << writeRaw(
        dir, QStringLiteral("image.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>",
         "<< /Length 30 >>\nstream\nq 200 0 0 200 0 0 cm /Im Do Q\nendstream",
         "<< /Type /XObject /Subtype /Image /Width 50000 /Height 50000 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length 4 >>\nstream\n\xff\xd8\xff\x00\nendstream"},
        "/Root 1 0 R");
}

void tst_EngineAsan::hostileFiles()
{
    QFETCH(QString, file);
    QVERIFY(!file.isEmpty());
    // Starts outside the accepted range 0 to 5, so the check below fails if openDocument leaves it
    // unset. Any code but 0 ends the row as a pass, since refusing a file is a valid result.
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QVERIFY(code >= 0 && code <= 5);
    if (code != 0)
        return;
    // Four pages at most, so a false page count cannot stretch the run. An index that yields no
    // page is skipped.
    for (int i = 0; i < qMin(doc->getPageCount(), 4); ++i) {
        IPage *page = doc->pageAt(i);
        if (!page)
            continue;
        // The page is drawn and read as it was loaded, then edited, then drawn again with its
        // changed content.
        renderPage(page);
        readText(page);
        page->countPageObjects();
        editParagraphs(page);
        renderPage(page);
        page->release();
    }
    if (IPDF_BookmarkTree *tree = doc->getBookmarkTree())
        walkOutline(tree, nullptr, doc.get(), 0);
}

// Bands drawn by helper threads on contexts of their own, one-pass and paused, then the engine stopped and started
// again: the helpers and their contexts go with the engine and come back with it.
void tst_EngineAsan::threadedRenderAcrossRestart()
{
    const QString file =
        PdfFixtures::writePages(m_dir.path(), QStringLiteral("threads.pdf"), PdfFixtures::numberedPages(2));
    // Set once, ahead of both rounds, and not repeated after the engine restarts.
    VYX_SetRenderThreadCount(4);
    for (int round = 0; round < 2; ++round) {
        int code = -1;
        DocumentPtr doc = openDocument(file, {}, &code);
        QCOMPARE(code, 0);
        for (int i = 0; i < 2; ++i) {
            IPage *page = doc->pageAt(i);
            const int w = int(page->width() * 3);
            const int h = int(page->height() * 3);
            IRenderContext *context = VYX_CreateRenderContext();
            IMatrix *matrix = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
            IDIBitmap *bitmap = VYX_CreateDIBitmap(VYX_BITMAP_BGRX, w, h);
            IFGERDevice *device = VYX_CreateFGERDevice();
            IProgressiveRenderer *renderer = VYX_CreateProgressiveRenderer();
            device->attach(bitmap);
            page->getDisplayMatrix(matrix, 0, 0, w, h, 0);
            context->setPage(page, matrix);
            EveryBand pause;
            // The first page gets no pause object and is drawn in one pass; the second pauses at
            // every band. Unlike renderPage, the loop below has no limit, because the render has
            // to reach the end.
            int status = renderer->start(context, device, VYX_RenderOptions(), i == 0 ? nullptr : &pause, 0);
            while (status == VYX_RENDER_PAUSED)
                status = renderer->continueRender(&pause);
            QCOMPARE(status, int(VYX_RENDER_DONE));
            renderer->release();
            device->release();
            bitmap->release();
            matrix->release();
            context->release();
        }
        // The document has to be gone before the engine that made it is stopped.
        doc.reset();
        VYX_UnInit();
        // Needed after the second round too: cleanupTestCase stops the engine once more and
        // expects it to be running.
        QVERIFY(VYX_Init());
    }
    VYX_SetRenderThreadCount(0);
}

VYX_TEST_GUILESS_MAIN(tst_EngineAsan)
#include "tst_engineasan.moc"
