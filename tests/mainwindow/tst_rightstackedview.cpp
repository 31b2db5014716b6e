#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "mainwindow/rightstackedview.h"
#include "panels/search/searchbar.h"

#include <QStandardPaths>
#include <QTest>

class tst_RightStackedView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The find panel is made on the first show request only; hide requests hide the stack, and the panel stays.
    void findPanelShowAndHide()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QWidget host;
        RightStackedView stack(controller, &host);
        host.show();
        stack.hide();
        QVERIFY(!stack.getWidget(RightViewSearch));
        SignalCenter *center = controller->signalCenter().data();
        emit center->searchBarShow();
        QVERIFY(stack.isVisible());
        auto *bar = qobject_cast<SearchBar *>(stack.getWidget(RightViewSearch));
        QVERIFY(bar);
        emit center->searchBarShow();
        QCOMPARE(stack.findChildren<SearchBar *>().size(), 1);
        // The panel's own close button asks the stack to hide.
        bar->onClose();
        QVERIFY(stack.isHidden());
        QCOMPARE(stack.currentType(), int(RightViewNone));
        emit center->searchBarShow();
        QVERIFY(stack.isVisible());
        QCOMPARE(stack.getWidget(RightViewSearch), static_cast<QWidget *>(bar));
    }
};

QTEST_MAIN(tst_RightStackedView)
#include "tst_rightstackedview.moc"
