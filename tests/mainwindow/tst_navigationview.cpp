/*
 * Puts a navigation bar and its pane together under one host and walks the pane through its pages.
 * A call to switchNaviView() shows the page and checks the matching button, while a panel's
 * toHideNaviView signal goes the other way, hiding the pane and clearing the button. The steps
 * share one pane, so each starts from the state the previous one left.
 */
#include "document/docbusinesscontroller.h"
#include "mainwindow/navigationbar.h"
#include "mainwindow/navigationview.h"
#include "panels/bookmarks/bookmarkview.h"
#include "panels/comments/commentlist.h"
#include "support/testmain.h"
#include "view/thumbnailview.h"

#include <QAbstractButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>

class tst_NavigationView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void pagesAndButtons()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController(nullptr));
        // The host is declared before its stack-allocated children, so they are destroyed first
        // and detach themselves. Declared after them, it would try to delete them itself.
        QWidget host;
        NavigationBar bar(&host);
        NavigationView pane(controller, &bar, &host);
        host.show();
        pane.switchNaviView(0);
        QVERIFY(pane.isHidden());
        QCOMPARE(pane.currentView(), 0);
        QVERIFY(!bar.button(1)->isHidden());
        QVERIFY(!bar.button(4)->isHidden());
        QVERIFY(!bar.button(2)->isHidden());

        pane.switchNaviView(2);
        QVERIFY(!pane.isHidden());
        // QCOMPARE wants both sides to have the same type, hence the cast to QWidget pointer.
        QCOMPARE(pane.stackedWidget()->currentWidget(), static_cast<QWidget *>(pane.getThumbView()));
        QVERIFY(bar.button(2)->isChecked());

        pane.switchNaviView(4);
        QVERIFY(!pane.isHidden());
        QCOMPARE(pane.stackedWidget()->currentWidget(), static_cast<QWidget *>(pane.getCommentList()));
        QVERIFY(bar.button(4)->isChecked());
        // Emitting the panel's signal directly stands for a close request from inside the panel,
        // without needing to find and click its button.
        Q_EMIT pane.getCommentList()->toHideNaviView();
        QVERIFY(pane.isHidden());
        QVERIFY(!bar.button(4)->isChecked());

        pane.switchNaviView(1);
        QVERIFY(!pane.isHidden());
        QCOMPARE(pane.stackedWidget()->currentWidget(), static_cast<QWidget *>(pane.getBookmarkView()));
        QVERIFY(bar.button(1)->isChecked());
        Q_EMIT pane.getBookmarkView()->toHideNaviView();
        QVERIFY(pane.isHidden());
        QVERIFY(!bar.button(1)->isChecked());

        pane.onSwitchNaviView(3);
        QVERIFY(!pane.isHidden());
        QCOMPARE(pane.stackedWidget()->currentWidget(), pane.pageWidget(3));
        // A number such as 9 hides the pane as 0 does, but currentView() still returns the number
        // asked for, so it does not tell whether the pane is open.
        pane.onSwitchNaviView(9);
        QVERIFY(pane.isHidden());
        QCOMPARE(pane.currentView(), 9);

        // The thumbnail panel's own close button closes the pane and unchecks every button.
        pane.switchNaviView(2);
        Q_EMIT pane.getThumbView()->toHideNaviView();
        QVERIFY(pane.isHidden());
        QVERIFY(!bar.button(2)->isChecked());
    }
};

VYX_TEST_MAIN(tst_NavigationView)
#include "tst_navigationview.moc"
