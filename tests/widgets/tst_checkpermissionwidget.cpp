/*
 * Drives the password prompt for encrypted files, first alone and then inside a frame made by
 * DialogMgr. The direct tests type into its line edit or call its slots, and read the outcome from
 * its labels, its timer and SigButtonClicked. The round trip ties that signal to an event loop, so
 * that a button id becomes the loop's return value. Each test function builds its own prompt, so
 * no typed text or running timer passes between them.
 */
#include "support/testmain.h"
#include "widgets/basedialog.h"
#include "widgets/checkpermissionwidget.h"
#include "widgets/dialogmgr.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class tst_CheckPermissionWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sends QStandardPaths to its test locations, which keeps the user's own files there out of
    // the run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void message_data();
    void message();
    void returnReportsOk();
    void errorTipClearsItself();
    void eyeTogglesEcho();
    void promptRoundTrip();
};

void tst_CheckPermissionWidget::message_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");
    QTest::newRow("print") << "print"
                           << "a.pdf  is an encrypted file. Please enter a password to print the file.";
    // An empty action leaves the spaces on both sides of its place, hence the double space after
    // "to".
    QTest::newRow("no action") << ""
                               << "a.pdf  is an encrypted file. Please enter a password to  the file.";
}

void tst_CheckPermissionWidget::message()
{
    QFETCH(QString, action);
    QFETCH(QString, expected);
    CheckPermissionWidget prompt(QStringLiteral("a.pdf"), action);
    QCOMPARE(prompt.messageLabel()->text(), expected);
    // With QLabel's automatic format, a file name that looks like markup would be rendered instead
    // of shown.
    QCOMPARE(prompt.messageLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(prompt.windowTitle(), QStringLiteral("Encrypted File"));
    QCOMPARE(prompt.lineEdit()->echoMode(), QLineEdit::Password);
}

void tst_CheckPermissionWidget::returnReportsOk()
{
    CheckPermissionWidget prompt(QStringLiteral("a.pdf"), QStringLiteral("edit"));
    QSignalSpy spy(&prompt, &AbsDialogWidget::SigButtonClicked);
    // Return on an empty field is reported too, so a listener has to cope with an empty password.
    QTest::keyClick(prompt.lineEdit(), Qt::Key_Return);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 0x200);
    QTest::keyClicks(prompt.lineEdit(), QStringLiteral("secret"));
    QTest::keyClick(prompt.lineEdit(), Qt::Key_Enter);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(prompt.GetLineEditText(), QStringLiteral("secret"));

    // A close reaches whoever waits instead of hiding anything.
    prompt.DialogBtnSlot(0x100);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(2).at(0).toInt(), 0x100);
}

void tst_CheckPermissionWidget::errorTipClearsItself()
{
    CheckPermissionWidget prompt(QStringLiteral("a.pdf"), QStringLiteral("edit"));
    // No error is a single space, not an empty string.
    QCOMPARE(prompt.errorLabel()->text(), QStringLiteral(" "));
    QTest::keyClicks(prompt.lineEdit(), QStringLiteral("wrong"));
    prompt.ShowErrorTips();
    QCOMPARE(prompt.errorLabel()->text(), QStringLiteral("Incorrect password. Please try again."));
    QCOMPARE(prompt.errorTimer()->interval(), 3000);
    QVERIFY(prompt.errorTimer()->isActive());
    // The typed text survives a wrong attempt, selected: the next try replaces it.
    QCOMPARE(prompt.GetLineEditText(), QStringLiteral("wrong"));
    // With all five characters selected, typing "oo" gives "oo" and not "wrongoo".
    QCOMPARE(prompt.lineEdit()->selectedText(), QStringLiteral("wrong"));
    QTest::keyClicks(prompt.lineEdit(), QStringLiteral("oo"));
    QCOMPARE(prompt.GetLineEditText(), QStringLiteral("oo"));
    // Fire the timer rather than waiting three seconds.
    QMetaObject::invokeMethod(prompt.errorTimer(), "timeout", Qt::DirectConnection);
    QCOMPARE(prompt.errorLabel()->text(), QStringLiteral(" "));
    // Emitting timeout by hand does not stop a QTimer, so the prompt's own handler must have done
    // it.
    QVERIFY(!prompt.errorTimer()->isActive());
}

void tst_CheckPermissionWidget::eyeTogglesEcho()
{
    CheckPermissionWidget prompt(QStringLiteral("a.pdf"), QString());
    prompt.eyeButton()->click();
    QCOMPARE(prompt.lineEdit()->echoMode(), QLineEdit::Normal);
    prompt.eyeButton()->click();
    QCOMPARE(prompt.lineEdit()->echoMode(), QLineEdit::Password);
}

void tst_CheckPermissionWidget::promptRoundTrip()
{
    // The controller's way: show modeless, wait in its own loop, retry on a wrong password, hide at the end.
    QSharedPointer<CheckPermissionWidget> prompt(new CheckPermissionWidget(QStringLiteral("a.pdf"), "edit"));
    QEventLoop loop;
    // The signal's id goes straight into exit(), so exec() returns it. The connection lasts, which
    // lets the same loop run again for the retry.
    connect(prompt.data(), &AbsDialogWidget::SigButtonClicked, &loop, &QEventLoop::exit);
    DialogMgr::DialogShow(prompt, 0x700);
    BaseDialog *frame = DialogMgr::dialogFrame(prompt->GetDialogID());
    QVERIFY(frame);
    QCOMPARE(frame->size(), QSize(480, 262));
    QCOMPARE(frame->windowModality(), Qt::ApplicationModal);

    // The zero timer fires once exec() handles events. An exit() sent before that would be lost
    // and the loop would wait on.
    QTimer::singleShot(0, prompt.data(), [&] {
        QTest::keyClicks(prompt->lineEdit(), QStringLiteral("pw"));
        QTest::keyClick(prompt->lineEdit(), Qt::Key_Return);
    });
    QCOMPARE(loop.exec(), 0x200);
    prompt->ShowErrorTips();
    QTimer::singleShot(0, frame, [frame] { frame->button(0x400)->click(); });
    QCOMPARE(loop.exec(), 0x400);
    DialogMgr::DialogHide(prompt);
    QVERIFY(!prompt->isVisible());
    // Hiding also drops the frame from the lookup by id.
    QVERIFY(!DialogMgr::dialogFrame(prompt->GetDialogID()));
}

VYX_TEST_MAIN(tst_CheckPermissionWidget)
#include "tst_checkpermissionwidget.moc"
