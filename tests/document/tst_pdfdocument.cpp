/*
 * Checks how a PDFDocument opens, lists, inspects and saves real files, which the fixture helpers
 * write into one temporary folder. The set-up starts the engine and makes a shared three-page
 * file, and the clean-up shuts the engine down, so everything between depends on both. Each test
 * opens its own document through a scope holder. Tests that need page wrappers add them after a
 * successful open. The table-driven tests get their rows from the matching _data method, and
 * saving tests compare what is on disk with the reported result.
 */
#include "document/pdfdocument.h"
#include "document/pdfpage.h"

#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/idocument.h>
#include <pdfengine/vyxengine.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A document released and deleted at the end of the scope, as its owner would.
struct DocHolder
{
    std::unique_ptr<PDFDocument> doc = std::make_unique<PDFDocument>();
    // The destructor body runs before members are destroyed, so release() still has a live object
    // and the unique_ptr deletes it afterwards. This also holds when a failed check returns early
    // from a test.
    ~DocHolder() { doc->release(); }
    PDFDocument *operator->() const { return doc.get(); }
};

// Fills the wrappers the way the open task does.
void addPages(PDFDocument *doc)
{
    // pageCount() works straight after open, while the wrapper list is still empty; pageListSize()
    // reaches 3 for a three-page file only through this loop.
    for (int i = 0; i < doc->pageCount(); ++i) {
        auto *page = new PDFPage(doc->handle()->pageAt(i));
        page->setPageIndex(i);
        // The wrapper is handed over as a raw pointer and is not deleted here.
        doc->addPage(page);
    }
}

// Fills the list with a one-page document and returns the trailer entry. The references count list
// positions from 1: catalog 1, page tree 2, page 3, content 4, image 5. Reordering the entries
// would break them.
QByteArray imagePageObjects(QList<QByteArray> *objects)
{
    // The matrix stretches the unit-square image to 100 x 100 at (50, 50), so it covers a quarter
    // of the 200 x 200 page.
    const QByteArray content = "q 100 0 0 100 50 50 cm /Im1 Do Q";
    *objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length 1 >>\nstream\n\x80\nendstream",
    };
    return "/Root 1 0 R";
}

} // namespace

class tst_PDFDocument : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_plain;

private slots:
    void initTestCase()
    {
        // Must come before writableLocation() is asked for, so that the folder made below lies in
        // the test location and not in the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(VYX_Init());
        QVERIFY(m_dir.isValid());
        // Start-up makes the working-copy folder.
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/temp"));
        m_plain = PdfFixtures::writePages(m_dir.path(), "plain.pdf", PdfFixtures::numberedPages(3));
        QVERIFY(!m_plain.isEmpty());
    }

    void open_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("password");
        QTest::addColumn<OpenResult>("result");

        PdfFixtures::Security security;
        security.userPassword = "open me";
        security.ownerPassword = "owner";
        const QString locked =
            PdfFixtures::writeEncrypted(m_dir.path(), "locked.pdf", PdfFixtures::numberedPages(1), security);
        QTest::newRow("plain file") << m_plain << QString() << OpenResult::Opened;
        // No password and a wrong one give the same result, so the result alone does not tell a
        // caller which it was.
        QTest::newRow("password needed") << locked << QString() << OpenResult::NeedPassword;
        QTest::newRow("wrong password") << locked << QStringLiteral("nope") << OpenResult::NeedPassword;
        QTest::newRow("user password") << locked << QStringLiteral("open me") << OpenResult::Opened;
        QTest::newRow("owner password") << locked << QStringLiteral("owner") << OpenResult::Opened;
        // The content decides, not the extension: an existing file that cannot be parsed is
        // Damaged, while a path with no file is Unreadable.
        QTest::newRow("not a pdf") << PdfFixtures::writeNonPdf(m_dir.path(), "text.pdf") << QString()
                                   << OpenResult::Damaged;
        QTest::newRow("garbage") << PdfFixtures::writeGarbage(m_dir.path(), "garbage.pdf", 4096) << QString()
                                 << OpenResult::Damaged;
        QTest::newRow("missing file") << m_dir.filePath("absent.pdf") << QString() << OpenResult::Unreadable;
    }
    void open()
    {
        QFETCH(QString, path);
        QFETCH(QString, password);
        QFETCH(OpenResult, result);
        DocHolder doc;
        QCOMPARE(doc->open(path, password), result);
        if (result == OpenResult::Opened)
            QVERIFY(doc->pageCount() > 0);
    }

    void pageListEdges()
    {
        DocHolder doc;
        QCOMPARE(doc->open(m_plain, QString()), OpenResult::Opened);
        addPages(doc.doc.get());
        QCOMPARE(doc->pageListSize(), 3);
        // With three pages the valid indexes are 0 to 2, so -1 and 3 are the nearest misses on
        // each side; both give null.
        QVERIFY(!doc->getPage(-1));
        QVERIFY(!doc->getPage(3));

        bool modified = true;
        doc->removePage(7, &modified);
        QCOMPARE(doc->pageListSize(), 3);
        QVERIFY(modified); // untouched out of range

        doc->getPage(1)->setModified(true);
        // Cleared first, so the true checked below can only have come from removePage().
        modified = false;
        doc->removePage(1, &modified);
        QVERIFY(modified);
        QCOMPARE(doc->pageListSize(), 2);
        // The wrappers were numbered 0, 1, 2, so the two left began as 0 and 2; after reindexing
        // the second one must say 1.
        doc->reindexPages();
        QCOMPARE(doc->getPage(1)->pageIndex(), 1);
    }

    void reloadPageKeepsModifiedFlag()
    {
        DocHolder doc;
        QCOMPARE(doc->open(m_plain, QString()), OpenResult::Opened);
        addPages(doc.doc.get());
        doc->getPage(2)->setModified(true);
        PDFPage *page = doc->reloadPage(2);
        QVERIFY(page);
        // The returned wrapper is the one now in the list, with the flag set before the reload and
        // its old index.
        QCOMPARE(doc->getPage(2), page);
        QVERIFY(page->isModified());
        QCOMPARE(page->pageIndex(), 2);
        QVERIFY(page->width() > 600);
        // No engine page there: the list is left alone.
        QVERIFY(!doc->reloadPage(5));
        QCOMPARE(doc->pageListSize(), 3);
    }

    void scannedRule_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("scanned");
        QList<QByteArray> objects;
        // Has to run before the image row is written, since it fills objects as well as returning
        // the trailer.
        const QByteArray trailer = imagePageObjects(&objects);
        // Blank pages show that a lack of text alone does not make a scan.
        QList<PdfFixtures::PageSpec> blank(6);
        QTest::newRow("text pages") << m_plain << false;
        QTest::newRow("blank pages") << PdfFixtures::writePages(m_dir.path(), "blank.pdf", blank) << false;
        QTest::newRow("image page") << PdfFixtures::writeRaw(m_dir.path(), "image.pdf", objects, trailer) << true;
        // Forms 40 deep, each drawing the next twice: too busy to count through, and not a scan, whatever they draw.
        QTest::newRow("pictures through forms 40 deep")
            << PdfFixtures::writeFormFanOut(m_dir.path(), "fanout-images.pdf", 40, PdfFixtures::FanOutLeaf::Image)
            << false;
        QTest::newRow("empty forms 40 deep")
            << PdfFixtures::writeFormFanOut(m_dir.path(), "fanout-empty.pdf", 40, PdfFixtures::FanOutLeaf::Nothing)
            << false;
        // Depth 4 doubles three times, giving 2 x 2 x 2 = 8 pictures, few enough to count. By the
        // same rule depth 40 would give 2^39, over 500 billion.
        QTest::newRow("8 pictures through forms")
            << PdfFixtures::writeFormFanOut(m_dir.path(), "fanout-8.pdf", 4, PdfFixtures::FanOutLeaf::Image) << true;
    }
    void scannedRule()
    {
        QFETCH(QString, path);
        QFETCH(bool, scanned);
        QVERIFY(!path.isEmpty());
        DocHolder doc;
        QCOMPARE(doc->open(path, QString()), OpenResult::Opened);
        QCOMPARE(doc->detectsDocIsScanned(), scanned);
    }

    void ownerPasswordCheck()
    {
        PdfFixtures::Security security;
        security.ownerPassword = QString::fromUtf8("pässwörd");
        security.permissions = -3900; // printing only
        const QString path =
            PdfFixtures::writeEncrypted(m_dir.path(), "restricted.pdf", PdfFixtures::numberedPages(1), security);
        DocHolder doc;
        // No user password is set, so the file opens without one, but with restricted rights.
        QCOMPARE(doc->open(path, QString()), OpenResult::Opened);
        QVERIFY(!doc->handle()->hasFullAccess());
        QVERIFY(!doc->isCopyTextPermission());
        // The wrong password is tried first, while access is still limited; 0 means refused and 1
        // accepted.
        QCOMPARE(doc->checkPermission(QStringLiteral("wrong")), 0);
        QCOMPARE(doc->checkPermission(QString::fromUtf8("pässwörd")), 1);
        // Acceptance lifts the limits on the document already open, with no second open.
        QVERIFY(doc->handle()->hasFullAccess());
    }

    void saveAsWritesACompleteCopy()
    {
        DocHolder doc;
        QCOMPARE(doc->open(m_plain, QString()), OpenResult::Opened);
        addPages(doc.doc.get());
        const QString target = m_dir.filePath("copy.pdf");
        QCOMPARE(doc->saveAs(target, 14), SaveResult::Saved);
        // Counts the pages from the written file, not from the document in memory.
        QCOMPARE(PDFDocument::getPageCount(target), 3);
        QVERIFY(doc->docInfo().infoMap.value(PdfDocInfo::ModificationDate).toDateTime().isValid());
        // A folder that does not exist: a failure, reported as such.
        QVERIFY(doc->saveAs(m_dir.filePath("no/such/folder/copy.pdf"), 14) != SaveResult::Saved);
    }

    void saveInPlaceLeavesTheFileAlone()
    {
        const QString path = m_dir.filePath("inplace.pdf");
        QVERIFY(QFile::copy(m_plain, path));
        // The lambda's QFile closes on return, so no handle to the file is left open during the
        // saves.
        const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        DocHolder doc;
        QCOMPARE(doc->open(path, QString()), OpenResult::Opened);
        PdfDocInfo info;
        // save() takes no path, so the test supplies it through the document info.
        info.filePath = path;
        doc->setDocInfo(info);
        QString errorText;
        int errorCode = 0;
        QCOMPARE(doc->save(errorText, errorCode, 14), SaveResult::Saved);
        QCOMPARE(doc->save(errorText, errorCode, 14), SaveResult::Saved);
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // Even after two saves that report Saved, the file at this path must match byte for byte;
        // Saved here does not mean that file was rewritten.
        QCOMPARE(original.readAll(), before);
    }

    void saveInPlaceOnReadOnlyFileFails()
    {
        const QString path = m_dir.filePath("readonly.pdf");
        QVERIFY(QFile::copy(m_plain, path));
        QFile::setPermissions(path, QFile::ReadOwner);
        // An account that ignores permission bits, such as root, can still open the file for
        // writing, and the expected failure could not be provoked.
        if (QFile(path).open(QIODevice::ReadWrite))
            QSKIP("running with rights that ignore file permissions");
        DocHolder doc;
        QCOMPARE(doc->open(path, QString()), OpenResult::Opened);
        PdfDocInfo info;
        info.filePath = path;
        doc->setDocInfo(info);
        QString errorText;
        int errorCode = 0;
        QCOMPARE(doc->save(errorText, errorCode, 14), SaveResult::Failed);
        // Both outputs started empty and zero, so a failed save must fill in the text and the
        // code.
        QVERIFY(!errorText.isEmpty());
        QVERIFY(errorCode != 0);
    }

    void pageCountOfFiles()
    {
        QCOMPARE(PDFDocument::getPageCount(m_plain), 3);
        // A file that cannot be found counts as 0 pages.
        QCOMPARE(PDFDocument::getPageCount(m_dir.filePath("absent.pdf")), 0);
    }

    // The documents are local to their tests, so they are all released before the engine stops.
    void cleanupTestCase() { VYX_UnInit(); }
};

VYX_TEST_GUILESS_MAIN(tst_PDFDocument)
#include "tst_pdfdocument.moc"
