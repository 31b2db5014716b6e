#include "annotation/annotundocommands.h"
#include "annotrecord/annotdata.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "document/bus/signalcenter.h"
#include "document/pageextracttask.h"
#include "document/savetestsupport.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/pagetextstore.h"
#include "document/progressiverendercontext.h"
#include "pages/pagechangeundocommand.h"
#include "pages/pageextractwidget.h"
#include "pages/pagefloatwidget.h"
#include "pages/pageselectwidget.h"
#include "support/testmain.h"
#include "widgets/defaultpaintlineedit.h"
#include "pages/pagemanageitem.h"
#include "pages/pagemanageview.h"
#include "pages/pagemanagewidget.h"
#include "ribbon/docpageribbontabbar.h"
#include "view/documentview.h"
#include "view/pageitem.h"
#include "view/thumbgraphics.h"
#include "view/thumbnailitem.h"
#include "widgets/basedialog.h"
#include "widgets/dialogmgr.h"
#include "widgets/messagedialog.h"
#include "mainwindow/doctestenv.h"
#include "panels/search/searchbar.h"
#include "panels/search/searchmodemanager.h"
#include "panels/search/searchresultmodel.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"

#include "fixtures/pdffixtures.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDrag>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QSlider>
#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pagelayout/rendermanager.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <functional>
#include <QtTest>

using namespace doctestenv;

namespace {

// Page i of the fixtures is 300 + 10 * i points wide, so widths name the pages.
QList<PdfFixtures::PageSpec> namedPages(int count)
{
    QList<PdfFixtures::PageSpec> pages;
    for (int i = 0; i < count; ++i) {
        PdfFixtures::PageSpec spec;
        spec.size = QSizeF(300 + 10 * i, 500);
        spec.lines = {QStringLiteral("Page %1").arg(i + 1)};
        pages.append(spec);
    }
    return pages;
}

int nameOf(double width)
{
    return qRound((width - 300) / 10);
}

// The document's page order, by names, from the engine.
QList<int> engineOrder(DocBusinessController *controller)
{
    QList<int> order;
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    IDocument *doc = controller->doc()->handle();
    for (int i = 0; i < doc->getPageCount(); ++i) {
        PDSDK_FloatRect box = doc->pageAt(i)->getMediaBox();
        order.append(nameOf(box.x2 - box.x1));
    }
    return order;
}

// The organiser's order, by the page sizes its thumbnails draw, and whether each shows its position.
QList<int> gridOrder(PageManageView *grid)
{
    QList<int> order;
    const double scale = grid->getPageItem(0) ? 1.0 : 1.0;
    for (int i = 0; i < grid->getPageCount(); ++i) {
        PageManageItem *item = grid->getPageItem(i);
        order.append(item->getPageIndex() == i ? nameOf(item->getPixmapSize().width() / scale) : -1);
    }
    return order;
}

QJsonObject qpdfJson(const QString &path)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--json"), path});
    if (!qpdf.waitForFinished(30000))
        return {};
    return QJsonDocument::fromJson(qpdf.readAllStandardOutput()).object();
}

// Answers the dialog-framework boxes and message boxes that open while `work` runs, with `button`.
class DialogAnswerer : public QObject
{
public:
    explicit DialogAnswerer(int button) : m_button(button)
    {
        connect(&m_timer, &QTimer::timeout, this, &DialogAnswerer::poll);
        m_timer.start(10);
    }
    QStringList seen;
    // Runs when a box is seen, before it is answered.
    std::function<void()> onShown;

private:
    void poll()
    {
        const auto widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets) {
            if (!widget->isVisible())
                continue;
            if (onShown && (qobject_cast<BaseDialog *>(widget) || qobject_cast<MessageDialog *>(widget)))
                onShown();
            if (auto *frame = qobject_cast<BaseDialog *>(widget)) {
                if (auto text = frame->GetDialogWidget().dynamicCast<TextDialogWidget>())
                    seen.append(text->textLabel()->text());
                DialogMgr::DialogHide(frame->GetDialogID(), m_button);
            } else if (auto *box = qobject_cast<MessageDialog *>(widget)) {
                seen.append(box->tipLabel()->text());
                box->confirmButton()->click();
            }
        }
    }
    int m_button;
    QTimer m_timer;
};

// Catches the folder the organiser opens in the file browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl &url) { opened.append(url.toLocalFile()); }
};

constexpr int kOk = 512;
constexpr int kCancel = 1024;

} // namespace

class tst_PageManageView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(start());
        QVERIFY(m_dir.isValid());
    }
    void cleanupTestCase() { stop(); }

    void layout_data();
    void layout();
    void selection_data();
    void selection();
    void selectAllKey();
    void dropTracking_data();
    void dropTracking();
    void dragScrollsTheGrid_data();
    void dragScrollsTheGrid();
    void moveAndUndo();
    void dropInPlace_data();
    void dropInPlace();
    void twoDropsBeforeTheFirstResult();
    void foreignDropIsIgnored();
    void deleteUndoRedo();
    void deleteUndoRedoManyPages_data();
    void deleteUndoRedoManyPages();
    void deleteRefusals_data();
    void deleteRefusals();
    void hoverBarGivesWayToItsBox_data();
    void hoverBarGivesWayToItsBox();
    void rotationIsSaved();
    void searchMarksTurnWithThePage_data();
    void searchMarksTurnWithThePage();
    void commentChangeRedrawsThumbnail_data();
    void commentChangeRedrawsThumbnail();
    void extractRanges_data();
    void extractRanges();
    void extractSetShown_data();
    void extractSetShown();
    void ribbonExtractsTheSelection();
    void extractByOrientation_data();
    void extractByOrientation();
    void selectPopup();
    void deleteAfterExtracting_data();
    void deleteAfterExtracting();
    void refusedChangeLeavesNoStep_data();
    void refusedChangeLeavesNoStep();
    void cancelledExtractionSaysNothing();
    void tabShowsTheOrganiserOnThePageTab();
    void visitStartsAtThePageBeingRead();
    void cellsOfATabOnScreen();
    void cellsOutOfSightReadSizesWhenNeeded_data();
    void cellsOutOfSightReadSizesWhenNeeded();
    void longChangeShowsBusy();
    void turnReadsOnlyKeptTexts();
    void thumbnailRenderScale_data();
    void thumbnailRenderScale();
    void thumbnailDragStart();
    void pageNumberShownWhole_data();
    void pageNumberShownWhole();

private:
    // Where a drag is tracked: beside a page's centre, at the end of the last page's row, below the rows.
    enum DragPlace { LeftHalf, RightHalf, RowEnd, BelowRows };
    // A tab with the document open and its organiser laid out at width.
    bool openTab(DocTabPage &tab, const QString &path, int width = 1000)
    {
        if (openAndWait(tab, path) != OpenResult::Opened)
            return false;
        PageManageView *grid = tab.getPageManageWidget()->pageView();
        grid->resize(width, 800);
        // Hidden widgets get their resize only when shown: the grid and its viewport take the size now.
        QResizeEvent resized(grid->size(), QSize());
        QApplication::sendEvent(grid, &resized);
        grid->calculateItemsPos();
        return true;
    }
    // Drag events reach only a shown grid: the tab on screen at its Page tab.
    bool showOrganiser(DocTabPage &tab)
    {
        tab.resize(1300, 900);
        tab.show();
        tab.getRibbon()->setCurrentPageIndex(vyx::TabPage);
        if (!QTest::qWaitForWindowExposed(&tab))
            return false;
        tab.getPageManageWidget()->pageView()->calculateItemsPos();
        return tab.pageStack()->currentWidget() == tab.getPageManageWidget();
    }
    QString file(const QString &name, int pages)
    {
        return PdfFixtures::writePages(m_dir.path(), name, namedPages(pages));
    }
    QPoint centreOf(PageManageView *grid, int page)
    {
        PageManageItem *item = grid->getPageItem(page);
        return grid->mapFromScene(item->mapToScene(item->boundingRect().center()));
    }
    // A drag of the selection, registered as the grid's own, moved over the point and dropped there.
    void dragTo(PageManageView *grid, const QPoint &point, bool own = true)
    {
        auto *drag = new QDrag(grid->viewport());
        auto *mime = new QMimeData;
        mime->setData(QStringLiteral("pageItem"), "1");
        drag->setMimeData(mime);
        if (own)
            grid->setDrag(drag);
        grid->trackDrag(point, mime);
        grid->dropDrag(mime);
        drag->deleteLater();
    }

    QTemporaryDir m_dir;
};

void tst_PageManageView::layout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("zoomSteps");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<int>>("xs");
    QTest::addColumn<QList<int>>("ys");
    // Four cells of 152 fit 1000 pixels; the last row starts under the first, not centred.
    QTest::newRow("1000 px, seven pages") << 1000 << 7 << 0 << 4 << QList<int>{142, 330, 518, 706, 142, 330, 518}
                                          << QList<int>{32, 32, 32, 32, 262, 262, 262};
    QTest::newRow("fewer pages than a row") << 1000 << 2 << 0 << 4 << QList<int>{330, 518} << QList<int>{32, 32};
    QTest::newRow("narrower than a cell") << 100 << 2 << 0 << 1 << QList<int>{-26, -26} << QList<int>{32, 262};
    // Zoom 2: cells of 280 x 402, two to a row.
    QTest::newRow("zoom 2") << 1000 << 3 << 2 << 2 << QList<int>{202, 518, 202} << QList<int>{32, 32, 442};
}

void tst_PageManageView::layout()
{
    QFETCH(int, width);
    QFETCH(int, pages);
    QFETCH(int, zoomSteps);
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("layout%1.pdf").arg(pages), pages), width));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    for (int i = 0; i < zoomSteps; ++i)
        grid->slotZoominClicked();
    QTEST(grid->columnCount(), "columns");
    QList<int> xs;
    QList<int> ys;
    for (int i = 0; i < grid->getPageCount(); ++i) {
        xs.append(int(grid->getPageItem(i)->x()));
        ys.append(int(grid->getPageItem(i)->y()));
    }
    QTEST(xs, "xs");
    QTEST(ys, "ys");
    QCOMPARE(grid->scene()->sceneRect().width(), width - 20.0);
}

void tst_PageManageView::selection_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QList<int>>("modifiers");
    QTest::addColumn<QList<int>>("selected");
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    QTest::newRow("plain click") << QList<int>{2} << QList<int>{none} << QList<int>{2};
    QTest::newRow("ctrl adds in order") << QList<int>{5, 1, 3} << QList<int>{none, ctrl, ctrl} << QList<int>{5, 1, 3};
    QTest::newRow("ctrl on the only one empties") << QList<int>{2, 2} << QList<int>{none, ctrl} << QList<int>{};
    QTest::newRow("shift from the anchor") << QList<int>{4, 1} << QList<int>{none, shift} << QList<int>{4, 1, 2, 3};
    QTest::newRow("shift again keeps the anchor")
        << QList<int>{4, 1, 6} << QList<int>{none, shift, shift} << QList<int>{4, 5, 6};
    QTest::newRow("shift with nothing selected") << QList<int>{3} << QList<int>{shift} << QList<int>{3};
    QTest::newRow("shift on the anchor") << QList<int>{3, 3} << QList<int>{none, shift} << QList<int>{3};
    // The press keeps the selection for a drag; the release without one leaves the clicked page alone.
    QTest::newRow("plain click on one of several selected")
        << QList<int>{1, 2, 2} << QList<int>{none, ctrl, none} << QList<int>{2};
    // -1: the empty grid below the rows. A press there keeps the selection, the plain release clears it.
    QTest::newRow("empty grid clears") << QList<int>{1, -1} << QList<int>{none, none} << QList<int>{};
    QTest::newRow("ctrl on the empty grid keeps") << QList<int>{1, -1} << QList<int>{none, ctrl} << QList<int>{1};
}

void tst_PageManageView::selection()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, modifiers);
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("select.pdf"), 8)));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    QSignalSpy counts(grid, &PageManageView::sigSelectItemFinshed);
    for (int i = 0; i < clicks.size(); ++i) {
        const QPoint at = clicks[i] < 0 ? QPoint(500, 700) : centreOf(grid, clicks[i]);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers[i]), at);
    }
    QList<int> selected;
    for (PageManageItem *item : grid->getSelectedPageItems())
        selected.append(item->getPageIndex());
    QTEST(selected, "selected");
    QCOMPARE(counts.last().at(0).toInt(), int(selected.size()));
    // The ribbon's page commands follow the selection.
    QCOMPARE(tab.getRibbon()->pageDeleteAction()->isEnabled(), !selected.isEmpty());
}

// Ctrl+A on the grid selects every page, after a click has selected one.
void tst_PageManageView::selectAllKey()
{
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("selectall.pdf"), 5)));
    QVERIFY(showOrganiser(tab));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(grid, 2));
    QCOMPARE(grid->getSelectedPageItems().size(), 1);
    QSignalSpy counts(grid, &PageManageView::sigSelectItemFinshed);
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    QList<int> selected;
    for (PageManageItem *item : grid->getSelectedPageItems())
        selected.append(item->getPageIndex());
    QCOMPARE(selected, (QList<int>{0, 1, 2, 3, 4}));
    QCOMPARE(counts.size(), 1);
    QCOMPARE(counts.last().at(0).toInt(), 5);
}

void tst_PageManageView::dropTracking_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("onPage");
    QTest::addColumn<int>("where");
    QTest::addColumn<int>("insertIndex");
    QTest::addColumn<int>("referencePage");
    // Pages 2 and 3 dropped right of page 5's centre: they leave their places first, so 5 - 2.
    QTest::newRow("right of a later page") << QList<int>{1, 2} << 4 << int(RightHalf) << 3 << 4;
    QTest::newRow("left of the first page") << QList<int>{3} << 0 << int(LeftHalf) << 0 << 0;
    QTest::newRow("left of an earlier page") << QList<int>{5, 6} << 2 << int(LeftHalf) << 2 << 2;
    // Seven pages, the last row short: its empty end, where a page of the row above is nearer than the last page,
    // and the space below the rows are the document's end.
    QTest::newRow("far right of the last page") << QList<int>{1} << 6 << int(RowEnd) << 6 << 6;
    QTest::newRow("below the rows") << QList<int>{0, 1} << 0 << int(BelowRows) << 5 << 6;
}

void tst_PageManageView::dropTracking()
{
    QFETCH(QList<int>, selected);
    QFETCH(int, onPage);
    QFETCH(int, where);
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("track.pdf"), 7)));
    QVERIFY(showOrganiser(tab));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    QVERIFY(grid->getPageCount() % grid->columnCount() != 0);
    grid->selectPages(selected);
    auto *drag = new QDrag(grid->viewport());
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("pageItem"), "1");
    drag->setMimeData(mime);
    grid->setDrag(drag);
    QPoint at = centreOf(grid, onPage);
    const int lastBottom = grid->mapFromScene(grid->getPageItem(6)->sceneBoundingRect().bottomLeft()).y();
    if (where == RowEnd)
        at.setX(grid->viewport()->width() - 5);
    else if (where == BelowRows)
        at.setY(lastBottom + 20);
    else
        at.rx() += where == RightHalf ? 20 : -20;
    QVERIFY(grid->trackDrag(at, mime));
    QTEST(grid->insertIndex(), "insertIndex");
    QTEST(grid->referencePage(), "referencePage");
    QCOMPARE(grid->insertIndicator().width(), 2.0);
    delete drag;
}

void tst_PageManageView::dragScrollsTheGrid_data()
{
    QTest::addColumn<bool>("wheel");
    QTest::newRow("held at the bottom edge") << false;
    QTest::newRow("wheel turned") << true;
}

// A drag reaches pages that were off screen when it started: held at the bottom edge the grid scrolls on its own, and
// the wheel scrolls it although the drag loop keeps wheel events from the widgets.
void tst_PageManageView::dragScrollsTheGrid()
{
    QFETCH(bool, wheel);
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("long.pdf"), 120)));
    QVERIFY(showOrganiser(tab));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    DocBusinessController *controller = tab.getDocBC().data();
    QWidget *viewport = grid->viewport();
    QScrollBar *bar = grid->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    int offScreen = 0;
    while (offScreen < grid->getPageCount() && centreOf(grid, offScreen).y() < viewport->height())
        ++offScreen;
    QVERIFY(offScreen < grid->getPageCount());
    // As the platform's drag loop does: no wheel event reaches a widget while the button is held.
    struct WheelSwallower : QObject {
        bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Wheel; }
    } swallower;
    qApp->installEventFilter(&swallower);
    grid->selectPages({0});
    auto *drag = new QDrag(viewport);
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("pageItem"), "1");
    drag->setMimeData(mime);
    grid->setDrag(drag);
    const auto moveTo = [&](const QPoint &at) {
        QDragMoveEvent move(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        return move.isAccepted();
    };
    const int x = centreOf(grid, 0).x();
    QDragEnterEvent enter(QPoint(x, viewport->height() / 2), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QVERIFY(moveTo(QPoint(x, wheel ? viewport->height() / 2 : viewport->height() - 5)));
    if (wheel) {
        const QPoint at(x, viewport->height() / 2);
        for (int notch = 0; notch < 20; ++notch) {
            QWheelEvent turn(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::LeftButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(tab.windowHandle(), &turn);
        }
    }
    // The drop place follows the scrolled grid, down to pages twice a screen below the first.
    QTRY_VERIFY_WITH_TIMEOUT(grid->referencePage() >= 2 * offScreen, 10000);
    // Moving away from the edge stops the scrolling; the page in the middle of the grid now takes the drop.
    QVERIFY(moveTo(QPoint(x, viewport->height() / 2)));
    const auto offMiddle = [&](int page) { return qAbs(centreOf(grid, page).y() - viewport->height() / 2); };
    int target = 0;
    for (int i = 0; i < grid->getPageCount(); i += grid->columnCount()) {
        if (offMiddle(i) < offMiddle(target))
            target = i;
    }
    QVERIFY(target >= offScreen);
    QVERIFY(moveTo(centreOf(grid, target) + QPoint(20, 0)));
    QCOMPARE(grid->referencePage(), target);
    QSignalSpy results(controller, &DocBusinessController::toPageChangeFinish);
    QDropEvent drop(centreOf(grid, target) + QPoint(20, 0), Qt::MoveAction, mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    qApp->removeEventFilter(&swallower);
    QVERIFY(results.wait(10000));
    // Page 1 now follows the target page.
    const QList<int> order = engineOrder(controller);
    QCOMPARE(order.indexOf(0), target);
    QCOMPARE(order.at(target - 1), target);
    delete drag;
}

void tst_PageManageView::moveAndUndo()
{
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("move.pdf"), 6)));
    QVERIFY(showOrganiser(tab));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    DocBusinessController *controller = tab.getDocBC().data();
    // A paused render of a page that moves is of no use any more: it goes with the move, and with the undo.
    const auto keepRender = [controller] {
        void *handle = nullptr;
        {
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            handle = controller->getPageHandle(1)->pageHandle();
        }
        controller->addProgressiveRenderContext(handle, RenderTaskPage, vyx::ProgressiveRenderContext());
    };
    keepRender();
    grid->selectPages({1, 2});
    QSignalSpy results(controller, &DocBusinessController::toPageChangeFinish);
    dragTo(grid, centreOf(grid, 4) + QPoint(20, 0));
    QVERIFY(results.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(controller->progressiveRenderStore()->count(), 0, 10000);
    const QList<int> moved{0, 3, 4, 1, 2, 5};
    QCOMPARE(engineOrder(controller), moved);
    QCOMPARE(gridOrder(grid), moved);
    // The document view follows: its items show the document's pages in order.
    DocumentView *view = tab.getDocView().data();
    for (int i = 0; i < 6; ++i)
        QCOMPARE(nameOf(view->getPageItem(i)->page()->width()), moved[i]);
    // The moved thumbnails stay selected.
    QCOMPARE(grid->getSelectedPageItems().size(), 2);

    keepRender();
    controller->undoStack()->undo();
    QVERIFY(results.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(controller->progressiveRenderStore()->count(), 0, 10000);
    const QList<int> original{0, 1, 2, 3, 4, 5};
    QCOMPARE(engineOrder(controller), original);
    QCOMPARE(gridOrder(grid), original);
    controller->undoStack()->redo();
    QVERIFY(results.wait(10000));
    QCOMPARE(gridOrder(grid), moved);
    QCOMPARE(engineOrder(controller), moved);
}

void tst_PageManageView::dropInPlace_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("onPage");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("moves");
    QTest::newRow("all pages, before the first") << QList<int>{0, 1, 2, 3, 4, 5} << 0 << -20 << false;
    QTest::newRow("a block before its first page") << QList<int>{2, 3} << 2 << -20 << false;
    QTest::newRow("a block after its last page") << QList<int>{2, 3} << 3 << 20 << false;
    QTest::newRow("one page after itself") << QList<int>{4} << 4 << 20 << false;
    // Gathered into a block: the order changes.
    QTest::newRow("apart, before the first") << QList<int>{1, 3} << 1 << -20 << true;
}

// A drop where the dragged pages already stand changes no order: no move and no undo step.
void tst_PageManageView::dropInPlace()
{
    QFETCH(QList<int>, selected);
    QFETCH(int, onPage);
    QFETCH(int, offset);
    QFETCH(bool, moves);
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("inplace.pdf"), 6)));
    QVERIFY(showOrganiser(tab));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    DocBusinessController *controller = tab.getDocBC().data();
    QSignalSpy results(controller, &DocBusinessController::toPageChangeFinish);
    grid->selectPages(selected);
    dragTo(grid, centreOf(grid, onPage) + QPoint(offset, 0));
    QCOMPARE(controller->undoStack()->count(), moves ? 1 : 0);
    if (moves)
        QVERIFY(results.wait(10000));
    QCOMPARE(engineOrder(controller) != QList<int>({0, 1, 2, 3, 4, 5}), moves);
}

void tst_PageManageView::twoDropsBeforeTheFirstResult()
{
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("twodrops.pdf"), 6)));
    QVERIFY(showOrganiser(tab));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    DocBusinessController *controller = tab.getDocBC().data();
    QSignalSpy results(controller, &DocBusinessController::toPageChangeFinish);
    // Both drops are made before the task thread reports the first: the engine lock is held meanwhile.
    {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        grid->selectPages({0});
        dragTo(grid, centreOf(grid, 3) + QPoint(20, 0));
        grid->selectPages({5});
        dragTo(grid, centreOf(grid, 0) - QPoint(20, 0));
    }
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 10000);
    // Each result moves the grid as its own move moved the engine.
    QCOMPARE(gridOrder(grid), engineOrder(controller));
    QCOMPARE(engineOrder(controller), QList<int>({5, 1, 2, 3, 0, 4}));
}

void tst_PageManageView::foreignDropIsIgnored()
{
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("foreign.pdf"), 4)));
    QVERIFY(showOrganiser(tab));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    grid->selectPages({0});
    const int commands = tab.getDocBC()->undoStack()->count();
    // The same mime format from a drag this grid did not start.
    dragTo(grid, centreOf(grid, 3) + QPoint(20, 0), false);
    QCOMPARE(tab.getDocBC()->undoStack()->count(), commands);
    QVERIFY(grid->insertIndicator().isEmpty());
}

void tst_PageManageView::deleteUndoRedo()
{
    const QString path = PdfFixtures::writeWithOutline(m_dir.path(), QStringLiteral("delete.pdf"), namedPages(8),
                                                       {{QStringLiteral("Five"), 4, 72, 300, {}}});
    DocTabPage tab;
    QVERIFY(openTab(tab, path));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    DocBusinessController *controller = tab.getDocBC().data();
    // An unsaved text edit on a page that goes comes back with it.
    QVERIFY(savetest::typeIntoFirstParagraph(controller->doc(), 4, "Kept "));
    grid->selectPages({6, 1, 4});
    QSignalSpy results(controller, &DocBusinessController::toPageChangeFinish);
    {
        DialogAnswerer ok(kOk);
        grid->onDeletePages(true);
    }
    QCOMPARE(results.size(), 1);
    const PageChangeRsqParam deleted = results.last().at(0).value<PageChangeRsqParam>();
    QCOMPARE(deleted.pages, QList<int>({6, 4, 1}));
    const QList<int> kept{0, 2, 3, 5, 7};
    QCOMPARE(engineOrder(controller), kept);
    QCOMPARE(gridOrder(grid), kept);
    QVERIFY(grid->getSelectedPageItems().isEmpty());
    QCOMPARE(tab.getDocView()->pageCount(), 5);

    controller->undoStack()->undo();
    const QList<int> all{0, 1, 2, 3, 4, 5, 6, 7};
    QCOMPARE(results.last().at(0).value<PageChangeRsqParam>().pages, QList<int>({1, 4, 6}));
    QCOMPARE(engineOrder(controller), all);
    QCOMPARE(gridOrder(grid), all);
    QCOMPARE(tab.getDocView()->pageCount(), 8);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(nameOf(tab.getDocView()->getPageItem(i)->page()->width()), i);

    controller->undoStack()->redo();
    QCOMPARE(engineOrder(controller), kept);
    QCOMPARE(gridOrder(grid), kept);
    controller->undoStack()->undo();
    QCOMPARE(engineOrder(controller), all);

    // The outline entry that named the deleted page names it again, in the saved file too.
    const QString saved = m_dir.filePath(QStringLiteral("delete-undone.pdf"));
    {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        QCOMPARE(controller->doc()->saveAs(saved, 14), SaveResult::Saved);
    }
    const QJsonObject json = qpdfJson(saved);
    QCOMPARE(json.value(QStringLiteral("pages")).toArray().size(), 8);
    const QJsonArray outlines = json.value(QStringLiteral("outlines")).toArray();
    QCOMPARE(outlines.size(), 1);
    QCOMPARE(outlines.at(0).toObject().value(QStringLiteral("destpageposfrom1")).toInt(), 5);
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-f"), QStringLiteral("5"), QStringLiteral("-l"), QStringLiteral("5"), saved,
                QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(text.readAllStandardOutput()).simplified(), QStringLiteral("Kept Page 5"));
}

void tst_PageManageView::deleteUndoRedoManyPages_data()
{
    QTest::addColumn<bool>("nested"); // the pages in nodes of 50 under the root, rather than all in the root
    QTest::newRow("one node") << false;
    QTest::newRow("nodes of 50") << true;
}

// Many pages at once, among them a whole node of the tree, the first and the last page: they go and come back in
// their places, however often, and the saved tree is sound.
void tst_PageManageView::deleteUndoRedoManyPages()
{
    QFETCH(bool, nested);
    constexpr int kPages = 300;
    constexpr int kNode = 50;
    QString path;
    if (nested) {
        // Object 2 is the root, 3.. the nodes, then the pages.
        constexpr int nodes = kPages / kNode;
        QList<QByteArray> objects;
        QByteArray rootKids;
        for (int n = 0; n < nodes; ++n) {
            QByteArray kids;
            for (int i = n * kNode; i < (n + 1) * kNode; ++i)
                kids += QByteArray::number(3 + nodes + i) + " 0 R ";
            objects.append("<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "] /Count " + QByteArray::number(kNode)
                           + " >>");
            rootKids += QByteArray::number(3 + n) + " 0 R ";
        }
        objects.prepend("<< /Type /Pages /Kids [" + rootKids + "] /Count " + QByteArray::number(kPages) + " >>");
        for (int i = 0; i < kPages; ++i)
            objects.append("<< /Type /Page /Parent " + QByteArray::number(3 + i / kNode) + " 0 R /MediaBox [0 0 "
                           + QByteArray::number(300 + 10 * i) + " 500] >>");
        path = PdfFixtures::writePageTree(m_dir.path(), QStringLiteral("many-nested.pdf"), objects);
    } else {
        path = file(QStringLiteral("many.pdf"), kPages);
    }
    DocTabPage tab;
    QVERIFY(openTab(tab, path));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    DocBusinessController *controller = tab.getDocBC().data();
    QList<int> selected;
    QList<int> kept;
    for (int i = 0; i < kPages; ++i) {
        if (i == 0 || i == kPages - 1 || (i >= kNode && i < 2 * kNode) || i % 3 == 1)
            selected.append(i);
        else
            kept.append(i);
    }
    QList<int> all;
    for (int i = 0; i < kPages; ++i)
        all.append(i);
    grid->selectPages(selected);
    {
        DialogAnswerer ok(kOk);
        grid->onDeletePages(true);
    }
    QCOMPARE(engineOrder(controller), kept);
    QCOMPARE(grid->getPageCount(), int(kept.size()));
    for (int round = 0; round < 2; ++round) {
        controller->undoStack()->undo();
        QCOMPARE(engineOrder(controller), all);
        QCOMPARE(grid->getPageCount(), kPages);
        QCOMPARE(tab.getDocView()->pageCount(), kPages);
        controller->undoStack()->redo();
        QCOMPARE(engineOrder(controller), kept);
        QCOMPARE(grid->getPageCount(), int(kept.size()));
    }
    controller->undoStack()->undo();
    const QString saved = m_dir.filePath(nested ? QStringLiteral("many-nested-undone.pdf")
                                                : QStringLiteral("many-undone.pdf"));
    {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        QCOMPARE(controller->doc()->saveAs(saved, 14), SaveResult::Saved);
    }
    QCOMPARE(PdfFixtures::qpdfProblems(saved), QString());
    QCOMPARE(PdfFixtures::mutoolPageCount(saved), QByteArray::number(kPages));
    const QJsonArray pages = qpdfJson(saved).value(QStringLiteral("pages")).toArray();
    QCOMPARE(pages.size(), kPages);
}

void tst_PageManageView::deleteRefusals_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("all pages") << QList<int>{0, 1, 2} << kOk << QStringLiteral("Cannot delete all pages.");
    QTest::newRow("question cancelled")
        << QList<int>{1} << kCancel
        << QStringLiteral("Do you want to delete the selected page(s)? If undone, some formatting may not berestored.");
}

void tst_PageManageView::deleteRefusals()
{
    QFETCH(QList<int>, selected);
    QFETCH(int, answer);
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("refuse.pdf"), 3)));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    grid->selectPages(selected);
    DialogAnswerer answerer(answer);
    grid->onDeletePages(false);
    QTEST(answerer.seen.value(0), "message");
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(engineOrder(tab.getDocBC().data()), QList<int>({0, 1, 2}));
    QCOMPARE(tab.getDocBC()->undoStack()->count(), 0);
}

// A page change shows the busy bar and cursor once it runs past the delay, until the grid has its answer; two
// queued changes keep it until the second answer. A real turn of the pages is announced and answered once.
// Turning pages reads again only the page texts already read: reading every page's text on the GUI thread held up
// the grid for seconds on a long document, with no sign of work.
void tst_PageManageView::turnReadsOnlyKeptTexts()
{
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("texts.pdf"), 6)));
    QVERIFY(showOrganiser(tab));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    DocBusinessController *controller = tab.getDocBC().data();
    const QSharedPointer<PageTextStore> store = controller->pageTextStore();
    IPageText *before = nullptr;
    {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        store->clear();
        before = store->text(2, controller->doc()->getPage(2)->handle());
    }
    QVERIFY(before);
    const int made = store->textsMade();
    QSignalSpy results(controller, &DocBusinessController::toPageChangeFinish);
    grid->selectPages({0, 1, 2, 3, 4, 5});
    grid->onAlongRotatePages();
    QVERIFY(results.wait(10000));
    QCOMPARE(store->textsMade(), made + 1);
    QCOMPARE(store->map().keys(), QList<int>({2}));
}

void tst_PageManageView::longChangeShowsBusy()
{
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("busy.pdf"), 3)));
    QVERIFY(showOrganiser(tab));
    PageManageWidget *organiser = tab.getPageManageWidget();
    DocBusinessController *controller = tab.getDocBC().data();
    QSignalSpy queued(PageChangeNotifier::instance(), &PageChangeNotifier::changeQueued);
    QSignalSpy results(controller, &DocBusinessController::toPageChangeFinish);
    organiser->pageView()->selectPages({0, 1, 2});
    organiser->pageView()->onAlongRotatePages();
    QVERIFY(results.wait(10000));
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().first().value<const QObject *>(), static_cast<const QObject *>(controller));
    QVERIFY(!organiser->isBusy());

    organiser->setBusyDelay(0);
    Q_EMIT PageChangeNotifier::instance()->changeQueued(controller);
    Q_EMIT PageChangeNotifier::instance()->changeQueued(controller);
    QTRY_VERIFY(organiser->isBusy());
    QCOMPARE(organiser->pageView()->viewport()->cursor().shape(), Qt::BusyCursor);
    PageChangeRsqParam none;
    none.type = -1;
    Q_EMIT controller->toPageChangeFinish(none);
    QVERIFY(organiser->isBusy());
    Q_EMIT controller->toPageChangeFinish(none);
    QVERIFY(!organiser->isBusy());
    QVERIFY(organiser->pageView()->viewport()->cursor().shape() != Qt::BusyCursor);
    // Another document's change is not this one's.
    Q_EMIT PageChangeNotifier::instance()->changeQueued(nullptr);
    QCoreApplication::processEvents();
    QVERIFY(!organiser->isBusy());
}

void tst_PageManageView::thumbnailRenderScale_data()
{
    QTest::addColumn<QSizeF>("page");
    QTest::addColumn<int>("zoomSteps");
    QTest::addColumn<QSizeF>("image");
    // The image box is 126 x 178 at zoom 1: a tall page fills its height, a wide one its width.
    QTest::newRow("tall page") << QSizeF(300, 500) << 0 << QSizeF(106.8, 178);
    QTest::newRow("wide page") << QSizeF(600, 400) << 0 << QSizeF(126, 84);
    QTest::newRow("wide page at zoom 2") << QSizeF(600, 400) << 2 << QSizeF(252, 168);
}

// The thumbnail is asked for at the size it is drawn: the page fitted into the cell's image box, times the zoom.
void tst_PageManageView::thumbnailRenderScale()
{
    QFETCH(QSizeF, page);
    QFETCH(int, zoomSteps);
    QFETCH(QSizeF, image);
    PdfFixtures::PageSpec spec;
    spec.size = page;
    DocTabPage tab;
    QVERIFY(openTab(tab, PdfFixtures::writePages(m_dir.path(), QStringLiteral("scale.pdf"), {spec})));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    for (int i = 0; i < zoomSteps; ++i)
        grid->slotZoominClicked();
    PageManageItem *item = grid->getPageItem(0);
    QCOMPARE(item->getPixmapSize(), page);
    const PageImageParam param = item->createRenderParam(grid->getZoomFactor());
    QCOMPARE(param.pageIndex, 0);
    QCOMPARE(param.pageSize, page);
    QVERIFY2(qAbs(param.scale * page.width() - image.width()) < 0.01, qPrintable(QString::number(param.scale)));
    QVERIFY(qAbs(param.scale * page.height() - image.height()) < 0.01);
    // The drag image shows the last selected page at a fifth of its size.
    grid->selectPages({0});
    QCOMPARE(item->createRenderParamFromItems().scale, 0.2);
}

// A press on a selected page and a move past the drag distance start the grid's own drag of the selection, with
// its picture: the tinted card, the page and the count of pages; a shorter move starts none.
void tst_PageManageView::thumbnailDragStart()
{
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("drag.pdf"), 4)));
    QVERIFY(showOrganiser(tab));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    grid->selectPages({0, 2, 3});
    const QPoint from = centreOf(grid, 2);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    const auto dragsMade = [grid] { return grid->viewport()->findChildren<QDrag *>(); };
    QMouseEvent shortMove(QEvent::MouseMove, from + QPoint(1, 1), grid->viewport()->mapToGlobal(from + QPoint(1, 1)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &shortMove);
    QVERIFY(dragsMade().isEmpty());
    const QPoint to = from + QPoint(QApplication::startDragDistance() + 20, 0);
    QMouseEvent longMove(QEvent::MouseMove, to, grid->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &longMove);
    const QList<QDrag *> drags = dragsMade();
    QCOMPARE(drags.size(), 1);
    QDrag *drag = drags.first();
    QVERIFY(drag->mimeData()->hasFormat(QStringLiteral("pageItem")));
    const QImage picture = drag->pixmap().toImage();
    QCOMPARE(picture.size(), QSize(152, 204));
    QCOMPARE(drag->hotSpot(), QPoint(76, 102));
    // The count badge in the top left corner, red, and the green tint of the card beside it.
    QCOMPARE(QColor(picture.pixel(10, 12)).name(), QStringLiteral("#f6532f"));
    const QColor tint = picture.pixelColor(140, 190);
    QVERIFY(tint.alpha() > 0 && tint.green() > tint.red());
    // A page sheet with its frame in the middle.
    QVERIFY(QColor(picture.pixel(76, 102)).alpha() == 255);
    // The drag carried the whole selection: its release keeps it.
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    QCOMPARE(grid->getSelectedPageItems().size(), 3);
}

void tst_PageManageView::pageNumberShownWhole_data()
{
    QTest::addColumn<int>("pageIndex");
    QTest::newRow("1") << 0;
    QTest::newRow("1611") << 1610;
    QTest::newRow("100000") << 99999;
}

// The number under a cell is drawn whole and centred, however many digits it has.
void tst_PageManageView::pageNumberShownWhole()
{
    QFETCH(int, pageIndex);
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("number.pdf"), 1)));
    PageManageItem *item = tab.getPageManageWidget()->pageView()->getPageItem(0);
    item->setPageIndex(pageIndex);
    const QRectF bounds = item->boundingRect();
    QImage image(bounds.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.translate(-bounds.topLeft());
        QStyleOptionGraphicsItem option;
        item->paint(&painter, &option, nullptr);
    }
    // The ink of the number row, below the picture's frame.
    int left = image.width(), right = -1;
    for (int y = image.height() - 26; y < image.height() - 4; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
    QFont font(QStringLiteral("SF Pro"));
    font.setPointSize(13);
    const int advance = QFontMetrics(font).horizontalAdvance(QString::number(pageIndex + 1));
    QVERIFY2(right >= left, "no number drawn");
    QVERIFY2(right - left + 1 >= advance - 4, qPrintable(QStringLiteral("ink %1 px of %2").arg(right - left + 1).arg(advance)));
    QVERIFY(qAbs((left + right) / 2.0 - image.width() / 2.0) < 3);
}

void tst_PageManageView::hoverBarGivesWayToItsBox_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("message");
    QTest::newRow("the only page") << 1 << QStringLiteral("Cannot delete all pages.");
    QTest::newRow("question cancelled")
        << 2
        << QStringLiteral("Do you want to delete the selected page(s)? If undone, some formatting may not berestored.");
}

// The bar's delete opens a modal box; the bar must not stay drawn over it.
void tst_PageManageView::hoverBarGivesWayToItsBox()
{
    QFETCH(int, pages);
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("hoverdelete%1.pdf").arg(pages), pages)));
    QVERIFY(showOrganiser(tab));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    const QPoint over = centreOf(grid, 0);
    QMouseEvent move(QEvent::MouseMove, over, grid->viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
    QVERIFY(grid->floatWidget()->isVisible());
    DialogAnswerer answerer(kCancel);
    bool barOverBox = false;
    answerer.onShown = [&barOverBox, grid] { barOverBox = barOverBox || grid->floatWidget()->isVisible(); };
    grid->floatWidget()->deleteButton()->click();
    QTEST(answerer.seen.value(0), "message");
    QVERIFY(!barOverBox);
    QCOMPARE(tab.getDocBC()->undoStack()->count(), 0);
}

void tst_PageManageView::rotationIsSaved()
{
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("rotate.pdf"), 3)));
    QVERIFY(showOrganiser(tab));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    DocBusinessController *controller = tab.getDocBC().data();
    // The navigation pane's thumbnails of the same tab.
    ThumbGraphics pane;
    pane.setScene(new QGraphicsScene(&pane));
    pane.setDocBc(tab.getDocBC());
    pane.resize(300, 600);
    pane.initItem(controller->doc());
    QVERIFY(pane.itemList().at(0)->getPixmapRect().width() < pane.itemList().at(0)->getPixmapRect().height());
    const QRectF unturned = pane.itemList().at(1)->getPixmapRect();
    QSignalSpy results(controller, &DocBusinessController::toPageChangeFinish);
    grid->selectPages({2, 0});
    grid->onAlongRotatePages();
    QVERIFY(results.wait(10000));
    // A quarter turn swaps the thumbnail's sides; the other thumbnails keep their places.
    QCOMPARE(grid->getPageItem(0)->getPixmapSize().width(), controller->doc()->getPage(0)->width());
    QVERIFY(grid->getPageItem(0)->getPixmapSize().width() > grid->getPageItem(0)->getPixmapSize().height());
    QVERIFY(grid->getPageItem(1)->getPixmapSize().width() < grid->getPageItem(1)->getPixmapSize().height());
    // So do the pane's: the turned picture is not squeezed into the old outline.
    for (int p : {0, 2}) {
        ThumbnailItem *thumb = pane.itemList().at(p);
        const PDFPage *page = controller->doc()->getPage(p);
        QCOMPARE(thumb->pageSize(), QSizeF(page->width(), page->height()));
        QVERIFY(thumb->getPixmapRect().width() > thumb->getPixmapRect().height());
    }
    QCOMPARE(pane.itemList().at(1)->getPixmapRect(), unturned);
    // The hover bar turns its one page the other way; it shows only while at most one page is selected.
    grid->selectPages({1});
    const QPoint over = centreOf(grid, 1);
    QMouseEvent move(QEvent::MouseMove, over, grid->viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
    QVERIFY(grid->floatWidget()->isVisible());
    QCOMPARE(grid->hoverIndex(), 1);
    grid->floatWidget()->counterButton()->click();
    QVERIFY(results.wait(10000));
    const QString saved = m_dir.filePath(QStringLiteral("rotated.pdf"));
    {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        QCOMPARE(controller->doc()->saveAs(saved, 14), SaveResult::Saved);
    }
    const QJsonArray pages = qpdfJson(saved).value(QStringLiteral("pages")).toArray();
    QCOMPARE(pages.size(), 3);
    const QJsonObject objects = qpdfJson(saved).value(QStringLiteral("qpdf")).toArray().at(1).toObject();
    QList<int> rotations;
    for (const QJsonValue &page : pages) {
        const QJsonObject dict =
            objects.value(QStringLiteral("obj:") + page.toObject().value(QStringLiteral("object")).toString())
                .toObject()
                .value(QStringLiteral("value"))
                .toObject();
        rotations.append(dict.value(QStringLiteral("/Rotate")).toInt());
    }
    QCOMPARE(rotations, QList<int>({90, 270, 90}));
}

void tst_PageManageView::searchMarksTurnWithThePage_data()
{
    QTest::addColumn<bool>("clockwise");
    QTest::newRow("clockwise") << true;
    QTest::newRow("anticlockwise") << false;
}

// Search hits found before a page turns stay on its words: the page's marks, the current hit, and a hit opened
// from the list afterwards (the reminder answered No) sit where a new search of the turned page finds them, and
// go back with the page when the turn is undone.
void tst_PageManageView::searchMarksTurnWithThePage()
{
    QFETCH(bool, clockwise);
    installPanelModeManagers();
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    const SaveParamStruct before = config->getSaveParam();
    SaveParamStruct noReminder = before;
    noReminder.researchWidgetShow = false;
    noReminder.researchAfterMod = false;
    config->setSaveParam(noReminder);
    const auto restore = qScopeGuard([&] { config->setSaveParam(before); });

    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("searchturn%1.pdf").arg(clockwise), 3)));
    QVERIFY(showOrganiser(tab));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    const QSharedPointer<DocBusinessController> controller = tab.getDocBC();
    SearchBar bar(controller, nullptr);
    bar.show();
    const auto search = [&bar] {
        QSignalSpy finished(&bar, &SearchBar::searchFinished);
        bar.ontextChanged(QStringLiteral("Page"));
        return finished.wait(60000);
    };
    const auto mode = [&controller] {
        return qobject_cast<SearchModeManager *>(controller->getModePtr(PDFModeSearch).data());
    };
    const auto near = [](const QList<QRectF> &got, const QList<QRectF> &want) {
        if (got.size() != want.size() || got.isEmpty())
            return false;
        for (int i = 0; i < got.size(); ++i) {
            const QRectF a = got.at(i);
            const QRectF b = want.at(i);
            if (qAbs(a.left() - b.left()) > 1 || qAbs(a.top() - b.top()) > 1 || qAbs(a.right() - b.right()) > 1 ||
                qAbs(a.bottom() - b.bottom()) > 1)
                return false;
        }
        return true;
    };
    const auto hitOnPage = [&bar](int page) {
        for (int row = 0; row < bar.resultModel()->rowCount(); ++row) {
            const QModelIndex index = bar.resultModel()->index(row, 0);
            if (index.data(SearchResultModel::PageRole).toInt() == page)
                return index;
        }
        return QModelIndex();
    };

    QVERIFY(search());
    const QList<QRectF> unturned = mode()->pageRects().value(1);
    const QList<QRectF> untouched = mode()->pageRects().value(0);
    QVERIFY(!unturned.isEmpty());
    bar.onSearchResultItemClicked(hitOnPage(1));
    QCOMPARE(mode()->selectPage(), 1);

    QSignalSpy results(controller.data(), &DocBusinessController::toPageChangeFinish);
    grid->selectPages({1});
    if (clockwise)
        grid->onAlongRotatePages();
    else
        grid->onCounterRotatePages();
    QVERIFY(results.wait(10000));
    const QList<QRectF> turnedMarks = mode()->pageRects().value(1);
    const QList<QRectF> turnedCurrent = mode()->selectRects();
    QCOMPARE(mode()->selectPage(), 1);
    QCOMPARE(mode()->pageRects().value(0), untouched);
    // The hit listed before the turn, opened now.
    bar.onSearchResultItemClicked(hitOnPage(0));
    bar.onSearchResultItemClicked(hitOnPage(1));
    QCOMPARE(mode()->selectPage(), 1);
    const QList<QRectF> openedStale = mode()->selectRects();

    QVERIFY(search());
    const QList<QRectF> fresh = mode()->pageRects().value(1);
    QVERIFY(!near(fresh, unturned));
    QVERIFY(near(turnedMarks, fresh));
    QVERIFY(near(turnedCurrent, fresh));
    QVERIFY(near(openedStale, fresh));

    // Undone: the marks of the search on the turned page turn back onto the words.
    controller->undoStack()->undo();
    QVERIFY(results.wait(10000));
    QVERIFY(near(mode()->pageRects().value(1), unturned));
    bar.onSearchResultItemClicked(hitOnPage(1));
    QVERIFY(near(mode()->selectRects(), unturned));
}

void tst_PageManageView::commentChangeRedrawsThumbnail_data()
{
    QTest::addColumn<bool>("madeOutOfSight");
    QTest::newRow("made while the grid shows") << false;
    QTest::newRow("made in the page view, grid shown later") << true;
}

// A highlight made, and undone while the grid shows, is drawn in the page's thumbnail: the thumbnails share the
// page view's cached pictures, which a comment change only redraws.
void tst_PageManageView::commentChangeRedrawsThumbnail()
{
    QFETCH(bool, madeOutOfSight);
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("comment.pdf"), 2)));
    QVERIFY(showOrganiser(tab));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    DocBusinessController *controller = tab.getDocBC().data();
    const QSharedPointer<RenderManager> render = controller->renderManager();
    PageManageItem *thumb = grid->getPageItem(0);
    // The colour of the middle of the thumbnail's picture, once one is there.
    const auto middle = [&] {
        thumb->update();
        QCoreApplication::processEvents();
        const QImage picture = render->getThumbnailImage(thumb->createRenderParam(grid->getZoomFactor())).toImage();
        return picture.isNull() ? QColor() : picture.pixelColor(picture.rect().center());
    };
    QTRY_COMPARE_WITH_TIMEOUT(middle(), QColor(Qt::white), 10000);

    PageItem *page = tab.getDocView()->getPageItem(0);
    QVERIFY(page);
    const QRectF box = page->boundingRect();
    auto record = QSharedPointer<vyx::AnnotChars>::create();
    record->type = vyx::AnnotHighlight;
    record->rect = QRectF(box.width() / 4, box.height() / 4, box.width() / 2, box.height() / 2);
    record->charRects = {record->rect};
    record->color = QColor(0, 0, 255);
    record->popup = QSharedPointer<vyx::AnnotPopup>::create();
    record->pageIndex = 0;
    if (madeOutOfSight) {
        tab.getRibbon()->setCurrentPageIndex(vyx::TabHome);
        QVERIFY(!grid->isVisible());
    }
    QSignalSpy redrawn(tab.getDocView().data(), &DocumentView::triggerRenderView);
    auto *command = new AnnotCreateCommand(record, page, nullptr, false, true, false);
    QVERIFY(command->isValid());
    controller->undoStack()->push(command);
    if (madeOutOfSight) {
        // The page view's redraw goes out before the grid shows again.
        QVERIFY(redrawn.wait(10000));
        QVERIFY(showOrganiser(tab));
    }
    QTRY_VERIFY_WITH_TIMEOUT(middle().isValid() && middle().red() < 128 && middle().blue() > 200, 10000);
    controller->undoStack()->undo();
    QTRY_COMPARE_WITH_TIMEOUT(middle(), QColor(Qt::white), 10000);
}

void tst_PageManageView::extractRanges_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("doubled separators") << "3--5,,7" << false << "3-5,7" << QList<int>{2, 3, 4, 6};
    QTest::newRow("descending range") << "9-5" << false << "5-9" << QList<int>{4, 5, 6, 7, 8};
    QTest::newRow("zero") << "0" << false << "1" << QList<int>{0};
    QTest::newRow("beyond the last page") << "13" << false << "" << QList<int>{};
    QTest::newRow("descending, doubled and beyond") << "3-1,,13" << false << "" << QList<int>{};
    QTest::newRow("repeated page once") << "2,2,3" << true << "2,2,3" << QList<int>{1, 2};
    QTest::newRow("normal form") << "1,5-9,12" << true << "1,5-9,12" << QList<int>{0, 4, 5, 6, 7, 8, 11};
}

void tst_PageManageView::extractRanges()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("ranges.pdf"), 12)));
    PageExtractWidget panel(tab.getPageManageWidget()->pageView(), nullptr);
    panel.setParam();
    QVERIFY(panel.getAllPageRadio()->isChecked());
    QVERIFY(!panel.rangeEdit()->isEnabled());
    panel.customRadio()->click();
    QSignalSpy buttons(&panel, &AbsDialogWidget::SigButtonEnable);
    panel.rangeEdit()->setText(typed);
    QCOMPARE(buttons.last().at(1).toBool(), accepted);
    QCOMPARE(panel.rangeEdit()->property("state").toString(),
             accepted ? QStringLiteral("normal") : QStringLiteral("error"));
    panel.parseInput();
    QTEST(panel.rangeEdit()->text(), "normal");
    QTEST(panel.pageList(), "pages");
    // A range that names no page cannot be confirmed: Extract would close the dialog and do nothing.
    QFETCH(QList<int>, pages);
    QCOMPARE(buttons.last().at(1).toBool(), !pages.isEmpty());
    QCOMPARE(panel.rangeEdit()->property("state").toString(), QStringLiteral("normal"));
    panel.getAllPageRadio()->click();
    QVERIFY(buttons.last().at(1).toBool());
    panel.customRadio()->click();
    QVERIFY(!buttons.last().at(1).toBool());
}

void tst_PageManageView::extractSetShown_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("custom");
    QTest::newRow("nothing selected") << QList<int>{} << false;
    QTest::newRow("a page selected") << QList<int>{1} << true;
}

// The page set's box names a set whichever choice the selection pre-fills: an empty box reads as no choice.
void tst_PageManageView::extractSetShown()
{
    QFETCH(QList<int>, selected);
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("extractset.pdf"), 4)));
    tab.getPageManageWidget()->pageView()->selectPages(selected);
    PageExtractWidget panel(tab.getPageManageWidget()->pageView(), nullptr);
    panel.setParam();
    QTEST(panel.customRadio()->isChecked(), "custom");
    QCOMPARE(panel.getAllPageComboBox()->currentIndex(), 0);
    QCOMPARE(panel.getAllPageComboBox()->currentText(), QStringLiteral("All pages"));
}

void tst_PageManageView::ribbonExtractsTheSelection()
{
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("ribbonextract.pdf"), 6)));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    grid->selectPages({3, 1, 2});
    QSignalSpy requests(tab.getRibbon(), &DocPageRibbonTabBar::sigExtractPages);
    QSignalSpy opened(&tab, &DocTabPage::openNewFileWithFlag);
    {
        DialogAnswerer extract(0);
        tab.getRibbon()->pageExtractAction()->trigger();
    }
    QCOMPARE(tab.getRibbon()->pageExtractWidget()->rangeEdit()->text(), QStringLiteral("2-4"));
    QCOMPARE(requests.size(), 1);
    const PageExtractParam param = requests.last().at(0).value<PageExtractParam>();
    QCOMPARE(param.pages, QList<int>({1, 2, 3}));
    QCOMPARE(param.rangeText, QStringLiteral("2-4"));
    QVERIFY(param.fromOption);
    // The new file opens in a tab of its own.
    QVERIFY(opened.wait(10000));
    QCOMPARE(opened.last().at(1).toInt(), 4);
    const QJsonArray pages = qpdfJson(opened.last().at(0).toString()).value(QStringLiteral("pages")).toArray();
    QCOMPARE(pages.size(), 3);
}

void tst_PageManageView::extractByOrientation_data()
{
    QTest::addColumn<QList<QSizeF>>("sizes");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<int>>("pages");
    const QSizeF tall(300, 500);
    const QSizeF wide(500, 300);
    QTest::newRow("landscape pages of a portrait file")
        << QList<QSizeF>{tall, tall} << 1
        << "The extracted document has no \"Landscape Pages\", please reselect the page range." << QList<int>();
    QTest::newRow("portrait pages of a landscape file")
        << QList<QSizeF>{wide, wide} << 2
        << "The extracted document has no \"portrait pages\", please reselect the page range." << QList<int>();
    QTest::newRow("landscape pages of a mixed file") << QList<QSizeF>{tall, wide, tall, wide} << 1 << QString()
                                                     << QList<int>{1, 3};
    QTest::newRow("portrait pages of a mixed file") << QList<QSizeF>{tall, wide, tall} << 2 << QString()
                                                    << QList<int>{0, 2};
    // Past the pages read at open, sizes the background read has not brought yet are read for the choice.
    QList<QSizeF> longFile(70, tall);
    longFile[65] = wide;
    longFile[69] = wide;
    QTest::newRow("landscape pages of a long file") << longFile << 1 << QString() << QList<int>{65, 69};
}

// Extract with "All pages" narrowed to one orientation: a file without such pages gets the message naming it and
// no request; otherwise the request holds exactly those pages.
void tst_PageManageView::extractByOrientation()
{
    QFETCH(QList<QSizeF>, sizes);
    QFETCH(int, choice);
    QFETCH(QString, message);
    QFETCH(QList<int>, pages);
    QList<PdfFixtures::PageSpec> specs;
    for (const QSizeF &size : sizes) {
        PdfFixtures::PageSpec spec;
        spec.size = size;
        specs.append(spec);
    }
    const QString path = PdfFixtures::writePages(
        m_dir.path(), QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".pdf"),
        specs);
    DocTabPage tab;
    QVERIFY(openTab(tab, path));
    QSignalSpy requests(tab.getRibbon(), &DocPageRibbonTabBar::sigExtractPages);
    QStringList messages;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *frame = qobject_cast<BaseDialog *>(widget);
            if (!frame || !frame->isVisible())
                continue;
            if (auto panel = frame->GetDialogWidget().dynamicCast<PageExtractWidget>()) {
                panel->getAllPageRadio()->setChecked(true);
                panel->getAllPageComboBox()->setCurrentIndex(choice);
                DialogMgr::DialogHide(frame->GetDialogID(), 0);
            } else if (auto text = frame->GetDialogWidget().dynamicCast<TextDialogWidget>()) {
                messages.append(text->textLabel()->text());
                DialogMgr::DialogHide(frame->GetDialogID(), kOk);
            }
        }
    });
    answer.start(10);
    tab.getRibbon()->pageExtractAction()->trigger();
    answer.stop();
    if (message.isEmpty()) {
        QVERIFY(messages.isEmpty());
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.last().at(0).value<PageExtractParam>().pages, pages);
    } else {
        QCOMPARE(messages, QStringList{message});
        QCOMPARE(requests.size(), 0);
    }
}

void tst_PageManageView::selectPopup()
{
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("popup.pdf"), 12)));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    PageSelectWidget *popup = tab.getRibbon()->pageSelectMenu();
    // Every tab has the drop-down; its contents wait for its first show.
    QVERIFY(popup->findChildren<QWidget *>().isEmpty());
    Q_EMIT popup->aboutToShow();
    QCOMPARE(popup->toBox()->value(), 12);
    popup->toBox()->setValue(13);
    QCOMPARE(popup->toBox()->value(), 12);
    popup->fromBox()->setValue(5);
    popup->toBox()->setValue(3);
    QCOMPARE(popup->toBox()->value(), 12);
    popup->toBox()->setValue(6);
    popup->fromBox()->setValue(7);
    QCOMPARE(popup->fromBox()->value(), 5);
    popup->fromBox()->setValue(2);
    popup->toBox()->setValue(4);
    QSignalSpy counts(grid, &PageManageView::sigSelectItemFinshed);
    popup->okButton()->click();
    QCOMPARE(counts.last().at(0).toInt(), 3);
    QCOMPARE(grid->getSelectedPageItems().first()->getPageIndex(), 1);
    // Typed digit by digit, a number whose first digit is below the from-box still counts as a whole.
    popup->fromBox()->setValue(3);
    popup->toBox()->selectAll();
    QTest::keyClicks(popup->toBox(), QStringLiteral("11"));
    QTest::keyClick(popup->toBox(), Qt::Key_Return);
    QCOMPARE(popup->toBox()->value(), 11);
    popup->okButton()->click();
    QCOMPARE(counts.last().at(0).toInt(), 9);
    popup->button(QStringLiteral("PageSelectEven"))->click();
    QList<int> selected;
    for (PageManageItem *item : grid->getSelectedPageItems())
        selected.append(item->getPageIndex());
    QCOMPARE(selected, QList<int>({1, 3, 5, 7, 9, 11}));
}

// An extraction still queued when its tab closes is taken off the queue without running: it reports neither a
// failure (an error box would hold up the close) nor pages to delete.
void tst_PageManageView::cancelledExtractionSaysNothing()
{
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("cancelled.pdf"), 4)));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    auto *req = new DocExtractReqParam;
    req->pages = {1, 2};
    req->deleteAfter = true;
    DocExtractTask task{QSharedPointer<vyx::TaskReqParam>(req)};
    QSignalSpy reported(&task, &DocExtractTask::finishTask);
    // What the task thread does with a task cancelled before it ran: the answer without a response.
    task.callback(1, {});
    QCOMPARE(reported.size(), 1);
    const auto rsp = reported.first().at(0).value<DocExtractRspParam>();
    QVERIFY(rsp.cancelled);
    QVERIFY(!rsp.success);
    DialogAnswerer ok(kOk);
    Q_EMIT tab.getDocBC()->toExtractFileFinish(rsp);
    QCoreApplication::processEvents();
    QVERIFY2(ok.seen.isEmpty(), qPrintable(ok.seen.join(QLatin1Char('|'))));
    QCOMPARE(gridOrder(grid), QList<int>({0, 1, 2, 3}));
}

void tst_PageManageView::deleteAfterExtracting_data()
{
    QTest::addColumn<bool>("separate");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QList<int>>("left");
    QTest::newRow("written, then deleted") << true << true << QList<int>{0, 3};
    // A folder that cannot be written: nothing was extracted, so nothing may go.
    QTest::newRow("unwritable folder") << true << false << QList<int>{0, 1, 2, 3};
}

void tst_PageManageView::deleteAfterExtracting()
{
    QFETCH(bool, separate);
    QFETCH(bool, writable);
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("extract.pdf"), 4)));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    DocBusinessController *controller = tab.getDocBC().data();
    QTemporaryDir out;
    QVERIFY(out.isValid());
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    PageExtractParam param;
    param.pages = {1, 2};
    param.separate = separate;
    param.deleteAfter = true;
    param.folder = writable ? out.path() : out.filePath(QStringLiteral("missing/deeper"));
    QSignalSpy finished(controller, &DocBusinessController::toExtractFileFinish);
    DialogAnswerer ok(kOk);
    // The folder is given: queued as the organiser queues it once the user has chosen one.
    controller->onExtractTask(param);
    QVERIFY(finished.wait(10000));
    QFETCH(QList<int>, left);
    QCOMPARE(engineOrder(controller), left);
    QCOMPARE(gridOrder(grid), left);
    QCOMPARE(catcher.opened, writable ? QStringList{out.path()} : QStringList());
    QCOMPARE(ok.seen.isEmpty(), writable);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void tst_PageManageView::refusedChangeLeavesNoStep_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("delete") << QStringLiteral("delete") << QStringLiteral("The pages could not be deleted.");
    QTest::newRow("move") << QStringLiteral("move") << QStringLiteral("The pages could not be moved.");
    QTest::newRow("delete after extracting")
        << QStringLiteral("extract") << QStringLiteral("The pages could not be deleted.");
}

// The engine refuses to edit a page tree with a node whose /Parent is no node: the user is told, the pages stay, and
// no undo step is left behind to mark the document changed.
void tst_PageManageView::refusedChangeLeavesNoStep()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    const auto page = [](int width) {
        return "<< /Type /Page /Parent 6 0 R /MediaBox [0 0 " + QByteArray::number(width) + " 500] >>";
    };
    const QString path = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("refused-%1.pdf").arg(change),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [6 0 R] /Count 3 >>", page(300), page(310),
         page(320), "<< /Type /Pages /Parent 9 /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
        "/Root 1 0 R");
    DocTabPage tab;
    QVERIFY(openTab(tab, path));
    QVERIFY(showOrganiser(tab));
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    DocBusinessController *controller = tab.getDocBC().data();
    const QList<int> all{0, 1, 2};
    QCOMPARE(engineOrder(controller), all);
    QSignalSpy modified(controller->signalCenter().data(), &SignalCenter::docModify);
    QSignalSpy results(controller, &DocBusinessController::toPageChangeFinish);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    DialogAnswerer ok(kOk);
    if (change == QStringLiteral("delete")) {
        grid->selectPages({1});
        grid->onDeletePages(true);
    } else if (change == QStringLiteral("move")) {
        grid->selectPages({0});
        dragTo(grid, centreOf(grid, 2) + QPoint(20, 0));
    } else {
        PageExtractParam param;
        param.pages = {1};
        param.separate = true;
        param.deleteAfter = true;
        param.folder = out.path();
        controller->onExtractTask(param);
    }
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 10000);
    QVERIFY(!results.first().at(0).value<PageChangeRsqParam>().result);
    QTRY_VERIFY2(ok.seen.contains(message), qPrintable(ok.seen.join(QLatin1Char('|'))));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(engineOrder(controller), all);
    QCOMPARE(gridOrder(grid), all);
    QCOMPARE(controller->undoStack()->count(), 0);
    QVERIFY(modified.isEmpty() || !modified.last().at(0).toBool());
    // The extraction itself was made.
    if (change == QStringLiteral("extract"))
        QCOMPARE(QDir(out.path()).entryList({QStringLiteral("*.pdf")}).size(), 1);
}

void tst_PageManageView::tabShowsTheOrganiserOnThePageTab()
{
    DocTabPage tab;
    QVERIFY(openTab(tab, file(QStringLiteral("tabs.pdf"), 5)));
    PageManageWidget *organiser = tab.getPageManageWidget();
    QCOMPARE(organiser->pageView()->getPageCount(), 5);
    tab.getRibbon()->setCurrentPageIndex(vyx::TabPage);
    QCOMPARE(tab.pageStack()->currentWidget(), organiser);
    // A double click on a thumbnail goes back to the document view at that page.
    organiser->pageView()->onItemDoubleClicked(3);
    QCOMPARE(tab.getDocView()->currentPage(), 3);
    QVERIFY(tab.pageStack()->currentWidget() != organiser);
    QCOMPARE(tab.getRibbon()->currentPageIndex(), int(vyx::TabHome));
    // The zoom bar follows the grid.
    organiser->enlargeButton()->click();
    QCOMPARE(organiser->pageView()->getZoomFactor(), 1.5);
    QCOMPARE(organiser->zoomSlider()->value(), 15);
    organiser->zoomSlider()->setValue(65);
    QVERIFY(!organiser->enlargeButton()->isEnabled());
}

// Each visit of the Page tab shows the page being read in view; the user's selection is left as it was.
void tst_PageManageView::visitStartsAtThePageBeingRead()
{
    DocTabPage tab;
    tab.resize(1300, 900);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QCOMPARE(openAndWait(tab, file(QStringLiteral("long.pdf"), 60)), OpenResult::Opened);
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    QTRY_COMPARE(grid->getPageCount(), 60);
    grid->selectPages({0, 1});
    for (const int page : {49, 2, 55}) {
        tab.getRibbon()->setCurrentPageIndex(vyx::TabHome);
        tab.getDocView()->setCurrentPage(page, false);
        tab.getRibbon()->setCurrentPageIndex(vyx::TabPage);
        QCOMPARE(tab.pageStack()->currentWidget(), tab.getPageManageWidget());
        PageManageItem *item = grid->getPageItem(page);
        QVERIFY(item);
        const QRect shown = grid->mapFromScene(item->sceneBoundingRect()).boundingRect();
        QVERIFY2(grid->viewport()->rect().contains(shown), qPrintable(QStringLiteral("page %1").arg(page)));
        QCOMPARE(grid->getSelectedPageItems().size(), 2);
    }
}

// A tab on screen makes the organiser's cells once its page view has painted a page image, or at once when the
// organiser is shown first.
void tst_PageManageView::cellsOfATabOnScreen()
{
    for (const bool organiserFirst : {false, true}) {
        DocTabPage tab;
        tab.resize(1300, 900);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        PageManageView *grid = tab.getPageManageWidget()->pageView();
        if (organiserFirst) {
            QSignalSpy opened(tab.getDocBC().data(), &DocBusinessController::openFileFinish);
            Q_EMIT tab.openFile(file(QStringLiteral("screen%1.pdf").arg(organiserFirst), 5), QString());
            QVERIFY(opened.wait(10000));
            tab.getRibbon()->setCurrentPageIndex(vyx::TabPage);
            QCOMPARE(grid->getPageCount(), 5);
        } else {
            QCOMPARE(openAndWait(tab, file(QStringLiteral("screen%1.pdf").arg(organiserFirst), 5)), OpenResult::Opened);
            QTRY_COMPARE(grid->getPageCount(), 5);
            QVERIFY(tab.getDocView()->hasPaintedPageImage());
        }
        QVERIFY(grid->getPageItem(4));
    }
}

void tst_PageManageView::cellsOutOfSightReadSizesWhenNeeded_data()
{
    QTest::addColumn<QString>("need");
    QTest::newRow("shown") << QStringLiteral("shown");
    QTest::newRow("landscape selected") << QStringLiteral("landscape");
    QTest::newRow("portrait selected") << QStringLiteral("portrait");
}

// Cells made out of sight take the page sizes known (a long document's pages past page 1 stand in with its size
// until the background read brings theirs) rather than reading every page's on the GUI thread; shown, or selecting
// by orientation, the grid reads the rest first. Pages 21 on are landscape.
void tst_PageManageView::cellsOutOfSightReadSizesWhenNeeded()
{
    QFETCH(QString, need);
    constexpr int kPages = 150;
    DocTabPage tab;
    QCOMPARE(openAndWait(tab, file(QStringLiteral("outofsight-%1.pdf").arg(need), kPages)), OpenResult::Opened);
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    QCOMPARE(grid->getPageCount(), kPages);
    QCOMPARE(nameOf(grid->getPageItem(kPages - 1)->getPixmapSize().width()), 0);
    if (need == QStringLiteral("shown")) {
        QVERIFY(showOrganiser(tab));
    } else if (need == QStringLiteral("landscape")) {
        grid->onPageHSelectFinished();
        QCOMPARE(grid->getSelectedPageItems().size(), kPages - 21);
    } else {
        grid->onPageVSelectFinished();
        QCOMPARE(grid->getSelectedPageItems().size(), 21);
    }
    QCOMPARE(gridOrder(grid).last(), kPages - 1);
}

VYX_TEST_MAIN(tst_PageManageView)
#include "tst_pagemanageview.moc"
