#include "document/pdfpage.h"

#include "app/enginemutex.h"

#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/idocument.h>
#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/iparagraph.h>
#include <pdfengine/vyxengine.h>

#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

class tst_PDFPage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    IDocument *m_doc = nullptr;

    IPage *openPage(const QString &name, const PdfFixtures::PageSpec &spec)
    {
        if (m_doc)
            VYX_ReleaseDocument(m_doc);
        m_doc = VYX_CreateDocument();
        const QString path = PdfFixtures::writePages(m_dir.path(), name, {spec});
        if (path.isEmpty() || m_doc->open(path.toUtf8().constData(), 0) != VYX_OPEN_OK)
            return nullptr;
        return m_doc->pageAt(0);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(VYX_Init());
        QVERIFY(m_dir.isValid());
    }

    void cropBoxFallsBackToMediaBox()
    {
        PdfFixtures::PageSpec spec;
        IPage *engine = openPage("boxes.pdf", spec);
        QVERIFY(engine);
        PDFPage page(engine);
        const PDSDK_FloatRect media = page.mediaBox();
        QCOMPARE(media.x2, 612.0f);

        // Unset crop boxes: all zero, or only the second corner at the origin.
        for (const PDSDK_FloatRect unset : {PDSDK_FloatRect{0, 0, 0, 0}, PDSDK_FloatRect{10, 10, 0, 0}}) {
            page.setCropBox(unset);
            if (engine->getCropBox().x2 != 0.0f || engine->getCropBox().y2 != 0.0f)
                continue; // the engine refused the box: nothing to fall back from
            QCOMPARE(page.cropBox().x2, media.x2);
            QCOMPARE(page.cropBox().y2, media.y2);
        }
        page.setCropBox(PDSDK_FloatRect{10, 20, 300, 400});
        const PDSDK_FloatRect crop = page.cropBox();
        QCOMPARE(crop.x1, 10.0f);
        QCOMPARE(crop.y2, 400.0f);
    }

    void transformRoundTrip_data()
    {
        QTest::addColumn<int>("rotation");
        for (int rotation : {0, 90, 180, 270})
            QTest::addRow("rotation %d", rotation) << rotation;
    }
    void transformRoundTrip()
    {
        QFETCH(int, rotation);
        PdfFixtures::PageSpec spec;
        spec.rotation = rotation;
        IPage *engine = openPage(QStringLiteral("rot%1.pdf").arg(rotation), spec);
        QVERIFY(engine);
        PDFPage page(engine);
        page.setSize(engine->width() * 1.5, engine->height() * 1.5);

        PDSDK_FloatPoint point{100.0f, 700.0f};
        page.transformPoint(&point, false);
        // The view rectangle holds the point and the view's y axis points down.
        QVERIFY(point.x >= 0 && point.x <= page.width());
        QVERIFY(point.y >= 0 && point.y <= page.height());
        page.transformPoint(&point, true);
        QVERIFY(qAbs(point.x - 100.0f) < 0.01f);
        QVERIFY(qAbs(point.y - 700.0f) < 0.01f);

        // The top-left page corner of an unrotated page is the view origin.
        if (rotation == 0) {
            PDSDK_FloatPoint topLeft{0.0f, 792.0f};
            page.transformPoint(&topLeft, false);
            QVERIFY(qAbs(topLeft.x) < 0.01f && qAbs(topLeft.y) < 0.01f);
        }
    }

    void matrixUsesWholeViewSize()
    {
        PdfFixtures::PageSpec spec;
        IPage *engine = openPage("whole.pdf", spec);
        QVERIFY(engine);
        PDFPage page(engine);
        page.setSize(612.9, 792.9);
        PDSDK_FloatPoint corner{612.0f, 0.0f};
        page.transformPoint(&corner, false);
        // The device rectangle is 612 x 792, not 612.9 x 792.9.
        QVERIFY(qAbs(corner.x - 612.0f) < 0.01f);
        QVERIFY(qAbs(corner.y - 792.0f) < 0.01f);
    }

    void storeModifyOnlyWhenModified()
    {
        PdfFixtures::PageSpec spec;
        spec.lines = {"Hello"};
        IPage *engine = openPage("store.pdf", spec);
        QVERIFY(engine);
        PDFPage page(engine);
        page.storeModify();
        QVERIFY(!page.isModified());
        page.setModified(true);
        page.storeModify();
        QVERIFY(!page.isModified());
        QVERIFY(engine->isParsed());
    }

    void paragraphShare()
    {
        PdfFixtures::PageSpec spec;
        spec.lines = {"First paragraph", "", "", "Second paragraph"};
        IPage *engine = openPage("paragraphs.pdf", spec);
        QVERIFY(engine);
        PDFPage page(engine);
        PDSDK_FloatPoint where{400.0f, 300.0f};
        // Without a layout nothing is made, but the page counts as changed.
        QVERIFY(!page.newParagraph(&where, 6.0f, 8.0f));
        QVERIFY(page.isModified());
        page.setModified(false);
        QVERIFY(!page.getParagraph(&where));

        page.analyseParagraph();
        QVERIFY(page.layout());
        QVERIFY(!page.isParsed());
        page.reloadParagraph();
        QVERIFY(page.isParsed());
        QVERIFY(page.isModified());
        const QList<IParagraph *> paragraphs = page.getParagraphs();
        QCOMPARE(paragraphs.size(), 2);
        PDSDK_FloatPoint first{80.0f, 792.0f - 70.0f};
        QCOMPARE(page.getParagraph(&first), paragraphs.at(0));

        IParagraph *added = page.newParagraph(&where, 6.0f, 8.0f);
        QVERIFY(added);
        QCOMPARE(page.getParagraphs().size(), 3);
        QVERIFY(added->insertText(0, 0, 0xFF000000u, "Added", 0, 12.0f, 0, 0));

        IParaUndoItem *item = VYX_CreateParaUndoItem(0);
        page.deleteParagraph(nullptr, item);
        QCOMPARE(page.getParagraphs().size(), 3);
        QVERIFY(item->isEmpty());
        page.deleteParagraph(paragraphs.at(1), item);
        QCOMPARE(page.getParagraphs(), (QList<IParagraph *>{paragraphs.at(0), added}));
        QCOMPARE(page.layout()->count(), 2);

        // One write; a second store with nothing pending leaves the content as it is.
        QVERIFY(page.storeModify());
        QVERIFY(!page.isModified());
        const QString written = QString::fromStdU32String(added->getText(-1, -1));
        QCOMPARE(written, QStringLiteral("Added"));
        QVERIFY(page.storeModify());

        // A new wrapper of the reloaded engine page finds the same paragraphs, and the undo item still works.
        QVERIFY(engine->reload());
        PDFPage again(engine);
        again.analyseParagraph();
        again.reloadParagraph();
        QCOMPARE(again.getParagraphs(), (QList<IParagraph *>{paragraphs.at(0), added}));
        QVERIFY(item->undo(again.layout()));
        again.reloadParagraph();
        QCOMPARE(again.getParagraphs(), (QList<IParagraph *>{paragraphs.at(0), paragraphs.at(1), added}));
        item->release();
    }

    void failedStoreKeepsThePageModified()
    {
        PDFPage page(nullptr);
        page.setModified(true);
        QVERIFY(!page.storeModify());
        QVERIFY(page.isModified());
    }

    // Edit on a page whose content never ends (forms drawing forms) reads its paragraphs on the task thread under
    // the engine lock: the GUI thread waiting for the lock still gets it once the reading has had its grace, and the
    // page then offers no paragraphs.
    void paragraphsOfAPageThatNeverEndsGiveWay()
    {
        if (m_doc)
            VYX_ReleaseDocument(m_doc);
        m_doc = VYX_CreateDocument();
        const QString path = PdfFixtures::writeFormFanOut(m_dir.path(), QStringLiteral("fanout.pdf"), 40);
        QCOMPARE(m_doc->open(path.toUtf8().constData(), 0), VYX_OPEN_OK);
        PDFPage page(m_doc->pageAt(0));
        EngineMutex engine;
        QSemaphore holding;
        std::unique_ptr<QThread> reader(QThread::create([&] {
            QMutexLocker locker(&engine);
            holding.release();
            page.analyseParagraph();
            page.reloadParagraph();
        }));
        reader->start();
        holding.acquire();
        const bool gotIt = engine.tryLock(20000);
        if (gotIt)
            engine.unlock();
        reader->wait();
        QVERIFY(gotIt);
        QVERIFY(page.getParagraphs().isEmpty());
    }

    // Add Text on a slow page reads its paragraphs on the window's thread, under the engine lock, with nobody else
    // waiting: the window is the one waiting, so the reading gives way at its grace, and the new paragraph is made
    // without reading the page a second time.
    void paragraphsReadOnTheWindowsThreadGiveWay()
    {
        if (m_doc)
            VYX_ReleaseDocument(m_doc);
        m_doc = VYX_CreateDocument();
        // Ends, but only after seconds of forms.
        const QString path = PdfFixtures::writeFormFanOut(m_dir.path(), QStringLiteral("slow.pdf"), 19);
        QCOMPARE(m_doc->open(path.toUtf8().constData(), 0), VYX_OPEN_OK);
        PDFPage page(m_doc->pageAt(0));
        EngineMutex engine;
        const quint64 stops = VYX_LongWorkStops();
        IParagraph *added = nullptr;
        {
            QMutexLocker locker(&engine);
            page.analyseParagraph();
            PDSDK_FloatPoint point{50.0f, 150.0f};
            added = page.newParagraph(&point, 6.0f, 8.0f);
        }
        QCOMPARE(VYX_LongWorkStops(), stops + 1);
        QVERIFY(added);
    }

    void cleanupTestCase()
    {
        VYX_ReleaseDocument(m_doc);
        VYX_UnInit();
    }
};

VYX_TEST_GUILESS_MAIN(tst_PDFPage)
#include "tst_pdfpage.moc"
