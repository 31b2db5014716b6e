/*
 * Tests how actions added to ribbon groups turn into controls, and how those controls take their
 * form, place and state. An action is the shared model: several groups may hold it, and
 * controlByAction finds a given group's control for it. Size definitions say how a control looks
 * at a given group size; updateLayout applies them, and a page that becomes too narrow moves its
 * groups to another size. Controls on a page not yet shown do not exist, so definitions can also
 * be set through the group by action. Several cases show a real window first, because geometry,
 * style sheets and mouse handling depend on it.
 */
#include <ribbon/ribbonbar.h>
#include <ribbon/ribboncontrol.h>
#include <ribbon/ribbongroup.h>
#include <ribbon/ribbonpage.h>

#include "support/testmain.h"
#include <QCommonStyle>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QWidgetAction>
#include <QSignalSpy>
#include <QTimer>
#include <QStandardPaths>
#include <QStyleOptionToolButton>
#include <QTest>

using namespace vyxribbon;

namespace {

// Gives the control the large image at each group size that has a definition; 1, 2 and 4 exist,
// while 3 yields null. Callers outside a running ribbon layout call updateLayout afterwards to
// apply the change.
void makeLarge(RibbonControl *control, bool wrap)
{
    for (int size : {1, 2, 4}) {
        control->sizeDefinition(size)->setImageSize(1);
    }
    // Wrapping is set for size 1 alone, so the other two definitions keep their default.
    control->sizeDefinition(1)->setWordWrap(wrap);
}

} // namespace

class tst_RibbonGroup : public QObject
{
    Q_OBJECT

private slots:
    // Keeps QStandardPaths away from the user's real directories for the whole run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // One action in two groups gets two controls. State lives in the action, so a click on either
    // control must show up in both.
    void sharedActionKeepsOneState()
    {
        RibbonBar bar;
        RibbonGroup *home = bar.addPage(QStringLiteral("Home"))->addGroup(QString());
        RibbonGroup *view = bar.addPage(QStringLiteral("View"))->addGroup(QString());
        QAction *hand = home->addAction(QIcon(), QStringLiteral("Hand"), Qt::ToolButtonTextUnderIcon);
        hand->setCheckable(true);
        // Adding an existing action hands back the same pointer, not a copy.
        QCOMPARE(view->addAction(hand, Qt::ToolButtonTextUnderIcon), hand);
        RibbonControl *first = home->controlByAction(hand);
        RibbonControl *second = view->controlByAction(hand);
        QVERIFY(first && second && first != second);

        bar.resize(500, 140);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // The click toggles the checkable action, and both controls read their checked state from
        // it, even the one on the hidden page.
        QTest::mouseClick(first, Qt::LeftButton);
        QVERIFY(hand->isChecked());
        QVERIFY(first->isChecked());
        QVERIFY(second->isChecked());

        hand->setEnabled(false);
        QVERIFY(!first->isEnabled());
        QVERIFY(!second->isEnabled());
        // Enabled again because a disabled control would ignore the click below.
        hand->setEnabled(true);

        // The second control's page has to be current before its control is clicked.
        bar.setCurrentPageIndex(1);
        QTest::mouseClick(second, Qt::LeftButton);
        QVERIFY(!hand->isChecked());
        QVERIFY(!first->isChecked());
        // An action the group does not hold has no control. The bar is its parent and deletes it.
        QCOMPARE(view->controlByAction(new QAction(&bar)), nullptr);
    }

    // A page's controls are made when it is first shown; until then its actions work and take their size
    // definitions, and the controls made later have those, the ribbon's style and their place on screen.
    void hiddenPageControlsComeWhenShown()
    {
        RibbonBar bar;
        // Pages are filled between beginUpdate and endUpdate, as a ribbon would be set up in bulk.
        bar.beginUpdate();
        RibbonGroup *home = bar.addPage(QStringLiteral("Home"))->addGroup(QString());
        home->addAction(QIcon(), QStringLiteral("Hand"), Qt::ToolButtonTextUnderIcon);
        RibbonPage *viewPage = bar.addPage(QStringLiteral("View"));
        RibbonGroup *view = viewPage->addGroup(QString());
        QAction *big = view->addAction(QIcon(), QStringLiteral("Full Screen"), Qt::ToolButtonTextUnderIcon);
        view->addSeparator();
        QAction *small = view->addAction(QIcon(), QStringLiteral("Rotate"), Qt::ToolButtonTextUnderIcon);
        // No control exists yet for this page, so the definitions are reached through the group
        // and must carry over to the control made later.
        for (int size : {1, 2, 4})
            view->sizeDefinition(big, size)->setImageSize(1);
        view->sizeDefinition(big, 1)->setWordWrap(false);
        // Size 3 has no definition, and neither has an action from outside the group; both give
        // null.
        QCOMPARE(view->sizeDefinition(big, 3), nullptr);
        QCOMPARE(view->sizeDefinition(new QAction(&bar), 1), nullptr);
        auto *style = new QCommonStyle;
        // setStyle does not take ownership, so the bar is made the parent that deletes the style.
        style->setParent(&bar);
        // Reaches just the widgets that exist now. The second page's controls come later and must
        // pick up the style by themselves.
        for (QWidget *child : bar.findChildren<QWidget *>())
            child->setStyle(style);
        bar.endUpdate();
        bar.resize(700, 140);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));

        // The separator added between the two is not listed among the actions.
        QCOMPARE(view->actions(), QList<QAction *>({big, small}));
        QSignalSpy triggered(big, &QAction::triggered);
        // An action on a page never shown still fires, with no control behind it.
        big->trigger();
        QCOMPARE(triggered.count(), 1);
        QVERIFY(viewPage->findChildren<RibbonControl *>().isEmpty());

        bar.setCurrentPageIndex(1);
        // Showing the page is what creates its controls, so the lookups below must come after
        // this.
        QTRY_VERIFY(viewPage->isVisible());
        const QList<RibbonControl *> controls = viewPage->findChildren<RibbonControl *>();
        QCOMPARE(controls.size(), 2);
        RibbonControl *bigControl = view->controlByAction(big);
        RibbonControl *smallControl = view->controlByAction(small);
        QVERIFY(bigControl && smallControl);
        for (RibbonControl *control : controls) {
            QVERIFY(control->isVisible());
            // Compares pointers: the late controls must use the very style object set earlier.
            QCOMPARE(control->style(), style);
        }
        // Only the first action was given image size 1; the other keeps the default small form.
        QVERIFY(bigControl->isLarge());
        QVERIFY(!smallControl->isLarge());
        // Wrapping was turned off before the control existed, so the caption stays on one line
        // instead of becoming "Full\nScreen".
        QCOMPARE(bigControl->displayText(), QStringLiteral("Full Screen"));
        // Polled, because the layout may settle after the page has become visible.
        QTRY_VERIFY(bigControl->geometry().right() < smallControl->geometry().left());
        QVERIFY(bigControl->height() >= RibbonControl::largeHeight);
        QVERIFY(!viewPage->findChildren<QFrame *>(QStringLiteral("RibbonGroupSeparator")).isEmpty());
        // Clicking the late control must reach the action it was made for, once.
        QSignalSpy clicked(small, &QAction::triggered);
        QTest::mouseClick(smallControl, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    // The menu belongs to the action, so a second group that is given just the action still gets a
    // split button with the same menu.
    void menuTravelsWithTheAction()
    {
        RibbonBar bar;
        RibbonGroup *home = bar.addPage(QStringLiteral("Home"))->addGroup(QString());
        RibbonGroup *comment = bar.addPage(QStringLiteral("Comment"))->addGroup(QString());
        auto *colours = new QMenu(&bar);
        QAction *highlight = home->addAction(QIcon(), QStringLiteral("&Highlight"), Qt::ToolButtonTextUnderIcon,
                                             colours, QToolButton::MenuButtonPopup);
        // No menu or pop-up mode is passed here; the control has to take both from what the action
        // already carries.
        comment->addAction(highlight, Qt::ToolButtonTextUnderIcon);
        QCOMPARE(highlight->menu<QMenu *>(), colours);
        // Without a menu the pop-up mode is ignored, so no arrow is drawn.
        QAction *plain = home->addAction(QIcon(), QStringLiteral("Hand"), Qt::ToolButtonTextUnderIcon, nullptr,
                                         QToolButton::MenuButtonPopup);
        QCOMPARE(home->controlByAction(plain)->popupMode(), QToolButton::DelayedPopup);
        for (RibbonGroup *group : {home, comment}) {
            RibbonControl *control = group->controlByAction(highlight);
            QVERIFY(control);
            QCOMPARE(control->popupMode(), QToolButton::MenuButtonPopup);
            // The split button opens the action's menu from its arrow.
            QSignalSpy shown(colours, &QMenu::aboutToShow);
            // showMenu() does not return until the menu closes, so the close is queued first and
            // runs inside the menu's own event loop. Without it the test would hang.
            QTimer::singleShot(0, colours, &QMenu::close);
            control->showMenu();
            QCOMPARE(shown.count(), 1);
        }
    }

    void hoverFollowsThePointerAfterTheMenu_data()
    {
        QTest::addColumn<bool>("pointerStays");
        QTest::newRow("picked away from the button") << false;
        QTest::newRow("closed over the button") << true;
    }

    // A menu closed from a widget inside it sends the button no leave: it must not keep its hover look.
    void hoverFollowsThePointerAfterTheMenu()
    {
        QFETCH(bool, pointerStays);
        RibbonBar bar;
        RibbonGroup *home = bar.addPage(QStringLiteral("Home"))->addGroup(QString());
        auto *colours = new QMenu(&bar);
        auto *pick = new QPushButton(QStringLiteral("green"));
        auto *cell = new QWidgetAction(colours);
        cell->setDefaultWidget(pick);
        colours->addAction(cell);
        // Hiding the menu from its embedded button mimics picking a cell in a colour gallery.
        connect(pick, &QPushButton::clicked, colours, &QMenu::hide);
        QAction *highlight = home->addAction(QIcon(), QStringLiteral("Highlight"), Qt::ToolButtonTextUnderIcon, colours,
                                             QToolButton::MenuButtonPopup);
        bar.resize(500, 140);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        RibbonControl *control = home->controlByAction(highlight);
        QVERIFY(control);
        // Rebuilds the option of a split button so the style can tell where the arrow part lies; a
        // press on the main part would not open the menu.
        QStyleOptionToolButton option;
        option.initFrom(control);
        option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
        option.features = QStyleOptionToolButton::MenuButtonPopup;
        const QPoint arrow = control->style()
                                 ->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, control)
                                 .center();
        control->setAttribute(Qt::WA_UnderMouse); // the pointer came over the button
        // Near the right end of the 500 by 140 bar, far from the single button at the left.
        const QPoint away = bar.mapToGlobal(QPoint(480, 130));
        // Queued before the press, which blocks while the menu is open. The pointer moves before
        // the click, so its final position is already set when the menu closes.
        QTimer::singleShot(0, pick, [pick, pointerStays, control, arrow, away] {
            QCursor::setPos(pointerStays ? control->mapToGlobal(arrow) : away);
            pick->click();
        });
        QTest::mousePress(control, Qt::LeftButton, Qt::NoModifier, arrow);
        // Reaching this line means the press has returned, so the menu must be closed by now.
        QVERIFY(!colours->isVisible());
        QCOMPARE(control->underMouse(), pointerStays);
    }

    // Rows pair the requested form with the resulting one. A small control moves its caption
    // beside the icon even when the caption was asked for below it, while icon-only is kept in
    // both forms.
    void sizeDefinitionsShapeTheControl_data()
    {
        QTest::addColumn<bool>("large");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("expectedStyle");
        QTest::addColumn<QString>("expectedText");

        QTest::newRow("plain is small, caption beside") << false << true << int(Qt::ToolButtonTextUnderIcon)
                                                        << int(Qt::ToolButtonTextBesideIcon) << "Full Screen";
        QTest::newRow("large wraps at the middle space") << true << true << int(Qt::ToolButtonTextUnderIcon)
                                                         << int(Qt::ToolButtonTextUnderIcon) << "Full\nScreen";
        QTest::newRow("large without wrap") << true << false << int(Qt::ToolButtonTextUnderIcon)
                                            << int(Qt::ToolButtonTextUnderIcon) << "Full Screen";
        QTest::newRow("icon only stays icon only") << true << true << int(Qt::ToolButtonIconOnly)
                                                   << int(Qt::ToolButtonIconOnly) << "";
    }

    void sizeDefinitionsShapeTheControl()
    {
        QFETCH(bool, large);
        QFETCH(bool, wrap);
        QFETCH(int, style);
        QFETCH(int, expectedStyle);
        QFETCH(QString, expectedText);

        // Braces are needed: with parentheses the line would declare a function taking a function,
        // not a group.
        RibbonGroup group{QString()};
        QAction *action = group.addAction(QIcon(), QStringLiteral("Full Screen"), Qt::ToolButtonStyle(style));
        RibbonControl *control = group.controlByAction(action);
        QVERIFY(control->sizeDefinition(1) && control->sizeDefinition(2) && control->sizeDefinition(4));
        QCOMPARE(control->sizeDefinition(3), nullptr);
        // Left alone, the definitions give the small form, which is what the first row checks.
        if (large)
            makeLarge(control, wrap);
        // Changed definitions take effect here; the checks below read the applied result.
        group.updateLayout();

        QCOMPARE(control->isLarge(), large);
        QCOMPARE(int(control->toolButtonStyle()), expectedStyle);
        QCOMPARE(control->sizeHint().height(), large ? RibbonControl::largeHeight : RibbonControl::smallHeight);
        // With icon-only no caption is drawn, so the row's empty text is not compared.
        if (expectedStyle != Qt::ToolButtonIconOnly)
            QCOMPARE(control->displayText(), expectedText);
        QCOMPARE(control->iconSize().width(), large ? RibbonControl::largeImage : RibbonControl::smallImage);
    }

    // Style-sheet rules on the control's "large" property follow its form, whether it changes before or after the
    // control was first shown.
    void styleSheetFollowsTheForm_data()
    {
        QTest::addColumn<bool>("shownFirst");
        QTest::addColumn<bool>("from");
        QTest::addColumn<bool>("to");
        QTest::newRow("made large before shown") << false << false << true;
        QTest::newRow("made large while shown") << true << false << true;
        QTest::newRow("made small while shown") << true << true << false;
        QTest::newRow("unchanged while shown") << true << true << true;
    }
    // The colour #123456 on the button text shows whether the rule matched, so the palette reveals
    // what the style sheet made of the property.
    void styleSheetFollowsTheForm()
    {
        QFETCH(bool, shownFirst);
        QFETCH(bool, from);
        QFETCH(bool, to);
        QWidget window;
        // The selector needs both the object name RibbonControl and the property value "true".
        window.setStyleSheet(QStringLiteral("QToolButton#RibbonControl[large=\"true\"] { color: #123456; }"));
        auto *group = new RibbonGroup(QString(), &window);
        RibbonControl *control =
            group->controlByAction(group->addAction(QIcon(), QStringLiteral("Tool"), Qt::ToolButtonTextUnderIcon));
        // Sets each existing definition, so the form does not depend on the group's current size,
        // then applies it.
        auto setLarge = [&](bool large) {
            for (int size : {1, 2, 4})
                control->sizeDefinition(size)->setImageSize(large ? 1 : 0);
            group->updateLayout();
        };
        setLarge(from);
        // Showing the window polishes the control in its first form. Qt does not re-evaluate
        // property selectors by itself when a property changes later, so the second setLarge also
        // proves that the control is restyled.
        if (shownFirst) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(control->palette().color(QPalette::ButtonText) == QColor(0x12, 0x34, 0x56), from);
        }
        setLarge(to);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(control->isLarge(), to);
        QCOMPARE(control->palette().color(QPalette::ButtonText) == QColor(0x12, 0x34, 0x56), to);
    }

    // One large control is followed by four small ones: three fill a column from top to bottom,
    // and the fourth opens the next.
    void smallControlsStackThreeToAColumn()
    {
        RibbonBar bar;
        RibbonGroup *group = bar.addPage(QStringLiteral("Comment"))->addGroup(QString());
        QAction *big = group->addAction(QIcon(), QStringLiteral("Highlight"), Qt::ToolButtonTextUnderIcon);
        // Done before updateLayout, otherwise the first action would count as another small
        // control and shift the columns.
        makeLarge(group->controlByAction(big), true);
        QList<QAction *> small;
        for (const char *name : {"Underline", "Strikethrough", "Tilde", "Sticker"})
            small << group->addAction(QIcon(), QString::fromLatin1(name), Qt::ToolButtonTextUnderIcon);
        group->updateLayout();
        bar.resize(900, 140);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));

        // Looks the control up on each call, so positions are read fresh.
        auto geo = [&](QAction *a) { return group->controlByAction(a)->geometry(); };
        QVERIFY(geo(big).right() < geo(small[0]).left());
        QCOMPARE(geo(small[0]).left(), geo(small[1]).left());
        QCOMPARE(geo(small[1]).left(), geo(small[2]).left());
        QVERIFY(geo(small[0]).bottom() < geo(small[1]).top());
        QVERIFY(geo(small[1]).bottom() < geo(small[2]).top());
        // The fourth small control starts a new column at the top.
        QVERIFY(geo(small[3]).left() > geo(small[0]).left());
        QCOMPARE(geo(small[3]).top(), geo(small[0]).top());
        QVERIFY(geo(big).height() >= RibbonControl::largeHeight);
    }

    // Three groups, each with one large and three small controls, fit at 1400 pixels but not at
    // 420. Narrowing must reduce the groups and widening must restore them.
    void narrowPageReducesItsGroups()
    {
        RibbonBar bar;
        RibbonPage *page = bar.addPage(QStringLiteral("Home"));
        // Collects nine controls in the order of the groups, so first() belongs to group 0, whose
        // size is watched below.
        QList<RibbonControl *> smalls;
        for (int g = 0; g < 3; ++g) {
            RibbonGroup *group = page->addGroup(QString());
            group->setSpacing(12);
            QAction *large = group->addAction(QIcon(), QStringLiteral("Large Tool %1").arg(g),
                                              Qt::ToolButtonTextUnderIcon);
            makeLarge(group->controlByAction(large), true);
            for (int i = 0; i < 3; ++i) {
                QAction *a = group->addAction(QIcon(), QStringLiteral("A rather long caption %1").arg(i),
                                              Qt::ToolButtonTextUnderIcon);
                smalls << group->controlByAction(a);
            }
        }
        bar.resize(1400, 140);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Polled, since groups are resized in response to the window's new width, which may come
        // later than the show.
        QTRY_COMPARE(page->group(0)->currentSize(), int(RibbonControlSizeDefinition::GroupLarge));
        QCOMPARE(smalls.first()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

        bar.resize(420, 140);
        QTRY_VERIFY(page->group(0)->currentSize() != int(RibbonControlSizeDefinition::GroupLarge));
        // Small controls drop their captions; large ones keep their form.
        QCOMPARE(smalls.first()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // The large tool was added first, so it leads the list of controls.
        QVERIFY(page->group(0)->controls().first()->isLarge());

        // The reduction must be reversible: captions come back once there is room.
        bar.resize(1400, 140);
        QTRY_COMPARE(page->group(0)->currentSize(), int(RibbonControlSizeDefinition::GroupLarge));
        QCOMPARE(smalls.first()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }

    void lastGroupAndSpacing()
    {
        RibbonPage page(QStringLiteral("Home"));
        RibbonGroup *group = page.addGroup(QStringLiteral("Tools"));
        QVERIFY(!group->isLastGroup());
        // The mark is set by the caller; being the page's only group does not set it.
        group->setLastGroup();
        QVERIFY(group->isLastGroup());
        group->setSpacing(12);
        QCOMPARE(group->spacing(), 12);
        // Negative spacing is clamped to 0 instead of being stored.
        group->setSpacing(-3);
        QCOMPARE(group->spacing(), 0);
        QCOMPARE(group->title(), QStringLiteral("Tools"));
        // The page has one group, so index 1 gives null.
        QCOMPARE(page.group(1), nullptr);
    }

    // Titles show only where given and enabled; a ribbon without them (the document ribbon's dozens of groups) makes
    // no title label at all, as each one is styled and polished with the tab before its first page paints.
    void titleLabelOnlyWhereShown()
    {
        RibbonPage page(QStringLiteral("Home"));
        // Turned off before the groups are added, so that no label is made for them in the first
        // place.
        page.setGroupTitlesVisible(false);
        RibbonGroup *untitled = page.addGroup(QString());
        RibbonGroup *titled = page.addGroup(QStringLiteral("Tools"));
        page.resize(800, 120);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(untitled->findChildren<QLabel *>().isEmpty());
        QVERIFY(titled->findChildren<QLabel *>().isEmpty());
        // The title text is kept by the group even while no label shows it.
        QCOMPARE(titled->title(), QStringLiteral("Tools"));

        // Turning titles on makes the label for an existing group; one with an empty title still
        // gets none.
        page.setGroupTitlesVisible(true);
        QVERIFY(untitled->findChildren<QLabel *>().isEmpty());
        const QList<QLabel *> labels = titled->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QStringLiteral("Tools"));
        QVERIFY(labels.first()->isVisible());
        // Remembered so that the last check can prove a hidden title also gives its height back.
        const int withTitle = titled->sizeHint().height();

        // The pointer from the earlier search is used again, so a new title must update the same
        // label, not replace it.
        titled->setTitle(QStringLiteral("Pages"));
        QCOMPARE(labels.first()->text(), QStringLiteral("Pages"));
        page.setGroupTitlesVisible(false);
        // Hiding keeps the label alive; the pointer is still used here.
        QVERIFY(!labels.first()->isVisible());
        QVERIFY(titled->sizeHint().height() < withTitle);
    }
};

// The moc output is included below because the Q_OBJECT class lives in this .cpp.
VYX_TEST_MAIN(tst_RibbonGroup)
#include "tst_ribbongroup.moc"
