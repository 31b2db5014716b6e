#include "enginetest.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/documentmemory.h>
#include <pdfengine/documentsave.h>
#include <pdfengine/iannot.h>
#include <pdfengine/ipage.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTest;

class tst_Document : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void openResults_data();
    void openResults();
    void childrenInheritNoOpenFile_data();
    void childrenInheritNoOpenFile();
    void ownerRestricted();
    void logFolderIsPrivate();
    void pageSizes();
    void userUnit_data();
    void userUnit();
    void pageInfos_data();
    void pageInfos();
    void pageInfoRanges_data();
    void pageInfoRanges();
    void claimedPageCounts_data();
    void claimedPageCounts();
    void lyingPageTrees_data();
    void lyingPageTrees();
    void soundPageTreeSavedAsItWas();
    void releasedPagesFreeTheirObjects();
    void changedDocumentKeepsItsObjects();
    void olderParsedObjectsGoOneDropLate();

private:
    QTemporaryDir m_dir;
};

void tst_Document::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VYX_SetLogPath(m_dir.filePath(QStringLiteral("log")).toUtf8().constData());
    QVERIFY(VYX_Init());
}

void tst_Document::cleanupTestCase()
{
    VYX_UnInit();
}

void tst_Document::openResults_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("pages");

    using namespace PdfFixtures;
    const QString dir = m_dir.path();
    const QString plain = writePages(dir, QStringLiteral("plain.pdf"), numberedPages(3));
    Security user;
    user.userPassword = QStringLiteral("user");
    user.ownerPassword = QStringLiteral("owner");
    const QString locked = writeEncrypted(dir, QStringLiteral("locked.pdf"), numberedPages(2), user);
    QVERIFY(!plain.isEmpty() && !locked.isEmpty());

    QTest::newRow("plain file") << plain << QByteArray() << int(VYX_OPEN_OK) << 3;
    QTest::newRow("user password missing") << locked << QByteArray() << int(VYX_OPEN_PASSWORD) << 0;
    QTest::newRow("wrong password") << locked << QByteArray("nope") << int(VYX_OPEN_PASSWORD) << 0;
    QTest::newRow("user password") << locked << QByteArray("user") << int(VYX_OPEN_OK) << 2;
    QTest::newRow("owner password opens too") << locked << QByteArray("owner") << int(VYX_OPEN_OK) << 2;
    QTest::newRow("truncated file") << writeTruncated(plain, dir, QStringLiteral("truncated.pdf"), 0.6) << QByteArray()
                                    << int(VYX_OPEN_OK) << 3;
    QTest::newRow("cut in the header") << writeTruncated(plain, dir, QStringLiteral("stub.pdf"), 0.02) << QByteArray()
                                       << int(VYX_OPEN_DAMAGED) << 0;
    QTest::newRow("garbage after a header")
        << writeGarbage(dir, QStringLiteral("garbage.pdf"), 4096) << QByteArray() << int(VYX_OPEN_DAMAGED) << 0;
    QTest::newRow("not a PDF") << writeNonPdf(dir, QStringLiteral("text.pdf")) << QByteArray() << int(VYX_OPEN_DAMAGED)
                               << 0;
    QTest::newRow("missing file") << dir + QStringLiteral("/none.pdf") << QByteArray() << int(VYX_OPEN_UNREADABLE) << 0;
    QVERIFY(QDir(dir).mkpath(QStringLiteral("folder.pdf")));
    QTest::newRow("folder named like a PDF")
        << dir + QStringLiteral("/folder.pdf") << QByteArray() << int(VYX_OPEN_UNREADABLE) << 0;
    QTest::newRow("certificate security")
        << writeRaw(dir, QStringLiteral("pubsec.pdf"),
                    {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                     "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /Length 128 /Recipients [<00>] >>"},
                    "/Root 1 0 R /Encrypt 4 0 R /ID [<0011> <0011>]")
        << QByteArray() << int(VYX_OPEN_CERTIFICATE) << 0;
    QTest::newRow("unknown security handler")
        << writeRaw(dir, QStringLiteral("custom.pdf"),
                    {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                     "<< /Filter /Acme.Secure /V 2 /Length 128 >>"},
                    "/Root 1 0 R /Encrypt 4 0 R /ID [<0011> <0011>]")
        << QByteArray() << int(VYX_OPEN_DAMAGED) << 0;
    QTest::newRow("page count that lies")
        << writeRaw(dir, QStringLiteral("lying.pdf"),
                    {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
                    "/Root 1 0 R")
        << QByteArray() << int(VYX_OPEN_OK) << 1;
    QTest::newRow("no page at all") << writeRaw(dir, QStringLiteral("nopage.pdf"),
                                                {"<< /Type /Catalog /Pages 2 0 R >>",
                                                 "<< /Type /Pages /Kids [] /Count 5 >>"},
                                                "/Root 1 0 R")
                                    << QByteArray() << int(VYX_OPEN_DAMAGED) << 0;
}

void tst_Document::openResults()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, password);
    QFETCH(int, result);
    QFETCH(int, pages);
    QVERIFY(!file.isEmpty());
    int code = -1;
    DocumentPtr doc = openDocument(file, password, &code);
    QCOMPARE(code, result);
    QCOMPARE(doc->isOpened(), result == VYX_OPEN_OK);
    if (result == VYX_OPEN_OK) {
        QCOMPARE(doc->getPageCount(), pages);
        for (int i = 0; i < pages; ++i)
            QVERIFY(doc->pageAt(i));
        QVERIFY(!doc->pageAt(-1));
        QVERIFY(!doc->pageAt(pages));
    }
}

void tst_Document::childrenInheritNoOpenFile_data()
{
    QTest::addColumn<int>("flags");
    QTest::newRow("the file itself") << 0;
    QTest::newRow("a private copy") << int(VYX_OPEN_SNAPSHOT);
}

// A program started while a document is open (a worker, the file manager that shows a folder) gets no descriptor
// of its file: it would keep the file, a closed document's deleted copy too, on disk and readable while it runs.
void tst_Document::childrenInheritNoOpenFile()
{
    QFETCH(int, flags);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = VYX_SnapshotFolder();
    VYX_SetSnapshotFolder(dir.path());
    const QString file = PdfFixtures::writePages(dir.path(), QStringLiteral("open.pdf"), PdfFixtures::numberedPages(3));
    DocumentPtr doc(VYX_CreateDocument());
    const int opened = doc->open(file.toUtf8().constData(), flags);
    VYX_SetSnapshotFolder(folder);
    QCOMPARE(opened, int(VYX_OPEN_OK));
    IPage *page = doc->pageAt(2);
    QVERIFY(page && page->parse());
    const QString seen = childDescriptors();
    QVERIFY(seen.contains(QLatin1String(" -> ")));
    QVERIFY2(!seen.contains(dir.path()), qPrintable(seen));
}

void tst_Document::logFolderIsPrivate()
{
    // The engine log names the user's files: the folder it makes for it is the user's alone.
    const QString folder = m_dir.filePath(QStringLiteral("private/log"));
    VYX_SetLogPath(folder.toUtf8().constData());
    VYX_SetLogPath(m_dir.filePath(QStringLiteral("log")).toUtf8().constData());
    constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString &made : {m_dir.filePath(QStringLiteral("private")), folder}) {
        QVERIFY(QFileInfo(made).isDir());
        QCOMPARE(QFile::permissions(made) & kOthers, QFileDevice::Permissions());
    }
}

void tst_Document::ownerRestricted()
{
    using namespace PdfFixtures;
    Security security;
    security.ownerPassword = QStringLiteral("ownér");
    security.permissions = -4 & ~(0x8 | 0x10); // no changes, no copying
    const QString file = writeEncrypted(m_dir.path(), QStringLiteral("restricted.pdf"), numberedPages(1), security);
    QVERIFY(!file.isEmpty());

    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    QVERIFY(!doc->hasFullAccess());
    const quint32 p = doc->getPermissions();
    QVERIFY(!(p & 0x8));
    QVERIFY(!(p & 0x10));
    QVERIFY(p & 0x4);

    const QByteArray wrong("wrong");
    QCOMPARE(doc->checkPermissionPassword(wrong.constData(), wrong.size(), 1), 0);
    QVERIFY(!doc->hasFullAccess());
    const QByteArray owner = security.ownerPassword.toUtf8();
    QCOMPARE(doc->checkPermissionPassword(owner.constData(), owner.size(), 1), 1);
    QVERIFY(doc->hasFullAccess());
    // The content still decrypts after the failed attempt.
    QVERIFY(doc->pageAt(0)->parse());

    DocumentPtr byOwner = openDocument(file, owner, &code);
    QCOMPARE(code, 0);
    QVERIFY(byOwner->hasFullAccess());

    DocumentPtr plain = openDocument(writePages(m_dir.path(), QStringLiteral("open.pdf"), numberedPages(1)), {}, &code);
    QVERIFY(plain->hasFullAccess());
    QCOMPARE(plain->getVersion() >= 14, true);
}

void tst_Document::pageSizes()
{
    using namespace PdfFixtures;
    QList<PageSpec> pages = numberedPages(2);
    pages[1].size = QSizeF(300, 500);
    pages[1].rotation = 90;
    int code = -1;
    DocumentPtr doc = openDocument(writePages(m_dir.path(), QStringLiteral("sizes.pdf"), pages), {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(doc->pageAt(0)->width(), 612.0f);
    QCOMPARE(doc->pageAt(0)->height(), 792.0f);
    QCOMPARE(doc->pageAt(1)->width(), 500.0f);
    QCOMPARE(doc->pageAt(1)->height(), 300.0f);
    QCOMPARE(doc->pageAt(1)->getRotation(), 1);
    QVERIFY(!doc->pageAt(0)->isParsed());
}

void tst_Document::userUnit_data()
{
    QTest::addColumn<QByteArray>("pageTreeEntries");
    QTest::addColumn<QByteArray>("pageEntries");
    QTest::addColumn<float>("unit");
    // Whether the page's size in points is its box times that unit; MuPDF scales by values that are no unit too.
    QTest::addColumn<bool>("sizeFollows");

    QTest::newRow("none") << QByteArray() << QByteArray() << 1.0f << true;
    QTest::newRow("two") << QByteArray() << QByteArray("/UserUnit 2") << 2.0f << true;
    QTest::newRow("a fraction") << QByteArray() << QByteArray("/UserUnit 0.5") << 0.5f << true;
    QTest::newRow("zero") << QByteArray() << QByteArray("/UserUnit 0") << 1.0f << false;
    QTest::newRow("negative") << QByteArray() << QByteArray("/UserUnit -3") << 1.0f << false;
    QTest::newRow("not a number") << QByteArray() << QByteArray("/UserUnit /Big") << 1.0f << true;
    QTest::newRow("on the page tree only") << QByteArray("/UserUnit 4") << QByteArray() << 1.0f << true;
}

void tst_Document::userUnit()
{
    QFETCH(QByteArray, pageTreeEntries);
    QFETCH(QByteArray, pageEntries);
    QFETCH(float, unit);
    QFETCH(bool, sizeFollows);
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("unit-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pageTreeEntries + " >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] " + pageEntries + " >>"},
        "/Root 1 0 R");
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    IPage *page = doc->pageAt(0);
    QCOMPARE(page->getUserUnit(), unit);
    if (sizeFollows) {
        QCOMPARE(page->width(), 100.0f * unit);
        QCOMPARE(page->height(), 200.0f * unit);
    }
    QVERIFY(!page->isParsed());
}

namespace {

QString rectText(const PDSDK_FloatRect &r)
{
    return QStringLiteral("%1 %2 %3 %4").arg(r.x1).arg(r.y1).arg(r.x2).arg(r.y2);
}

// A page tree of the objects given, after the catalog (object 1, whose /Pages is object 2).
QString writeTree(const QString &dir, const QString &name, const QList<QByteArray> &objects)
{
    return PdfFixtures::writeRaw(dir, name, QList<QByteArray>{"<< /Type /Catalog /Pages 2 0 R >>"} + objects,
                                 "/Root 1 0 R");
}

} // namespace

void tst_Document::pageInfos_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QSizeF>>("sizes");
    QTest::addColumn<QList<int>>("rotations");
    QTest::addColumn<QList<double>>("userUnits"); // empty: all 1

    using namespace PdfFixtures;
    const QString dir = m_dir.path();
    QList<PageSpec> written = numberedPages(3);
    written[1].size = QSizeF(300, 500);
    written[1].rotation = 90;
    written[2].rotation = 180;
    QTest::newRow("flat tree written by MuPDF")
        << writePages(dir, QStringLiteral("flat.pdf"), written)
        << QList<QSizeF>{{612, 792}, {500, 300}, {612, 792}} << QList<int>{0, 1, 2} << QList<double>();
    QTest::newRow("media box and rotation inherited from the root")
        << writeTree(dir, QStringLiteral("root.pdf"),
                     {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 400 600] /Rotate 90 >>",
                      "<< /Type /Page /Parent 2 0 R >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Rotate 0 >>",
                      "<< /Type /Page /Parent 2 0 R /CropBox [50 50 250 450] >>"})
        << QList<QSizeF>{{600, 400}, {200, 300}, {400, 200}} << QList<int>{1, 0, 1} << QList<double>();
    QTest::newRow("boxes and rotation inherited from a middle node")
        << writeTree(dir, QStringLiteral("middle.pdf"),
                     {"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /MediaBox [0 0 500 500] >>",
                      "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 300 400] "
                      "/CropBox [0 0 300 200] /Rotate 180 >>",
                      "<< /Type /Page /Parent 3 0 R >>",
                      "<< /Type /Page /Parent 3 0 R /Rotate 270 /CropBox [10 10 110 60] >>",
                      "<< /Type /Page /Parent 2 0 R >>"})
        << QList<QSizeF>{{300, 200}, {50, 100}, {500, 500}} << QList<int>{2, 3, 0} << QList<double>();
    QTest::newRow("odd rotations and user units")
        << writeTree(dir, QStringLiteral("odd.pdf"),
                     {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 100 200] >>",
                      "<< /Type /Page /Parent 2 0 R /Rotate -90 >>",
                      "<< /Type /Page /Parent 2 0 R /Rotate 450 >>",
                      "<< /Type /Page /Parent 2 0 R /UserUnit 2 >>",
                      "<< /Type /Page /Parent 2 0 R /UserUnit (big) >>"})
        << QList<QSizeF>{{200, 100}, {200, 100}, {200, 400}, {100, 200}} << QList<int>{3, 1, 0, 0}
        << QList<double>{1, 1, 2, 1};
    // A rotation between quarter turns goes to the nearest, as the renderer draws it.
    QTest::newRow("rotations between quarter turns")
        << writeTree(dir, QStringLiteral("between.pdf"),
                     {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 100 200] >>",
                      "<< /Type /Page /Parent 2 0 R /Rotate 45 >>", "<< /Type /Page /Parent 2 0 R /Rotate 135 >>",
                      "<< /Type /Page /Parent 2 0 R /Rotate -45 >>", "<< /Type /Page /Parent 2 0 R /Rotate 314 >>"})
        << QList<QSizeF>{{200, 100}, {100, 200}, {100, 200}, {200, 100}} << QList<int>{1, 2, 0, 3} << QList<double>();
    QTest::newRow("page count that lies")
        << writeTree(dir, QStringLiteral("lies.pdf"),
                     {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 /MediaBox [0 0 100 100] >>",
                      "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 80] >>"})
        << QList<QSizeF>{{100, 100}, {50, 80}} << QList<int>{0, 0} << QList<double>();
    // Look-up by index trusts the middle node's count and cannot reach the last page: the tree's counts are mended,
    // and every page is found with what it inherits.
    QTest::newRow("middle node count that lies")
        << writeTree(dir, QStringLiteral("middlelies.pdf"),
                     {"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>",
                      "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 5 /MediaBox [0 0 70 90] >>",
                      "<< /Type /Page /Parent 3 0 R >>", "<< /Type /Page /Parent 3 0 R /Rotate 90 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"})
        << QList<QSizeF>{{70, 90}, {90, 70}, {10, 10}} << QList<int>{0, 1, 0} << QList<double>();
    // Counts that add up at the root but not below it, off the path to the last page, are not seen at open (that
    // would read every node): the look-up by index finds no page 2 and finds the page that a walk would number 2 as
    // page 3; the page after it it never finds.
    QTest::newRow("node counts that lie but add up")
        << writeTree(dir, QStringLiteral("addup.pdf"),
                     {"<< /Type /Pages /Kids [3 0 R 5 0 R 6 0 R] /Count 3 >>",
                      "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 2 >>",
                      "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 11 11] >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 22 22] >>",
                      "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 0 >>",
                      "<< /Type /Page /Parent 6 0 R /MediaBox [0 0 33 33] >>"})
        << QList<QSizeF>{{11, 11}, {}, {22, 22}} << QList<int>{0, 0, 0} << QList<double>();
    QTest::newRow("kids without a type or of another type")
        << writeTree(dir, QStringLiteral("untyped.pdf"),
                     {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 30 40] >>",
                      "<< /Parent 2 0 R /MediaBox [0 0 60 40] >>",
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"})
        << QList<QSizeF>{{30, 40}, {60, 40}, {612, 792}} << QList<int>{0, 0, 0} << QList<double>();
    QTest::newRow("page tree inside itself")
        << writeTree(dir, QStringLiteral("cycle.pdf"),
                     {"<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 /MediaBox [0 0 80 80] >>",
                      "<< /Type /Page /Parent 2 0 R >>"})
        << QList<QSizeF>{{80, 80}} << QList<int>{0} << QList<double>();
    // MuPDF's look-up goes through a node again for a null entry, without end when the node is no object of its own.
    QTest::newRow("null entry in a node that is no object")
        << writeTree(dir, QStringLiteral("direct-null.pdf"),
                     {"<< /Type /Pages /Kids [3 0 R << /Type /Pages /Kids [null] /Count 1 >>] /Count 2 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 30 40] >>"})
        << QList<QSizeF>{{30, 40}} << QList<int>{0} << QList<double>();
    QTest::newRow("null entry before the last page")
        << writeTree(dir, QStringLiteral("direct-null-first.pdf"),
                     {"<< /Type /Pages /Kids [<< /Type /Pages /Kids [null] /Count 1 >> 3 0 R] /Count 2 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 30 40] >>"})
        << QList<QSizeF>{{}, {30, 40}} << QList<int>{0, 0} << QList<double>();
}

// The sizes of every page at once, without interpreting any, equal to what each page answers on its own, also for
// page trees that a plain walk would read differently from MuPDF's look-up by index. An empty size stands for an
// index that has no page.
void tst_Document::pageInfos()
{
    QFETCH(QString, file);
    QFETCH(QList<QSizeF>, sizes);
    QFETCH(QList<int>, rotations);
    QFETCH(QList<double>, userUnits);
    QVERIFY(!file.isEmpty());
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(doc->getPageCount(), int(sizes.size()));

    // First before any page object exists, then again once they all do.
    for (int round = 0; round < 2; ++round) {
        const QList<PDSDK_PageInfo> infos = doc->getPageInfos();
        QCOMPARE(infos.size(), sizes.size());
        for (int i = 0; i < infos.size(); ++i) {
            const PDSDK_PageInfo &info = infos.at(i);
            IPage *page = doc->pageAt(i);
            if (sizes.at(i).isEmpty()) {
                QVERIFY(!page);
                QCOMPARE(QSizeF(info.width, info.height), QSizeF(0, 0));
                continue;
            }
            QVERIFY(page);
            QVERIFY(!page->isParsed());
            QCOMPARE(QSizeF(info.width, info.height), sizes.at(i));
            QCOMPARE(info.rotation, rotations.at(i));
            QCOMPARE(double(info.userUnit), userUnits.isEmpty() ? 1.0 : userUnits.at(i));
            QCOMPARE(info.width, page->width());
            QCOMPARE(info.height, page->height());
            QCOMPARE(info.rotation, page->getRotation());
            QCOMPARE(rectText(info.mediaBox), rectText(page->getMediaBox()));
            QCOMPARE(rectText(info.cropBox), rectText(page->getCropBox()));
        }
    }
    doc->close();
    QVERIFY(doc->getPageInfos().isEmpty());
}

void tst_Document::pageInfoRanges_data()
{
    pageInfos_data();
}

// A run of pages read first, by a document that has read no other page (its walk skips the subtrees before the
// run by their counts), answers as the whole list does, also for trees whose counts lie; and so does every page
// made afterwards.
void tst_Document::pageInfoRanges()
{
    QFETCH(QString, file);
    QFETCH(QList<QSizeF>, sizes);
    QVERIFY(!file.isEmpty());
    const int count = int(sizes.size());
    for (int first = 0; first < count; ++first) {
        for (const int length : {1, count - first}) {
            int code = -1;
            DocumentPtr doc = openDocument(file, {}, &code);
            QCOMPARE(code, 0);
            const QList<PDSDK_PageInfo> infos = doc->getPageInfos(first, length);
            QCOMPARE(infos.size(), length);
            for (int i = 0; i < length; ++i) {
                const QSizeF expected = sizes.at(first + i).isEmpty() ? QSizeF(0, 0) : sizes.at(first + i);
                QCOMPARE(QSizeF(infos.at(i).width, infos.at(i).height), expected);
            }
            for (int i = 0; i < count; ++i) {
                IPage *page = doc->pageAt(i);
                QCOMPARE(page ? QSizeF(page->width(), page->height()) : QSizeF(0, 0),
                         sizes.at(i).isEmpty() ? QSizeF(0, 0) : sizes.at(i));
            }
        }
    }
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QVERIFY(doc->getPageInfos(count, 1).isEmpty());
    QVERIFY(doc->getPageInfos(-1, 2).isEmpty());
    QCOMPARE(doc->getPageInfos(count - 1, 5).size(), 1);
}

void tst_Document::claimedPageCounts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("pages"); // -1: at least one, no more than the file has bytes

    const QString dir = m_dir.path();
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>";
    QTest::newRow("two billion pages claimed, one there")
        << writeTree(dir, QStringLiteral("claims2e9.pdf"), {"<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>", page})
        << 1;
    QTest::newRow("a hundred million pages claimed, one there")
        << writeTree(dir, QStringLiteral("claims1e8.pdf"), {"<< /Type /Pages /Kids [3 0 R] /Count 100000000 >>", page})
        << 1;
    // Every node's two kids are the same node: 31 objects that MuPDF's look-up by index reads as 2^30 pages.
    QList<QByteArray> shared;
    const int levels = 30;
    for (int level = levels; level > 0; --level) {
        const QByteArray kid = QByteArray::number(levels - level + 3) + " 0 R";
        shared << "<< /Type /Pages /Kids [" + kid + ' ' + kid + "] /Count " + QByteArray::number(1 << level) + " >>";
    }
    shared << "<< /Type /Page /MediaBox [0 0 100 100] >>";
    QTest::newRow("a billion pages from shared subtrees") << writeTree(dir, QStringLiteral("shared.pdf"), shared) << -1;
}

// A page count that the file claims but cannot hold reserves no memory for it: the file opens (in a process of its
// own whose address space is limited, so that a reservation fails there instead of taking this machine's memory)
// with the pages it has, and opening it and reading every page's geometry grows the address space by little.
void tst_Document::claimedPageCounts()
{
    QFETCH(QString, file);
    QFETCH(int, pages);
    QVERIFY(!file.isEmpty());
    QProcess probe;
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/engine_memprobe"),
                {file, QStringLiteral("1024")});
    QVERIFY(probe.waitForFinished(120000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    const QList<QByteArray> words = probe.readAllStandardOutput().simplified().split(' ');
    QCOMPARE(words.size(), 6);
    QCOMPARE(words.at(1).toInt(), int(VYX_OPEN_OK));
    const int found = words.at(3).toInt();
    if (pages >= 0)
        QCOMPARE(found, pages);
    else
        QVERIFY2(found >= 1 && found <= QFileInfo(file).size(), words.at(3).constData());
    const qint64 grownKiB = words.at(5).toLongLong();
    QVERIFY2(grownKiB < 64 * 1024, qPrintable(QStringLiteral("address space grew by %1 KiB").arg(grownKiB)));
}

VYX_TEST_GUILESS_MAIN(tst_Document)
namespace {

int saveIncrementally(IDocument *doc, const QString &path)
{
    IDocumentSave *saver = VYX_CreateDocumentSave();
    const int result =
        saver->init(doc, VYX_SAVE_INCREMENTAL) ? saver->save(path.toUtf8().constData(), nullptr, nullptr) : 0;
    saver->release();
    return result;
}

QString annotatedPages(const QString &dir, const QString &name)
{
    using namespace PdfFixtures;
    AnnotationEntry note;
    note.page = 0;
    note.subtype = "Square";
    note.rect = QRectF(100, 100, 200, 200);
    note.contents = QStringLiteral("Before");
    return writeWithAnnotations(dir, name, knownTextPages(4), {note});
}

} // namespace

// What released pages read stays in the document until the objects are dropped; the pages read them again and show
// the same after that, and an annotation changed after the drop is saved.
void tst_Document::releasedPagesFreeTheirObjects()
{
    const QString path = annotatedPages(m_dir.path(), QStringLiteral("released.pdf"));
    const QString saved = m_dir.filePath(QStringLiteral("released-saved.pdf"));
    {
        DocumentPtr doc = openDocument(path);
        QVERIFY(doc->isOpened());
        QList<QImage> before;
        for (int i = 0; i < doc->getPageCount(); ++i) {
            IPage *page = doc->pageAt(i);
            QVERIFY(page->parse());
            before << render(page, 1.0, false);
            page->release();
        }
        QVERIFY(VYX_ReleaseParsedObjects(doc.get()) > 0);
        // Nothing read since: nothing more to drop.
        QCOMPARE(VYX_ReleaseParsedObjects(doc.get()), 0);
        for (int i = 0; i < doc->getPageCount(); ++i) {
            IPage *page = doc->pageAt(i);
            QVERIFY(page->parse());
            QCOMPARE(render(page, 1.0, false), before.at(i));
        }
        IAnnotList *list = doc->pageAt(0)->getAnnotList();
        QVERIFY(list);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->getAt(0)->getContents(), QByteArray("Before"));
        QVERIFY(list->getAt(0)->setContents("After", 0));
        QCOMPARE(saveIncrementally(doc.get(), saved), 1);
    }
    DocumentPtr doc = openDocument(saved);
    QVERIFY(doc->isOpened());
    QCOMPARE(doc->getPageCount(), 4);
    IAnnotList *list = doc->pageAt(0)->getAnnotList();
    QVERIFY(list);
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->getAt(0)->getContents(), QByteArray("After"));
}

// A change only memory holds (before or after a save) is never dropped.
void tst_Document::changedDocumentKeepsItsObjects()
{
    const QString path = annotatedPages(m_dir.path(), QStringLiteral("changed.pdf"));
    const QString saved = m_dir.filePath(QStringLiteral("changed-saved.pdf"));
    DocumentPtr doc = openDocument(path);
    QVERIFY(doc->isOpened());
    QVERIFY(doc->setTitle("Changed title"));
    IPage *page = doc->pageAt(1);
    QVERIFY(page->parse());
    page->release();
    QCOMPARE(VYX_ReleaseParsedObjects(doc.get()), 0);
    QCOMPARE(doc->getTitle(), QByteArray("Changed title"));
    QCOMPARE(saveIncrementally(doc.get(), saved), 1);
    QCOMPARE(VYX_ReleaseParsedObjects(doc.get()), 0);
    QCOMPARE(doc->getTitle(), QByteArray("Changed title"));
    QVERIFY(doc->setTitle("Second title"));
    QCOMPARE(saveIncrementally(doc.get(), saved), 1);
    DocumentPtr again = openDocument(saved);
    QVERIFY(again->isOpened());
    QCOMPARE(again->getTitle(), QByteArray("Second title"));
}

// A drop of the older objects takes only what was there at the previous one, so the page read since keeps its own;
// a page's objects read again after their drop stay through later such drops, until a drop of every object. Pages
// read again show the same.
void tst_Document::olderParsedObjectsGoOneDropLate()
{
    const QString path = annotatedPages(m_dir.path(), QStringLiteral("older.pdf"));
    DocumentPtr doc = openDocument(path);
    QVERIFY(doc->isOpened());
    QList<QImage> first;
    for (int i = 0; i < 2; ++i) {
        IPage *page = doc->pageAt(i);
        QVERIFY(page->parse());
        first << render(page, 1.0, false);
        page->release();
    }
    // What the open and the page list read is not looked at.
    VYX_ReleaseParsedObjects(doc.get());

    auto readPage = [&doc](int index) {
        IPage *page = doc->pageAt(index);
        const QImage image = page->parse() ? render(page, 1.0, false) : QImage();
        page->release();
        return image;
    };
    QCOMPARE(readPage(0), first.at(0));
    QCOMPARE(VYX_ReleaseOlderParsedObjects(doc.get()), 0); // the first page's objects are new: only marked
    QCOMPARE(readPage(1), first.at(1));
    QVERIFY(VYX_ReleaseOlderParsedObjects(doc.get()) > 0); // the first page's go, the second's are marked
    QVERIFY(VYX_ReleaseOlderParsedObjects(doc.get()) > 0); // the second's go
    QCOMPARE(VYX_ReleaseOlderParsedObjects(doc.get()), 0);

    QCOMPARE(readPage(0), first.at(0));
    QCOMPARE(VYX_ReleaseOlderParsedObjects(doc.get()), 0);
    QCOMPARE(VYX_ReleaseOlderParsedObjects(doc.get()), 0);
    QVERIFY(VYX_ReleaseParsedObjects(doc.get()) > 0);
    QCOMPARE(readPage(0), first.at(0));
}

#include "tst_document.moc"

void tst_Document::lyingPageTrees_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("pages");
    int n = 0;
    for (const PdfFixtures::PageTreeCase &tree : PdfFixtures::lyingPageTrees())
        QTest::newRow(tree.name) << PdfFixtures::writePageTree(m_dir.path(), QStringLiteral("tree%1.pdf").arg(++n),
                                                               tree.objects)
                                 << tree.pages;
}

// A tree whose /Count disagrees with its /Kids opens with the pages the walk finds, in its order; what the program
// writes of it, in an update or whole, carries the true counts for every other reader.
void tst_Document::lyingPageTrees()
{
    QFETCH(QString, file);
    QFETCH(int, pages);
    QVERIFY(!file.isEmpty());
    for (const int flags : {int(VYX_SAVE_INCREMENTAL), 0}) {
        int code = -1;
        DocumentPtr doc = openDocument(file, {}, &code);
        QCOMPARE(code, int(VYX_OPEN_OK));
        QCOMPARE(doc->getPageCount(), pages);
        const QList<PDSDK_PageInfo> infos = doc->getPageInfos();
        QCOMPARE(infos.size(), pages);
        for (int i = 0; i < pages; ++i) {
            QCOMPARE(int(infos.at(i).width), PdfFixtures::pageTreeWidth(i));
            QVERIFY(doc->pageAt(i));
            QCOMPARE(int(doc->pageAt(i)->width()), PdfFixtures::pageTreeWidth(i));
        }
        const QString saved = file + (flags ? QStringLiteral(".update.pdf") : QStringLiteral(".whole.pdf"));
        IDocumentSave *saver = VYX_CreateDocumentSave();
        QVERIFY(saver->init(doc.get(), flags));
        QCOMPARE(saver->save(saved.toUtf8().constData(), nullptr, nullptr), 1);
        saver->release();
        doc.reset();

        QCOMPARE(PdfFixtures::mutoolPageCount(saved), QByteArray::number(pages));
        QCOMPARE(PdfFixtures::qpdfProblems(saved), QString());
        DocumentPtr reopened = openDocument(saved, {}, &code);
        QCOMPARE(code, int(VYX_OPEN_OK));
        QCOMPARE(reopened->getPageCount(), pages);
        for (int i = 0; i < pages; ++i)
            QCOMPARE(int(reopened->pageAt(i)->width()), PdfFixtures::pageTreeWidth(i));
    }
}

// A tree that tells the truth is left as it is: an update of a document nobody changed adds nothing to the file.
void tst_Document::soundPageTreeSavedAsItWas()
{
    const QString file =
        writeTree(m_dir.path(), QStringLiteral("sound.pdf"),
                  {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
                   "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /MediaBox [0 0 100 100] >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] >>", "<< /Type /Page /Parent 3 0 R >>",
                   "<< /Type /Page /Parent 3 0 R >>"});
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, int(VYX_OPEN_OK));
    QCOMPARE(doc->getPageCount(), 3);
    const QString saved = m_dir.filePath(QStringLiteral("sound-saved.pdf"));
    QCOMPARE(saveIncrementally(doc.get(), saved), 1);
    QFile before(file);
    QFile after(saved);
    QVERIFY(before.open(QIODevice::ReadOnly) && after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before.readAll());
}
