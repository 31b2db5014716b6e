/*
 * Extracts pages from an open document through a DocBusinessController and checks the names, page
 * counts and contents of the files written. A case fills a PageExtractParam, runExtract sends it
 * and waits for the answer, and pagesOf reads the output back from disk. With separate set, each
 * page gets its own file in the given folder; otherwise one file goes to the application's temp
 * folder, and the answer's path names it. Page indices are zero-based, while the numbers in file
 * names start at 1.
 */
#include "document/pageextracttask.h"
#include "support/testenv.h"

#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "app/toolutil.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"

#include "fixtures/pdffixtures.h"
#include "savetestsupport.h"
#include "support/testmain.h"

#include <pdfengine/idocument.h>
#include <pdfengine/vyxengine.h>

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace savetest;

namespace {

// Watches for the finish signal before the task starts and runs the event loop for at most ten
// seconds. A timeout yields a default-constructed answer.
DocExtractRspParam runExtract(DocBusinessController &controller, const PageExtractParam &param)
{
    QSignalSpy finished(&controller, &DocBusinessController::toExtractFileFinish);
    controller.onExtractTask(param);
    if (!QTest::qWaitFor([&] { return finished.count() == 1; }, 10000))
        return DocExtractRspParam();
    return finished.first().first().value<DocExtractRspParam>();
}

// Counts the pages of the file on disk rather than those of an open document, under the engine
// mutex as the engine does the reading.
int pagesOf(const QString &path)
{
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    return PDFDocument::getPageCount(path);
}

} // namespace

// m_tempDir is where extractions into one file are expected. The folder is worked out in
// initTestCase, because it depends on Qt's test mode being on.
class tst_DocExtractTask : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;
    QString m_tempDir;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_tempDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/temp/";
        // Clears what an earlier run left, since the one-file cases expect exact names there and a
        // leftover could hold one of them.
        QDir(m_tempDir).removeRecursively();
        QVERIFY(VYX_Init());
        Singleton<Framework>::instance();
        // The second dot is deliberate input: output names are expected to start with "report",
        // the part before the first dot.
        m_path = PdfFixtures::writePages(m_dir.path(), "report.final.pdf", PdfFixtures::numberedPages(6));
        QVERIFY(!m_path.isEmpty());
    }

    void cleanupTestCase()
    {
        QVERIFY(testenv::stopEngine());
    }

    // Page 0 would become "report page  1.pdf", which is taken, so it gets "(1)" before the
    // suffix. Page 4 has no clash and keeps the plain name "report page  5.pdf".
    void separateFilesNeverOverwrite()
    {
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_path), OpenResult::Opened);
        const QString folder = m_dir.filePath("out");
        QVERIFY(QDir().mkpath(folder));
        // Someone's file with the first output's name.
        QFile taken(folder + "/report page  1.pdf");
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("mine");
        taken.close();

        PageExtractParam param;
        param.pages = {0, 4};
        param.separate = true;
        param.folder = folder;
        // Extraction only passes this flag back, together with the pages, for the receiver to act
        // on.
        param.deleteAfter = true;
        const DocExtractRspParam rsp = runExtract(controller, param);
        QVERIFY(rsp.success);
        QCOMPARE(rsp.path, folder);
        QVERIFY(rsp.deleteAfter);
        QCOMPARE(rsp.pages, QList<int>({0, 4}));
        // The other file's content is compared as well, as its name alone would not show that it
        // had been overwritten.
        QCOMPARE(taken.open(QIODevice::ReadOnly) ? taken.readAll() : QByteArray(), QByteArray("mine"));
        QCOMPARE(pagesOf(folder + "/report page  1(1).pdf"), 1);
        QCOMPARE(pagesOf(folder + "/report page  5.pdf"), 1);
        controller.release();
    }

    void separateFilesOfALongName_data()
    {
        QTest::addColumn<QString>("baseName");
        // With ".pdf" the source name takes 250 bytes and fits, but " page  1" adds 8 more and
        // makes 258, over the limit of 255.
        QTest::newRow("246 letters") << QString(246, QLatin1Char('L'));
        // 123 letters of two bytes in UTF-8 make the same 246 bytes, so a cut that counts
        // characters instead of bytes would leave the name too long.
        QTest::newRow("246 bytes of two-byte letters") << QString(123, QChar(0xE9));
    }

    // A name as long as a file name may be leaves no room for " page  N": the document's name is cut, and what tells
    // the files apart stays, also when the names are taken.
    void separateFilesOfALongName()
    {
        QFETCH(QString, baseName);
        const QString path = PdfFixtures::writePages(m_dir.path(), baseName + ".pdf", PdfFixtures::numberedPages(6));
        QVERIFY(!path.isEmpty());
        // A fresh folder for each data row, so the count of four files below covers this row's
        // output alone.
        QTemporaryDir out(m_dir.filePath("outXXXXXX"));
        QVERIFY(out.isValid());
        const QString folder = out.path();
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, path), OpenResult::Opened);
        PageExtractParam param;
        param.pages = {0, 5};
        param.separate = true;
        param.folder = folder;
        // The second run finds both names taken and has to add "(1)", which needs three more
        // bytes. Two pages in two runs make four files.
        for (int run = 0; run < 2; ++run)
            QVERIFY(runExtract(controller, param).success);
        controller.release();

        QStringList names = QDir(folder).entryList(QDir::Files);
        std::sort(names.begin(), names.end());
        QCOMPARE(names.size(), 4);
        for (const QString &name : names) {
            QVERIFY2(QFile::encodeName(name).size() <= 255, qPrintable(name));
            QCOMPARE(pagesOf(folder + "/" + name), 1);
            const QString stem = name.left(name.indexOf(" page  "));
            // The stem must be a true beginning of the document's name. A cut through the middle
            // of a two-byte letter would leave a broken last character and fail here.
            QVERIFY2(!stem.isEmpty() && baseName.startsWith(stem), qPrintable(name));
        }
        const QString stem = names.first().left(names.first().indexOf(" page  "));
        // All four names have to share one stem, so the files with "(1)" are cut no shorter than
        // the others. They sort first because "(" comes before "." in character order.
        QCOMPARE(names, QStringList({stem + " page  1(1).pdf", stem + " page  1.pdf", stem + " page  6(1).pdf",
                                     stem + " page  6.pdf"}));
    }

    void oneFileNamedByValidatedPages_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("rangeText");
        QTest::addColumn<QString>("name");
        QTest::newRow("typed range") << QList<int>{1, 2, 3} << "2-4" << "report2-4 page.pdf";
        // The typed text must not reach the file name: indices 0 and 2 give "1,3", and the slashes
        // and dots are dropped. The row above could not show this, as its text equals the name
        // built from its pages.
        QTest::newRow("path in the range text") << QList<int>{0, 2} << "/../../x" << "report1,3 page.pdf";
        // "All" does not appear in the name either; index 5 alone gives "6".
        QTest::newRow("single page") << QList<int>{5} << "All" << "report6 page.pdf";
    }

    void oneFileNamedByValidatedPages()
    {
        QFETCH(QList<int>, pages);
        QFETCH(QString, rangeText);
        QFETCH(QString, name);
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_path), OpenResult::Opened);
        PageExtractParam param;
        param.pages = pages;
        param.rangeText = rangeText;
        const DocExtractRspParam rsp = runExtract(controller, param);
        QVERIFY(rsp.success);
        QCOMPARE(rsp.path, m_tempDir + name);
        QCOMPARE(pagesOf(rsp.path), int(pages.size()));
        // Writing into the temp folder must not turn the open document itself into a temp file.
        QVERIFY(controller.isTempFile() == false);
        controller.release();
    }

    void restoredCopyNamedAfterItsFile_data()
    {
        QTest::addColumn<bool>("separate");
        QTest::addColumn<QString>("name");
        QTest::newRow("separate files") << true << "report page  2.pdf";
        QTest::newRow("one file") << false << "report2-3 page.pdf";
    }

    // A tab restored after a crash works on the auto-save copy, whose own name is only a prefix and a key.
    void restoredCopyNamedAfterItsFile()
    {
        QFETCH(bool, separate);
        QFETCH(QString, name);
        ToolUtil::mkPrivatePath(PdfCommon::TempDir());
        const QString autoCopy = PdfCommon::PrefixFilePath(m_path, PdfCommon::AutoSavePrefix);
        // QFile::copy refuses to replace an existing file, so a copy left by an interrupted run
        // would make the next line fail.
        QFile::remove(autoCopy);
        QVERIFY(QFile::copy(m_path, autoCopy));
        const QString folder = m_dir.filePath("restored");
        QVERIFY(QDir().mkpath(folder));
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, autoCopy), OpenResult::Opened);
        PageExtractParam param;
        // Index 1 alone gives "report page  2.pdf", and indices 1 and 2 together give "report2-3
        // page.pdf". Neither may carry the auto-save prefix.
        param.pages = separate ? QList<int>{1} : QList<int>{1, 2};
        param.separate = separate;
        param.folder = folder;
        const DocExtractRspParam rsp = runExtract(controller, param);
        QVERIFY(rsp.success);
        if (separate)
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        else
            QCOMPARE(rsp.path, m_tempDir + name);
        QCOMPARE(pagesOf(separate ? folder + "/" + name : rsp.path), int(param.pages.size()));
        controller.release();
        QFile::remove(autoCopy);
    }

    // What the view shows goes out: a text edit not yet saved is in the extracted page.
    void unsavedTextEditsGoOut()
    {
        const QString path =
            PdfFixtures::writePages(m_dir.path(), QStringLiteral("edited.pdf"), PdfFixtures::knownTextPages(3));
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, path), OpenResult::Opened);
        // The edit is made in the open document only and nothing is saved, so the typed word can
        // reach the output only from memory.
        QVERIFY(typeIntoFirstParagraph(controller.doc(), 1, "Typed "));
        PageExtractParam param;
        param.pages = {1, 2};
        const DocExtractRspParam rsp = runExtract(controller, param);
        QVERIFY(rsp.success);
        QProcess text;
        // The edited page, index 1, becomes the first page of the new file, so "-l 1" limits the
        // text to it and "-" sends it to standard output. The pdftotext program has to be
        // installed, or the wait below fails.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("1"), rsp.path,
                                                 QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString first = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        QVERIFY2(first.startsWith(QStringLiteral("Typed Alpha beta gamma P1")), qPrintable(first));
        controller.release();
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<bool>("separate");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<bool>("badFolder");
        // The folder is placed beneath the PDF itself; a regular file cannot hold a directory, so
        // the path can never be created.
        QTest::newRow("folder under a regular file") << true << QList<int>{0} << true;
        // Six pages end at index 5, so 6 is one too far. The valid page 0 beside it does not save
        // the request, which is refused as a whole.
        QTest::newRow("page out of range") << false << QList<int>{0, 6} << false;
        QTest::newRow("no pages") << false << QList<int>{} << false;
    }

    void failuresAreReported()
    {
        QFETCH(bool, separate);
        QFETCH(QList<int>, pages);
        QFETCH(bool, badFolder);
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_path), OpenResult::Opened);
        PageExtractParam param;
        param.pages = pages;
        param.separate = separate;
        param.folder = badFolder ? m_path + "/folder" : m_dir.path();
        const DocExtractRspParam rsp = runExtract(controller, param);
        QVERIFY(!rsp.success);
        controller.release();
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
VYX_TEST_MAIN(tst_DocExtractTask)
#include "tst_pageextracttask.moc"
