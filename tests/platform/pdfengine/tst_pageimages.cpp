/*
 * Checks that images drawn on a page can be listed, moved, turned, deleted and restored without
 * disturbing the rest of the page. The editing tests write a small PDF, change it through the VYX_
 * page image calls, save it incrementally to a second path and examine that path with mutool,
 * qpdf, pdftotext and the engine itself. The content strings that build the page double as the
 * expected bytes, so the checks reach down to exact bytes. Images are addressed by index in
 * drawing order, and a matrix given to the engine replaces the old one.
 */
#include "enginetest.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/documentsave.h>
#include <pdfengine/iparagraph.h>
#include <pdfengine/pageimages.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTest;

namespace {

// Text, then one image in a q .. cm .. Q of its own and one drawn bare under a cm that also holds a path.
const QByteArray kText = "BT /F1 12 Tf 72 700 Td (Hello images) Tj ET\n";
// The cm maps the unit square of the image to x 72 to 172 and y 500 to 550, the bounds list()
// expects for index 0.
const QByteArray kWrapped = "q 100 0 0 50 72 500 cm /Im1 Do Q\n";
// The path after Do runs under the same cm, so its unit rectangle is drawn 40 points wide. An edit
// of this image has to leave the path where it is, which changing the cm in place would not.
const QByteArray kBare = "q 40 0 0 40 300 300 cm /Im1 Do 0 0 1 1 re S Q\n";

// The page's content as a reader that repairs nothing decodes it.
QByteArray pageContent(const QString &file)
{
    // mutool writes the decoded stream to standard output. If it cannot start, the result is
    // empty, so a caller that compares two results should know that one of them holds real
    // content.
    QProcess p;
    p.start(QStringLiteral("mutool"),
            {QStringLiteral("show"), QStringLiteral("-b"), file, QStringLiteral("pages/1/Contents")});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// QVERIFY and QCOMPARE return from this helper only: after a failure here the calling test is
// marked failed but runs on, and its later checks then work on a file that may not exist.
void saveIncremental(IDocument *doc, const QString &file)
{
    IDocumentSave *save = VYX_CreateDocumentSave();
    QVERIFY(save->init(doc, VYX_SAVE_INCREMENTAL));
    QCOMPARE(save->save(file.toUtf8().constData(), nullptr, nullptr), 1);
    save->release();
}

// A failed listing gives an empty list, so the size checks in the tests also catch a refusal by
// the engine.
QList<VYX_PageImage> imagesOf(IPage *page)
{
    QList<VYX_PageImage> images;
    if (!VYX_GetPageImages(page, &images))
        return {};
    return images;
}

// Page space has y going up, so top() is the lower edge of the image here. The tolerance of a
// hundredth of a point allows for coordinates that pass through decimal text in the content
// stream.
bool near(const QRectF &a, const QRectF &b)
{
    return std::abs(a.left() - b.left()) < 0.01 && std::abs(a.top() - b.top()) < 0.01 &&
           std::abs(a.width() - b.width()) < 0.01 && std::abs(a.height() - b.height()) < 0.01;
}

// QTransform products apply from left to right: place the image, bring its centre to the origin,
// turn, bring it back. The wrapped image, 100 by 50 around (122, 525), becomes 50 by 100 around
// the same centre, with its corner at (97, 475).
QTransform quarterTurn(const VYX_PageImage &image)
{
    const QPointF c = image.bounds.center();
    return image.matrix * QTransform::fromTranslate(-c.x(), -c.y()) * QTransform().rotate(90) *
           QTransform::fromTranslate(c.x(), c.y());
}

} // namespace

class tst_PageImages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void list();
    void editSaveReopen_data();
    void editSaveReopen();
    void removeAndRestore_data();
    void removeAndRestore();
    void refused_data();
    void refused();
    void withParagraphEdit();
    void clippedImage_data();
    void clippedImage();

private:
    QString writeFixture(const QString &name);
    QTemporaryDir m_dir;
};

void tst_PageImages::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(VYX_Init());
}

void tst_PageImages::cleanupTestCase()
{
    VYX_UnInit();
}

QString tst_PageImages::writeFixture(const QString &name)
{
    return PdfFixtures::writeContents(m_dir.path(), name, {kText + kWrapped + kBare});
}

void tst_PageImages::list()
{
    DocumentPtr doc = openDocument(writeFixture(QStringLiteral("list.pdf")));
    const QList<VYX_PageImage> images = imagesOf(doc->pageAt(0));
    // One image resource drawn twice counts as two entries, since the list follows the drawing and
    // not the resources.
    QCOMPARE(images.size(), 2);
    QCOMPARE(images[0].name, QByteArray("Im1"));
    QVERIFY(near(images[0].bounds, QRectF(72, 500, 100, 50)));
    QVERIFY(near(images[1].bounds, QRectF(300, 300, 40, 40)));
    QCOMPARE(images[1].pixelWidth, 16);
    QCOMPARE(images[1].index, 1);
}

void tst_PageImages::editSaveReopen_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("edit"); // 0 move by (30, -20), 1 quarter turn, 2 delete
    QTest::newRow("move wrapped image") << 0 << 0;
    QTest::newRow("move bare image") << 1 << 0;
    QTest::newRow("turn wrapped image") << 0 << 1;
    QTest::newRow("delete wrapped image") << 0 << 2;
    QTest::newRow("delete bare image") << 1 << 2;
}

void tst_PageImages::editSaveReopen()
{
    QFETCH(int, index);
    QFETCH(int, edit);
    // The row name keeps the files apart: "move bare image" writes move-bare-image-in.pdf, so no
    // row reads what another left.
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString source = writeFixture(row + QStringLiteral("-in.pdf"));
    const QString saved = m_dir.filePath(row + QStringLiteral("-out.pdf"));
    const QByteArray before = pageContent(source);
    // Guards the byte comparison at the end: without it, two empty results from mutool would count
    // as equal.
    QVERIFY(before.contains(kText));
    QList<VYX_PageImage> old;
    {
        DocumentPtr doc = openDocument(source);
        IPage *page = doc->pageAt(0);
        old = imagesOf(page);
        QCOMPARE(old.size(), 2);
        const VYX_PageImage &image = old[index];
        if (edit == 0)
            QVERIFY(VYX_SetPageImageMatrix(page, index, image.matrix * QTransform::fromTranslate(30, -20)));
        else if (edit == 1)
            QVERIFY(VYX_SetPageImageMatrix(page, index, quarterTurn(image)));
        else
            QVERIFY(VYX_RemovePageImage(page, index, nullptr));
        // The page shows the change before any save.
        QCOMPARE(imagesOf(page).size(), edit == 2 ? 1 : 2);
        saveIncremental(doc.get(), saved);
    }
    QCOMPARE(PdfFixtures::qpdfProblems(saved), QString());
    const QByteArray after = pageContent(saved);
    // Everything but the edited image's bytes stays as it was.
    QVERIFY(after.contains(kText));
    QVERIFY(after.contains(index == 0 ? kBare : kWrapped));
    QVERIFY(!after.contains(index == 0 ? kWrapped : kBare));
    QVERIFY(runTool(QStringLiteral("pdftotext"), {saved, QStringLiteral("-")}).contains(QLatin1String("Hello images")));

    DocumentPtr doc = openDocument(saved);
    const QList<VYX_PageImage> now = imagesOf(doc->pageAt(0));
    if (edit == 2) {
        QCOMPARE(now.size(), 1);
        // The list has closed up, so the image left is entry 0 whichever was deleted, and 1 -
        // index is its place in the old list.
        QVERIFY(near(now[0].bounds, old[1 - index].bounds));
        return;
    }
    QCOMPARE(now.size(), 2);
    QVERIFY(near(now[1 - index].bounds, old[1 - index].bounds));
    const QRectF was = old[index].bounds;
    // For the wrapped image the move gives (102, 480) with the size kept. The turn swaps the sides
    // around the centre: 122 - 25 is 97 and 525 - 50 is 475, size 50 by 100.
    const QRectF expected = edit == 0 ? was.translated(30, -20)
                                      : QRectF(was.center().x() - was.height() / 2, was.center().y() - was.width() / 2,
                                               was.height(), was.width());
    QVERIFY2(near(now[index].bounds, expected), qPrintable(QStringLiteral("%1 %2 %3 %4")
                                                               .arg(now[index].bounds.x())
                                                               .arg(now[index].bounds.y())
                                                               .arg(now[index].bounds.width())
                                                               .arg(now[index].bounds.height())));
    // Moving it back writes the bytes it had.
    QVERIFY(VYX_SetPageImageMatrix(doc->pageAt(0), index, old[index].matrix));
    // The document set back here is the reopened one, so the engine must recognise its own edit
    // from the saved bytes, with nothing remembered from the session that made it.
    const QString back = m_dir.filePath(row + QStringLiteral("-back.pdf"));
    saveIncremental(doc.get(), back);
    QCOMPARE(pageContent(back), before);
}

void tst_PageImages::removeAndRestore_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("changedBetween");
    QTest::newRow("first, nothing between") << 0 << false;
    QTest::newRow("second, nothing between") << 1 << false;
    QTest::newRow("first, other image moved between") << 0 << true;
    QTest::newRow("second, other image moved between") << 1 << true;
}

void tst_PageImages::removeAndRestore()
{
    QFETCH(int, index);
    QFETCH(bool, changedBetween);
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString source = writeFixture(row + QStringLiteral("-in.pdf"));
    const QByteArray before = pageContent(source);
    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    const QList<VYX_PageImage> old = imagesOf(page);
    VYX_RemovedPageImage removed;
    QVERIFY(VYX_RemovePageImage(page, index, &removed));
    QCOMPARE(imagesOf(page).size(), 1);
    // With one image out, the other is entry 0, while its matrix is found at 1 - index in the old
    // list. This edit changes the content around the gap the removed image has to return to.
    if (changedBetween)
        QVERIFY(VYX_SetPageImageMatrix(page, 0, old[1 - index].matrix * QTransform::fromTranslate(5, 5)));
    QVERIFY(VYX_RestorePageImage(page, removed));
    const QList<VYX_PageImage> now = imagesOf(page);
    QCOMPARE(now.size(), 2);
    QCOMPARE(now[index].name, QByteArray("Im1"));
    QVERIFY(near(now[index].bounds, old[index].bounds));
    const QString saved = m_dir.filePath(row + QStringLiteral("-out.pdf"));
    saveIncremental(doc.get(), saved);
    QCOMPARE(PdfFixtures::qpdfProblems(saved), QString());
    // A moved neighbour changes the bytes for good, so only the rows without one can compare with
    // the start.
    if (!changedBetween)
        QCOMPARE(pageContent(saved), before);
}

void tst_PageImages::refused_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QTransform>("matrix");
    QTest::newRow("index past the end") << 2 << QTransform(10, 0, 0, 10, 0, 0);
    QTest::newRow("negative index") << -1 << QTransform(10, 0, 0, 10, 0, 0);
    // Both axes of this matrix lie along x: the determinant is 10 * 0 - 0 * 20 = 0, so the image
    // would have no area.
    QTest::newRow("flat matrix") << 0 << QTransform(10, 0, 20, 0, 0, 0);
    QTest::newRow("infinite matrix") << 0 << QTransform(qInf(), 0, 0, 1, 0, 0);
}

void tst_PageImages::refused()
{
    QFETCH(int, index);
    QFETCH(QTransform, matrix);
    const QString source = writeFixture(QStringLiteral("refused.pdf"));
    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    QVERIFY(!VYX_SetPageImageMatrix(page, index, matrix));
    // Index 0 is valid in the matrix rows and removing it would succeed, so removal is tried only
    // with the bad indexes.
    if (index != 0)
        QVERIFY(!VYX_RemovePageImage(page, index, nullptr));
    QCOMPARE(imagesOf(page).size(), 2);
    QVERIFY(!VYX_GetPageImages(nullptr, nullptr));
    const QString saved = m_dir.filePath(QStringLiteral("refused-out.pdf"));
    saveIncremental(doc.get(), saved);
    QCOMPARE(pageContent(saved), pageContent(source));
}

// A paragraph edit still pending when an image moves is written first; both reach the file.
void tst_PageImages::withParagraphEdit()
{
    const QString source = writeFixture(QStringLiteral("paragraph.pdf"));
    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    QVERIFY(layout->count() >= 1);
    IParagraph *para = layout->paragraph(0);
    // Nothing writes this insertion out before the image calls below, so the edit is still pending
    // when the image moves.
    QVERIFY(para->insertText(0, -1, 0xFF000000, "Big ", 0, 12, 0, 0));
    const QList<VYX_PageImage> old = imagesOf(page);
    QVERIFY(VYX_SetPageImageMatrix(page, 1, old[1].matrix * QTransform::fromTranslate(0, 100)));
    const QString saved = m_dir.filePath(QStringLiteral("paragraph-out.pdf"));
    saveIncremental(doc.get(), saved);
    QCOMPARE(PdfFixtures::qpdfProblems(saved), QString());
    QVERIFY(runTool(QStringLiteral("pdftotext"), {saved, QStringLiteral("-")}).contains(QLatin1String("Big Hello")));
    DocumentPtr reopened = openDocument(saved);
    const QList<VYX_PageImage> now = imagesOf(reopened->pageAt(0));
    QCOMPARE(now.size(), 2);
    QVERIFY(near(now[1].bounds, old[1].bounds.translated(0, 100)));
    QVERIFY(near(now[0].bounds, old[0].bounds));
}

// Whether the page, drawn at scale 1, shows ink at page point (x, y).
bool inked(IPage *page, double x, double y)
{
    // One pixel stands for one point, but rows count down while page y counts up: y 525 on a page
    // 792 high is row 267. A point outside the picture gives an invalid colour and counts as no
    // ink, as do shades close to white.
    const QImage image = render(page, 1, false);
    const QColor c = image.pixelColor(int(x), int(page->height() - y));
    return c.isValid() && c.lightness() < 250;
}

void tst_PageImages::clippedImage_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("edit"); // 0 move by (200, 150), 1 quarter turn then move
    QTest::addColumn<bool>("clipMoves");
    // A crop frame of the image's own, as office suites write it: the clip goes with the image.
    const QByteArray own = "q .1 w 72 500 100 50 re W* n q 100 0 0 50 72 500 cm /Im1 Do Q Q\n";
    QTest::newRow("own clip, moved away") << QByteArray(kText + own) << 0 << true;
    QTest::newRow("own clip, turned and moved") << QByteArray(kText + own) << 1 << true;
    QTest::newRow("own clip inside a page frame") << QByteArray("q 0 0 612 792 re W n " + own + "Q\n" + kText) << 0
                                                  << true;
    // A clip shared with other drawing belongs to that drawing: it stays.
    QTest::newRow("clip shared with text")
        << QByteArray("q 0 400 612 392 re W n " + kText + "q 100 0 0 50 72 500 cm /Im1 Do Q Q\n") << 0 << false;
}

// A clipped image shows whole where it is moved to, on the page and in the saved file; moving it back writes the
// bytes it had.
void tst_PageImages::clippedImage()
{
    QFETCH(QByteArray, content);
    QFETCH(int, edit);
    QFETCH(bool, clipMoves);
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString source = PdfFixtures::writeContents(m_dir.path(), row + QStringLiteral("-in.pdf"), {content});
    const QString saved = m_dir.filePath(row + QStringLiteral("-out.pdf"));
    const QByteArray before = pageContent(source);
    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    const QList<VYX_PageImage> old = imagesOf(page);
    QCOMPARE(old.size(), 1);
    QTransform matrix = old[0].matrix;
    if (edit == 1)
        matrix = quarterTurn(old[0]);
    // Unturned, the image goes from (72, 500) to (272, 350); turned first, its corner goes from
    // (97, 475) to (297, 325). Neither place overlaps the old one, so the ink checks cannot
    // mistake one for the other.
    matrix *= QTransform::fromTranslate(200, -150);
    QVERIFY(VYX_SetPageImageMatrix(page, 0, matrix));
    const QRectF now = imagesOf(page).value(0).bounds;
    QVERIFY(near(now, matrix.mapRect(QRectF(0, 0, 1, 1))));
    // Inside the moved image near a corner, just outside it, and where it was.
    const QPointF inside = now.topLeft() + QPointF(3, 3);
    const QPointF outside = now.topLeft() - QPointF(3, 3);
    const QPointF was = old[0].bounds.center();
    // The shared clip covers y 400 to 792 and the image now fills y 350 to 400, so the inner point
    // at y 353 shows nothing there; where the clip went along, it shows ink.
    QCOMPARE(inked(page, inside.x(), inside.y()), clipMoves);
    QVERIFY(!inked(page, outside.x(), outside.y()));
    QVERIFY(!inked(page, was.x(), was.y()));
    saveIncremental(doc.get(), saved);
    QCOMPARE(PdfFixtures::qpdfProblems(saved), QString());
    {
        DocumentPtr reopened = openDocument(saved);
        QCOMPARE(inked(reopened->pageAt(0), inside.x(), inside.y()), clipMoves);
        QVERIFY(runTool(QStringLiteral("pdftotext"), {saved, QStringLiteral("-")})
                    .contains(QLatin1String("Hello images")));
    }
    // A second move rewrites the same bytes instead of nesting them; moving back writes what was there.
    QVERIFY(VYX_SetPageImageMatrix(page, 0, matrix * QTransform::fromTranslate(10, 10)));
    QVERIFY(VYX_SetPageImageMatrix(page, 0, old[0].matrix));
    const QString back = m_dir.filePath(row + QStringLiteral("-back.pdf"));
    saveIncremental(doc.get(), back);
    QCOMPARE(pageContent(back), before);
}

VYX_TEST_GUILESS_MAIN(tst_PageImages)
#include "tst_pageimages.moc"
