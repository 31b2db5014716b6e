/*
 * Drives the password prompt through key presses and button clicks, then reads the outcome from
 * its child widgets and its button signal. Each case builds its own prompt, so no state passes
 * from one to the next. The prompts live on the stack and are not shown, except in typedAtOnce(),
 * which goes through the dialog manager because keyboard focus needs an active window.
 */
#include "document/passworddialogwidget.h"

#include "support/testmain.h"
#include "widgets/basedialog.h"
#include "widgets/dialogdef.h"
#include "widgets/dialogmgr.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

class tst_PasswordDialogWidget : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at separate test folders, so a run does not touch the user's
    // own settings. It has to be on before the first widget is made.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void message_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty action reads open")
            << QString() << "report.pdf is an encrypted file. Please enter the password to open the file.";
        QTest::newRow("convert") << QStringLiteral("convert")
                                 << "report.pdf is an encrypted file. Please enter the password to convert the file.";
    }
    void message()
    {
        QFETCH(QString, action);
        QFETCH(QString, expected);
        PasswordDialogWidget prompt("report.pdf", action);
        QCOMPARE(prompt.messageLabel()->text(), expected);
        QCOMPARE(prompt.lineEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(prompt.lineEdit()->placeholderText(), QStringLiteral("Please enter the password."));
        QCOMPARE(prompt.windowTitle(), QStringLiteral("Encrypted File"));
    }

    void answers()
    {
        PasswordDialogWidget prompt("a.pdf", QString());
        // A spy records only what is emitted after it is connected, so it comes before the key
        // press.
        QSignalSpy clicked(&prompt, &AbsDialogWidget::SigButtonClicked);
        // Return with an empty line still reports OK: the caller tries the empty password.
        QTest::keyClick(prompt.lineEdit(), Qt::Key_Return);
        // Closing reports through the same signal as Return; only the button code in the first
        // argument tells the two apart.
        prompt.DialogCloseClicked();
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(clicked.at(0).at(0).toInt(), int(DialogDef::DIALOG_BTN_OK));
        QCOMPARE(clicked.at(1).at(0).toInt(), int(DialogDef::DIALOG_BTN_CLOSE));
        QVERIFY(prompt.GetLineEditText().isEmpty());
        QTest::keyClicks(prompt.lineEdit(), "secret");
        QCOMPARE(prompt.GetLineEditText(), QStringLiteral("secret"));
    }

    // Shown as the program shows it, the prompt's line has the keyboard focus: what the user types goes into it.
    void typedAtOnce()
    {
        auto prompt = QSharedPointer<PasswordDialogWidget>::create("a.pdf", QString());
        DialogMgr::DialogShow(prompt, 0x700);
        BaseDialog *frame = DialogMgr::dialogFrame(prompt->GetDialogID());
        QVERIFY(frame);
        // QApplication::focusWidget() is null until a window of the program is active, so the
        // focus check below has to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QTRY_COMPARE(QApplication::focusWidget(), prompt->lineEdit());
        // The keys go to whichever widget has the focus rather than straight to the line, as real
        // typing would.
        QTest::keyClicks(QApplication::focusWidget(), "secret");
        QCOMPARE(prompt->GetLineEditText(), QStringLiteral("secret"));
        DialogMgr::DialogHide(prompt);
    }

    void showHideToggle()
    {
        PasswordDialogWidget prompt("a.pdf", QString());
        QVERIFY(prompt.eyeButton()->icon().isNull());
        prompt.eyeButton()->click();
        QCOMPARE(prompt.lineEdit()->echoMode(), QLineEdit::Normal);
        prompt.eyeButton()->click();
        QCOMPARE(prompt.lineEdit()->echoMode(), QLineEdit::Password);
    }

    void errorTipRestartsOnEachWrongPassword()
    {
        PasswordDialogWidget prompt("a.pdf", QString());
        // The idle label holds one space, not an empty string; the wait for the tip to vanish
        // compares with the same value.
        QCOMPARE(prompt.errorLabel()->text(), QStringLiteral(" "));
        QTest::keyClicks(prompt.lineEdit(), "bad1");
        prompt.ShowErrorTips();
        QCOMPARE(prompt.errorLabel()->text(), QStringLiteral("Incorrect password. Please try again."));
        // The next try replaces the refused text instead of being appended to it.
        QTest::keyClicks(prompt.lineEdit(), "uu");
        QCOMPARE(prompt.GetLineEditText(), QStringLiteral("uu"));
        QVERIFY(prompt.tipTimer()->isActive());
        QCOMPARE(prompt.tipTimer()->interval(), 3000);
        // A second wrong password restarts the full 3000 ms.
        prompt.tipTimer()->start(10);
        // start(10) also set the interval to 10, so reading 3000 next shows that the call
        // restarted the timer with its full time.
        prompt.ShowErrorTips();
        QCOMPARE(prompt.tipTimer()->interval(), 3000);
        // An interval of 0 fires on the next pass of the event loop, which spares the test the
        // three seconds.
        prompt.tipTimer()->setInterval(0);
        prompt.tipTimer()->start();
        QTRY_COMPARE(prompt.errorLabel()->text(), QStringLiteral(" "));
        QVERIFY(!prompt.tipTimer()->isActive());
    }
};

VYX_TEST_MAIN(tst_PasswordDialogWidget)
#include "tst_passworddialogwidget.moc"
