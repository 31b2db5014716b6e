#include "ai/aiframe.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "editing/editpropview.h"
#include "mainwindow/rightnavigationbar.h"
#include "mainwindow/rightstackedview.h"
#include "panels/search/searchbar.h"
#include "support/testmain.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// A tab's right-hand side: the stack and its bar over one controller, as the tab builds them.
struct RightSide
{
    QSharedPointer<DocBusinessController> controller{new DocBusinessController};
    QWidget host;
    QSharedPointer<RightNavigationBar> bar{new RightNavigationBar(&host)};
    RightStackedView stack{controller, bar, &host};
    SignalCenter *center = controller->signalCenter().data();

    RightSide()
    {
        host.resize(600, 400);
        host.show();
        stack.hide();
    }
    QPushButton *button() { return bar->findChild<QPushButton *>(QStringLiteral("propertyButton")); }
    // A press on the button and its release, as the user makes them.
    void press() { QTest::mouseClick(button(), Qt::LeftButton); }
};

class tst_RightStackedView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The find panel is made on the first show request only; hide requests hide the stack, and the panel stays.
    void findPanelShowAndHide()
    {
        RightSide side;
        QVERIFY(!side.stack.getWidget(RightViewSearch));
        emit side.center->searchBarShow();
        QVERIFY(side.stack.isVisible());
        auto *bar = qobject_cast<SearchBar *>(side.stack.getWidget(RightViewSearch));
        QVERIFY(bar);
        emit side.center->searchBarShow();
        QCOMPARE(side.stack.findChildren<SearchBar *>().size(), 1);
        // The panel's own close button asks the stack to hide.
        bar->onClose();
        QVERIFY(side.stack.isHidden());
        QCOMPARE(side.stack.currentType(), int(RightViewNone));
        emit side.center->searchBarShow();
        QVERIFY(side.stack.isVisible());
        QCOMPARE(side.stack.getWidget(RightViewSearch), static_cast<QWidget *>(bar));
    }

    // The bar's button opens and closes the properties panel; the panel's close button unchecks it.
    void propertyButtonToggles()
    {
        RightSide side;
        side.press();
        QVERIFY(side.button()->isChecked());
        QVERIFY(side.stack.isVisible());
        auto *prop = qobject_cast<EditPropView *>(side.stack.getWidget(RightViewEditProp));
        QVERIFY(prop);
        side.press();
        QVERIFY(!side.button()->isChecked());
        QVERIFY(side.stack.isHidden());
        side.press();
        QVERIFY(side.stack.isVisible());
        QCOMPARE(side.stack.getWidget(RightViewEditProp), static_cast<QWidget *>(prop));
        QTest::mouseClick(prop->findChild<QPushButton *>(QStringLiteral("closeBtn")), Qt::LeftButton);
        QVERIFY(!side.button()->isChecked());
        QVERIFY(side.stack.isHidden());
        QCOMPARE(side.stack.findChildren<EditPropView *>().size(), 1);
    }

    // The find panel's hide leaves the button checked; the next press then changes nothing but the button.
    void hiddenBySearchThenPressed()
    {
        RightSide side;
        side.press();
        emit side.center->searchBarHide();
        QVERIFY(side.stack.isHidden());
        QCOMPARE(side.stack.currentType(), int(RightViewNone));
        QVERIFY(side.button()->isChecked());
        QSignalSpy switches(side.bar.data(), &RightNavigationBar::switchView);
        side.press();
        QCOMPARE(switches.size(), 1);
        QCOMPARE(switches.at(0).at(0).toInt(), -1);
        QVERIFY(side.stack.isHidden());
        QVERIFY(!side.button()->isChecked());
    }

    // Kinds without a panel make nothing: the stack keeps what it showed, and asking for them gives null.
    void kindsWithoutPanel()
    {
        RightSide side;
        QVERIFY(!side.stack.getWidget(RightViewType(1)));
        side.stack.onSwitchView(1);
        QVERIFY(side.stack.isHidden()); // nothing to show
        QVERIFY(!side.stack.getWidget(RightViewType(1)));
        side.stack.onSwitchView(RightViewNone);
        side.press();
        QWidget *prop = side.stack.getWidget(RightViewEditProp);
        QVERIFY(prop && prop->isVisible());
        side.stack.onSwitchView(1);
        QVERIFY(side.stack.isVisible());
        QVERIFY(prop->isVisible());
        QVERIFY(!side.stack.getWidget(RightViewType(1)));
    }

    // The AI page is made on its first show, once, 320 wide; its close button closes the panel.
    void aiPanel()
    {
        RightSide side;
        QVERIFY(!side.stack.getWidget(RightViewAi));
        emit side.center->aiFrameShow();
        auto *ai = qobject_cast<AiFrame *>(side.stack.getWidget(RightViewAi));
        QVERIFY(ai && ai->isVisible());
        QCOMPARE(side.stack.width(), 320);
        side.stack.onSwitchView(RightViewNone);
        emit side.center->aiFrameShow();
        QCOMPARE(side.stack.getWidget(RightViewAi), ai);
        side.stack.showRightView(RightViewAi);
        QVERIFY(ai->isVisible());
        emit ai->closeView();
        QVERIFY(side.stack.isHidden());
        QCOMPARE(side.stack.currentType(), int(RightViewNone));
    }

    // Modes ask for their panel: editing shows the properties, reading and annotating close the stack.
    void modesChooseThePanel()
    {
        RightSide side;
        side.controller->setRightViewShower([&side](int type) { side.stack.showRightView(RightViewType(type)); });
        side.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(side.stack.isVisible());
        QVERIFY(side.button()->isChecked());
        QVERIFY(qobject_cast<EditPropView *>(side.stack.getWidget(RightViewEditProp)));
        side.controller->setMode(PDFModeAnnot, 0);
        QVERIFY(side.stack.isHidden());
        QVERIFY(!side.button()->isChecked());
        side.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(side.stack.isVisible());
        side.controller->setMode(PDFModeRead, ModeNoTool);
        QVERIFY(side.stack.isHidden());
    }
};

VYX_TEST_MAIN(tst_RightStackedView)
#include "tst_rightstackedview.moc"
