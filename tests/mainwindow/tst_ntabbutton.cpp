/*
 * Tests a single tab button, mostly without a strip around it. The text on the button is built
 * from the title, the tag and the width available, while the tooltip and GetTitleStr() keep the
 * title unchanged. Mouse input is turned into signals for selecting, dragging out and closing, and
 * the button leaves acting on them to its listeners. Several tests send events built by hand, so
 * their results do not depend on where the real pointer is.
 */
#include "mainwindow/ntabbar.h"
#include "mainwindow/ntabbutton.h"
#include "mainwindow/ntabwidget.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class tst_nTabButton : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void titleMark_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("modified") << 0x01 << " *";
        QTest::newRow("ocr") << 0x02 << " *";
        QTest::newRow("extracted") << 0x04 << " *";
        QTest::newRow("no-undo change") << 0x40 << " *";
        QTest::newRow("auto-save") << 0x08 << "(AutoSave)";
        // Two bits at once, 0x01 and 0x08: the mark for a modified file wins and "(AutoSave)" is
        // left out.
        QTest::newRow("modified auto-save") << 0x09 << " *";
        QTest::newRow("cloud") << 0x20 << "";
        QTest::newRow("none") << 0x00 << "";
    }
    void titleMark()
    {
        QFETCH(int, tag);
        QFETCH(QString, suffix);
        nTabButton tab(nullptr, nullptr);
        // Wide enough for the whole title and its mark; in a narrower tab the text would be
        // shortened and the exact comparison would fail.
        tab.setFixedSize(400, 40);
        tab.SetContents(QStringLiteral("report.pdf"), QStringLiteral("/tmp/report.pdf"));
        tab.SetTabTag(NTAB::EN_TabTag(tag));
        QCOMPARE(tab.text(), QStringLiteral("report.pdf") + suffix);
        QCOMPARE(tab.toolTip(), QStringLiteral("report.pdf"));
    }

    // A '&' of a file name is shown, not taken as a shortcut mark that underlines the next letter.
    void ampersandOfTheNameIsShown()
    {
        nTabButton tab(nullptr, nullptr);
        tab.setFixedSize(400, 40);
        tab.SetContents(QStringLiteral("R&D &x.pdf"), QStringLiteral("/tmp/R&D &x.pdf"));
        tab.SetTabTag(NTAB::EN_TabTag(0x01));
        // Qt reads a single '&' in a button's text as a shortcut mark and "&&" as a plain one, so
        // text() holds the doubled form. Code that needs the real name has to take it from the
        // tooltip or GetTitleStr().
        QCOMPARE(tab.text(), QStringLiteral("R&&D &&x.pdf *"));
        QCOMPARE(tab.toolTip(), QStringLiteral("R&D &x.pdf"));
    }

    void longTitleKeepsMarkAndElidesFurtherWhenNarrower()
    {
        nTabButton tab(nullptr, nullptr);
        tab.SetClosable(true);
        tab.setFixedSize(216, 40);
        tab.show();
        const QString title = QStringLiteral("a very long file name that cannot fit in one tab at all.pdf");
        tab.SetContents(title, QStringLiteral("/x.pdf"));
        tab.SetTabTag(NTAB::EN_TAG_MODIFIED);
        const QString wide = tab.text();
        QVERIFY(wide.endsWith(QStringLiteral(" *")));
        // 0x2026 is the ellipsis character. The title is shortened first and the mark added after
        // it, so the mark stays visible however long the name is.
        QVERIFY(wide.contains(QChar(0x2026)));
        // The text is worked out again on a resize, from the full title and not from the text
        // already shortened.
        tab.setFixedSize(156, 40);
        QVERIFY(tab.text().endsWith(QStringLiteral(" *")));
        QVERIFY(tab.text().size() < wide.size());
        QCOMPARE(tab.toolTip(), title);
        QCOMPARE(tab.GetTitleStr(), title);
    }

    void dragOutNeedsMoreThanFiftyPixels()
    {
        // Declared before the tab, so the tab is destroyed first and the parent does not try to
        // delete an object on the stack.
        QWidget parent;
        parent.resize(400, 300);
        nTabButton tab(&parent, nullptr);
        tab.setGeometry(0, 0, 200, 40);
        parent.show();
        QSignalSpy dragOut(&tab, &nTabButton::ToDragOut);
        QTest::mousePress(&tab, Qt::LeftButton, {}, QPoint(20, 10));
        // A move event has no button of its own, hence NoButton, and the held left button goes
        // into the set of pressed ones. Pressed at y = 10 and moved to 60, the pointer has gone
        // exactly 50 pixels, which is not yet a drag.
        QMouseEvent moveFifty(QEvent::MouseMove, QPointF(20, 60), tab.mapToGlobal(QPointF(20, 60)), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&tab, &moveFifty);
        QCOMPARE(dragOut.count(), 0);
        QMouseEvent moveFiftyOne(QEvent::MouseMove, QPointF(20, 61), tab.mapToGlobal(QPointF(20, 61)),
                                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&tab, &moveFiftyOne);
        QCOMPARE(dragOut.count(), 1);
        // Upwards counts the same: from 10 to -41 is 51 pixels. The signal comes again for this
        // move, so a listener can receive it more than once during one press.
        QMouseEvent moveUp(QEvent::MouseMove, QPointF(20, -41), tab.mapToGlobal(QPointF(20, -41)), Qt::NoButton,
                           Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&tab, &moveUp);
        QCOMPARE(dragOut.count(), 2);
    }

    void onlyLeftReleaseSelects()
    {
        nTabButton tab(nullptr, nullptr);
        tab.SetPageIndex(7);
        tab.resize(200, 40);
        tab.show();
        QSignalSpy clicked(&tab, &nTabButton::ToClicked);
        QTest::mouseRelease(&tab, Qt::RightButton, {}, QPoint(10, 10));
        QCOMPARE(clicked.count(), 0);
        QTest::mousePress(&tab, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(&tab, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toInt(), 7);
        // The button never enters its own pressed or toggled state.
        QVERIFY(!tab.isChecked());
    }

    void closeButtonShowsOnCheckedOrHoveredTab()
    {
        nTabButton tab(nullptr, nullptr);
        tab.SetClosable(true);
        // Qt ignores the checked state of a button that is not checkable, and the close button's
        // visibility depends on that state.
        tab.setCheckable(true);
        tab.resize(200, 40);
        tab.show();
        QVERIFY(tab.closeButton());
        tab.SetChecked(false);
        QVERIFY(tab.closeButton()->isHidden());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&tab, &enter);
        QVERIFY(!tab.closeButton()->isHidden());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&tab, &leave);
        QVERIFY(tab.closeButton()->isHidden());
        tab.SetChecked(true);
        // Leaving a checked tab must not hide its close button; only an unchecked tab loses it
        // when the pointer goes.
        QApplication::sendEvent(&tab, &leave);
        QVERIFY(!tab.closeButton()->isHidden());
        QSignalSpy closeMe(&tab, &nTabButton::ToCloseMe);
        tab.closeButton()->click();
        QCOMPARE(closeMe.count(), 1);
    }
};

VYX_TEST_MAIN(tst_nTabButton)
#include "tst_ntabbutton.moc"
