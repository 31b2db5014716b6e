#include "enginetest.h"
#include "fixtures/pdffixtures.h"

#include <pdfengine/ipage.h>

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
    void ownerRestricted();
    void logFolderIsPrivate();
    void pageSizes();
    void userUnit_data();
    void userUnit();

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

QTEST_GUILESS_MAIN(tst_Document)
#include "tst_document.moc"
