#include "enginetest.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/iannot.h>
#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>
#include <pdfengine/irender.h>
#include <pdfengine/jobdocument.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <thread>
#include <vector>

using namespace EngineTest;

namespace {

// One page whose objects cross many bands: a filled box, a half-transparent triangle, a stroke corner to corner, a
// clipped shading and text.
QString writeBusyPage(const QString &dir)
{
    const QByteArray content = "q 0.9 0.2 0.2 rg 20 20 360 460 re f Q\n"
                               "q /G gs 0.1 0.3 0.9 rg 50 50 m 350 450 l 350 50 l h f Q\n"
                               "q 0 0 1 RG 3 w 0 0 m 400 500 l S Q\n"
                               "q 100 100 200 300 re W n /S sh Q\n"
                               "BT /F1 24 Tf 40 400 Td (Bands and threads) Tj 0 -30 Td (drawn the same) Tj ET\n";
    return PdfFixtures::writeRaw(
        dir, QStringLiteral("busy.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
         "/ExtGState << /G 6 0 R >> /Shading << /S 7 0 R >> >> >>",
         "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "<< /Type /ExtGState /ca 0.5 >>",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 100 300 400] /Function << /FunctionType 2 "
         "/Domain [0 1] /C0 [1 1 0] /C1 [0 1 1] /N 1 >> >>"},
        "/Root 1 0 R");
}

// A 200 x 200 page that is quick to read and slow to draw: count shadings over the whole page.
QString writeShadedOver(const QString &dir, int count)
{
    QByteArray content;
    for (int i = 0; i < count; ++i)
        content += "/S sh\n";
    return PdfFixtures::writeRaw(
        dir, QStringLiteral("shaded.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Shading << /S 5 0 R >> "
         ">> >>",
         "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 200] /Function << /FunctionType 2 "
         "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"},
        "/Root 1 0 R");
}

// A page of 40 lines of 8 words in two fonts, every word placed on its own. Written as one text object for the whole
// page (as many producers write text), or as one text object per word.
QString writeWords(const QString &dir, const QString &name, bool oneObject)
{
    QByteArray content = oneObject ? "BT\n" : "";
    for (int line = 0; line < 40; ++line) {
        for (int word = 0; word < 8; ++word) {
            const QByteArray font = (line + word) % 3 ? "/F1 11 Tf " : "/F2 13 Tf ";
            const QByteArray place = "1 0 0 1 " + QByteArray::number(40 + 66 * word) + " "
                                     + QByteArray::number(760 - 18 * line) + " Tm ";
            const QByteArray show = "(w" + QByteArray::number(line * 8 + word) + "xyz) Tj\n";
            content += oneObject ? font + place + show : "BT " + font + place + show + "ET\n";
        }
    }
    if (oneObject)
        content += "ET\n";
    return PdfFixtures::writeRaw(
        dir, name,
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
         "/F2 6 0 R >> >> >>",
         "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>"},
        "/Root 1 0 R");
}

PDSDK_FloatRect rect(float x1, float y1, float x2, float y2)
{
    PDSDK_FloatRect r;
    r.x1 = x1;
    r.y1 = y1;
    r.x2 = x2;
    r.y2 = y2;
    return r;
}

PDSDK_FloatPoint mapped(IMatrix *m, float x, float y)
{
    PDSDK_FloatPoint p{x, y};
    m->transformPoint(&p);
    return p;
}

} // namespace

class tst_Render : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void displayMatrix_data();
    void displayMatrix();
    void matrixInverse();
    void pausedRenderMatchesOnePass();
    void threadsMatchOneThread_data();
    void threadsMatchOneThread();
    void renderThreadCount();
    void opaqueAndTransparentBitmaps();
    void opaqueBitmapReadWhilePaused();
    void oneTextObjectDrawsLikeManySmallOnes();
    void annotationsAreDrawn();
    void annotationsWithoutAppearanceStayAfterAChange_data();
    void annotationsWithoutAppearanceStayAfterAChange();
    void damagedContent();
    void badImageLeavesTheRestOfThePage_data();
    void badImageLeavesTheRestOfThePage();
    void parsedMemoryIsCounted();
    void preparedDrawingServesTheRender();
    void bitmapLimits();
    void bitmapsReleasedOnAnotherThread();
    void longWorkGivesWay_data();
    void longWorkGivesWay();
    void workStartedWhileWantedGivesWay();

private:
    QTemporaryDir m_dir;
};

void tst_Render::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(VYX_Init());
}

void tst_Render::cleanupTestCase()
{
    VYX_UnInit();
}

void tst_Render::cleanup()
{
    VYX_SetRenderThreadCount(0);
}

void tst_Render::displayMatrix_data()
{
    QTest::addColumn<int>("pageRotation");
    QTest::addColumn<int>("rotate");
    QTest::addColumn<QPointF>("topLeft");     // where page point (0, 792) lands
    QTest::addColumn<QPointF>("bottomRight"); // where page point (612, 0) lands

    // Device 100 x 200 at (10, 20) for an unrotated 612 x 792 page: scale 100/612, 200/792.
    QTest::newRow("rotation 0") << 0 << 0 << QPointF(10, 20) << QPointF(110, 220);
    QTest::newRow("extra quarter turn") << 0 << 1 << QPointF(110, 20) << QPointF(10, 220);
    QTest::newRow("extra half turn") << 0 << 2 << QPointF(110, 220) << QPointF(10, 20);
    QTest::newRow("extra three quarters") << 0 << 3 << QPointF(10, 220) << QPointF(110, 20);
    QTest::newRow("page rotated 90") << 90 << 0 << QPointF(110, 20) << QPointF(10, 220);
    QTest::newRow("page rotated 180") << 180 << 0 << QPointF(110, 220) << QPointF(10, 20);
    QTest::newRow("page rotated 270") << 270 << 0 << QPointF(10, 220) << QPointF(110, 20);
}

void tst_Render::displayMatrix()
{
    QFETCH(int, pageRotation);
    QFETCH(int, rotate);
    QFETCH(QPointF, topLeft);
    QFETCH(QPointF, bottomRight);
    QList<PdfFixtures::PageSpec> pages = PdfFixtures::numberedPages(1);
    pages[0].rotation = pageRotation;
    int code = -1;
    DocumentPtr doc = openDocument(
        PdfFixtures::writePages(m_dir.path(), QStringLiteral("rot%1.pdf").arg(pageRotation), pages), {}, &code);
    QCOMPARE(code, 0);
    IPage *page = doc->pageAt(0);
    IMatrix *m = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
    page->getDisplayMatrix(m, 10, 20, 100, 200, rotate);
    const PDSDK_FloatPoint a = mapped(m, 0, 792);
    const PDSDK_FloatPoint b = mapped(m, 612, 0);
    QVERIFY2(qAbs(a.x - topLeft.x()) < 0.01 && qAbs(a.y - topLeft.y()) < 0.01,
             qPrintable(QStringLiteral("%1,%2").arg(a.x).arg(a.y)));
    QVERIFY2(qAbs(b.x - bottomRight.x()) < 0.01 && qAbs(b.y - bottomRight.y()) < 0.01,
             qPrintable(QStringLiteral("%1,%2").arg(b.x).arg(b.y)));

    PDSDK_FloatRect r{0, 0, 612, 792};
    m->transformRect(&r);
    QVERIFY(qAbs(r.x1 - 10) < 0.01 && qAbs(r.y1 - 20) < 0.01 && qAbs(r.x2 - 110) < 0.01 && qAbs(r.y2 - 220) < 0.01);
    m->release();
}

void tst_Render::matrixInverse()
{
    IMatrix *m = VYX_CreateMatrix(0, 2, -3, 0, 5, 7);
    IMatrix *inverse = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
    QVERIFY(inverse->setReverse(m));
    PDSDK_FloatPoint p{12.5f, -3.25f};
    m->transformPoint(&p);
    inverse->transformPoint(&p);
    QVERIFY(qAbs(p.x - 12.5f) < 1e-4 && qAbs(p.y + 3.25f) < 1e-4);
    PDSDK_FloatBox box{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
    m->transformBox(&box);
    QCOMPARE(box.points[3].x, 2.0f);
    QCOMPARE(box.points[3].y, 9.0f);
    IMatrix *singular = VYX_CreateMatrix(0, 0, 0, 0, 1, 1);
    QVERIFY(!inverse->setReverse(singular));
    singular->release();
    inverse->release();
    m->release();
}

void tst_Render::pausedRenderMatchesOnePass()
{
    PdfFixtures::PageSpec spec;
    for (int i = 0; i < 30; ++i)
        spec.lines << QStringLiteral("Line %1 of a page that is drawn in bands, with some text on it").arg(i);
    int code = -1;
    DocumentPtr doc = openDocument(PdfFixtures::writePages(m_dir.path(), QStringLiteral("bands.pdf"), {spec}), {}, &code);
    QCOMPARE(code, 0);
    IPage *page = doc->pageAt(0);
    // One thread: every band is one unit of work between two questions to the pause object.
    VYX_SetRenderThreadCount(1);
    int continues = 0;
    const QImage once = render(page, 1.5, false, &continues);
    QCOMPARE(continues, 0);
    const QImage paused = render(page, 1.5, true, &continues);
    QVERIFY(!once.isNull());
    QVERIFY(continues >= 3);
    QVERIFY(once == paused);
    // Something was drawn: not every pixel is white.
    QVERIFY(once != QImage(once.size(), once.format()).copy());
    bool dark = false;
    for (int y = 0; y < once.height() && !dark; ++y)
        for (int x = 0; x < once.width() && !dark; ++x)
            dark = qGray(once.pixel(x, y)) < 100;
    QVERIFY(dark);
}

void tst_Render::threadsMatchOneThread_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("paused");
    QTest::newRow("2 threads") << 2 << false;
    QTest::newRow("4 threads") << 4 << false;
    QTest::newRow("4 threads, asked to pause after every band") << 4 << true;
    QTest::newRow("more threads than bands") << 64 << false;
}

// Bands drawn by several threads at once, each on its own context over the one display list, give the one-thread
// image pixel for pixel, also when the render pauses and continues.
void tst_Render::threadsMatchOneThread()
{
    QFETCH(int, threads);
    QFETCH(bool, paused);
    int code = -1;
    DocumentPtr doc = openDocument(writeBusyPage(m_dir.path()), {}, &code);
    QCOMPARE(code, 0);
    IPage *page = doc->pageAt(0);
    VYX_SetRenderThreadCount(1);
    int continues = 0;
    // 2800 x 3500 pixels: enough for four threads.
    const QImage reference = render(page, 7.0, false, &continues, VYX_BITMAP_BGRX);
    QVERIFY(!reference.isNull());
    QCOMPARE(continues, 0);

    VYX_SetRenderThreadCount(threads);
    QCOMPARE(VYX_GetRenderThreadCount(), threads);
    // Only the calling thread asks the pause object, after its own bands; the other threads may have drawn every
    // band left by then, so a pause is not certain in any one round.
    bool sawPause = false;
    for (int round = 0; round < (paused ? 20 : 2) && !(paused && sawPause && round >= 2); ++round) {
        const QImage image = render(page, 7.0, paused, &continues, VYX_BITMAP_BGRX);
        QVERIFY(paused || continues == 0);
        sawPause = sawPause || continues > 0;
        QVERIFY(image == reference);
    }
    QCOMPARE(sawPause, paused);
}

void tst_Render::renderThreadCount()
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    QCOMPARE(VYX_GetRenderThreadCount(), std::min(cores, 4));
    VYX_SetRenderThreadCount(3);
    QCOMPARE(VYX_GetRenderThreadCount(), 3);
    VYX_SetRenderThreadCount(-2);
    QCOMPARE(VYX_GetRenderThreadCount(), std::min(cores, 4));
}

// An opaque bitmap comes white and stays opaque through drawing (transparency included), so that it reads as
// QImage::Format_RGB32 with the same colours as a white-filled colour-and-coverage bitmap; the latter, left
// transparent, holds premultiplied colour.
void tst_Render::opaqueAndTransparentBitmaps()
{
    IDIBitmap *fresh = VYX_CreateDIBitmap(VYX_BITMAP_BGRX, 5, 3);
    QVERIFY(fresh);
    QCOMPARE(fresh->format(), int(VYX_BITMAP_BGRX));
    QCOMPARE(fresh->imageFormat(), QImage::Format_RGB32);
    const quint32 *pixels = reinterpret_cast<const quint32 *>(fresh->buffer());
    QVERIFY(std::all_of(pixels, pixels + 15, [](quint32 p) { return p == 0xFFFFFFFFu; }));
    fresh->fill(0x00123456);
    QCOMPARE(pixels[14], 0xFF123456u);
    fresh->release();

    int code = -1;
    DocumentPtr doc = openDocument(writeBusyPage(m_dir.path()), {}, &code);
    QCOMPARE(code, 0);
    IPage *page = doc->pageAt(0);
    const QImage opaque = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
    QCOMPARE(opaque.format(), QImage::Format_RGB32);
    for (int y = 0; y < opaque.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(opaque.constScanLine(y));
        for (int x = 0; x < opaque.width(); ++x)
            QVERIFY2(qAlpha(line[x]) == 0xFF, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }
    const QImage white = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRA, 0xFFFFFFFF);
    QCOMPARE(white.format(), QImage::Format_ARGB32_Premultiplied);
    QVERIFY(white.convertToFormat(QImage::Format_RGB32) == opaque);

    const QImage clear = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRA, 0x00000000);
    bool partlyCovered = false;
    for (int y = 0; y < clear.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(clear.constScanLine(y));
        for (int x = 0; x < clear.width(); ++x) {
            const int a = qAlpha(line[x]);
            QVERIFY(qRed(line[x]) <= a && qGreen(line[x]) <= a && qBlue(line[x]) <= a);
            partlyCovered = partlyCovered || (a > 0 && a < 0xFF);
        }
    }
    QVERIFY(partlyCovered);
    QCOMPARE(qAlpha(clear.pixel(5, 5)), 0);
}

// A paused render's bitmap is read as the program reads it (a copy to show): drawn bands above, white below, and
// the continued render ends with the one-pass image.
void tst_Render::opaqueBitmapReadWhilePaused()
{
    int code = -1;
    DocumentPtr doc = openDocument(writeBusyPage(m_dir.path()), {}, &code);
    QCOMPARE(code, 0);
    IPage *page = doc->pageAt(0);
    VYX_SetRenderThreadCount(1);
    const QImage reference = render(page, 2.0, false, nullptr, VYX_BITMAP_BGRX);

    IRenderContext *context = VYX_CreateRenderContext();
    IMatrix *matrix = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
    // A recycled buffer: the last one released, of the same size, still holding the reference's pixels.
    IDIBitmap *bitmap = VYX_CreateDIBitmap(VYX_BITMAP_BGRX, reference.width(), reference.height());
    IFGERDevice *device = VYX_CreateFGERDevice();
    IProgressiveRenderer *renderer = VYX_CreateProgressiveRenderer();
    device->attach(bitmap);
    page->getDisplayMatrix(matrix, 0, 0, reference.width(), reference.height(), 0);
    context->setPage(page, matrix);
    CountingPause pause(true);
    QCOMPARE(renderer->finishedRows(), 0);
    QCOMPARE(renderer->start(context, device, VYX_RenderOptions(), &pause, 0), int(VYX_RENDER_PAUSED));
    const QImage partial =
        QImage(bitmap->buffer(), bitmap->width(), bitmap->height(), bitmap->stride(), bitmap->imageFormat()).copy();
    QCOMPARE(partial.pixel(reference.width() / 2, 20), reference.pixel(reference.width() / 2, 20));
    const int last = reference.height() - 1;
    for (int x = 0; x < reference.width(); ++x)
        QCOMPARE(partial.pixel(x, last), 0xFFFFFFFFu);
    // The rows reported finished are final already: a caller may hand them over while the render goes on.
    int rows = renderer->finishedRows();
    QVERIFY(rows > 0 && rows < reference.height());
    QVERIFY(partial.copy(0, 0, partial.width(), rows) == reference.copy(0, 0, reference.width(), rows));
    int status = VYX_RENDER_PAUSED;
    while (status == VYX_RENDER_PAUSED) {
        status = renderer->continueRender(&pause);
        QVERIFY(renderer->finishedRows() > rows);
        rows = renderer->finishedRows();
    }
    QCOMPARE(status, int(VYX_RENDER_DONE));
    QCOMPARE(rows, reference.height());
    const QImage finished =
        QImage(bitmap->buffer(), bitmap->width(), bitmap->height(), bitmap->stride(), bitmap->imageFormat());
    QVERIFY(finished == reference);
    renderer->release();
    device->release();
    bitmap->release();
    matrix->release();
    context->release();
}

// The page's text goes into the display list in pieces of a few words (so that a band draws only its own glyphs):
// a page that is one long text object draws exactly as the same words written one text object each.
void tst_Render::oneTextObjectDrawsLikeManySmallOnes()
{
    int code = -1;
    DocumentPtr whole = openDocument(writeWords(m_dir.path(), QStringLiteral("onetext.pdf"), true), {}, &code);
    QCOMPARE(code, 0);
    DocumentPtr pieces = openDocument(writeWords(m_dir.path(), QStringLiteral("manytext.pdf"), false), {}, &code);
    QCOMPARE(code, 0);
    const QImage expected = render(pieces->pageAt(0), 2.0, false, nullptr, VYX_BITMAP_BGRX);
    const QImage drawn = render(whole->pageAt(0), 2.0, false, nullptr, VYX_BITMAP_BGRX);
    QVERIFY(!expected.isNull());
    QVERIFY(drawn == expected);
    // Something was drawn on every line.
    for (int line = 0; line < 40; ++line) {
        const int y = qRound((792 - (760 - 18 * line) - 3) * 2.0);
        bool dark = false;
        for (int x = 80; x < 1200 && !dark; ++x)
            dark = qGray(drawn.pixel(x, y)) < 128;
        QVERIFY2(dark, qPrintable(QStringLiteral("line %1").arg(line)));
    }
}

void tst_Render::annotationsAreDrawn()
{
    int code = -1;
    DocumentPtr doc = openDocument(PdfFixtures::writeWithAnnotation(m_dir.path(), QStringLiteral("annot.pdf"),
                                                                    PdfFixtures::numberedPages(1), "Highlight",
                                                                    QRectF(100, 100, 200, 50)),
                                   {}, &code);
    QCOMPARE(code, 0);
    IPage *page = doc->pageAt(0);
    IAnnotList *annots = page->getAnnotList();
    QVERIFY(annots);
    QCOMPARE(annots->count(), 1);
    QCOMPARE(annots->getAt(0)->getSubtype(), int(VYX_ANNOT_HIGHLIGHT));
    void *handle = annots->getAt(0)->getHandle();
    QVERIFY(handle);
    QVERIFY(!annots->getAt(1));
    // The handle survives a reload of the page.
    QVERIFY(page->reload());
    QCOMPARE(page->getAnnotList()->getAt(0)->getHandle(), handle);

    const QImage image = render(page, 1.0, false);
    const QRgb inside = image.pixel(200, 792 - 125);
    QVERIFY2(qRed(inside) > 200 && qGreen(inside) < 80, qPrintable(QString::number(inside, 16)));
    QCOMPARE(image.pixel(400, 792 - 400), qRgb(255, 255, 255));
}

void tst_Render::annotationsWithoutAppearanceStayAfterAChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a stamp made") << QStringLiteral("stamp");
    QTest::newRow("a stamp made and moved") << QStringLiteral("stamp moved");
    QTest::newRow("a pop-up moved") << QStringLiteral("pop-up");
}

// Annotations written without an appearance stream, as other programs write them, are drawn from one MuPDF makes
// for display only, which any change to the document throws away: they are still drawn after an edit that gives
// no other annotation a new appearance.
void tst_Render::annotationsWithoutAppearanceStayAfterAChange()
{
    QFETCH(QString, change);
    const QString file = PdfFixtures::writeWithAnnotations(
        m_dir.path(), QStringLiteral("no-appearance-%1.pdf").arg(change).replace(' ', '-'),
        PdfFixtures::numberedPages(1),
        {{0, "Square", QRectF(100, 500, 300, 650), {0, 0, 1}, {}, {}, {}, {}},
         {0, "Text", QRectF(400, 600, 420, 620), {1, 0, 0}, {}, QStringLiteral("A note"), {}, {}}});
    DocumentPtr doc = openDocument(file);
    QVERIFY(doc->isOpened());
    IPage *page = doc->pageAt(0);
    // On the blue square's left edge (its border is one point wide at x 100).
    const auto blueShown = [&] {
        const QImage image = render(page, 2.0, false);
        for (int x = 196; x <= 204; ++x) {
            const QRgb c = image.pixel(x, (792 - 575) * 2);
            if (qBlue(c) > 200 && qRed(c) < 100)
                return true;
        }
        return false;
    };
    QVERIFY(blueShown());
    IAnnotList *list = page->getAnnotList();
    QVERIFY(list);
    if (change == QLatin1String("pop-up")) {
        IAnnotation *popup = list->create(VYX_ANNOT_POPUP);
        QVERIFY(popup);
        QVERIFY(list->getAt(1)->setPopup(popup));
        QVERIFY(blueShown());
        QVERIFY(popup->setPopupRect(rect(420, 500, 580, 600)));
        QVERIFY(blueShown());
        return;
    }
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString png = m_dir.filePath(QStringLiteral("stamp.png"));
    QVERIFY(picture.save(png));
    const QByteArray path = png.toUtf8();
    IAnnotation *stamp = list->create(VYX_ANNOT_STAMP);
    QVERIFY(stamp);
    QVERIFY(stamp->setRect(rect(400, 300, 464, 364)));
    QVERIFY(stamp->setStampImage(path.constData(), int(path.size())));
    QPointF centre(432, 332);
    if (change == QLatin1String("stamp moved")) {
        QVERIFY(blueShown());
        QVERIFY(stamp->setVertices({{420, 320}, {484, 384}}));
        QVERIFY(stamp->setStampImage(path.constData(), int(path.size())));
        centre = QPointF(452, 352);
    }
    QVERIFY(blueShown());
    // The stamp keeps its picture: no appearance of the engine's own is drawn for it.
    QCOMPARE(render(page, 2.0, false).pixel(int(centre.x() * 2), int((792 - centre.y()) * 2)),
             QColor(Qt::darkGreen).rgb());
}

// The engine counts what a page's parsed state holds (the parsed page, then its recorded drawing), and forgets it with
// that state.
void tst_Render::parsedMemoryIsCounted()
{
    int code = -1;
    DocumentPtr doc = openDocument(writeWords(m_dir.path(), QStringLiteral("counted.pdf"), false), {}, &code);
    QCOMPARE(code, 0);
    IPage *page = doc->pageAt(0);
    page->release();
    QCOMPARE(page->parsedMemory(), quint64(0));
    QVERIFY(page->parse());
    const quint64 parsed = page->parsedMemory();
    QVERIFY(parsed > 0);
    QVERIFY(!render(page, 1.0, false).isNull());
    // 320 words recorded one by one take far more than the page dictionary alone.
    QVERIFY2(page->parsedMemory() > parsed + 10000, qPrintable(QString::number(page->parsedMemory())));
    page->release();
    QCOMPARE(page->parsedMemory(), quint64(0));
}

// A page made ready before its render (parsed, drawing recorded) is drawn by the render from that record, as a page
// that was not made ready is drawn.
void tst_Render::preparedDrawingServesTheRender()
{
    const QString file = writeWords(m_dir.path(), QStringLiteral("prepared.pdf"), false);
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    IPage *page = doc->pageAt(0);
    page->release();
    QVERIFY(page->parse());
    const quint64 parsed = page->parsedMemory();
    page->release();

    QVERIFY(page->prepareDrawing());
    QVERIFY(page->isParsed());
    const quint64 prepared = page->parsedMemory();
    QVERIFY2(prepared > parsed + 10000, qPrintable(QString::number(prepared)));
    const QImage image = render(page, 1.0, false);
    // Nothing was recorded again.
    QCOMPARE(page->parsedMemory(), prepared);

    DocumentPtr other = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(image, render(other->pageAt(0), 1.0, false));
}

void tst_Render::damagedContent()
{
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("badcontent.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /X 5 0 R >> >> >>",
         "<< /Length 40 >>\nstream\nq 1 0 0 1 0 0 cm /X Do BT /F9 Tf (x) Tj ET Q ]]]\nendstream",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /X 5 0 R >> >> /Length 5 >>\nstream\n/X Do\nendstream"},
        "/Root 1 0 R");
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    IPage *page = doc->pageAt(0);
    // A self-referencing form and broken operators: the render ends, and the page text and objects answer.
    render(page, 1.0, false);
    IPageText *text = page->getPageText();
    text->parse();
    QVERIFY(text->countChars() >= 0);
    text->release();
    QVERIFY(page->countPageObjects() >= -1);
}

void tst_Render::badImageLeavesTheRestOfThePage_data()
{
    QTest::addColumn<QByteArray>("size");
    QTest::newRow("zero width") << QByteArray("/Width 0 /Height 2");
    QTest::newRow("too wide") << QByteArray("/Width 1000000000 /Height 2");
    QTest::newRow("too wide and too high") << QByteArray("/Width 1000000000 /Height 1000000000");
}

void tst_Render::badImageLeavesTheRestOfThePage()
{
    QFETCH(QByteArray, size);
    // A line of text, then an image the engine cannot load, then more text.
    const QByteArray content = "BT /F1 24 Tf 20 160 Td (Before it) Tj ET\n"
                               "q 100 0 0 50 50 80 cm /Im Do Q\n"
                               "BT /F1 24 Tf 20 30 Td (After it) Tj ET\n";
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("badimage.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
         "/XObject << /Im 6 0 R >> >> >>",
         "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /XObject /Subtype /Image " + size
             + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /ASCIIHexDecode /Length 5 >>\nstream\n0000>"
               "\nendstream"},
        "/Root 1 0 R");
    // Dark pixels on the rows of both lines (baselines at 160 and 30, drawn at 2x), none where the image was.
    const auto check = [](const QImage &drawn, const char *where) {
        QVERIFY2(!drawn.isNull(), where);
        for (const int baseline : {160, 30}) {
            const int y = qRound((200 - baseline - 6) * 2.0);
            bool dark = false;
            for (int x = 40; x < 380 && !dark; ++x)
                dark = qGray(drawn.pixel(x, y)) < 128;
            QVERIFY2(dark, qPrintable(QStringLiteral("%1: line at %2").arg(QLatin1String(where)).arg(baseline)));
        }
        QVERIFY2(qGray(drawn.pixel(200, 200)) > 200, where);
    };
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    IPage *page = doc->pageAt(0);
    check(render(page, 2.0, false, nullptr, VYX_BITMAP_BGRX), "view");
    if (QTest::currentTestFailed())
        return;
    // The page's objects are read past the image too: both text lines count.
    QVERIFY(page->countPageObjects() >= 2);
    JobDocument job;
    QCOMPARE(job.open(file, QByteArray()), JobResult::Ok);
    QImage printed;
    QCOMPARE(job.renderPage(0, 144, &printed), JobResult::Ok);
    check(printed, "print");
}

void tst_Render::bitmapLimits()
{
    QVERIFY(!VYX_CreateDIBitmap(VYX_BITMAP_BGRA, 0, 10));
    QVERIFY(!VYX_CreateDIBitmap(VYX_BITMAP_BGRA, 100000, 100000));
    QVERIFY(!VYX_CreateDIBitmap(7, 10, 10));
    QVERIFY(!VYX_CreateDIBitmap(VYX_BITMAP_BGRX, -1, 10));
    IDIBitmap *b = VYX_CreateDIBitmap(VYX_BITMAP_BGRA, 3, 2);
    QCOMPARE(b->stride(), 12);
    b->fill(0xFF102030);
    QCOMPARE(int(b->buffer()[0]), 0x30); // blue first: QImage::Format_ARGB32 byte order
    QCOMPARE(int(b->buffer()[3]), 0xFF);
    b->release();
}

void tst_Render::bitmapsReleasedOnAnotherThread()
{
    // The program's images own their bitmaps and drop them on the GUI thread while the engine makes new ones.
    std::vector<IDIBitmap *> made;
    for (int i = 0; i < 40; ++i)
        made.push_back(VYX_CreateDIBitmap(VYX_BITMAP_BGRA, 800 + i, 600));
    std::thread releaser([&made] {
        for (IDIBitmap *b : made)
            b->release();
    });
    for (int i = 0; i < 40; ++i) {
        IDIBitmap *b = VYX_CreateDIBitmap(VYX_BITMAP_BGRA, 820, 600);
        QVERIFY(b);
        b->fill(0xFF00FF00);
        QCOMPARE(reinterpret_cast<quint32 *>(b->buffer())[820 * 600 - 1], 0xFF00FF00u);
        b->release();
    }
    releaser.join();
}

// While somebody needs the engine, a page whose work never ends is stopped after its grace at every call and given
// up after a few, whether its reading never ends or its drawing: the render ends instead of holding the engine, done
// but incomplete, showing what was drawn by then. Later renders of the page end so too, at their first stop. A page
// drawn within its grace is drawn whole and the same as when nobody waits.
void tst_Render::longWorkGivesWay_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("scale");
    // A pixel that the part drawn by the first stops covers.
    QTest::addColumn<QPoint>("drawn");
    // Forms drawing forms, 2^40 half-transparent squares: the reading is given up.
    QTest::newRow("reading") << PdfFixtures::writeFormFanOut(m_dir.path(), QStringLiteral("fanout.pdf"), 40) << 1.0
                             << QPoint(100, 100);
    // Each band is stopped while drawing its shadings.
    QTest::newRow("drawing") << writeShadedOver(m_dir.path(), 40000) << 4.0 << QPoint(10, 10);
}

void tst_Render::longWorkGivesWay()
{
    QFETCH(QString, file);
    QFETCH(double, scale);
    QFETCH(QPoint, drawn);
    int code = -1;
    DocumentPtr hostile = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    DocumentPtr busy = openDocument(writeBusyPage(m_dir.path()), {}, &code);
    QCOMPARE(code, 0);
    const QImage alone = render(busy->pageAt(0), 2.0, true, nullptr, VYX_BITMAP_BGRX);
    QVERIFY(!alone.isNull());

    VYX_SetLongWorkGraceScale(25);
    VYX_WantEngine(true);
    const quint64 before = VYX_LongWorkStops();
    int continues = 0;
    bool incomplete = false;
    const QImage given =
        render(hostile->pageAt(0), scale, false, &continues, VYX_BITMAP_BGRX, 0xFFFFFFFF, {}, &incomplete);
    const quint64 stops = VYX_LongWorkStops() - before;
    bool incompleteAgain = false;
    const QImage again =
        render(hostile->pageAt(0), scale, false, nullptr, VYX_BITMAP_BGRX, 0xFFFFFFFF, {}, &incompleteAgain);
    const QImage wanted = render(busy->pageAt(0), 2.0, true, nullptr, VYX_BITMAP_BGRX);
    VYX_WantEngine(false);
    VYX_SetLongWorkGraceScale(1);

    QVERIFY2(stops >= 2 && continues >= 1, qPrintable(QStringLiteral("%1 stops, %2 calls").arg(stops).arg(continues)));
    QVERIFY(!given.isNull());
    QVERIFY(incomplete);
    QVERIFY(given.pixelColor(drawn) != QColor(Qt::white));
    QVERIFY(!again.isNull());
    QVERIFY(incompleteAgain);
    QCOMPARE(wanted, alone);
    // Drawn in full, a page says it is complete.
    QVERIFY(!render(busy->pageAt(0), 1.0, false, nullptr, VYX_BITMAP_BGRX, 0xFFFFFFFF, {}, &incomplete).isNull());
    QVERIFY(!incomplete);
}

// The engine wanted before the work starts, while the watch sleeps with nothing to watch: the work is still stopped
// after its grace, not only after its longest (a minute).
void tst_Render::workStartedWhileWantedGivesWay()
{
    int code = -1;
    DocumentPtr hostile = openDocument(PdfFixtures::writeFormFanOut(m_dir.path(), QStringLiteral("wanted.pdf"), 40), {}, &code);
    QCOMPARE(code, 0);
    // A render first: the watch is running, and asleep once it is done.
    DocumentPtr busy = openDocument(writeBusyPage(m_dir.path()), {}, &code);
    QCOMPARE(code, 0);
    QVERIFY(!render(busy->pageAt(0), 1.0, false, nullptr, VYX_BITMAP_BGRX).isNull());
    VYX_WantEngine(true);
    QElapsedTimer clock;
    clock.start();
    qint64 firstStop = -1;
    // After the first stop the rest of the attempts go quickly.
    const QImage given = render(hostile->pageAt(0), 1.0, false, nullptr, VYX_BITMAP_BGRX, 0xFFFFFFFF, [&] {
        firstStop = clock.elapsed();
        VYX_SetLongWorkGraceScale(25);
    });
    VYX_WantEngine(false);
    VYX_SetLongWorkGraceScale(1);
    QVERIFY(!given.isNull());
    QVERIFY2(firstStop >= 0 && firstStop < 20000, qPrintable(QString::number(firstStop)));
}

VYX_TEST_GUILESS_MAIN(tst_Render)
#include "tst_render.moc"
