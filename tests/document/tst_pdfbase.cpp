/*
 * Checks the PDFBase helpers for file names, Chinese text, rectangle conversion, character boxes
 * and fonts. The string helpers are run from data tables; the others work on small PDF files
 * written to a temporary folder and opened with the engine. The engine is started once before the
 * first case and shut down after the last, and the cases release their page texts and documents
 * before that. The system font case needs no document: it waits for a list that arrives later.
 */
#include "document/pdfbase.h"

#include "app/framework.h"
#include "app/singleton.h"

#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pdfengine/fontmapper.h>
#include <pdfengine/ipagetext.h>
#include <pdfengine/iparagraph.h>
#include <pdfengine/vyxengine.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class tst_PDFBase : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(VYX_Init());
        QVERIFY(m_dir.isValid());
    }

    void truncateFilePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("expected");
        // With ".pdf" this name has 200 characters. Cut to 155, it keeps its extension and the
        // first 155 - 4 = 151 letters.
        const QString longName = QString(196, QLatin1Char('a')) + ".pdf";
        const QString shortName = QString(151, QLatin1Char('b')) + ".pdf";
        // 151 letters and ".pdf" make exactly 155, the longest name that stays whole.
        QTest::newRow("short name kept") << "/tmp/x/" + shortName << 155 << "/tmp/x/" + shortName;
        QTest::newRow("long name cut") << "/tmp/x/" + longName << 155
                                       << "/tmp/x/" + QString(151, QLatin1Char('a')) + ".pdf";
        // The limit counts the file name alone: "n.pdf" has 5 characters and fits in 10, although
        // the folder is far longer.
        QTest::newRow("long folder untouched") << "/" + QString(300, QLatin1Char('d')) + "/n.pdf" << 10
                                               << "/" + QString(300, QLatin1Char('d')) + "/n.pdf";
    }
    void truncateFilePath()
    {
        QFETCH(QString, path);
        QFETCH(int, maxLength);
        QFETCH(QString, expected);
        const QString result = PDFBase::truncateFilePath(path, maxLength);
        QCOMPARE(result, expected);
        QVERIFY(QFileInfo(result).fileName().size() <= maxLength);
    }

    void containsChinese_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("CJK ideograph") << QString(QChar(0x4E2D)) << true;
        QTest::newRow("extension A") << QString(QChar(0x3400)) << true;
        // U+3000 lies below extension A, which starts at U+3400, and U+A000 in the next row comes
        // right after U+9FFF. The rows thus pin both ends of the accepted range.
        QTest::newRow("ideographic space") << QString(QChar(0x3000)) << false;
        QTest::newRow("Yi syllable") << QString(QChar(0xA000)) << false;
        QTest::newRow("empty") << QString() << false;
        // One ideograph among Latin letters is enough, and U+9FFF is the last code point of its
        // block.
        QTest::newRow("mixed") << QStringLiteral("abc") + QChar(0x9FFF) << true;
    }
    void containsChinese()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(PDFBase::containsChinese(text), expected);
    }

    void rectRoundTrip_data()
    {
        QTest::addColumn<int>("rotation");
        for (int rotation : {0, 90, 180, 270})
            QTest::addRow("rotation %d", rotation) << rotation;
    }
    void rectRoundTrip()
    {
        QFETCH(int, rotation);
        PdfFixtures::PageSpec spec;
        spec.rotation = rotation;
        const QString path = PdfFixtures::writePages(m_dir.path(), QStringLiteral("r%1.pdf").arg(rotation), {spec});
        IDocument *doc = VYX_CreateDocument();
        QCOMPARE(doc->open(path.toUtf8().constData(), 0), VYX_OPEN_OK);
        IPage *page = doc->pageAt(0);
        // The view is twice the page size and starts at a fractional point. The expected values
        // below count from 10 and 20, so the fraction of the origin is dropped.
        const QRectF viewRect(10.7, 20.2, page->width() * 2, page->height() * 2);

        const PDSDK_FloatRect pageRect{100, 200, 300, 350};
        const QRectF inView = PDFBase::transformRectToApp(page, pageRect, viewRect);
        const PDSDK_FloatRect back = PDFBase::transformRectToPdf(page, inView, viewRect);
        // The way back has to undo that shift as well, in each rotation. The tolerance covers
        // float rounding.
        QVERIFY(qAbs(back.x1 - 100) < 0.05f && qAbs(back.y1 - 200) < 0.05f);
        QVERIFY(qAbs(back.x2 - 300) < 0.05f && qAbs(back.y2 - 350) < 0.05f);
        if (rotation == 0) {
            // Twice the size: a 200 x 150 page rectangle, its top at 792 - 350 below the page top.
            QVERIFY(qAbs(inView.width() - 400) < 0.05 && qAbs(inView.height() - 300) < 0.05);
            // The page's y axis points up and the view's points down, so the top edge comes from
            // y2: 20 + (792 - 350) * 2 = 904. The left edge is 10 + 100 * 2 = 210.
            QVERIFY(qAbs(inView.top() - (20 + (792 - 350) * 2)) < 0.05);
            QVERIFY(qAbs(inView.left() - (10 + 100 * 2)) < 0.05);
        }

        if (rotation == 0) {
            // Unlike the pair of functions above, transformRect() does not restore the order of
            // the y values: 200 and 350 come back as 350 and 200.
            const PDSDK_FloatRect viewCorners = PDFBase::transformRect(page, pageRect, false, viewRect);
            const PDSDK_FloatRect pageAgain = PDFBase::transformRect(page, viewCorners, true, viewRect);
            // transformRect to the view swaps the y values so that the first corner is the top-left one.
            QVERIFY(qAbs(pageAgain.x1 - 100) < 0.05f && qAbs(pageAgain.y1 - 350) < 0.05f);
            QVERIFY(qAbs(pageAgain.x2 - 300) < 0.05f && qAbs(pageAgain.y2 - 200) < 0.05f);
        }
        doc->close();
        VYX_ReleaseDocument(doc);
    }

    void charBoxesAppend()
    {
        PdfFixtures::PageSpec spec;
        spec.lines = {"Hello world"};
        const QString path = PdfFixtures::writePages(m_dir.path(), "text.pdf", {spec});
        IDocument *doc = VYX_CreateDocument();
        QCOMPARE(doc->open(path.toUtf8().constData(), 0), VYX_OPEN_OK);
        IPageText *text = doc->pageAt(0)->getPageText();
        QVERIFY(text);
        text->parse();
        // The list starts with a box of its own, so that the test can tell appending from
        // replacing.
        QList<PDSDK_FloatRect> boxes{PDSDK_FloatRect{1, 2, 3, 4}};
        PDFBase::fitCharBoxsToLineBox(text, 0, 4, boxes);
        QVERIFY(boxes.size() >= 2);
        QCOMPARE(boxes.first().x2, 3.0f); // not cleared
        QVERIFY(boxes.at(1).x1 >= 71.0f && boxes.at(1).x2 > boxes.at(1).x1);
        // The text comes from a page of this document, so it is released before the document is
        // closed.
        text->release();
        doc->close();
        VYX_ReleaseDocument(doc);
    }

    void pdfFonts()
    {
        PdfFixtures::PageSpec spec;
        spec.lines = {"Some text"};
        const QString path = PdfFixtures::writePages(m_dir.path(), "fonts.pdf", {spec});
        IDocument *doc = VYX_CreateDocument();
        QCOMPARE(doc->open(path.toUtf8().constData(), 0), VYX_OPEN_OK);
        IFontMapper *mapper = VYX_GetFontMapper();
        // The mapper is prepared before its fonts are counted or looked up.
        mapper->prepare();
        QVERIFY(mapper->countFonts() > 0);
        PDFBase base;
        // A name the mapper does not know gets its first font.
        IParaFont *unknown = base.getPDFFont(doc, "No Such Family", 12.7f);
        QVERIFY(unknown);
        // Comparing pointers works because the mapper hands out the same font object for the same
        // document, index and size. The size asked for was 12.7 and the match is 12.0, so sizes
        // are cut to whole points, not rounded.
        QCOMPARE(unknown, mapper->getFont(doc, 0, 12.0f, 0, 0.0f));
        IParaFont *sans = base.getPDFFont(doc, "DejaVu Sans", 12.0f);
        QVERIFY(sans);
        QCOMPARE(QString::fromStdU32String(sans->getName()), QStringLiteral("DejaVu Sans"));

        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *para = layout->paragraph(0);
        const int sansIndex = mapper->findFont("DejaVu Sans", -1);
        // This overload returns an index into the mapper's fonts, not a font object. The size of
        // 99 has no effect on which index is found.
        QCOMPARE(base.getPDFFont(doc, para, "A", 0, "DejaVu Sans", 99.0f), sansIndex);
        const int cjk = base.getPDFFont(doc, para, QString(QChar(0x4E2D)), 0, "DejaVu Sans", 12.0f);
        QVERIFY(cjk >= 0);
        // Which font serves the ideograph depends on the fonts installed. If it is not the one
        // asked for, it must also carry another name, not be a second entry of the same family.
        if (cjk != sansIndex)
            QVERIFY(mapper->getFontName(cjk) != "DejaVu Sans");
        QVERIFY(base.quit());
        doc->close();
        VYX_ReleaseDocument(doc);
    }

    void systemFontsLoadOnTheirThread()
    {
        Singleton<Framework>::instance();
        // The test object is passed as parent but not taken as one. A QObject with a parent cannot
        // be moved to another thread, and the unique_ptr stays the sole owner.
        auto base = std::make_unique<PDFBase>(this);
        QVERIFY(!base->parent());
        // The list is empty until loading has finished. The macro keeps the event loop running
        // while it waits, for at most 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!base->getSystemFont().isEmpty(), 20000);
        QStringList fonts = base->getSystemFont();
        // removeDuplicates() returns how many entries it dropped, so 0 means that the list had no
        // repeats.
        QCOMPARE(fonts.removeDuplicates(), 0);
        QVERIFY(!fonts.contains(QString()));
        // quit() comes before the unique_ptr deletes the object and has to report success.
        QVERIFY(base->quit());
    }

    void cleanupTestCase() { VYX_UnInit(); }
};

VYX_TEST_GUILESS_MAIN(tst_PDFBase)
#include "tst_pdfbase.moc"
