/*
 * Writes small PDFs to a temporary folder, opens each one through a DocBusinessController and
 * compares what the controller and a ScanRecognition say about it with the expected answers of the
 * data row. The document tests take the same path: write the file, call open() and wait, then ask,
 * and release the controller last. Where a ScanRecognition is asked about a document, it is given
 * controller.doc() after the open has succeeded. The engine is started once before the tests and
 * stopped once after them, and the files share one folder, so their names must differ.
 */
#include "document/docbusinesscontroller.h"
#include "document/docopentask.h"
#include "document/pdfdocument.h"
#include "document/scanrecognition.h"

#include "fixtures/pdffixtures.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

// The document kinds judged on the first five pages: empty and image-only documents by the objects of their
// pages, invoices, posters and slides by page size, encryption and bookmarks; the controller's question from a
// pool thread.
class tst_ScanRecognition : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void byObjects_data();
    void byObjects();
    void formFanOut_data();
    void formFanOut();
    void bySize_data();
    void bySize();
    void emptyAskedFromPoolThreadWhileClosing();
    void threshold();

private:
    bool open(DocBusinessController &controller, const QString &path, const QString &password = QString());
    QTemporaryDir m_dir;
    // Incremented before use to number the files, so rows of the data-driven tests never overwrite
    // each other's PDF in m_dir.
    int m_files = 0;
};

namespace {

// Page content streams. The matrix scales the unit square of the image to 200 by 200 points with
// its lower left corner at (100, 100).
const QByteArray kImage = "q 200 0 0 200 100 100 cm /Im1 Do Q";
const QByteArray kText = "BT /F1 12 Tf 72 700 Td (words) Tj ET";
const QByteArray kForm = "q /Fm1 Do Q";

QList<QByteArray> repeat(const QByteArray &content, int count)
{
    return QList<QByteArray>(count, content);
}

} // namespace

void tst_ScanRecognition::initTestCase()
{
    QVERIFY(testenv::startEngine());
}

void tst_ScanRecognition::cleanupTestCase()
{
    QVERIFY(testenv::stopEngine());
}

bool tst_ScanRecognition::open(DocBusinessController &controller, const QString &path, const QString &password)
{
    // The spy must exist before onOpenFile, and wait() counts only signals that arrive after it is
    // called, so this relies on the signal coming later through the event loop. An open that
    // finishes without leaving a document counts as failed too.
    QSignalSpy finished(&controller, &DocBusinessController::openFileFinish);
    controller.onOpenFile(path, password);
    return finished.wait(30000) && controller.doc();
}

void tst_ScanRecognition::byObjects_data()
{
    QTest::addColumn<QList<QByteArray>>("pages");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("scanned");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("form");
    QTest::addColumn<QList<int>>("scanPages");
    // Blank pages are listed as scan pages, but a document of nothing else is empty and not
    // scanned.
    QTest::newRow("three blank") << repeat("", 3) << true << false << false << false << QList<int>{0, 1, 2};
    // With more than five pages the document is no longer called empty although all are blank. The
    // page list has no such limit: it still names all seven.
    QTest::newRow("seven blank") << repeat("", 7) << false << false << false << false
                                 << QList<int>{0, 1, 2, 3, 4, 5, 6};
    QTest::newRow("five images") << repeat(kImage, 5) << false << true << true << false << QList<int>{0, 1, 2, 3, 4};
    QList<QByteArray> textOnThree = repeat(kImage, 5);
    // Index 2 is page 3. One page with text among five is enough to turn both scanned and image
    // off, while the page list loses only index 2.
    textOnThree[2] = kImage + "\n" + kText;
    QTest::newRow("text on page 3") << textOnThree << false << false << false << false << QList<int>{0, 1, 3, 4};
    QList<QByteArray> formOnTwo = repeat(kImage, 5);
    formOnTwo[1] = kImage + "\n" + kForm;
    // The engine reports what a form draws, not the form: text in a form is text.
    QTest::newRow("form with text on page 2")
        << formOnTwo << false << false << false << false << QList<int>{0, 2, 3, 4};
    // The text is on indexes 5 and 6, outside the first five pages, so the document still counts
    // as scanned. The page list judges each page by itself and leaves those two out.
    QTest::newRow("images, then text after five")
        << repeat(kImage, 5) + repeat(kText, 2) << false << true << true << false << QList<int>{0, 1, 2, 3, 4};
    // A blank page does not stop a document from being a scan as long as another page holds an
    // image.
    QTest::newRow("blank, then image") << QList<QByteArray>{"", kImage} << false << true << true << false
                                       << QList<int>{0, 1};
    QTest::newRow("text") << repeat(kText, 2) << false << false << false << false << QList<int>{};
}

void tst_ScanRecognition::byObjects()
{
    QFETCH(QList<QByteArray>, pages);
    QFETCH(bool, empty);
    QFETCH(bool, scanned);
    QFETCH(bool, image);
    QFETCH(bool, form);
    QFETCH(QList<int>, scanPages);
    const QString path =
        PdfFixtures::writeContents(m_dir.path(), QStringLiteral("objects%1.pdf").arg(++m_files), pages, kText);
    DocBusinessController controller;
    QVERIFY(open(controller, path));
    ScanRecognition recognition(&controller);
    recognition.setDocument(controller.doc());
    QCOMPARE(controller.isEmptyFile(), empty);
    QCOMPARE(recognition.DetectsDocIsScanned(), scanned);
    QCOMPARE(recognition.determineImage(), image);
    QCOMPARE(recognition.determineForm(), form);
    // The list starts with a stray entry to show that getScanPages replaces what it is given. In
    // the "text" row, where the expected list is empty, a leftover 99 would fail the comparison.
    QList<int> got{99};
    recognition.getScanPages(got);
    QCOMPARE(got, scanPages);
    // Indexes start at 0, so pages.size() is one past the last page; such an index must be
    // answered with false.
    QVERIFY(!recognition.DetectsPageIsScanned(pages.size()));
    controller.release();
}

void tst_ScanRecognition::formFanOut_data()
{
    // Forms 40 deep, each drawing the next twice: the page is neither blank nor a scan, whatever the forms draw.
    QTest::addColumn<PdfFixtures::FanOutLeaf>("leaf");
    QTest::newRow("pictures") << PdfFixtures::FanOutLeaf::Image;
    QTest::newRow("nothing") << PdfFixtures::FanOutLeaf::Nothing;
    QTest::newRow("squares") << PdfFixtures::FanOutLeaf::Square;
}

void tst_ScanRecognition::formFanOut()
{
    QFETCH(PdfFixtures::FanOutLeaf, leaf);
    // Doubling through 40 levels comes to roughly a trillion drawings of the leaf, so the
    // questions below can only be answered in time if the forms are not followed to the end.
    const QString path =
        PdfFixtures::writeFormFanOut(m_dir.path(), QStringLiteral("fanout%1.pdf").arg(++m_files), 40, leaf);
    DocBusinessController controller;
    QVERIFY(open(controller, path));
    ScanRecognition recognition(&controller);
    recognition.setDocument(controller.doc());
    QVERIFY(!controller.isEmptyFile());
    QVERIFY(!recognition.DetectsDocIsScanned());
    QVERIFY(!recognition.determineImage());
    QVERIFY(!recognition.DetectsPageIsScanned(0));
    controller.release();
}

void tst_ScanRecognition::bySize_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("outline");
    QTest::addColumn<QString>("kinds");
    // Points per millimetre, about 2.835: A4 portrait becomes roughly 595.3 by 841.9 points.
    const double mm = 72 / 25.4;
    QTest::newRow("A4 portrait") << QSizeF(210 * mm, 297 * mm) << false << false << "_BillFile_TextFile";
    QTest::newRow("US letter") << QSizeF(612, 792) << false << false << "_BillFile_TextFile";
    QTest::newRow("A4 landscape") << QSizeF(297 * mm, 210 * mm) << false << false << "_PPTFile_TextFile";
    // Only 2 mm, about 5.7 points, longer than A4, and already outside the tolerance for
    // _BillFile.
    QTest::newRow("210 x 299 mm") << QSizeF(210 * mm, 299 * mm) << false << false << "_TextFile";
    QTest::newRow("A3 portrait") << QSizeF(297 * mm, 420 * mm) << false << false << "_PosterFile_TextFile";
    QTest::newRow("square") << QSizeF(600, 600) << false << false << "_TextFile";
    // This size matches none of the page formats, so the password is the only thing that adds a
    // kind before _TextFile. PasswordFile comes first and has no leading underscore, unlike the
    // other kinds.
    QTest::newRow("encrypted, other size") << QSizeF(500, 700) << true << false << "PasswordFile_TextFile";
    QTest::newRow("with bookmarks") << QSizeF(210 * mm, 297 * mm) << false << true << "_BillFile_BookFile_TextFile";
}

void tst_ScanRecognition::bySize()
{
    QFETCH(QSizeF, size);
    QFETCH(bool, encrypted);
    QFETCH(bool, outline);
    QFETCH(QString, kinds);
    PdfFixtures::PageSpec page;
    page.size = size;
    page.lines = QStringList{QStringLiteral("words")};
    const QList<PdfFixtures::PageSpec> pages(2, page);
    const QString name = QStringLiteral("size%1.pdf").arg(++m_files);
    QString path;
    if (encrypted) {
        PdfFixtures::Security security;
        security.userPassword = QStringLiteral("user");
        security.ownerPassword = QStringLiteral("owner");
        path = PdfFixtures::writeEncrypted(m_dir.path(), name, pages, security);
    } else if (outline) {
        path = PdfFixtures::writeWithOutline(m_dir.path(), name, pages, {{QStringLiteral("Start"), 0, 0, 0, {}}});
    } else {
        path = PdfFixtures::writePages(m_dir.path(), name, pages);
    }
    DocBusinessController controller;
    QVERIFY(open(controller, path, encrypted ? QStringLiteral("user") : QString()));
    ScanRecognition recognition(&controller);
    recognition.setDocument(controller.doc());
    // The whole string is compared, so the order of the kinds matters as well as which ones are
    // present.
    QCOMPARE(recognition.identification(), kinds);
    controller.release();
}

void tst_ScanRecognition::emptyAskedFromPoolThreadWhileClosing()
{
    // A pool thread asks while the GUI thread closes the document: it finds the document or none, never one on
    // its way out.
    const QString path = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("pool.pdf"), repeat("", 3));
    for (int round = 0; round < 20; ++round) {
        DocBusinessController controller;
        QVERIFY(open(controller, path));
        // The lambda holds the controller by reference, so waitForFinished below has to come
        // before the end of the round destroys it. The rounds are repeated because which thread
        // gets there first varies.
        QFuture<bool> answer = QtConcurrent::run([&controller] { return controller.isEmptyFile(); });
        controller.release();
        answer.waitForFinished();
        // The pool thread's own answer is not checked, since true and false are both right
        // depending on timing. What must hold afterwards is that a controller without a document
        // does not claim to have an empty one.
        QVERIFY(!controller.isEmptyFile() || controller.doc());
    }
}

void tst_ScanRecognition::threshold()
{
    // 2.5 lies exactly 0.5 from 2 and both values are exact in a float, so this proves that the
    // limit itself is included.
    QVERIFY(ScanRecognition::isInThreshold(2.5f, 2, 0.5f));
    QVERIFY(!ScanRecognition::isInThreshold(2.6f, 2, 0.5f));
    // Each ordered comparison with NaN is false, so a check written as "not further away than the
    // limit" would let it through.
    QVERIFY(!ScanRecognition::isInThreshold(std::nanf(""), 2, 0.5f));
}

VYX_TEST_MAIN(tst_ScanRecognition)
#include "tst_scanrecognition.moc"
