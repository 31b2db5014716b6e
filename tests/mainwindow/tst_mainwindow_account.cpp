/*
 * Drives a real MainWindow through sign-in, sign-out and its menu entries, and checks what the
 * title bar shows and which addresses get opened. The test cases share one account singleton, one
 * settings file and one fake browser, all set up in initTestCase, while each case builds its own
 * window. Account changes go in through the singleton and are read back from the window's buttons.
 * Menu actions are triggered directly, and their result is read from the fake browser's list of
 * opened addresses. The cases depend on their order, because the first one uses up the stored
 * sign-in and leaves the account signed out.
 */
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "doctestenv.h"
#include "fakes/fakeaccountservice.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/windowbutton.h"
#include "services/account/userrightscenter.h"
#include "services/network/requestresource.h"
#include "support/testmain.h"
#include "widgets/aboutwidget.h"

#include <keychain/secretstore.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Compares the whole text, so a mnemonic ampersand or a trailing ellipsis would prevent a match.
// Submenus are not searched, the first match wins, and menu must not be null.
QAction *findAction(QMenu *menu, const QString &text)
{
    const auto actions = menu->actions();
    for (QAction *action : actions)
        if (action->text() == text)
            return action;
    return nullptr;
}

QMenu *menuBarHelp(MainWindow &window)
{
    const auto actions = window.menuBar()->actions();
    for (QAction *action : actions)
        if (action->menu() && action->text() == QStringLiteral("Help"))
            return action->menu();
    return nullptr;
}

// Runs action, closing the modal dialog it opens; the dialog's content, or null.
QWidget *runModal(const std::function<void()> &action)
{
    // A modal dialog run with exec() blocks action() in a nested event loop, so the closing has to
    // come from a timer firing inside that loop. It polls every 10 ms until a modal widget exists.
    // If none appears before action() returns, the result is null. The returned pointer is used
    // after the dialog has closed, so it relies on the content outliving it.
    QWidget *shown = nullptr;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown, &closer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            shown = modal->findChild<AboutWidget *>();
            closer.stop();
            modal->close();
        }
    });
    closer.start(10);
    action();
    return shown;
}

} // namespace

class tst_MainWindowAccount : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs these slots in declaration order. This one must stay first, since the sign-in
    // stored by initTestCase is consumed here and the next case expects to start signed out.
    void storedSignInReachesAWindowMadeBefore();
    void buttonsFollowTheSignIn();
    void helpEntriesOpenLinks_data();
    void helpEntriesOpenLinks();
    void aboutIsKept();

private:
    std::unique_ptr<fakes::FakeBrowser> m_browser;
};

void tst_MainWindowAccount::initTestCase()
{
    QVERIFY(doctestenv::start());
    SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    // Only a configured account service gives a sign-in button; nothing is sent to it here.
    settings.setValue(QStringLiteral("Services/AccountUrl"), QStringLiteral("https://127.0.0.1:9"));
    settings.setValue(QStringLiteral("Services/LinkUrl"), QStringLiteral("https://go.example.org"));
    // Writes both addresses to the INI file now rather than when the settings object is destroyed.
    settings.sync();
    m_browser = std::make_unique<fakes::FakeBrowser>(nullptr);
    // A stored sign-in, read as the program reads it: after the window exists.
    UserContext stored;
    stored.userInfo.userId = QStringLiteral("u-7");
    stored.userInfo.email = QStringLiteral("lee@example.org");
    stored.userInfo.authorization = QStringLiteral("Bearer stored");
    // Counted from the current time, so the stored sign-in is unexpired whenever the test runs.
    stored.userInfo.authExpired = QDateTime::currentDateTime().addDays(30);
    SettingsUtil::setUserInfo(stored.toStoredText());
    // The flag is set only around the first instance() call, which creates the singleton.
    // Restoring then waits for the explicit restoreStoredAccount() in the first case.
    UserRightsCenter::setRestoreLater(true);
    UserRightsCenter::instance();
    UserRightsCenter::setRestoreLater(false);
}

void tst_MainWindowAccount::cleanupTestCase()
{
    Singleton<UserRightsCenter>::destroy();
    doctestenv::stop();
}

void tst_MainWindowAccount::storedSignInReachesAWindowMadeBefore()
{
    const std::shared_ptr<UserRightsCenter> account = UserRightsCenter::instance();
    MainWindow window;
    auto *login = window.findChild<QWidget *>(QStringLiteral("TitleLoginBtn"));
    auto *avatar = window.findChild<QWK::WindowButton *>(QStringLiteral("TitleLoginOkBtn"));
    // The window is never shown, so isVisible() would be false for both buttons; isHidden()
    // reports the explicit hide state.
    QVERIFY(!login->isHidden());
    QVERIFY(avatar->isHidden());

    account->restoreStoredAccount();
    // Retries while the event loop runs, so the restore may finish after the call returns.
    QTRY_VERIFY(!avatar->isHidden());
    QVERIFY(login->isHidden());
    QVERIFY(!avatar->icon().isNull());
    // 52 + 40 + 120 = 212, against 256 when signed out: the container must shrink with the
    // narrower avatar button.
    QCOMPARE(login->parentWidget()->width(), 52 + 40 + 3 * 40);
    // The later tests start signed out.
    account->userLogout();
    QVERIFY(avatar->isHidden());
}

void tst_MainWindowAccount::buttonsFollowTheSignIn()
{
    const std::shared_ptr<UserRightsCenter> account = UserRightsCenter::instance();
    MainWindow window;
    auto *login = window.findChild<QWidget *>(QStringLiteral("TitleLoginBtn"));
    auto *avatar = window.findChild<QWK::WindowButton *>(QStringLiteral("TitleLoginOkBtn"));
    QWidget *right = login->parentWidget();
    QVERIFY(!login->isHidden());
    QVERIFY(avatar->isHidden());
    QCOMPARE(right->width(), 96 + 40 + 3 * 40); // sign-in and menu, beside the window buttons

    // The user data is filled in before the signal, so that slots reading it see the new account.
    // The checks follow without waiting, so the window has to update during the emit.
    account->userContext()->userInfo.userId = QStringLiteral("u-1");
    account->userContext()->userInfo.email = QStringLiteral("kim@example.org");
    Q_EMIT account->loginStateChange(true);
    QVERIFY(login->isHidden());
    QVERIFY(!avatar->isHidden());
    QVERIFY(!avatar->icon().isNull()); // the letter avatar
    QCOMPARE(right->width(), 52 + 40 + 3 * 40);

    account->userLogout();
    QVERIFY(!login->isHidden());
    QVERIFY(avatar->isHidden());
    QCOMPARE(right->width(), 96 + 40 + 3 * 40);
}

// The code column is the expected value of the link's "a" query parameter. "User Guide" appears
// twice because the title menu gives "do" and the Help menu gives "g", so the row names differ
// too.
void tst_MainWindowAccount::helpEntriesOpenLinks_data()
{
    QTest::addColumn<bool>("titleMenu");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("code");
    QTest::newRow("Contact Us") << true << QStringLiteral("Contact Us") << QStringLiteral("ds");
    QTest::newRow("User Guide, title menu") << true << QStringLiteral("User Guide") << QStringLiteral("do");
    QTest::newRow("Check my account") << false << QStringLiteral("Check my account") << QStringLiteral("ac");
    QTest::newRow("Product Homepage") << false << QStringLiteral("Product Homepage") << QStringLiteral("dp");
    QTest::newRow("User Guide") << false << QStringLiteral("User Guide") << QStringLiteral("g");
    QTest::newRow("Feedback") << false << QStringLiteral("Feedback") << QStringLiteral("ds");
    QTest::newRow("Privacy Policy") << false << QStringLiteral("Privacy Policy") << QStringLiteral("p");
    QTest::newRow("License Agreement") << false << QStringLiteral("License Agreement") << QStringLiteral("tc");
}

void tst_MainWindowAccount::helpEntriesOpenLinks()
{
    QFETCH(bool, titleMenu);
    QFETCH(QString, entry);
    MainWindow window;
    QMenu *menu = titleMenu ? window.findChild<QMenu *>(QStringLiteral("RightTitleMenu")) : menuBarHelp(window);
    QVERIFY(menu);
    QAction *action = findAction(menu, entry);
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    // The fake browser outlives each row, so earlier addresses are dropped before counting.
    m_browser->opened.clear();
    action->trigger();
    QCOMPARE(m_browser->opened.size(), 1);
    QCOMPARE(m_browser->opened.at(0).host(), QStringLiteral("go.example.org"));
    QTEST(QUrlQuery(m_browser->opened.at(0)).queryItemValue(QStringLiteral("a")), "code");
}

void tst_MainWindowAccount::aboutIsKept()
{
    // Set before the window is built and put back at the end, because the flag lives on a shared
    // singleton.
    Singleton<RequestResource>::instance()->setIsTestEnvironment(true);
    MainWindow window;
    QAction *about = findAction(window.findChild<QMenu *>(QStringLiteral("RightTitleMenu")), QStringLiteral("About"));
    QWidget *first = runModal([about] { about->trigger(); });
    QWidget *second = runModal([about] { about->trigger(); });
    // Checked before the comparison, since two null results would compare equal.
    QVERIFY(first);
    QCOMPARE(first, second);
    auto *page = static_cast<AboutWidget *>(first);
    QCOMPARE(page->versionLabel()->text(), QStringLiteral("1.1.0.237"));
    // Its link goes through the link service.
    m_browser->opened.clear();
    // Emitting the label's signal stands in for a click on the link.
    Q_EMIT page->linkLabel()->linkActivated(QStringLiteral("https://www.corvandell.com"));
    QCOMPARE(m_browser->opened.size(), 1);
    QCOMPARE(QUrlQuery(m_browser->opened.at(0)).queryItemValue(QStringLiteral("a")), QStringLiteral("dh"));
    Singleton<RequestResource>::instance()->setIsTestEnvironment(false);
}

VYX_TEST_MAIN(tst_MainWindowAccount)
#include "tst_mainwindow_account.moc"
