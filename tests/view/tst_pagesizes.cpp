#include "support/testmain.h"
#include "viewtestsupport.h"
#include "support/testenv.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "view/pageitem.h"
#include "view/thumbgraphics.h"
#include "view/thumbnailitem.h"

#include "fixtures/pdffixtures.h"

#include <pagelayout/renderutil.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// A long document of pages of many sizes, shown before its pages' sizes are read: what the view and the thumbnails
// show of a page uses that page's own size, and the sizes coming in later do not move the page on screen.
class tst_PageSizes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        QVERIFY(m_dir.isValid());
        m_pages = PdfFixtures::numberedPages(kPages);
        // Every page differs from page 1 and from its neighbours.
        for (int i = 1; i < kPages; ++i)
            m_pages[i].size = QSizeF(400 + 3 * i, 500 + 40 * (i % 5));
        m_path = PdfFixtures::writePages(m_dir.path(), "sizes.pdf", m_pages);
        QVERIFY(!m_path.isEmpty());
    }

    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    // Going to page N before the background read: the pages on screen get their own sizes before they are laid
    // out and rendered, and the read that follows keeps page N where it is on screen.
    void goToPageBeforeTheRead()
    {
        QSharedPointer<DocBusinessController> controller = openController();
        QVERIFY(controller);
        QSharedPointer<DocumentView> view = loadedView(controller);
        showScrolling(view.data());
        const int n = 150;
        QVERIFY(!controller->doc()->getPage(n)->sizeKnown());

        view->setCurrentPage(n, false);
        QVERIFY(controller->doc()->getPage(n)->sizeKnown());
        QCOMPARE(view->getPageItem(n)->size(), own(n));
        // The layout holds the item's own size too: its scene rectangle is the page's.
        const QRectF laidOut = view->layout()->pageSceneRect(n);
        QCOMPARE(laidOut.size(), own(n));
        const int onScreenY = view->mapFromScene(laidOut.topLeft()).y();

        controller->startPageSizeRead();
        QTRY_COMPARE_WITH_TIMEOUT(controller->doc()->firstUnknownSize(0), -1, 30000);
        QCoreApplication::processEvents();
        for (int i = 0; i < kPages; ++i)
            QCOMPARE(view->getPageItem(i)->size(), own(i));
        // Every page above changed its size, and page N stays at its height on screen (across, the pages stay
        // centred on the widest).
        QCOMPARE(view->mapFromScene(view->layout()->pageSceneRect(n).topLeft()).y(), onScreenY);
        QCOMPARE(view->currentPage(), n);
        view.reset();
        controller->release();
    }

    // A long document's page items are made as they are needed: the pages on screen before they paint, the others
    // once page 1 has painted. An item made late takes the place and the visibility the layout gave the others.
    void itemsMadeAsNeeded()
    {
        QSharedPointer<DocBusinessController> controller = openController();
        QVERIFY(controller);
        QSharedPointer<DocumentView> view = loadedView(controller);
        QCOMPARE(view->pageCount(), kPages);
        QCOMPARE(view->madePageItemCount(), 0);
        showScrolling(view.data());
        view->requestShownPageImages();
        const int shown = view->madePageItemCount();
        QVERIFY2(shown >= 1 && shown < 10, qPrintable(QString::number(shown)));
        QVERIFY(view->madePageItem(view->visiblePageRange().first));

        const int far = kPages - 2;
        QVERIFY(!view->madePageItem(far));
        PageItem *item = view->getPageItem(far);
        QVERIFY(item);
        QCOMPARE(item->pos(), view->layout()->pageSceneRect(far).topLeft());
        QCOMPARE(item->size(), view->getPageSize(far));
        QVERIFY(item->isVisible());

        // One page at a time: a page made while another is shown stays hidden until it is turned to.
        view->setViewType(IDocumentView::SinglePage);
        const int other = kPages - 5;
        QVERIFY(!view->madePageItem(other));
        QVERIFY(!view->getPageItem(other)->isVisible());
        QVERIFY(view->getPageItem(view->currentPage())->isVisible());
        view->setCurrentPage(other, true);
        QVERIFY(view->getPageItem(other)->isVisible());
        view->setViewType(IDocumentView::SinglePageScroll);

        view->notePageImagePainted();
        QTRY_COMPARE(view->madePageItemCount(), kPages);
        for (int i = 0; i < kPages; ++i)
            QCOMPARE(view->getPageItem(i)->pos(), view->layout()->pageSceneRect(i).topLeft());
        view.reset();
        controller->release();
    }

    // Thumbnails made while the sizes are read take each page's own size once it is known.
    void thumbnailsFollowTheRead()
    {
        QSharedPointer<DocBusinessController> controller = openController();
        QVERIFY(controller);
        ThumbGraphics graphics;
        graphics.setDocBc(controller);
        graphics.initItem(controller->doc());
        controller->startPageSizeRead();
        QTRY_COMPARE_WITH_TIMEOUT(controller->doc()->firstUnknownSize(0), -1, 30000);
        int checked = 0;
        for (QGraphicsItem *item : graphics.scene()->items()) {
            if (auto *thumb = dynamic_cast<ThumbnailItem *>(item)) {
                QCOMPARE(thumb->pageSize(), own(thumb->index()));
                ++checked;
            }
        }
        QCOMPARE(checked, kPages);
        controller->release();
    }

private:
    static constexpr int kPages = 3 * DocBusinessController::kPageSizePiece + 7;

    QSharedPointer<DocBusinessController> openController()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QSignalSpy finished(controller.data(), &DocBusinessController::openFileFinish);
        controller->onOpenFile(m_path, QString());
        if (!finished.wait(30000) || !controller->doc())
            return {};
        return controller;
    }

    // The controller's view, 900 x 700, with the document loaded and not shown yet.
    static QSharedPointer<DocumentView> loadedView(const QSharedPointer<DocBusinessController> &controller)
    {
        auto view = QSharedPointer<DocumentView>::create(controller);
        controller->setDocPage(nullptr, view);
        view->resize(900, 700);
        view->loadDocPage(controller->doc());
        return view;
    }

    static void showScrolling(DocumentView *view)
    {
        view->show();
        view->setViewType(IDocumentView::SinglePageScroll);
        // A fixed zoom: fitting the width would follow the widest page, which the read changes.
        view->setFitViewType(IDocumentView::FreeZoom);
    }

    QSizeF own(int i) const
    {
        const double scale = RenderUtil::winDpiScale();
        return QSizeF(m_pages.at(i).size.width() * scale, m_pages.at(i).size.height() * scale);
    }

    QTemporaryDir m_dir;
    QList<PdfFixtures::PageSpec> m_pages;
    QString m_path;
};

VYX_TEST_MAIN(tst_PageSizes)
#include "tst_pagesizes.moc"
