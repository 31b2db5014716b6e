/*
 * Runs MessageDialog and checks its results, signals, window flags, size, icon style and button
 * widths. Since exec() blocks, the tests that call it first queue a zero-delay timer, whose lambda
 * runs inside the dialog's event loop and ends it by a click, a key, closing or deleting the
 * owner. The other tests never show the dialog; they set texts and read the resulting geometry and
 * properties.
 */
#include "app/guiutil.h"
#include "support/testmain.h"
#include "widgets/messagedialog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>

class tst_MessageDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void execResult_data();
    void execResult();
    void execSurvivesParentGoing();
    void sizeFollowsMessage();
    void iconStyle_data();
    void iconStyle();
    void buttonCaptionsResize();
    void hideCancelLeavesOk();
};

void tst_MessageDialog::execResult_data()
{
    // The expected column is what exec() returns: 1 for OK, 2 for Cancel, 0 when the window is
    // closed with neither. The last two columns count emissions of confirmClicked and
    // cancelClicked, so a closed window must emit neither of them.
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("confirms");
    QTest::addColumn<int>("cancels");
    QTest::newRow("OK") << "ok" << 1 << 1 << 0;
    QTest::newRow("Cancel") << "cancel" << 2 << 0 << 1;
    QTest::newRow("window closed") << "close" << 0 << 0 << 0;
    // The keys a message box takes: Enter for OK, or for the button with the focus, Escape for Cancel.
    QTest::newRow("Enter") << "enter" << 1 << 1 << 0;
    QTest::newRow("Return on Cancel's focus") << "return" << 2 << 0 << 1;
    QTest::newRow("Escape") << "escape" << 2 << 0 << 1;
}

void tst_MessageDialog::execResult()
{
    QFETCH(QString, action);
    QFETCH(int, expected);
    QFETCH(int, confirms);
    QFETCH(int, cancels);

    MessageDialog dialog;
    dialog.setTipMessage(QStringLiteral("Save changes?"), MessageDialog::MSG_TYPE_WARN);
    // The spies have to be connected before exec(), because the signals are emitted while it runs.
    QSignalSpy confirm(&dialog, &MessageDialog::confirmClicked);
    QSignalSpy cancel(&dialog, &MessageDialog::cancelClicked);
    QSignalSpy released(&dialog, &BaseModalDialog::releaseFinished);
    // Filled in by the lambda while the window is up, then checked after exec() has returned.
    Qt::WindowFlags shown;
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
        shown = dialog.windowHandle()->flags();
        if (action == QLatin1String("ok")) {
            dialog.confirmButton()->click();
        } else if (action == QLatin1String("cancel")) {
            dialog.cancelButton()->click();
        } else if (action == QLatin1String("enter")) {
            QTest::keyClick(&dialog, Qt::Key_Enter);
        } else if (action == QLatin1String("return")) {
            // With the focus on Cancel, Return has to press that button, so the row expects 2 and
            // not the 1 that Enter gives on the dialog itself.
            dialog.cancelButton()->setFocus();
            QTest::keyClick(dialog.cancelButton(), Qt::Key_Return);
        } else if (action == QLatin1String("escape")) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            dialog.close();
        }
    });
    QCOMPARE(dialog.exec(), expected);
    // Shown without the window manager's frame, above the program's windows.
    QVERIFY(shown & Qt::FramelessWindowHint);
    QVERIFY(shown & Qt::WindowStaysOnTopHint);
    QCOMPARE(confirm.count(), confirms);
    QCOMPARE(cancel.count(), cancels);
    QVERIFY(!dialog.isVisible());
    // Asks for at least one emission, so several during one run are accepted as well.
    QVERIFY(released.count() >= 1);
}

void tst_MessageDialog::execSurvivesParentGoing()
{
    // A box whose owner closes while it waits answers "closed" instead of returning into a dead object.
    auto *owner = new QWidget;
    // As a child of owner the dialog is deleted with it while exec() is still on the stack. It
    // therefore lives on the heap and is watched through a QPointer.
    auto *dialog = new MessageDialog(owner);
    // The flag makes the child a window of its own, while the parent still owns it.
    dialog->setWindowFlag(Qt::Window);
    QPointer<MessageDialog> guard(dialog);
    QTimer::singleShot(0, owner, [owner] { delete owner; });
    // The dialog pointer must not be used after this call; the cleared guard shows that the dialog
    // died with its owner.
    QCOMPARE(dialog->exec(), 0);
    QVERIFY(guard.isNull());
}

void tst_MessageDialog::sizeFollowsMessage()
{
    MessageDialog dialog;
    dialog.setTipMessage(QStringLiteral("Short"), MessageDialog::MSG_TYPE_INFO);
    // A short message gets the minimum height: 204 plus the 16 of the spacer makes 220.
    QCOMPARE(dialog.size(), QSize(496, 220));
    QCOMPARE(dialog.spacerLabel()->height(), 16);

    // A long wrapped message: the height follows the text measured at 380 pixels.
    const QString longText = QStringLiteral("word ").repeated(120);
    const int h = GuiUtil::calcTextHeight(longText, dialog.tipLabel()->font(), 380);
    // Checks the premise of the test: the text must really have wrapped to some height before the
    // long-message expectations mean anything.
    QVERIFY(h >= 37);
    dialog.setTipMessage(longText, MessageDialog::MSG_TYPE_INFO, QStringLiteral("second line"));
    // The measured height enters twice, with a floor of 64 in one place and 40 in the other. With
    // h = 50 the sum is 64 + 50 + 140 = 254, which beats 204, and the dialog is 270 high. The 16
    // stays in the total although the spacer label itself shrinks to 0.
    QCOMPARE(dialog.height(), 16 + qMax(204, qMax(h, 64) + qMax(h, 40) + 140));
    QCOMPARE(dialog.spacerLabel()->height(), 0);
    QCOMPARE(dialog.infoLabel()->text(), QStringLiteral("second line"));
    // Messages are shown as typed.
    QCOMPARE(dialog.tipLabel()->textFormat(), Qt::PlainText);
}

void tst_MessageDialog::iconStyle_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("style");
    QTest::newRow("info") << 0 << "info";
    QTest::newRow("warn") << 1 << "warn";
    QTest::newRow("error") << 2 << "error";
    QTest::newRow("checked") << 3 << "checked";
    // A type outside the four above falls back to the info look.
    QTest::newRow("unknown") << 7 << "info";
}

void tst_MessageDialog::iconStyle()
{
    QFETCH(int, type);
    QFETCH(QString, style);
    MessageDialog dialog;
    dialog.setTipMessage(QStringLiteral("x"), MessageDialog::MessageDialogType(type));
    QCOMPARE(dialog.iconLabel()->property("type").toString(), style);
}

void tst_MessageDialog::buttonCaptionsResize()
{
    MessageDialog dialog;
    dialog.setConfirmButtonText(QStringLiteral("Go"));
    // "Go" is narrower than the minimum text width of 64, so the button is 64 + 24 = 88 wide.
    QCOMPARE(dialog.confirmButton()->width(), 88);
    const QString longCaption = QStringLiteral("Save and close every open document now");
    dialog.setCancelButtonText(longCaption);
    // The width is measured with the button's own font, so the expectation holds whatever font the
    // platform supplies.
    QCOMPARE(dialog.cancelButton()->width(),
             qMax(GuiUtil::calcTextWidth(longCaption, dialog.cancelButton()->font()), 64) + 24);
    QCOMPARE(dialog.cancelButton()->text(), longCaption);
}

void tst_MessageDialog::hideCancelLeavesOk()
{
    MessageDialog dialog;
    dialog.setTipMessage(QStringLiteral("Done"), MessageDialog::MSG_TYPE_CHECKED);
    // Hidden before the dialog is shown, so the lambda can check that showing it does not bring
    // the button back.
    dialog.hideCancelButton();
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(!dialog.cancelButton()->isVisible());
        QVERIFY(dialog.confirmButton()->isVisible());
        dialog.confirmButton()->click();
    });
    QCOMPARE(dialog.exec(), 1);
}

VYX_TEST_MAIN(tst_MessageDialog)
#include "tst_messagedialog.moc"
