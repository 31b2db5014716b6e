/*
 * Drives the ribbon of a document tab with clicks, keys, menu entries and bus signals, and checks
 * that its buttons, the controller's mode and the page view agree. The tests build a
 * ribbontest::Fixture around an opened PDF, act on one side and read the other; the last one uses
 * a whole DocTabPage. The PDF engine runs from before the first test until after the last. The
 * sticker picker and the first-paint flag are process-wide and outlive a fixture, so a test that
 * needs them in a given state sets them first.
 */
#include "ribbon/docpageribbontabbar.h"

#include "annotation/stickermenu.h"
#include "app/afterfirstpaint.h"
#include "annotation/stickermenuwidget.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "document/docbusinesscontroller.h"
#include "mainwindow/doctabpage.h"
#include "pages/cropmodemanager.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "support/testmain.h"
#include "widgets/annotcolormenu.h"
#include "widgets/macapplymenu.h"
#include "document/pdfdocument.h"
#include "view/documentview.h"
#include "document/bus/signalcenter.h"

#include "fixtures/pdffixtures.h"
#include "ribbontab.h"
#include "support/testenv.h"

#include <pdfengine/vyxengine.h>
#include <ribbon/ribboncontrol.h>
#include <ribbon/ribbongroup.h>
#include <ribbon/ribbonpage.h>
#include <ribbon/ribbonquickaccessbar.h>

#include <QActionGroup>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QRegularExpression>
#include <QResource>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <QWheelEvent>

using ribbontest::clickOn;
using ribbontest::controlOn;
using ribbontest::Fixture;

namespace {

// The last (mode, subtype) the controller reported.
QPair<int, int> lastMode(const QSignalSpy &spy)
{
    // An empty spy gives (-1, -1), so the comparison fails with a readable message; last() on an
    // empty list would be undefined.
    if (spy.isEmpty())
        return {-1, -1};
    return {spy.last().at(0).toInt(), spy.last().at(1).toInt()};
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last. A slot with a _data partner runs once per row. Fixtures are locals and are
// gone before the next slot starts.
class tst_DocPageRibbonTabBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The engine comes up before the first document is opened, and the resource file is
        // registered before the first ribbon is built. If a check fails here, Qt Test runs none of
        // the test functions.
        QVERIFY(testenv::startEngine());
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
        installPageModeManagers();
        QVERIFY(m_dir.isValid());
        // Three pages leave room for the page history and the two-page layouts. The one-page file
        // serves the tests where a second page must be missing or does not matter.
        m_file = PdfFixtures::writePages(m_dir.path(), "three.pdf", PdfFixtures::numberedPages(3));
        m_onePage = PdfFixtures::writePages(m_dir.path(), "one.pdf", PdfFixtures::numberedPages(1));
        QVERIFY(!m_file.isEmpty() && !m_onePage.isEmpty());
    }

    void cleanupTestCase()
    {
        // By now the last fixture has released its controller, so the engine is not stopped under
        // a document a fixture holds.
        QVERIFY(testenv::stopEngine());
    }

    void frameHasSixTabsQuickBarAndRightActions()
    {
        Fixture f(m_file);
        QVERIFY(f.opened);
        auto *tabs = static_cast<QTabBar *>(f.ribbon->tabBar());
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        QCOMPARE(titles, (QStringList{"&Home", "&Edit", "&Comment", "&Convert", "&View", "Page"}));
        QCOMPARE(f.ribbon->page(vyx::TabPage)->objectName(), QStringLiteral("pagePage"));
        QCOMPARE(f.ribbon->currentPageIndex(), int(vyx::TabHome));

        const QList<QAction *> quick = f.ribbon->quickAccessBar()->userActions();
        QCOMPARE(quick.size(), 5);
        QCOMPARE(quick.at(3), f.ribbon->undoAction());
        QCOMPARE(quick.at(4), f.ribbon->redoAction());
        QVERIFY(!f.ribbon->quickAccessBar()->actionCustomizeButton()->isVisible());
        // Undo and Redo follow the document's undo stack.
        QVERIFY(!f.ribbon->undoAction()->isEnabled());
        // A bare QUndoCommand changes nothing but moves the stack's index from 0 to 1, which is
        // enough to enable Undo. The trigger below takes the index back to 0, with one step left
        // to redo.
        f.controller->undoStack()->push(new QUndoCommand(QStringLiteral("step")));
        QVERIFY(f.ribbon->undoAction()->isEnabled());
        f.ribbon->undoAction()->trigger();
        QVERIFY(f.ribbon->redoAction()->isEnabled());
        // Their keys work with the focus anywhere in the window, Ctrl+Y for redo too: here on the ribbon's tab row,
        // which has no keys of its own for them.
        f.host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.host));
        // The platform's key scheme decides what QKeySequence::Redo holds: this test platform's has Ctrl+Y, the
        // X11 one has only Ctrl+Shift+Z.
        QVERIFY(f.ribbon->redoAction()->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
        f.ribbon->tabBar()->setFocus();
        QTRY_VERIFY(f.ribbon->tabBar()->hasFocus());
        QUndoStack *stack = f.controller->undoStack().data();
        // Each pass starts at index 0, redoes to 1 and undoes back to 0 for the next. An index
        // still at 0 after the redo key means that the key never reached the action.
        for (const QKeySequence &redo : {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(QKeySequence::Redo)}) {
            QCOMPARE(stack->index(), 0);
            QTest::keySequence(f.ribbon->tabBar(), redo);
            QCOMPARE(stack->index(), 1);
            QTest::keySequence(f.ribbon->tabBar(), QKeySequence::Undo);
        }

        QVERIFY(f.ribbon->rightButton(f.ribbon->searchAction()));
        QVERIFY(f.ribbon->rightButton(f.ribbon->aiAction()));
        QSignalSpy search(f.controller->signalCenter().data(), &SignalCenter::searchBarShow);
        // Starting from the View tab makes the switch visible: the search action has to bring Home
        // to the front as well as ask for the search bar.
        f.ribbon->setCurrentPageIndex(vyx::TabView);
        f.ribbon->searchAction()->trigger();
        QCOMPARE(search.count(), 1);
        QCOMPARE(f.ribbon->currentPageIndex(), int(vyx::TabHome));
    }

    void ribbonStyleReachesItsControls_data()
    {
        QTest::addColumn<QString>("appStyleSheet");
        QTest::newRow("no application style sheet") << QString();
        // With an application style sheet Qt puts a style of its own around the widgets' styles.
        // This row shows whether the ribbon's metrics still get through.
        QTest::newRow("under the application style sheet") << QStringLiteral("QToolButton { color: #123456; }");
    }

    // The ribbon's style (16-pixel tool icons) serves its controls, also those a tab makes on its first show.
    void ribbonStyleReachesItsControls()
    {
        QFETCH(QString, appStyleSheet);
        qApp->setStyleSheet(appStyleSheet);
        {
            // The block around the fixture destroys it before the style sheet is taken off again
            // for the tests that follow.
            Fixture f(m_file);
            QVERIFY(f.opened);
            // Showing each tab once brings the late controls into being, so that findChildren sees
            // them too.
            for (int tab = 0; tab < static_cast<QTabBar *>(f.ribbon->tabBar())->count(); ++tab)
                f.ribbon->setCurrentPageIndex(tab);
            const auto controls = f.ribbon->findChildren<vyxribbon::RibbonControl *>();
            QVERIFY(!controls.isEmpty());
            // The control is passed along with the query because a style may answer differently
            // for different widgets.
            for (vyxribbon::RibbonControl *control : controls)
                QCOMPARE(control->style()->pixelMetric(QStyle::PM_ToolBarIconSize, nullptr, control), 16);
        }
        qApp->setStyleSheet(QString());
    }

    void everyIconTheRibbonNamesLoads()
    {
        // A missing icon shows up only as the SVG reader's warning when the ribbon is built.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Cannot open.*\\.svg")));
        // The warning filter above has to be in force before the ribbon is built; a warning given
        // earlier would go unnoticed.
        Fixture f(m_onePage);
        QVERIFY(f.opened);
        // A page makes its buttons when first shown: show each one.
        for (int tab = 0; tab < f.ribbon->pageCount(); ++tab) {
            f.ribbon->setCurrentPageIndex(tab);
            QCoreApplication::processEvents();
        }
        // Separators carry no icon, so they are let through and the real entries are held to
        // having one.
        for (QAction *action : f.ribbon->fileMenu()->actions())
            QVERIFY2(action->isSeparator() || !action->icon().isNull(), qPrintable(action->text()));
    }

    void sharedToolsAppearOnEveryTab()
    {
        Fixture f(m_file);
        // Fills the tabs at once. A tab that is not filled yet has no groups, and controlOn would
        // return null for a tool on it.
        f.ribbon->makeAllPages();
        // Hand and Select are asked for on these four tabs; Convert and Page are not in the list.
        for (int tab : {vyx::TabHome, vyx::TabEdit, vyx::TabComment, vyx::TabView}) {
            QVERIFY(controlOn(f.ribbon, tab, f.ribbon->handAction()));
            QVERIFY(controlOn(f.ribbon, tab, f.ribbon->selectAction()));
        }
        QVERIFY(controlOn(f.ribbon, vyx::TabComment, f.ribbon->highlightAction()));
        QVERIFY(controlOn(f.ribbon, vyx::TabEdit, f.ribbon->editAction()));
        QVERIFY(controlOn(f.ribbon, vyx::TabView, f.ribbon->fullScreenAction()));
        const QList<QAction *> members = f.ribbon->toolsActionGroup()->actions();
        // Membership decides which actions share the one check mark. Full Screen is outside the
        // group and so cannot take the mark from the tool in use.
        QCOMPARE(members.size(), 10);
        QVERIFY(!members.contains(f.ribbon->fullScreenAction()));
    }

    void toolKeysWorkOnEveryTab_data()
    {
        // An index into the list of actions in toolKeysWorkOnEveryTab. Rows and list must keep the
        // same order, since the actions themselves do not exist before a ribbon is built.
        QTest::addColumn<int>("tool");
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Hand") << 0 << QKeySequence(Qt::ALT | Qt::Key_3);
        QTest::newRow("Select") << 1 << QKeySequence(Qt::ALT | Qt::Key_6);
        QTest::newRow("Edit") << 2 << QKeySequence(Qt::CTRL | Qt::Key_E);
        QTest::newRow("Full Screen") << 3 << QKeySequence(Qt::Key_F11);
    }

    // A tool's key fires its action once whichever tab is shown, also one without the tool's button, and while
    // the ribbon is collapsed.
    void toolKeysWorkOnEveryTab()
    {
        QFETCH(int, tool);
        QFETCH(QKeySequence, keys);
        Fixture f(m_file);
        QVERIFY(f.opened);
        f.ribbon->makeAllPages();
        QAction *action = QList<QAction *>{f.ribbon->handAction(), f.ribbon->selectAction(), f.ribbon->editAction(),
                                           f.ribbon->fullScreenAction()}
                              .at(tool);
        QVERIFY(action->shortcuts().contains(keys));
        f.host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.host));
        // The keys go to the tab row in all passes, so no button on a page has to be visible or
        // hold the focus.
        f.ribbon->tabBar()->setFocus();
        QTRY_VERIFY(f.ribbon->tabBar()->hasFocus());
        QSignalSpy fired(action, &QAction::triggered);
        for (bool collapsed : {false, true}) {
            f.ribbon->setMinimized(collapsed);
            for (int tab = vyx::TabHome; tab <= vyx::TabPage; ++tab) {
                f.ribbon->setCurrentPageIndex(tab);
                // Cleared for each tab, so the count belongs to this key press alone: 0 means the
                // shortcut is lost on this tab, 2 that it is served twice. Six tabs in two states
                // make twelve presses.
                fired.clear();
                QTest::keySequence(f.ribbon->tabBar(), keys);
                QVERIFY2(fired.count() == 1, qPrintable(QStringLiteral("tab %1%2, fired %3 times")
                                                            .arg(tab)
                                                            .arg(collapsed ? QStringLiteral(" collapsed") : QString())
                                                            .arg(fired.count())));
            }
        }
    }

    // At start-up only the Home tab is filled before the first page paint; the others come after it, or when one is
    // shown or its tools are asked for, and show what the document said meanwhile. A later ribbon is whole at once.
    void hiddenTabsFilledAfterTheFirstPaint()
    {
        // Has to come before the fixture: a ribbon built after the first paint fills its tabs
        // straight away, as the end of this test shows.
        AfterFirstPaint::reset();
        {
            Fixture f(m_file);
            QVERIFY(f.opened);
            QVERIFY(!f.ribbon->allPagesMade());
            QVERIFY(controlOn(f.ribbon, vyx::TabHome, f.ribbon->handAction()));
            // An empty group list is the sign of a tab not filled yet.
            for (int tab : {vyx::TabEdit, vyx::TabComment, vyx::TabConvert, vyx::TabView, vyx::TabPage})
                QVERIFY(f.ribbon->page(tab)->groups().isEmpty());
            SignalCenter *center = f.controller->signalCenter().data();
            // From here to setCurrentPage the document changes layout, fit, page selection and
            // page history while the View and Page tabs are still empty. The checks after markDone
            // show that the late actions have caught up with it.
            Q_EMIT center->sigChangeViewType(IDocumentView::TwoPage);
            Q_EMIT center->sigChangeFitViewType(IDocumentView::FreeZoom);
            f.ribbon->slotPageSelectFinished(2);
            f.view->setCurrentPage(1, false);

            // The tabs need not be filled when this call returns, so the next check waits for
            // them.
            AfterFirstPaint::markDone();
            QTRY_VERIFY(f.ribbon->allPagesMade());
            QVERIFY(controlOn(f.ribbon, vyx::TabComment, f.ribbon->underlineAction()));
            QVERIFY(controlOn(f.ribbon, vyx::TabPage, f.ribbon->cropPage()));
            QCOMPARE(f.ribbon->layoutAction()->text(), QStringLiteral("&Two Page"));
            QCOMPARE(f.ribbon->fitAction()->text(), QStringLiteral("Zoom"));
            QVERIFY(f.ribbon->previousViewAction()->isEnabled());
            QVERIFY(f.ribbon->pageLeftRotateAction()->isEnabled());
            QVERIFY(f.ribbon->pageDeleteAction()->isEnabled());
        }

        // Needed again because markDone has set the flag. The three ribbons in the blocks below
        // must each start with Home alone filled.
        AfterFirstPaint::reset();
        {
            Fixture f(m_file);
            // Showing a tab fills it at once.
            f.ribbon->setCurrentPageIndex(vyx::TabView);
            // Showing one tab fills the others along with it.
            QVERIFY(f.ribbon->allPagesMade());
            QVERIFY(controlOn(f.ribbon, vyx::TabView, f.ribbon->layoutAction()));
        }
        {
            Fixture f(m_file);
            // The process-wide sticker picker, closed with nothing chosen, reaches a ribbon whose Comment tab is
            // not made yet.
            Q_EMIT DocPageRibbonTabBar::stickerMenu()->ToStickerSelected(QString());
            QVERIFY(!f.ribbon->allPagesMade());
            // A colour chosen from Underline's menu checks Underline.
            Q_EMIT f.ribbon->colorMenu(vyx::AnnotUnderline)->ToColorChange(vyx::AnnotUnderline, QColor(Qt::red));
            QVERIFY(f.ribbon->allPagesMade());
            QCOMPARE(f.ribbon->toolsActionGroup()->checkedAction(), f.ribbon->underlineAction());
        }
        {
            Fixture f(m_file);
            // So does a Comment tool armed from elsewhere (the read mode's context menu).
            f.controller->setMode(PDFModeAnnot, vyx::AnnotTilde);
            QVERIFY(f.ribbon->allPagesMade());
            QCOMPARE(f.ribbon->toolsActionGroup()->checkedAction(), f.ribbon->tildeAction());
        }

        // This also leaves the flag set for the tests that follow, whose ribbons are then whole
        // from the start.
        AfterFirstPaint::markDone();
        Fixture later(m_file);
        QVERIFY(later.ribbon->allPagesMade());
    }

    void toolsFollowTheControllerMode_data()
    {
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("subType");
        QTest::addColumn<QString>("checked");

        QTest::newRow("read mode, hand") << int(CursorHand) << int(PDFModeRead) << int(ModeNoTool) << "Hand";
        QTest::newRow("read mode, select") << int(CursorSelect) << int(PDFModeRead) << int(ModeNoTool) << "Select";
        QTest::newRow("highlight armed from read")
            << int(CursorHand) << int(PDFModeRead) << int(vyx::AnnotHighlight) << "&Highlight";
        QTest::newRow("annotate, underline")
            << int(CursorSelect) << int(PDFModeAnnot) << int(vyx::AnnotUnderline) << "Underline";
        QTest::newRow("annotate, strikethrough")
            << int(CursorSelect) << int(PDFModeAnnot) << int(vyx::AnnotStrikethrough) << "Strikethrough";
        QTest::newRow("annotate, tilde") << int(CursorSelect) << int(PDFModeAnnot) << int(vyx::AnnotTilde) << "Tilde";
    }

    void toolsFollowTheControllerMode()
    {
        QFETCH(int, cursor);
        QFETCH(int, mode);
        QFETCH(int, subType);
        QFETCH(QString, checked);

        Fixture f(m_file);
        QVERIFY(f.opened);
        // The cursor is set before the mode, since in the read mode without a tool it decides
        // between Hand and Select.
        f.controller->setCursorMode(CursorMode(cursor));
        f.controller->setMode(PDFMode(mode), subType);
        QAction *tool = f.ribbon->toolsActionGroup()->checkedAction();
        QVERIFY(tool);
        QCOMPARE(tool->text(), checked);
        // In the read mode currentToolAction follows the cursor and not the check mark. In the row
        // "highlight armed from read" the two differ: Highlight is checked while the current tool
        // is Hand.
        if (mode == PDFModeRead)
            QCOMPARE(f.ribbon->currentToolAction(),
                     cursor == CursorHand ? f.ribbon->handAction() : f.ribbon->selectAction());
    }

    void otherModesLeaveTheCheckedTool()
    {
        Fixture f(m_file);
        f.controller->setMode(PDFModeAnnot, vyx::AnnotUnderline);
        QCOMPARE(f.ribbon->toolsActionGroup()->checkedAction(), f.ribbon->underlineAction());
        // Neither cropping nor a text box moves the check mark: Underline keeps it although the
        // controller has left that tool.
        f.controller->setMode(PDFModeCrop, ModeNoTool);
        f.controller->setMode(PDFModeAnnot, vyx::AnnotTextbox);
        QCOMPARE(f.ribbon->toolsActionGroup()->checkedAction(), f.ribbon->underlineAction());
    }

    void toolsDriveTheController()
    {
        Fixture f(m_file);
        QVERIFY(f.opened);
        // A failed check inside clickOn returns from the helper only and not from this test, so
        // the comparisons after each click are still needed.
        clickOn(f.ribbon, vyx::TabHome, f.ribbon->selectAction());
        QCOMPARE(int(f.controller->getCursorMode()), int(CursorSelect));
        QCOMPARE(f.controller->currentMode(), int(PDFModeRead));
        QVERIFY(f.ribbon->selectAction()->isChecked());

        // Hand is clicked on another tab than Select was. Both tabs show the same QAction objects,
        // so one check state serves the buttons on either.
        clickOn(f.ribbon, vyx::TabView, f.ribbon->handAction());
        QCOMPARE(int(f.controller->getCursorMode()), int(CursorHand));
        QVERIFY(f.ribbon->handAction()->isChecked());
        // The checked cursor tool clicked again stays checked, and the read mode stays.
        clickOn(f.ribbon, vyx::TabView, f.ribbon->handAction());
        QVERIFY(f.ribbon->handAction()->isChecked());
        QCOMPARE(f.ribbon->currentToolAction(), f.ribbon->handAction());
        QCOMPARE(f.controller->currentMode(), int(PDFModeRead));

        // Created after the clicks on the cursor tools, so it records only the mode changes made
        // from here on.
        QSignalSpy modes(f.controller->signalCenter().data(), &SignalCenter::modeChanged);
        clickOn(f.ribbon, vyx::TabComment, f.ribbon->underlineAction());
        QCOMPARE(lastMode(modes), qMakePair(int(PDFModeAnnot), int(vyx::AnnotUnderline)));
        QVERIFY(f.ribbon->underlineAction()->isChecked());
        QVERIFY(!f.ribbon->handAction()->isChecked());

        // Clicking the armed markup tool again returns to the read mode with the cursor tool.
        clickOn(f.ribbon, vyx::TabComment, f.ribbon->underlineAction());
        QCOMPARE(f.controller->currentMode(), int(PDFModeRead));
        // Hand gets the check because it was the cursor tool in force when Underline was armed.
        QVERIFY(f.ribbon->handAction()->isChecked());
        QCOMPARE(f.ribbon->currentToolAction(), f.ribbon->handAction());

        clickOn(f.ribbon, vyx::TabHome, f.ribbon->addTextAction());
        QCOMPARE(lastMode(modes), qMakePair(int(PDFModeEdit), int(EditAddText)));
    }

    void stickerFollowsItsCheckedState()
    {
        StickerMenu *picker = shippedStickerMenu();
        QVERIFY(picker && picker->stickerWidget());
        QTableView *stickers = picker->stickerWidget()->stickerView();
        Fixture f(m_file);
        // A pick goes to the document in the active window, as
        // stickerPickBelongsToTheActiveDocument checks, so this window has to be active first.
        f.host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.host));
        // Gives Sticker a known tool to fall back to. The spy is made afterwards so that it starts
        // empty.
        f.ribbon->handModeChange(true);
        QSignalSpy modes(f.controller->signalCenter().data(), &SignalCenter::modeChanged);
        const auto pickSticker = [&] {
            clickOn(f.ribbon, vyx::TabComment, f.ribbon->stickerAction());
            QTRY_VERIFY(picker->isVisible());
            // visualRect is in viewport coordinates, hence the click on the viewport and not on
            // the table itself.
            QTest::mouseClick(stickers->viewport(), Qt::LeftButton, {},
                              stickers->visualRect(stickers->model()->index(1, 0)).center());
            // The pick itself has to close the picker; nothing in this helper does.
            QTRY_VERIFY(!picker->isVisible());
        };

        // Checking Sticker only opens the picker; closing it without a pick puts the tool before it back.
        clickOn(f.ribbon, vyx::TabComment, f.ribbon->stickerAction());
        QTRY_VERIFY(picker->isVisible());
        // Opening the picker must not report a mode yet, as the user may still close it without a
        // pick.
        QVERIFY(modes.isEmpty());
        picker->close();
        QVERIFY(!f.ribbon->stickerAction()->isChecked());
        QVERIFY(f.ribbon->handAction()->isChecked());
        QCOMPARE(f.controller->currentMode(), int(PDFModeRead));

        // A pick arms the sticker tool.
        pickSticker();
        QCOMPARE(lastMode(modes), qMakePair(int(PDFModeAnnot), int(vyx::AnnotStickerType)));
        QVERIFY(f.ribbon->stickerAction()->isChecked());
        // Other changes of the action keep the mode.
        f.ribbon->stickerAction()->setText(QStringLiteral("Sticker"));
        // QAction::changed is emitted for a new text as well as for a new check state. A handler
        // that took it for a toggle would leave the sticker mode here.
        f.ribbon->stickerAction()->setEnabled(true);
        QCOMPARE(f.controller->currentMode(), int(PDFModeAnnot));
        // Another tool takes over without a detour through the read mode.
        modes.clear();
        clickOn(f.ribbon, vyx::TabComment, f.ribbon->tildeAction());
        // A pass through the read mode would report a change of its own and make this 2.
        QCOMPARE(modes.count(), 1);
        QCOMPARE(lastMode(modes), qMakePair(int(PDFModeAnnot), int(vyx::AnnotTilde)));
        QVERIFY(f.ribbon->tildeAction()->isChecked());
        // The picker opened over the Tilde tool and closed without a pick leaves Tilde armed and shown.
        clickOn(f.ribbon, vyx::TabComment, f.ribbon->stickerAction());
        QTRY_VERIFY(picker->isVisible());
        picker->close();
        QVERIFY(f.ribbon->tildeAction()->isChecked());
        QVERIFY(!f.ribbon->stickerAction()->isChecked());
        QCOMPARE(lastMode(modes), qMakePair(int(PDFModeAnnot), int(vyx::AnnotTilde)));
        // Unchecking the armed Sticker leaves the mode.
        pickSticker();
        QCOMPARE(lastMode(modes), qMakePair(int(PDFModeAnnot), int(vyx::AnnotStickerType)));
        clickOn(f.ribbon, vyx::TabComment, f.ribbon->stickerAction());
        QCOMPARE(f.controller->currentMode(), int(PDFModeRead));
        // Either cursor tool is accepted here; what counts is that one of them has taken the check
        // from Sticker.
        QVERIFY(f.ribbon->handAction()->isChecked() || f.ribbon->selectAction()->isChecked());
        QVERIFY(!f.ribbon->stickerAction()->isChecked());
    }

    void stickerPickBelongsToTheActiveDocument()
    {
        StickerMenu *picker = shippedStickerMenu();
        QVERIFY(picker);
        Fixture front(m_file);
        Fixture back(m_onePage);
        // The second window was shown last, so the first is made active explicitly before the
        // pick.
        front.host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&front.host));
        QSignalSpy frontModes(front.controller->signalCenter().data(), &SignalCenter::modeChanged);
        QSignalSpy backModes(back.controller->signalCenter().data(), &SignalCenter::modeChanged);
        Q_EMIT picker->ToStickerSelected(QStringLiteral("/stickers/Marks/pin.png"));
        QCOMPARE(lastMode(frontModes), qMakePair(int(PDFModeAnnot), int(vyx::AnnotStickerType)));
        // The one picker serves both ribbons. If the active window were not taken into account,
        // the pick would arm the sticker tool in this document as well.
        QVERIFY(backModes.isEmpty());
    }

    void stickerPickerOpensOnceUnpacked()
    {
        // A picker still unpacking its archive when Sticker is checked: it opens when the unpacking ends.
        Fixture f(m_file);
        f.ribbon->handModeChange(true);
        // A folder of its own keeps the files already unpacked by shippedStickerMenu out of play.
        // The null widget checked next shows that the unpacking is still going on.
        auto *unpacking = new StickerMenu(testenv::appBinDir() + QStringLiteral("/res/stickers.zip"),
                                          m_dir.filePath(QStringLiteral("unpacking")));
        QVERIFY(!unpacking->stickerWidget());
        // Replaces the picker after the ribbon was built; the click below has to open this new one
        // all the same.
        DocPageRibbonTabBar::setStickerMenu(unpacking);
        clickOn(f.ribbon, vyx::TabComment, f.ribbon->stickerAction());
        QVERIFY(f.ribbon->stickerAction()->isChecked());
        // Unpacking may take longer than the five seconds QTRY_VERIFY waits by default. Sticker
        // was checked all the while, which is how the ribbon knows that the picker is still
        // wanted.
        QTRY_VERIFY_WITH_TIMEOUT(unpacking->isVisible(), 30000);
        QVERIFY(unpacking->stickerWidget());
        unpacking->close();
        // Taken out of use before it is deleted, so that the ribbon class is not left with a dead
        // picker while the fixture is still alive.
        DocPageRibbonTabBar::setStickerMenu(nullptr);
        delete unpacking;
    }

    void emptyStickerPickerPutsTheToolBack()
    {
        // No archive to read: the picker has nothing to offer.
        auto *empty =
            new StickerMenu(m_dir.filePath(QStringLiteral("none.zip")), m_dir.filePath(QStringLiteral("none")));
        DocPageRibbonTabBar::setStickerMenu(empty);
        Fixture f(m_file);
        f.ribbon->handModeChange(true);
        clickOn(f.ribbon, vyx::TabComment, f.ribbon->stickerAction());
        // The return to Hand may come from the event loop and not from the click itself, so this
        // check waits. The ones after it can then be made at once.
        QTRY_VERIFY(f.ribbon->handAction()->isChecked());
        QVERIFY(!f.ribbon->stickerAction()->isChecked());
        QVERIFY(!empty->isVisible());
        QCOMPARE(f.controller->currentMode(), int(PDFModeRead));
        DocPageRibbonTabBar::setStickerMenu(nullptr);
        delete empty;
    }

    void colourMenusOfTheMarkupTools()
    {
        Fixture f(m_file);
        // The loop indexes this by type - 1, so the order has to be that of the types from
        // Highlight to Tilde.
        QAction *const tools[] = {f.ribbon->highlightAction(), f.ribbon->underlineAction(),
                                  f.ribbon->strikethroughAction(), f.ribbon->tildeAction()};
        for (int type = vyx::AnnotHighlight; type <= vyx::AnnotTilde; ++type) {
            AnnotColorMenu *menu = f.ribbon->colorMenu(type);
            QVERIFY(menu);
            QCOMPARE(menu->currentAnnotType(), type);
            QCOMPARE(tools[type - 1]->menu(), menu);
            QToolButton *button = controlOn(f.ribbon, vyx::TabComment, tools[type - 1]);
            QVERIFY(button);
            // MenuButtonPopup splits the button: its body triggers the tool and its arrow opens
            // the colours.
            QCOMPARE(button->popupMode(), QToolButton::MenuButtonPopup);
        }
        // Highlight is on the Home tab too, as a second button of the same action, and has to be
        // split there as well.
        QCOMPARE(controlOn(f.ribbon, vyx::TabHome, f.ribbon->highlightAction())->popupMode(),
                 QToolButton::MenuButtonPopup);
        // The value 5 lies just past the four markup types and has to give null.
        QVERIFY(!f.ribbon->colorMenu(5));

        // A preset picked in the Underline menu arms underline and becomes the colour of new underlines.
        appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
        QVERIFY(config);
        QSignalSpy modes(f.controller->signalCenter().data(), &SignalCenter::modeChanged);
        f.ribbon->colorMenu(vyx::AnnotUnderline)->button(3)->click();
        QCOMPARE(lastMode(modes), qMakePair(int(PDFModeAnnot), int(vyx::AnnotUnderline)));
        QVERIFY(f.ribbon->underlineAction()->isChecked());
        QCOMPARE(config->getPreferences().comment.underLine.color, QColor(QStringLiteral("#FFA53D")));

        // The palette button's invalid colour changes nothing.
        modes.clear();
        // Held by value, so it keeps the old colour even if the configuration changes underneath;
        // a reference could end up compared with itself.
        const PreferencesParam before = config->getPreferences();
        f.ribbon->colorMenu(vyx::AnnotHighlight)->onColorChange(8);
        QVERIFY(modes.isEmpty());
        QCOMPARE(config->getPreferences().comment.highlight.color, before.comment.highlight.color);
    }

    void editTabEntersAndLeavesTheEditMode()
    {
        Fixture f(m_file);
        QVERIFY(f.opened);
        // Select is set first, so that the return from the Edit tab can be told from a plain fall
        // back to Hand.
        f.ribbon->selectModeChange(true);
        // Showing the tab is enough to enter the edit mode; no tool is clicked.
        f.ribbon->setCurrentPageIndex(vyx::TabEdit);
        QCOMPARE(f.controller->currentMode(), int(PDFModeEdit));
        QVERIFY(f.ribbon->editAction()->isChecked());
        // The Edit tool is the one in use: a click on it then ends editing, as on a tool the user picked.
        QCOMPARE(f.ribbon->currentToolAction(), f.ribbon->editAction());
        f.ribbon->setCurrentPageIndex(vyx::TabComment);
        QCOMPARE(f.controller->currentMode(), int(PDFModeRead));
        QVERIFY(f.ribbon->selectAction()->isChecked());

        // Cropping survives the Edit tab and ends on any other tab.
        f.controller->setMode(PDFModeCrop, ModeNoTool);
        // Calls the handler directly with a tab number, since only its effect on the crop mode
        // matters here.
        f.ribbon->slotPageChange(vyx::TabEdit);
        QCOMPARE(f.controller->currentMode(), int(PDFModeCrop));
        QVERIFY(!f.ribbon->editAction()->isChecked());
        f.ribbon->slotPageChange(vyx::TabView);
        QCOMPARE(f.controller->currentMode(), int(PDFModeRead));

        // Leaving the read mode makes the cursor select; the end of cropping then checks Select.
        f.ribbon->handModeChange(true);
        f.controller->setMode(PDFModeCrop, ModeNoTool);
        // Hand was checked when cropping began, so going back to the tool before it would be
        // wrong. endReadMode turns the cursor to select, and cropFinish has to go by that cursor.
        Q_EMIT f.controller->signalCenter()->endReadMode();
        QCOMPARE(int(f.controller->getCursorMode()), int(CursorSelect));
        Q_EMIT f.controller->signalCenter()->cropFinish();
        QCOMPARE(f.controller->currentMode(), int(PDFModeRead));
        QVERIFY(f.ribbon->selectAction()->isChecked());
    }

    void cropPageToggle_data()
    {
        QTest::addColumn<int>("tab");
        // Both tabs carry the same action. In the Edit row cropping starts out of the edit mode,
        // because opening that tab enters it.
        QTest::newRow("Edit tab") << int(vyx::TabEdit);
        QTest::newRow("Page tab") << int(vyx::TabPage);
    }

    // Crop Page puts the document in the crop mode with the hand cursor and tells the tab to show the frames; the
    // end of cropping unchecks it and reads again.
    void cropPageToggle()
    {
        QFETCH(int, tab);
        Fixture f(m_file);
        QVERIFY(f.opened);
        QSignalSpy toggled(f.ribbon, &DocPageRibbonTabBar::sigCropButtonClicked);
        QAction *crop = f.ribbon->cropPageAction();
        QVERIFY(crop->isCheckable());
        QVERIFY(!crop->isChecked());
        clickOn(f.ribbon, tab, crop);
        QVERIFY(crop->isChecked());
        QCOMPARE(f.controller->currentMode(), int(PDFModeCrop));
        QCOMPARE(int(f.controller->getCursorMode()), int(CursorHand));
        // Read before cropFinish is sent: opening the tab gave no signal and the click gave
        // exactly one.
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.last().at(0).toBool(), true);
        // Ends cropping without a crop being applied to the page.
        Q_EMIT f.controller->signalCenter()->cropFinish();
        QVERIFY(!crop->isChecked());
        QCOMPARE(f.controller->currentMode(), int(PDFModeRead));
    }

    // Cropping started on the Edit tab (so not from the read mode) drags with the hand; however it is left, Select
    // is the checked tool again and the cursor selects.
    void leavingCropChecksSelect_data()
    {
        // The value picks a branch in leavingCropChecksSelect. A value unknown there runs the last
        // branch, the one that sends cropFinish.
        QTest::addColumn<QString>("way");
        QTest::newRow("Crop Page again") << "button";
        QTest::newRow("another tab") << "tab";
        QTest::newRow("Esc in the view") << "esc";
        QTest::newRow("crop applied") << "finish";
    }
    void leavingCropChecksSelect()
    {
        QFETCH(QString, way);
        Fixture f(m_file);
        QVERIFY(f.opened);
        // With Select before cropping and the hand cursor during it, the checks at the end see a
        // real change back and not a state that never moved.
        f.ribbon->selectModeChange(true);
        QAction *crop = f.ribbon->cropPageAction();
        clickOn(f.ribbon, vyx::TabEdit, crop);
        QCOMPARE(f.controller->currentMode(), int(PDFModeCrop));
        QCOMPARE(int(f.controller->getCursorMode()), int(CursorHand));

        if (way == QLatin1String("button")) {
            // Clicks the button without clickOn, because the Edit tab is already in front.
            QTest::mouseClick(controlOn(f.ribbon, vyx::TabEdit, crop), Qt::LeftButton);
        } else if (way == QLatin1String("tab")) {
            f.ribbon->setCurrentPageIndex(vyx::TabComment);
        } else if (way == QLatin1String("esc")) {
            // Waits until the view is no longer holding keys back, or Esc could be lost. The query
            // is static, so it is not tied to this fixture's view.
            QTRY_VERIFY(!DocumentView::isKeyThrottled());
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // Given straight to the view's own handler, so the result does not depend on which
            // widget has the focus.
            f.view->doPressEvent(&esc);
        } else {
            Q_EMIT f.controller->signalCenter()->cropFinish();
        }
        QCOMPARE(f.controller->currentMode(), int(PDFModeRead));
        QCOMPARE(int(f.controller->getCursorMode()), int(CursorSelect));
        QVERIFY(f.ribbon->selectAction()->isChecked());
        QVERIFY(!f.ribbon->handAction()->isChecked());
        QVERIFY(!crop->isChecked());
    }

    void layoutEntriesChangeTheViewAndFollowIt()
    {
        Fixture f(m_file);
        QVERIFY(f.opened);
        QSignalSpy layouts(f.controller->signalCenter().data(), &SignalCenter::sigChangeViewType);
        // The entries stand in the order of the view types, so an index doubles as the type: entry
        // 3 sends 3, which the view takes as TwoPageScroll.
        const QList<QAction *> entries = f.ribbon->layoutMenu()->actions();
        QCOMPARE(entries.size(), 4);
        entries.at(3)->trigger();
        // The ribbon also listens to the signal it sends. If it answered by sending it again, this
        // would be 2.
        QCOMPARE(layouts.count(), 1);
        QCOMPARE(layouts.first().first().toInt(), 3);
        QCOMPARE(f.view->viewType(), IDocumentView::TwoPageScroll);
        // The feedback replaces the short button text with the entry's.
        QCOMPARE(f.ribbon->layoutAction()->text(), QStringLiteral("&Two Page Scrolling"));

        // A change from elsewhere (the status bar, a restored view) shows on the button.
        Q_EMIT f.controller->signalCenter()->sigChangeViewType(1);
        QCOMPARE(f.ribbon->layoutAction()->text(), QStringLiteral("&Single Page Scrolling"));
        // The four entries cover the types 0 to 3. A value such as 9 names none of them and must
        // leave the text as it was.
        Q_EMIT f.controller->signalCenter()->sigChangeViewType(9);
        QCOMPARE(f.ribbon->layoutAction()->text(), QStringLiteral("&Single Page Scrolling"));

        // The two-page entries stay enabled for a document of several pages.
        Q_EMIT f.ribbon->layoutMenu()->aboutToShow();
        QVERIFY(entries.at(2)->isEnabled() && entries.at(3)->isEnabled());
    }

    void twoPageEntriesDisabledForOnePage()
    {
        Fixture f(m_onePage);
        QVERIFY(f.opened);
        // Sent by hand, this makes the menu update its entries without a popup being opened.
        Q_EMIT f.ribbon->layoutMenu()->aboutToShow();
        const QList<QAction *> entries = f.ribbon->layoutMenu()->actions();
        // Entries 0 and 1 are the single-page layouts and stay usable. Entries 2 and 3 place two
        // pages side by side and need a second page.
        QVERIFY(entries.at(0)->isEnabled());
        QVERIFY(entries.at(1)->isEnabled());
        QVERIFY(!entries.at(2)->isEnabled());
        QVERIFY(!entries.at(3)->isEnabled());
    }

    void fitEntriesChangeTheViewAndFollowIt()
    {
        Fixture f(m_file);
        QVERIFY(f.opened);
        // Entry 0 is fit height, 1 fit width, 2 actual size and 3 fit window; the steps below
        // address them by these numbers.
        const QList<QAction *> entries = f.ribbon->fitMenu()->actions();
        // The fixture's open applied fit width.
        QVERIFY(entries.at(1)->isChecked());
        QCOMPARE(f.ribbon->fitAction()->text(), QStringLiteral("&Fit Width"));

        entries.at(3)->trigger();
        QCOMPARE(f.view->fitViewType(), IDocumentView::FitWindow);
        QVERIFY(entries.at(3)->isChecked());
        QVERIFY(!entries.at(1)->isChecked());
        QCOMPARE(f.ribbon->fitAction()->text(), QStringLiteral("&Fit Window"));

        // Zooming in the view shows "Zoom" and keeps the checked entry.
        f.view->zoomIn();
        QCOMPARE(f.ribbon->fitAction()->text(), QStringLiteral("Zoom"));
        QVERIFY(entries.at(3)->isChecked());

        entries.at(0)->trigger();
        QCOMPARE(f.view->fitViewType(), IDocumentView::FitHeight);
        QCOMPARE(f.ribbon->fitAction()->text(), QStringLiteral("Fit Height"));

        // The application menu's fit commands, and unknown texts do nothing.
        macApplyMenu *menu = Singleton<macApplyMenu>::instance().get();
        Q_EMIT menu->macDisplayScreenSig(QStringLiteral("Actual Size"));
        QCOMPARE(f.view->fitViewType(), IDocumentView::ActualSize);
        QVERIFY(entries.at(2)->isChecked());
        Q_EMIT menu->macDisplayScreenSig(QStringLiteral("actual size"));
        QCOMPARE(f.view->fitViewType(), IDocumentView::ActualSize);
        // A layout command comes the same way, and both the view and the layout button have to
        // follow it.
        Q_EMIT menu->macTwoSinglePageSig();
        QCOMPARE(f.view->viewType(), IDocumentView::TwoPage);
        QCOMPARE(f.ribbon->layoutAction()->text(), QStringLiteral("&Two Page"));
    }

    void previousAndNextViewFollowTheHistory()
    {
        Fixture f(m_file);
        QVERIFY(f.opened);
        QVERIFY(!f.ribbon->previousViewAction()->isEnabled());
        QVERIFY(!f.ribbon->nextViewAction()->isEnabled());
        // Pages count from 0, so in the three-page file these moves visit the second page and then
        // the last.
        f.view->setCurrentPage(1, false);
        f.view->setCurrentPage(2, false);
        QVERIFY(f.ribbon->previousViewAction()->isEnabled());
        QVERIFY(!f.ribbon->nextViewAction()->isEnabled());

        f.ribbon->previousViewAction()->trigger();
        QTRY_COMPARE(f.view->currentPage(), 1);
        // Page 1 is now in the middle of the history, so there is a step to take in both
        // directions.
        QVERIFY(f.ribbon->previousViewAction()->isEnabled());
        QVERIFY(f.ribbon->nextViewAction()->isEnabled());
        f.ribbon->nextViewAction()->trigger();
        QTRY_COMPARE(f.view->currentPage(), 2);
        QVERIFY(!f.ribbon->nextViewAction()->isEnabled());
    }

    void wheelAndMinimise()
    {
        Fixture f(m_file);
        // Comment has neighbours on both sides, so a turn of the wheel either way would have a tab
        // to go to.
        f.ribbon->setCurrentPageIndex(vyx::TabComment);
        QSignalSpy pages(f.ribbon, &vyxribbon::RibbonBar::currentPageChanged);
        QWidget *tabs = f.ribbon->tabBar();
        const QPointF pos(tabs->width() / 2.0, tabs->height() / 2.0);
        // One notch down, one up and three down, at 120 units a notch. A plain QTabBar can switch
        // tabs on the wheel; the ribbon's must not.
        for (int delta : {-120, 120, -360}) {
            QWheelEvent wheel(pos, tabs->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(tabs, &wheel);
        }
        QCOMPARE(pages.count(), 0);
        QCOMPARE(f.ribbon->currentPageIndex(), int(vyx::TabComment));

        // A cache key identifies an icon's contents, so a different key after the trigger shows
        // that the icon was swapped, with no pixels to compare.
        const qint64 expanded = f.ribbon->minimizeAction()->icon().cacheKey();
        f.ribbon->minimizeAction()->trigger();
        QVERIFY(f.ribbon->isMinimized());
        QVERIFY(f.ribbon->minimizeAction()->icon().cacheKey() != expanded);
        f.ribbon->minimizeAction()->trigger();
        QVERIFY(!f.ribbon->isMinimized());
    }

    void fullScreenAsksTheTab()
    {
        Fixture f(m_file);
        // The ribbon only asks for full screen. No DocTabPage is present to act on it, so the
        // signal itself is checked; ribbonInItsTab covers the effect.
        QSignalSpy full(f.ribbon, &DocPageRibbonTabBar::signalFullScreen);
        clickOn(f.ribbon, vyx::TabView, f.ribbon->fullScreenAction());
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.first().first().toBool(), true);
    }

    // The ribbon in its tab: on top of the page, the preferred cursor checked after the open, its Full Screen and
    // View tab acting on the tab's own view.
    void ribbonInItsTab()
    {
        DocTabPage page;
        page.resize(1200, 800);
        page.show();
        DocPageRibbonTabBar *ribbon = page.getRibbon();
        QVERIFY(ribbon);
        // Connected before the open is requested, so that a quick finish cannot be missed.
        QSignalSpy finished(page.getDocBC().data(), &DocBusinessController::openFileFinish);
        Q_EMIT page.openFile(m_file);
        QVERIFY(finished.wait(30000));
        QCOMPARE(page.getDocView()->pageCount(), 3);
        QTRY_VERIFY(ribbon->isVisible());
        // bottom() is the ribbon's last row, so the strict comparison keeps the ribbon and the
        // view from sharing one.
        QVERIFY(ribbon->geometry().bottom() < page.getDocView()->mapTo(&page, QPoint(0, 0)).y());
        // The default preference is the select cursor.
        QVERIFY(ribbon->selectAction()->isChecked());
        QCOMPARE(int(page.getDocBC()->getCursorMode()), int(CursorSelect));

        ribbon->layoutMenu()->actions().at(2)->trigger();
        QCOMPARE(page.getDocView()->viewType(), IDocumentView::TwoPage);
        ribbon->fitMenu()->actions().at(2)->trigger();
        QCOMPARE(page.getDocView()->fitViewType(), IDocumentView::ActualSize);

        // Full screen hides the ribbon and its button with it, so the way back below goes through
        // the tab's own slot.
        ribbon->fullScreenAction()->trigger();
        QVERIFY(page.getDocView()->isFullScreen());
        QVERIFY(!ribbon->isVisible());
        page.slotFullScreen(false);
        QVERIFY(ribbon->isVisible());
    }

private:
    // The picker over the archive the build ships, unpacked into this test's data folder, put in place for the
    // ribbons made from now on.
    StickerMenu *shippedStickerMenu()
    {
        // The archive is unpacked on the first call and the picker kept; later calls only put it
        // in place again.
        if (!m_stickers) {
            m_stickers = new StickerMenu(testenv::appBinDir() + QStringLiteral("/res/stickers.zip"),
                                         m_dir.filePath(QStringLiteral("stickers")));
            // Waits only while the widget is missing. Had the unpacking ended already, its signal
            // would be past and the wait would last the full 30 seconds.
            if (!m_stickers->stickerWidget()) {
                QSignalSpy unpacked(m_stickers, &StickerMenu::unpackFinished);
                unpacked.wait(30000);
            }
        }
        // Done on each call, because the tests with a picker of their own finish by setting
        // nullptr.
        DocPageRibbonTabBar::setStickerMenu(m_stickers);
        return m_stickers;
    }

    // Holds the PDFs and the unpacked stickers, and is removed from disk together with the test
    // object.
    QTemporaryDir m_dir;
    QString m_file;
    // Turns null by itself if the picker is deleted elsewhere; shippedStickerMenu then makes a new
    // one.
    QPointer<StickerMenu> m_stickers;
    QString m_onePage;
};

VYX_TEST_MAIN(tst_DocPageRibbonTabBar)
#include "tst_docpageribbontabbar.moc"
