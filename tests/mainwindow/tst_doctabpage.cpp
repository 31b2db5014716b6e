#include "app/abstracttask.h"
#include "app/afterfirstpaint.h"
#include "config/pdfhistoryconfig.h"
#include "config/appconfig.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "convert/convertbusinesscontroller.h"
#include "convert/convertinstance.h"
#include "document/docopentask.h"
#include "document/passworddialogwidget.h"
#include "document/pdfdocument.h"
#include "mainwindow/bottomstatusbar.h"
#include "mainwindow/navigationbar.h"
#include "mainwindow/navigationview.h"
#include "mainwindow/rightnavigationbar.h"
#include "mainwindow/rightstackedview.h"
#include "pages/cropmodemanager.h"
#include "pages/croppage.h"
#include "pages/pagechangeundocommand.h"
#include "pages/pagemanageview.h"
#include "pages/pagemanagewidget.h"
#include "document/docbusinesscontroller.h"
#include "ribbon/docpageribbontabbar.h"
#include "ribbon/propertieswidget.h"
#include "support/queuedrainedtask.h"
#include "support/testmain.h"
#include "view/thumbgraphics.h"
#include "view/documentview.h"
#include "view/pageitem.h"
#include "document/bus/signalcenter.h"
#include "view/thumbnailview.h"
#include "doctestenv.h"
#include "mainwindowtestutil.h"

#include "fixtures/pdffixtures.h"

#include <pagelayout/documentlayout.h>
#include <pagelayout/rendermanager.h>
#include <pagelayout/renderutil.h>

#include <QLayout>
#include <QMutexLocker>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>

namespace {
HistoryConfig *history()
{
    return Singleton<PDFClientConfig>::instance()->historyConfig();
}

void setRestore(bool on)
{
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    PreferencesParam prefs = config->getPreferences();
    prefs.general.restore = on;
    config->setPreferences(prefs);
}

// Holds the task thread, and with it the engine lock, as a running render does: from execute() until released, or
// for ten seconds at most (then it notes that nobody released it).
class HoldingTask : public AbstractTask
{
public:
    HoldingTask() : AbstractTask(QSharedPointer<vyx::TaskReqParam>(new vyx::TaskReqParam)) {}
    void execute(QSharedPointer<vyx::TaskRspParam> *) override
    {
        started.release();
        timedOut = !go.tryAcquire(1, 10000);
        done = true;
    }
    QSemaphore started;
    QSemaphore go;
    std::atomic<bool> timedOut{false};
    std::atomic<bool> done{false};
};
} // namespace

class tst_DocTabPage : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_tenPages;
    QString m_locked;

private slots:
    void initTestCase()
    {
        QVERIFY(doctestenv::start());
        m_tenPages = PdfFixtures::writePages(m_dir.path(), "ten.pdf", PdfFixtures::numberedPages(10));
        PdfFixtures::Security security;
        security.userPassword = QStringLiteral("Op3n-Sesame");
        security.ownerPassword = QStringLiteral("Own3r");
        m_locked = PdfFixtures::writeEncrypted(m_dir.path(), "locked.pdf", PdfFixtures::numberedPages(2), security);
        QVERIFY(!m_tenPages.isEmpty() && !m_locked.isEmpty());
    }
    void cleanupTestCase() { doctestenv::stop(); }
    void cleanup() { closeMessages(); }

    // The tab page is the controller's only owner: the widgets around the page keep none of it alive, and a view
    // that outlives it reports no controller.
    void widgetsDoNotKeepTheController()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QPointer<DocBusinessController> watch(controller.data());
        DocumentView view(controller);
        ThumbnailView thumbnails(controller);
        NavigationBar naviBar;
        NavigationView navigation(controller, &naviBar, nullptr);
        BottomStatusBar statusBar(controller, nullptr);
        DocPageRibbonTabBar ribbon(controller, nullptr);
        ProPertiesWidget properties(controller);
        QCOMPARE(view.getDocBC(), controller);
        controller.reset();
        QVERIFY(!watch);
        QVERIFY(!view.getDocBC());
    }

    void opensIntoItsView()
    {
        DocTabPage page;
        page.resize(1200, 800);
        page.show();
        QVERIFY(page.getNavigationView()->isHidden());
        QCOMPARE(doctestenv::openAndWait(page, m_tenPages), OpenResult::Opened);
        QCOMPARE(page.getDocView()->pageCount(), 10);
        QCOMPARE(page.getBottomStatusBar()->pageEdit()->text(), QStringLiteral("1/10"));
        QCOMPARE(page.getDocBC()->currentMode(), int(PDFModeRead));
        QVERIFY(shownMessages().isEmpty());
    }

    // Conversions find an open document through the conversion controller until its tab goes.
    void openDocumentIsKnownToConversion()
    {
        ConvertBusinessController *convert = Singleton<ConvertInstance>::instance()->GetConvert();
        QSharedPointer<DocBusinessController> controller;
        {
            DocTabPage page;
            QCOMPARE(doctestenv::openAndWait(page, m_tenPages), OpenResult::Opened);
            controller = page.getDocBC();
            QCOMPARE(convert->getDocBc(m_tenPages), controller);
        }
        QVERIFY(convert->getDocBc(m_tenPages).isNull());
    }

    // A document without pages opens; its page box counts none and the page commands do nothing.
    void documentWithoutPages()
    {
        const QString empty = PdfFixtures::writeRaw(
            m_dir.path(), "empty.pdf", {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"},
            "/Root 1 0 R");
        QVERIFY(!empty.isEmpty());
        DocTabPage page;
        page.resize(1200, 800);
        page.show();
        QCOMPARE(doctestenv::openAndWait(page, empty), OpenResult::Opened);
        QCOMPARE(page.getDocView()->pageCount(), 0);
        BottomStatusBar *bar = page.getBottomStatusBar();
        QCOMPARE(bar->pageEdit()->text(), QStringLiteral("0/0"));
        for (const char *name : {"bottomhome", "bottomprevious", "bottomnext", "bottomlast"}) {
            if (QPushButton *button = bar->button(QLatin1String(name)))
                button->click();
        }
        bar->pageEdit()->setText(QStringLiteral("1"));
        Q_EMIT bar->pageEdit()->editingFinished();
        QCOMPARE(bar->pageEdit()->text(), QStringLiteral("0/0"));
        DocumentView *view = page.getDocView().data();
        for (int key : {Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_Right})
            QTest::keyClick(view, Qt::Key(key));
        SignalCenter *center = page.getDocBC()->signalCenter().data();
        for (int type = 0; type < 4; ++type) {
            Q_EMIT center->sigChangeViewType(type);
            Q_EMIT center->sigChangeFitViewType(type);
        }
        view->zoomIn();
        view->zoomOut();
        page.getNavigationView()->switchNaviView(0);
        QCOMPARE(bar->pageEdit()->text(), QStringLiteral("0/0"));
        QCOMPARE(page.getDocView()->pageCount(), 0);
        QVERIFY(shownMessages().isEmpty());
    }

    void pagesAreDrawn()
    {
        DocTabPage page;
        page.resize(1200, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(doctestenv::openAndWait(page, m_tenPages), OpenResult::Opened);
        // The first page's text shows as dark pixels once its image has come back from the task thread.
        auto hasInk = [&page] {
            const QImage image = page.getDocView()->viewport()->grab().toImage();
            for (int y = 0; y < image.height(); y += 2) {
                for (int x = 0; x < image.width(); x += 2) {
                    if (qGray(image.pixel(x, y)) < 100)
                        return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(hasInk(), 10000);
    }

    // The page image lands in the same place whether the view paints alone or as part of its window (where the
    // view sits away from the window's corner).
    void pageImageInPlaceInsideTheWindow()
    {
        DocTabPage page;
        page.resize(1200, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(doctestenv::openAndWait(page, m_tenPages), OpenResult::Opened);
        QWidget *viewport = page.getDocView()->viewport();
        const QPoint at = viewport->mapTo(&page, QPoint(0, 0));
        QVERIFY(!at.isNull());
        auto inkRows = [](const QImage &image) {
            QList<int> rows;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (qGray(image.pixel(x, y)) < 100) {
                        rows.append(y);
                        break;
                    }
                }
            }
            return rows;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!inkRows(viewport->grab().toImage()).isEmpty(), 10000);
        const QImage alone = viewport->grab().toImage();
        const QImage inWindow = page.grab().toImage().copy(QRect(at, viewport->size()));
        QCOMPARE(inkRows(inWindow), inkRows(alone));
    }

    // Page 1's render that finished while the window was still painting is taken by the view's first paint, not
    // left queued behind it for a second pass over the window.
    void firstPaintTakesAFinishedRender()
    {
        DocTabPage page;
        page.resize(1200, 800);
        // Shown, so that the open asks for the shown pages, but not painted until the test paints it.
        page.setUpdatesEnabled(false);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(doctestenv::openAndWait(page, m_tenPages), OpenResult::Opened);
        DocumentView *view = page.getDocView().data();
        QVERIFY(!view->hasPaintedPageImage());
        // Every task asked for so far, page 1's render among them, has run and sent its answer, which waits in
        // the queue.
        // So has a task that is no render: its end, noted by the controller, waits behind its owner's answer.
        QSemaphore ran;
        QSemaphore reached;
        const int other = page.getDocBC()->addTask(QSharedPointer<QueueDrainedTask>::create(&ran));
        page.getDocBC()->addTask(QSharedPointer<QueueDrainedTask>::create(&reached));
        QVERIFY(reached.tryAcquire(1, 10000));
        // The render of the next page runs meanwhile and holds the engine lock: neither the answer nor what the
        // first image starts waits for it inside the paint.
        const auto holding = QSharedPointer<HoldingTask>::create();
        page.getDocBC()->addTask(holding);
        QVERIFY(holding->started.tryAcquire(1, 10000));
        QSignalSpy painted(view, &DocumentView::firstPageImagePainted);
        page.setUpdatesEnabled(true);
        view->viewport()->repaint();
        holding->go.release();
        QCOMPARE(painted.count(), 1);
        QVERIFY(view->hasPaintedPageImage());
        // The paint took the render's answer only: the other task's end still comes in its turn (a search slice
        // whose end came before its answer was taken for cancelled, and the search stopped).
        QVERIFY(page.getDocBC()->pendingTasks().contains(other));
        QTRY_VERIFY(!page.getDocBC()->pendingTasks().contains(other));
        QTRY_VERIFY(holding->done);
        QVERIFY(!holding->timedOut);
    }

    // The document named at start-up draws page 1 before the ribbon, the status bar and the navigation bars; they
    // draw right after, or at once when the open fails. A tab made after the start-up's first page draws them with
    // the rest.
    void chromeDrawsAfterTheFirstPageAtStartUp()
    {
        const auto chrome = [](const DocTabPage &page) {
            return QList<QWidget *>{page.getRibbon(), page.getBottomStatusBar(), page.getNavigationBar(),
                                    page.getRightNavigationBar()};
        };
        const auto drawing = [&chrome](const DocTabPage &page) {
            QList<bool> states;
            for (QWidget *widget : chrome(page))
                states.append(widget->updatesEnabled());
            return states;
        };
        const QList<bool> none{false, false, false, false};
        const QList<bool> all{true, true, true, true};
        AfterFirstPaint::reset();
        {
            DocTabPage page;
            page.resize(1200, 800);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            QCOMPARE(drawing(page), none);
            QCOMPARE(doctestenv::openAndWait(page, m_tenPages), OpenResult::Opened);
            QTRY_VERIFY(page.getDocView()->hasPaintedPageImage());
            QTRY_COMPARE(drawing(page), all);
        }
        AfterFirstPaint::reset();
        {
            DocTabPage page;
            QCOMPARE(drawing(page), none);
            QTimer timer;
            connect(&timer, &QTimer::timeout, this, [] { closeMessages(); });
            timer.start(20);
            const QString garbage = PdfFixtures::writeGarbage(m_dir.path(), "ribbon-garbage.pdf", 4096);
            QCOMPARE(doctestenv::openAndWait(page, garbage), OpenResult::Damaged);
            QCOMPARE(drawing(page), all);
        }
        AfterFirstPaint::markDone();
        DocTabPage later;
        QCOMPARE(drawing(later), all);
    }

    // The page organiser is made after the start-up's first page paint, with a cell for every page of the open
    // document, and the Page tab shows it in place of the view and its status bar. Asked for before that, it is
    // made at once, from the open document.
    void organiserMadeAfterTheFirstPage()
    {
        AfterFirstPaint::reset();
        {
            DocTabPage page;
            QVERIFY(!page.findChild<PageManageWidget *>());
            page.resize(1200, 800);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            QCOMPARE(doctestenv::openAndWait(page, m_tenPages), OpenResult::Opened);
            QTRY_VERIFY(page.getDocView()->hasPaintedPageImage());
            QTRY_VERIFY(page.findChild<PageManageWidget *>());
            PageManageView *grid = page.getPageManageWidget()->pageView();
            QTRY_COMPARE(grid->getPageCount(), 10);
            page.getRibbon()->setCurrentPageIndex(page.getRibbon()->pageCount() - 1);
            QTRY_VERIFY(grid->isVisible());
            QVERIFY(!page.getDocView()->isVisible());
            QVERIFY(!page.getBottomStatusBar()->isVisible());
            page.getRibbon()->setCurrentPageIndex(0);
            QTRY_VERIFY(page.getDocView()->isVisible());
            QVERIFY(page.getBottomStatusBar()->isVisible());
        }
        AfterFirstPaint::reset();
        {
            DocTabPage page;
            QCOMPARE(doctestenv::openAndWait(page, m_tenPages), OpenResult::Opened);
            QVERIFY(!page.findChild<PageManageWidget *>());
            QTRY_COMPARE(page.getPageManageWidget()->pageView()->getPageCount(), 10);
        }
        AfterFirstPaint::markDone();
    }

    // Crop mode starts every page's frame over the whole page as it is now, also a page turned since an earlier
    // visit: the frame kept the page's old outline and an untouched apply cut the turned page to a square.
    void cropFrameFollowsATurnSinceTheLastCrop()
    {
        installPageModeManagers();
        DocTabPage page;
        QCOMPARE(doctestenv::openAndWait(page, m_tenPages), OpenResult::Opened);
        DocumentView *view = page.getDocView().data();
        page.slotCropPage(true);
        page.slotCropPage(false);
        QSharedPointer<DocBusinessController> controller = page.getDocBC();
        auto *turn = new PageRotateUndoCommand(view);
        turn->setParam({0, 1}, true);
        controller->undoStack()->push(turn);
        for (int index : {0, 1})
            QTRY_VERIFY(view->getPageItem(index)->boundingRect().width() >
                        view->getPageItem(index)->boundingRect().height());
        page.slotCropPage(true);
        for (int index : {0, 1}) {
            PageItem *item = view->getPageItem(index);
            CropPage *frame = CropPage::of(item);
            QVERIFY(frame);
            QCOMPARE(frame->cropRectF(), item->boundingRect());
        }
        page.slotCropPage(false);
    }

    // A long document opens without making engine pages: the sizes come from the page tree, the page the view
    // opens at is the first render asked for, and only pages that were drawn get an engine page. The cover waits
    // until that page is on screen, and the hidden thumbnail pane makes nothing until it is shown.
    void longDocumentPaintsItsFirstPageFirst()
    {
        const QString path = PdfFixtures::writePages(m_dir.path(), "long.pdf", PdfFixtures::numberedPages(1600));
        QVERIFY(!path.isEmpty());
        // Made before the tab, so that they outlive it: its close still asks for renders as its tasks end.
        QList<RenderTaskParam> asked;
        qsizetype askedAtOpen = -1;
        DocTabPage page;
        page.resize(1200, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        connect(page.getDocBC()->renderManager().data(), &RenderManager::addRenderTask, this,
                [&asked](const RenderTaskParam &param) { asked.append(param); });
        // Connected after the tab's own handler: what had been asked for once the open was handled.
        connect(page.getDocBC().data(), &DocBusinessController::openFileFinish, this,
                [&asked, &askedAtOpen] { askedAtOpen = asked.size(); });
        QSignalSpy painted(page.getDocView().data(), &DocumentView::firstPageImagePainted);
        QSignalSpy covered(page.getDocBC()->signalCenter().data(), &SignalCenter::updateCoverFinish);
        QCOMPARE(doctestenv::openAndWait(page, path), OpenResult::Opened);
        PDFDocument *document = page.getDocBC()->doc();
        QCOMPARE(document->pageListSize(), 1600);
        {
            // The open loads no page; only the renders it asks for on its way out may have started.
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            QVERIFY(askedAtOpen > 0);
            QVERIFY(document->loadedPageCount() <= askedAtOpen);
        }
        QCOMPARE(page.getDocView()->getPageSize(1599), QSizeF(612, 792) * RenderUtil::winDpiScale());

        QVERIFY(painted.count() > 0 || painted.wait(10000));
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.first().taskType, RenderTaskPage);
        QCOMPARE(asked.first().pageIndex, 0);
        // Page 1 was asked for as the open was handled, before any paint, and the paint took that render.
        QCOMPARE(std::count_if(asked.cbegin(), asked.cend(),
                               [](const RenderTaskParam &param) {
                                   return param.taskType == RenderTaskPage && param.pageIndex == 0;
                               }),
                 1);
        QVERIFY(covered.count() > 0 || covered.wait(10000));
        const auto cover = std::find_if(asked.cbegin(), asked.cend(),
                                        [](const RenderTaskParam &param) { return param.taskType == RenderTaskCover; });
        QVERIFY(cover != asked.cend());
        QVERIFY(cover != asked.cbegin());
        const QPair<int, int> visible = page.getDocView()->visiblePageRange();
        {
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            QVERIFY(document->loadedPageCount() >= 1);
            // The shown pages, and the one below the screen that renders ahead once they are done.
            QVERIFY(document->loadedPageCount() <= visible.second - visible.first + 2);
        }

        // The thumbnail panel is made when first asked for, here after the open and a move to page 5: it fills at
        // its first show, at that page.
        page.getDocView()->setCurrentPage(4, false);
        QCoreApplication::processEvents();
        ThumbnailView *thumbnails = page.getNavigationView()->getThumbView();
        QVERIFY(!thumbnails->isVisible());
        QCOMPARE(thumbnails->graphics()->itemList().size(), 0);
        page.getNavigationView()->switchNaviView(2);
        QTRY_VERIFY(thumbnails->isVisible());
        QCOMPARE(thumbnails->graphics()->itemList().size(), 1600);
        QCOMPARE(thumbnails->graphics()->getCurrentPage(), 4);
    }

    void passwordRetryWithoutNestedLoop()
    {
        DocTabPage page;
        QSignalSpy cancelled(&page, &DocTabPage::cancelOpenFile);
        QCOMPARE(doctestenv::openAndWait(page, m_locked), OpenResult::NeedPassword);
        QVERIFY(page.passwordPrompt());
        QVERIFY(history()->getConfig(m_locked)->docInfo->lockState == kLockStateLocked);
        // Nothing is shown yet, so no zoom either (the empty view's scale read "1%").
        QCOMPARE(page.getBottomStatusBar()->zoomEdit()->text(), QString());

        // A wrong password keeps the same prompt and shows its error.
        QSignalSpy finished(page.getDocBC().data(), &DocBusinessController::openFileFinish);
        QSharedPointer<PasswordDialogWidget> prompt = page.passwordPrompt();
        prompt->lineEdit()->setText(QStringLiteral("wrong"));
        Q_EMIT prompt->SigButtonClicked(0x200);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.last().at(0).value<DocOpenRspParam>().result, OpenResult::NeedPassword);
        QCOMPARE(page.passwordPrompt(), prompt);
        QVERIFY(!prompt->errorLabel()->isHidden());

        prompt->lineEdit()->setText(QStringLiteral("Op3n-Sesame"));
        Q_EMIT prompt->SigButtonClicked(0x200);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.last().at(0).value<DocOpenRspParam>().result, OpenResult::Opened);
        QVERIFY(!page.passwordPrompt());
        QCOMPARE(page.getDocView()->pageCount(), 2);
        const QLineEdit *zoom = page.getBottomStatusBar()->zoomEdit();
        QTRY_VERIFY(zoom->text().endsWith(QLatin1Char('%')));
        QVERIFY2(qAbs(zoom->text().chopped(1).toDouble() - page.getDocView()->getScale() * 100.0) < 0.01,
                 qPrintable(zoom->text()));
        QCOMPARE(cancelled.count(), 0);
    }

    void cancellingThePromptGivesUpQuietly()
    {
        auto *page = new DocTabPage;
        QSignalSpy cancelled(page, &DocTabPage::cancelOpenFile);
        QCOMPARE(doctestenv::openAndWait(*page, m_locked), OpenResult::NeedPassword);
        Q_EMIT page->passwordPrompt()->SigButtonClicked(0x400);
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(!page->passwordPrompt());
        QVERIFY(shownMessages().isEmpty());
        delete page;
    }

    void closingWhileThePromptWaits()
    {
        QPointer<DocTabPage> page = new DocTabPage;
        QCOMPARE(doctestenv::openAndWait(*page, m_locked), OpenResult::NeedPassword);
        QSharedPointer<PasswordDialogWidget> prompt = page->passwordPrompt();
        delete page;
        QVERIFY(!page);
        // The prompt's answer after the tab is gone reaches nobody.
        Q_EMIT prompt->SigButtonClicked(0x200);
    }

    // An opened document's first page becomes its cover image, in a folder that is the user's alone; a document
    // that needed a password gets none, and loses one left from a time it had no password.
    void noCoverForADocumentThatNeededAPassword()
    {
        auto coverOf = [](const QString &path) { return HistoryConfig::getImagePath(RenderUtil::hashFilePath(path)); };
        auto openPlainAndWaitForItsCover = [this](DocTabPage &page) {
            QSignalSpy covered(page.getDocBC()->signalCenter().data(), &SignalCenter::updateCoverFinish);
            return doctestenv::openAndWait(page, m_tenPages) == OpenResult::Opened &&
                   (covered.count() > 0 || covered.wait(10000));
        };
        const QString coverFolder = QFileInfo(coverOf(m_locked)).absolutePath();
        QDir(coverFolder).removeRecursively();

        DocTabPage plain;
        QVERIFY(openPlainAndWaitForItsCover(plain));
        QVERIFY(QFile::exists(coverOf(m_tenPages)));
        QCOMPARE(QFile::permissions(coverFolder) &
                     (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());

        QFile stale(coverOf(m_locked));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("an image of the first page");
        stale.close();
        DocTabPage locked;
        QCOMPARE(doctestenv::openAndWait(locked, m_locked), OpenResult::NeedPassword);
        QCOMPARE(doctestenv::openAndWait(locked, m_locked, QStringLiteral("Op3n-Sesame")), OpenResult::Opened);
        QVERIFY(!QFile::exists(coverOf(m_locked)));

        // Render tasks run in order: once a later document's cover is written, any cover the protected one asked
        // for would be too.
        DocTabPage later;
        QVERIFY(openPlainAndWaitForItsCover(later));
        QVERIFY(!QFile::exists(coverOf(m_locked)));
    }

    void resultCodesOutsideTheKnownOnesEndTheOpen_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("above five") << 7;
        QTest::newRow("negative") << -1;
    }
    void resultCodesOutsideTheKnownOnesEndTheOpen()
    {
        QFETCH(int, code);
        DocTabPage page;
        QSignalSpy cancelled(&page, &DocTabPage::cancelOpenFile);
        DocOpenRspParam rsp;
        rsp.request.filePath = m_tenPages;
        rsp.result = static_cast<OpenResult>(code);
        page.onOpenFileFinish(rsp);
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(shownMessages().isEmpty());
    }

    void unopenableFileIsReported_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<OpenResult>("code");
        QTest::addColumn<QString>("message");
        const QString damaged = QStringLiteral("The file is corrupted or incorrectly formatted and cannot be opened.");
        QTest::newRow("damaged") << PdfFixtures::writeGarbage(m_dir.path(), "garbage.pdf", 4096) << OpenResult::Damaged
                                 << damaged;
        QTest::newRow("unknown security handler")
            << PdfFixtures::writeRaw(m_dir.path(), "custom.pdf",
                                     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                                      "<< /Filter /Acme.Secure /V 2 /Length 128 >>"},
                                     "/Root 1 0 R /Encrypt 4 0 R /ID [<0011> <0011>]")
            << OpenResult::Damaged << damaged;
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder.pdf")));
        QTest::newRow("folder named like a PDF")
            << m_dir.filePath(QStringLiteral("folder.pdf")) << OpenResult::Unreadable
            << QStringLiteral("Open failed. The file cannot be read. Check that it is a file and that you have "
                              "permission to read it.");
    }

    void unopenableFileIsReported()
    {
        QFETCH(QString, file);
        QFETCH(OpenResult, code);
        QFETCH(QString, message);
        QVERIFY(!file.isEmpty());
        DocTabPage page;
        QSignalSpy cancelled(&page, &DocTabPage::cancelOpenFile);
        QStringList seen;
        // The report is modal: read and close it from the event loop it runs.
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&seen] {
            const QStringList texts = shownMessages();
            if (!texts.isEmpty()) {
                seen = texts;
                closeMessages();
            }
        });
        timer.start(20);
        QCOMPARE(doctestenv::openAndWait(page, file), code);
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(seen, QStringList{message});
    }

    void restoredPageIsClampedToThePageCount()
    {
        const QString path = PdfFixtures::writePages(m_dir.path(), "short.pdf", PdfFixtures::numberedPages(5));
        auto record = QSharedPointer<PdfHistoryConfig>::create();
        record->docInfo->filePath = path;
        record->pageIndex = 40;
        record->scale = 1.5;
        record->viewType = 1;
        record->fitViewType = 4;
        record->changeMask = PdfHistoryConfig::ViewChanged;
        history()->create(record);
        setRestore(true);
        DocTabPage page;
        page.resize(1200, 800);
        page.show();
        QCOMPARE(doctestenv::openAndWait(page, path), OpenResult::Opened);
        setRestore(false);
        QCOMPARE(page.getDocView()->currentPage(), 4);
        QVERIFY(qFuzzyCompare(page.getDocView()->getScale(), 1.5));
        QCOMPARE(page.getBottomStatusBar()->pageEdit()->text(), QStringLiteral("5/5"));
    }

    // A file with no remembered position opens at the top-left corner of its first page in the preferred layout
    // and zoom, however far the zoom takes the page past the view.
    void newFileOpensAtTheStartOfTheDocument_data()
    {
        QTest::addColumn<int>("viewType");
        QTest::addColumn<int>("fitType");
        QTest::addColumn<int>("percent");
        QTest::newRow("two pages, 200%") << int(IDocumentView::TwoPage) << int(IDocumentView::FreeZoom) << 200;
        QTest::newRow("two page scrolling, 200%")
            << int(IDocumentView::TwoPageScroll) << int(IDocumentView::FreeZoom) << 200;
        QTest::newRow("single page, 200%") << int(IDocumentView::SinglePage) << int(IDocumentView::FreeZoom) << 200;
        QTest::newRow("single page scrolling, 200%")
            << int(IDocumentView::SinglePageScroll) << int(IDocumentView::FreeZoom) << 200;
        QTest::newRow("single page scrolling, 400%")
            << int(IDocumentView::SinglePageScroll) << int(IDocumentView::FreeZoom) << 400;
        QTest::newRow("two pages, fit width") << int(IDocumentView::TwoPage) << int(IDocumentView::FitWidth) << 100;
    }
    void newFileOpensAtTheStartOfTheDocument()
    {
        QFETCH(int, viewType);
        QFETCH(int, fitType);
        QFETCH(int, percent);
        appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
        const PreferencesParam before = config->getPreferences();
        PreferencesParam prefs = before;
        prefs.view.pageLay = viewType;
        prefs.view.zoomMod = fitType;
        prefs.view.adjScale = percent;
        config->setPreferences(prefs);
        const QString path = PdfFixtures::writePages(
            m_dir.path(), QStringLiteral("new-%1-%2-%3.pdf").arg(viewType).arg(fitType).arg(percent),
            PdfFixtures::numberedPages(6));
        DocTabPage page;
        page.resize(1200, 800);
        page.show();
        const OpenResult opened = doctestenv::openAndWait(page, path);
        config->setPreferences(before);
        QCOMPARE(opened, OpenResult::Opened);
        DocumentView *view = page.getDocView().data();
        QCOMPARE(int(view->viewType()), viewType);
        QCOMPARE(view->currentPage(), 0);
        const QPointF seen = view->getVisibleSceneArea().topLeft();
        const QPointF corner = view->layout()->pageSceneRect(0).topLeft();
        const double slack = 1.0 / view->getScale();
        QVERIFY2(seen.x() <= corner.x() + slack && seen.y() <= corner.y() + slack,
                 qPrintable(QStringLiteral("view starts at (%1, %2), page 1 at (%3, %4)")
                                .arg(seen.x())
                                .arg(seen.y())
                                .arg(corner.x())
                                .arg(corner.y())));
    }

    // A file opened again comes back to the page and the place in it where it was closed.
    void reopenedFileReturnsToItsPlace()
    {
        const QString path = PdfFixtures::writePages(m_dir.path(), "again.pdf", PdfFixtures::numberedPages(6));
        QRectF closedAt;
        {
            DocTabPage page;
            page.resize(1200, 800);
            page.show();
            QCOMPARE(doctestenv::openAndWait(page, path), OpenResult::Opened);
            DocumentView *view = page.getDocView().data();
            // As the zoom box sets a zoom.
            view->setScale(2.0, false);
            Q_EMIT page.getDocBC()->signalCenter()->sigChangeFitViewType(IDocumentView::FreeZoom);
            view->setCurrentPage(3, true);
            QScrollBar *h = view->horizontalScrollBar();
            h->setValue((h->minimum() + h->maximum()) / 2);
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 300);
            closedAt = view->getVisibleSceneArea();
            page.close();
        }
        setRestore(true);
        DocTabPage page;
        page.resize(1200, 800);
        page.show();
        const OpenResult opened = doctestenv::openAndWait(page, path);
        setRestore(false);
        QCOMPARE(opened, OpenResult::Opened);
        DocumentView *view = page.getDocView().data();
        QCOMPARE(view->currentPage(), 3);
        QVERIFY(qFuzzyCompare(view->getScale(), 2.0));
        const QPointF seen = view->getVisibleSceneArea().topLeft();
        QVERIFY2((seen - closedAt.topLeft()).manhattanLength() <= 2.0,
                 qPrintable(QStringLiteral("closed at (%1, %2), reopened at (%3, %4)")
                                .arg(closedAt.left())
                                .arg(closedAt.top())
                                .arg(seen.x())
                                .arg(seen.y())));
    }

    void closeRecordsTheViewOnlyForAnOpenDocument()
    {
        const QString path = PdfFixtures::writePages(m_dir.path(), "record.pdf", PdfFixtures::numberedPages(6));
        {
            DocTabPage never;
            never.close();
        }
        QVERIFY(!history()->isExist(m_dir.filePath(QStringLiteral("never.pdf"))));
        DocTabPage page;
        page.resize(1200, 800);
        page.show();
        QCOMPARE(doctestenv::openAndWait(page, path), OpenResult::Opened);
        page.getDocView()->setCurrentPage(3, true);
        page.getNavigationView()->onSwitchNaviView(3);
        page.close();
        QSharedPointer<PdfHistoryConfig> record = history()->getConfig(path);
        QCOMPARE(record->pageIndex, 3);
        QCOMPARE(record->naviView, 3);
        QVERIFY(record->scale > 0);
    }

    void fullScreenHidesThePanesAndEscapeLeaves()
    {
        DocTabPage page;
        page.resize(1200, 800);
        page.show();
        QCOMPARE(doctestenv::openAndWait(page, m_tenPages), OpenResult::Opened);
        page.getNavigationView()->onSwitchNaviView(3);
        // Edit mode opens the properties panel on the right; full screen hides it and leaving brings it back.
        page.getDocBC()->setMode(PDFModeEdit, EditContent);
        QVERIFY(page.getRightStackedView()->isVisible());
        QSignalSpy fullScreen(&page, &DocTabPage::sigFullScreen);
        page.slotFullScreen(true);
        QVERIFY(page.getRightStackedView()->isHidden());
        QVERIFY(page.getRightNavigationBar()->isHidden());
        QVERIFY(page.getNavigationView()->isHidden());
        QVERIFY(page.getBottomStatusBar()->isHidden());
        QVERIFY(page.getDocView()->isFullScreen());
        QTest::keyClick(&page, Qt::Key_Escape);
        QCOMPARE(fullScreen.count(), 2);
        QCOMPARE(fullScreen.last().at(0).toBool(), false);
        QVERIFY(!page.getNavigationView()->isHidden()); // its page was open before
        QVERIFY(!page.getBottomStatusBar()->isHidden());
        QVERIFY(page.getRightStackedView()->isVisible());
        QVERIFY(page.getRightNavigationBar()->isVisible());
        // Reading closes the right-hand panel again.
        page.getDocBC()->setMode(PDFModeRead, ModeNoTool);
        QVERIFY(page.getRightStackedView()->isHidden());
    }

    void floatingStatusBarSitsAboveTheBottom()
    {
        DocTabPage page;
        page.resize(1200, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        BottomStatusBar *bar = page.getBottomStatusBar();
        bar->getFloatButton()->click();
        QVERIFY(bar->isFloat());
        QCOMPARE(bar->width(), 576);
        QCOMPARE(bar->pos(), QPoint(312, 800 - 2 * bar->height()));
        QCOMPARE(bar->getFloatButton()->toolTip(), QStringLiteral("pin"));
        bar->getFloatButton()->click();
        QVERIFY(!bar->isFloat());
        QCOMPARE(bar->getFloatButton()->toolTip(), QStringLiteral("unpin"));
        QCOMPARE(bar->width(), 1200);
    }

    void statusBarComesBackAsStored_data()
    {
        QTest::addColumn<bool>("floating");
        QTest::newRow("floating") << true;
        QTest::newRow("docked") << false;
    }

    void statusBarComesBackAsStored()
    {
        QFETCH(bool, floating);
        // What the tab writes is what the next tab reads: "BottomBarPin" is true while the bar floats.
        {
            DocTabPage page;
            page.resize(1200, 800);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            if (page.getBottomStatusBar()->isFloat() != floating)
                page.getBottomStatusBar()->getFloatButton()->click();
        }
        QCOMPARE(Singleton<PDFClientConfig>::instance()->appCfg()->getSaveParam().bottomBarPin, floating);

        DocTabPage page;
        page.resize(1200, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        BottomStatusBar *bar = page.getBottomStatusBar();
        QCOMPARE(bar->isFloat(), floating);
        QCOMPARE(page.layout()->indexOf(bar) >= 0, !floating);
        if (floating) {
            QCOMPARE(bar->width(), 576);
            QCOMPARE(bar->pos(), QPoint(312, 800 - 2 * bar->height()));
        } else {
            QCOMPARE(bar->width(), 1200);
        }
        QCOMPARE(Singleton<PDFClientConfig>::instance()->appCfg()->getSaveParam().bottomBarPin, floating);
    }
};

VYX_TEST_MAIN(tst_DocTabPage)
#include "tst_doctabpage.moc"
