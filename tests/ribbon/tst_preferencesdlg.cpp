/*
 * Drives the preferences dialog through its child widgets and checks what ends up in the
 * configuration, on disk and at the services. The common path is to put a record into the
 * configuration, build a dialog, let InitPreferences() fill the widgets, edit some of them, call
 * ApplyPreferences() and read the record back. The tests share singletons in one process, so
 * init() puts the starting record back before each of them. That reset does not cover the
 * analytics consent or the service environment, which the tests using them set or restore
 * themselves. The last test signs in at one fake account server, switches the environment and
 * signs in at another.
 */
#include "ribbon/preferencesdlg.h"

#include "app/settingsutil.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "fakes/fakeaccountservice.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"
#include "services/network/requestmanager.h"
#include "services/network/requestresource.h"
#include "support/testmain.h"
#include "widgets/dialogdef.h"
#include "widgets/dialogmgr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <keychain/secretstore.h>

namespace {

// Gives the live configuration object, which is also the sender of the ToUpdatePreferParam signal
// the tests count. Reading the record through it after ApplyPreferences() shows what was stored,
// independently of what the widgets display.
appConfig *config()
{
    return Singleton<PDFClientConfig>::instance()->appCfg();
}

} // namespace

// QtTest runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name, and init() runs again for each row, so a row cannot
// rely on preferences stored by the row before it.
class tst_PreferencesDlg : public QObject
{
    Q_OBJECT

    PreferencesParam m_defaults;

    // Searches by type and object name at any depth below the dialog. The result is null when
    // nothing matches, so callers that use it at once depend on the exact name; the build test
    // uses the null itself as its answer.
    template <typename T>
    static T *child(PreferencesDlg &dialog, const char *name)
    {
        return dialog.findChild<T *>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase()
    {
        // Test mode has to come first: it moves the standard locations away from the user's own,
        // and the next statement deletes the application data directory with everything in it.
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        // Read after the directory is emptied, so that no preferences file of an earlier run is
        // there when the starting values are taken.
        m_defaults = config()->getPreferences();
    }

    void init() { config()->setPreferences(m_defaults); }

    void loadShowsTheStoredValues()
    {
        PreferencesParam stored = m_defaults;
        stored.general.recent = 0;
        stored.general.saveInterval = 120;
        stored.general.autoSave = false;
        stored.view.zoomMod = 4;
        stored.view.adjScale = 100;
        stored.update.checkDay = 0;
        config()->setPreferences(stored);

        PreferencesDlg dialog;
        // Leaves the first page beforehand, so that index 0 below shows InitPreferences() going
        // back to it and not just where a new dialog starts.
        child<QStackedWidget>(dialog, "stackedWidget")->setCurrentIndex(3);
        dialog.InitPreferences();
        QCOMPARE(child<QStackedWidget>(dialog, "stackedWidget")->currentIndex(), 0);
        // Stored numbers outside the boxes' ranges read as the factory values.
        QCOMPARE(child<QSpinBox>(dialog, "RecentlySpin")->value(), 20);
        QCOMPARE(child<QSpinBox>(dialog, "AutoSaveSpin")->value(), 5);
        // With auto-save off the interval box is still filled in, but it cannot be edited.
        QVERIFY(!child<QSpinBox>(dialog, "AutoSaveSpin")->isEnabled());
        // Two stored numbers make up this text: mode 4 stands for a fixed scale, and adjScale 100
        // picks the item.
        QCOMPARE(child<QComboBox>(dialog, "ZoomComBox")->currentText(), QStringLiteral("100%"));
        // A stored check interval of 0 reads as 14.
        QCOMPARE(child<QComboBox>(dialog, "UpDetecCombo")->currentText(), QStringLiteral("14"));
        // The dialog is not shown in this test, so isVisible() would be false for its other
        // controls too. isHidden() tells whether the control itself was hidden.
        QVERIFY(child<QPushButton>(dialog, "CommentBtn")->isHidden());
        QVERIFY(child<QCheckBox>(dialog, "lastSessionCBox")->isHidden());
    }

    // Mixes values the dialog cannot show, a value written elsewhere while it is open, and three
    // edits by the user. Apply has to store the edits without taking a selection the dialog fell
    // back to, for instance for the missing 150% item, as the user's choice.
    void applyWritesOnlyWhatChanged()
    {
        PreferencesParam stored = m_defaults;
        stored.general.recent = 0;         // out of range, reads as 20
        stored.general.lastSession = true; // hidden control
        stored.general.autoUpload = true;  // hidden control
        stored.view.zoomMod = 4;
        stored.view.adjScale = 150;        // no such item
        stored.update.checkDay = 3;        // no such item
        stored.comment.commFont = QStringLiteral("No Such Font");
        stored.comment.commFontSz = 4;
        config()->setPreferences(stored);

        PreferencesDlg dialog;
        dialog.InitPreferences();
        // Written elsewhere while the dialog is open.
        PreferencesParam meanwhile = config()->getPreferences();
        meanwhile.comment.author = QStringLiteral("Someone");
        // The dialog loaded its values before this write and knows nothing of the new author. The
        // name survives only if Apply puts its edits into the record now in force instead of
        // writing back the whole record it loaded.
        config()->setPreferences(meanwhile);

        // click() toggles the box, so the value expected below is the opposite of the stored one,
        // whichever way the default is set.
        child<QCheckBox>(dialog, "AutoSaveCBox")->click();
        child<QSpinBox>(dialog, "AutoSaveSpin")->setValue(7);
        child<QComboBox>(dialog, "PageLayComBox")->setCurrentIndex(2);
        // Created after the setup writes, so their signals are not counted. The three edits
        // together must give one signal, not one per field.
        QSignalSpy updated(config(), &appConfig::ToUpdatePreferParam);
        dialog.ApplyPreferences();
        QCOMPARE(updated.count(), 1);

        const PreferencesParam after = config()->getPreferences();
        QCOMPARE(after.general.autoSave, !stored.general.autoSave);
        QCOMPARE(after.general.saveInterval, 7);
        QCOMPARE(after.view.pageLay, 2);
        // Unchanged: the values in force, which are the factory ones for the stored values out of range.
        QCOMPARE(after.general.recent, m_defaults.general.recent);
        QCOMPARE(after.general.lastSession, true);
        QCOMPARE(after.general.autoUpload, true);
        QCOMPARE(after.view.zoomMod, 4);
        // Values without a matching item are treated differently from numbers out of range: 150, 3
        // and the unknown font name stay as stored, while 0 recent files and font size 4 come back
        // as the factory values.
        QCOMPARE(after.view.adjScale, 150);
        QCOMPARE(after.update.checkDay, 3);
        QCOMPARE(after.comment.commFont, QStringLiteral("No Such Font"));
        QCOMPARE(after.comment.commFontSz, m_defaults.comment.commFontSz);
        QCOMPARE(after.comment.author, QStringLiteral("Someone"));
    }

    // A number typed below a box's range is shown as typed; Apply stores the nearest value the box can hold and the
    // box shows it, not the box's last valid value.
    void applyTakesTheTypedNumber_data()
    {
        QTest::addColumn<QString>("spin");
        QTest::addColumn<QStringList>("typings"); // each over the whole text of the box
        QTest::addColumn<int>("kept");
        QTest::newRow("auto-save below the range") << "AutoSaveSpin" << QStringList{"0"} << 1;
        QTest::newRow("auto-save below the range after over it") << "AutoSaveSpin" << QStringList{"99999", "0"} << 1;
        QTest::newRow("recent files below the range") << "RecentlySpin" << QStringList{"0"} << 1;
    }

    // Types through key events because setValue() would clamp at once and never leave a number
    // below the range in the box. With "0" typed the text stays 0 until ApplyPreferences(), which
    // stores 1 and makes the box show 1.
    void applyTakesTheTypedNumber()
    {
        QFETCH(QString, spin);
        QFETCH(QStringList, typings);
        QFETCH(int, kept);
        PreferencesDlg dialog;
        dialog.InitPreferences();
        auto *box = child<QSpinBox>(dialog, spin.toLatin1().constData());
        for (const QString &typing : typings) {
            // Selecting the text makes the keys replace it; otherwise the typed digits would join
            // those already in the box.
            box->selectAll();
            QTest::keyClicks(box, typing);
        }
        QCOMPARE(box->text(), typings.last());
        dialog.ApplyPreferences();
        const PreferencesParam after = config()->getPreferences();
        // One body serves both boxes, so the name of the box decides which stored field is
        // compared.
        QCOMPARE(spin == QLatin1String("RecentlySpin") ? after.general.recent : after.general.saveInterval, kept);
        QCOMPARE(box->text(), QString::number(kept));
    }

    void choicesAreStoredAsCodes_data()
    {
        QTest::addColumn<QString>("zoomText");
        QTest::addColumn<int>("zoomMod");
        QTest::addColumn<int>("adjScale");
        QTest::addColumn<QString>("updateText");
        QTest::addColumn<int>("checkDay");
        // "Close" in the update list is stored as 9999, while an item that is a number is stored
        // as that number, as with 30 in the next row.
        QTest::newRow("fixed scale, never") << "400%" << 4 << 400 << "Close" << 9999;
        // The -1 is not a stored scale. It marks a choice that must leave adjScale alone, and the
        // test then expects the starting value.
        QTest::newRow("fit width, monthly") << "Fit Width" << 1 << -1 << "30" << 30;
    }

    void choicesAreStoredAsCodes()
    {
        QFETCH(QString, zoomText);
        QFETCH(int, adjScale);
        QFETCH(QString, updateText);
        PreferencesDlg dialog;
        dialog.InitPreferences();
        auto *zoom = child<QComboBox>(dialog, "ZoomComBox");
        // findText() matches the exact text and gives -1 when there is no such item, which would
        // clear the selection. The texts in the table must therefore equal the item texts.
        zoom->setCurrentIndex(zoom->findText(zoomText));
        auto *update = child<QComboBox>(dialog, "UpDetecCombo");
        update->setCurrentIndex(update->findText(updateText));
        dialog.ApplyPreferences();
        const PreferencesParam after = config()->getPreferences();
        QTEST(after.view.zoomMod, "zoomMod");
        QCOMPARE(after.view.adjScale, adjScale < 0 ? m_defaults.view.adjScale : adjScale);
        QTEST(after.update.checkDay, "checkDay");
    }

    void closingWithoutApplyStoresNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        QTest::newRow("cancel") << "PreferCancelBtn" << int(DialogDef::DIALOG_BTN_CANCEL);
        QTest::newRow("apply") << "PreferApplyBtn" << int(DialogDef::DIALOG_BTN_APPLY);
    }

    void closingWithoutApplyStoresNothing()
    {
        QFETCH(QString, button);
        QFETCH(int, answer);
        QSharedPointer<PreferencesDlg> dialog(new PreferencesDlg);
        dialog->InitPreferences();
        // 42 differs from the factory value 20, so the stored number tells whether the edit got
        // through.
        child<QSpinBox>(*dialog, "RecentlySpin")->setValue(42);
        QSignalSpy updated(config(), &appConfig::ToUpdatePreferParam);
        // DialogExec() blocks until the dialog closes, so the click is queued first and runs
        // inside its event loop. The locals captured by reference are still alive then, and with
        // the dialog as context the click is dropped if the dialog is destroyed.
        QTimer::singleShot(0, dialog.data(), [&] { dialog->findChild<QPushButton *>(button)->click(); });
        const int result = DialogMgr::DialogExec(dialog, DialogDef::DIALOG_BTN_CLOSE);
        QCOMPARE(result, answer);
        if (result == DialogDef::DIALOG_BTN_APPLY)
            dialog->ApplyPreferences();
        // Counts the click on the button and the ApplyPreferences() call above together: the edit
        // is announced once even though both come before this line, and after a cancel there is no
        // signal.
        QCOMPARE(updated.count(), answer == DialogDef::DIALOG_BTN_APPLY ? 1 : 0);
        QCOMPARE(config()->getPreferences().general.recent,
                 answer == DialogDef::DIALOG_BTN_APPLY ? 42 : m_defaults.general.recent);
    }

    // Apply with a preferences file that cannot be written says so and keeps the dialog open with the edits; a
    // second Apply once the file can be written stores them and closes it.
    void applyThatCannotBeWrittenSaysSo()
    {
        // Both clicks on Apply happen while DialogExec() below is still blocking: the first is
        // queued by a zero timer and fails to write, the second comes from the polling timer once
        // the message has been answered.
        QSharedPointer<PreferencesDlg> dialog(new PreferencesDlg);
        dialog->InitPreferences();
        child<QSpinBox>(*dialog, "RecentlySpin")->setValue(42);
        QPushButton *apply = dialog->findChild<QPushButton *>(QStringLiteral("PreferApplyBtn"));
        QStringList messages;
        bool openAfterMessage = false;
        AbstractConfig::setInterruptWritesForTest(true);
        // A failing check returns from the test at once. The guard turns writing back on along
        // that way too, so that later tests can still store their preferences.
        const auto writable = qScopeGuard([] { AbstractConfig::setInterruptWritesForTest(false); });
        // This does more than keep the warning out of the log: the test fails if no such warning
        // arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot save to config:")));
        // Answers the message, then applies again with writes working.
        QTimer poll;
        // Works in two stages. A tick that finds a visible message notes its text and closes it; a
        // later tick that finds none looks at whether the dialog is still open, lets writes
        // through and clicks Apply again.
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget *widget : QApplication::allWidgets()) {
                auto *box = qobject_cast<TextDialogWidget *>(widget);
                if (box && box->isVisible()) {
                    messages << box->textLabel()->text();
                    DialogMgr::DialogHide(box->GetDialogID(), DialogDef::DIALOG_BTN_OK);
                    // Leaves the second stage to a later tick, so that the message is gone before
                    // the state of the dialog is read.
                    return;
                }
            }
            if (messages.isEmpty())
                return;
            poll.stop();
            openAfterMessage = dialog->isVisible();
            AbstractConfig::setInterruptWritesForTest(false);
            apply->click();
        });
        poll.start(5);
        QTimer::singleShot(0, dialog.data(), [apply] { apply->click(); });
        const int result = DialogMgr::DialogExec(dialog, DialogDef::DIALOG_BTN_CLOSE);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QDir::toNativeSeparators(config()->filePath())),
                 qPrintable(messages.first()));
        QVERIFY(openAfterMessage);
        QCOMPARE(result, int(DialogDef::DIALOG_BTN_APPLY));
        // The second click has already stored the edit, and applying again with nothing left to
        // store still reports success.
        QVERIFY(dialog->ApplyPreferences());
        // Reads the file itself, since the record in memory would not tell whether the write
        // reached the disk.
        QFile file(config()->filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(file.readAll())
                     .object()
                     .value(QStringLiteral("Custom"))
                     .toObject()
                     .value(QStringLiteral("General"))
                     .toObject()
                     .value(QStringLiteral("Recent"))
                     .toInt(),
                 42);
    }

    void applyWithoutEditsWritesNothing()
    {
        PreferencesDlg dialog;
        dialog.InitPreferences();
        // Filling the widgets changes their values too. This makes sure that those changes are not
        // taken for edits by the user.
        QSignalSpy updated(config(), &appConfig::ToUpdatePreferParam);
        dialog.ApplyPreferences();
        QCOMPARE(updated.count(), 0);
    }

    // Usage data goes out only once the user ticks the box: off by default, stored at Apply, taken back by untick.
    void opensWithTheFocusOnTheFirstSetting()
    {
        QSharedPointer<PreferencesDlg> dialog(new PreferencesDlg);
        dialog->InitPreferences();
        DialogMgr::DialogShow(dialog, DialogDef::DIALOG_BTN_CLOSE);
        // DialogShow() returns while the dialog stays open, and the focus arrives as events are
        // handled, hence the comparison that retries. The dialog is hidden afterwards so that it
        // does not stay open during the tests that follow.
        QTRY_COMPARE(QApplication::focusWidget(), child<QWidget>(*dialog, "RecentlySpin"));
        DialogMgr::DialogHide(dialog);
    }

    void analyticsConsent()
    {
        QVERIFY(!GaDealer::consented());
        // The order matters: the first pass finds the box clear and ticks it, the second builds a
        // new dialog, finds the box ticked from the stored consent and clears it. The test thus
        // ends with the consent off, as it began.
        for (const bool agree : {true, false}) {
            PreferencesDlg dialog;
            dialog.InitPreferences();
            QCheckBox *box = child<QCheckBox>(dialog, "AnalyticsConsentCBox");
            QVERIFY(box);
            QCOMPARE(box->isChecked(), !agree);
            box->setChecked(agree);
            QSignalSpy updated(config(), &appConfig::ToUpdatePreferParam);
            dialog.ApplyPreferences();
            QCOMPARE(GaDealer::consented(), agree);
            QCOMPARE(updated.count(), 0); // not part of the preferences record
        }
    }

    // The service environment page is a development build's only.
    void environmentPageOnlyInADevelopmentBuild()
    {
        PreferencesDlg dialog;
        // The expectation follows the build being tested, so the same lines check both kinds: six
        // pages with the button and the environment page, or five pages with neither.
        const bool development = PreferencesDlg::isDevelopmentBuild();
        QCOMPARE(child<QStackedWidget>(dialog, "stackedWidget")->count(), development ? 6 : 5);
        QCOMPARE(dialog.environmentPage() != nullptr, development);
        QCOMPARE(child<QPushButton>(dialog, "TestFunBtn") != nullptr, development);
    }

    void environmentPage_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("test");
        QTest::newRow("never chosen: the test services") << QString() << true;
        QTest::newRow("production chosen") << QStringLiteral("produce") << false;
        QTest::newRow("test chosen") << QStringLiteral("test") << true;
    }

    void environmentPage()
    {
        QFETCH(QString, stored);
        QFETCH(bool, test);
        const std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance();
        // The row with nothing stored passes here too, with false. That call leaves a file behind,
        // which the removal below needs, because QFile::remove() fails when there is no file to
        // delete.
        resource->setIsTestEnvironment(stored == QLatin1String("test"));
        if (stored.isEmpty())
            QVERIFY(QFile::remove(RequestResource::networkIniPath()));

        // The second argument gives the dialog its environment page without asking
        // isDevelopmentBuild(), so this test does not depend on the kind of build.
        PreferencesDlg dialog(nullptr, true);
        dialog.InitPreferences();
        auto *stack = child<QStackedWidget>(dialog, "stackedWidget");
        // Reached by no page button: a blank button at the foot of the page list.
        QCOMPARE(dialog.testFunButton()->text(), QString());
        QCOMPARE(dialog.testFunButton()->size(), QSize(150, 36));
        dialog.testFunButton()->click();
        QCOMPARE(stack->currentIndex(), 5);
        QCOMPARE(stack->currentWidget(), dialog.environmentPage());
        QCOMPARE(child<QCheckBox>(dialog, "TestEnvCBox")->isChecked(), test);
        QCOMPARE(child<QCheckBox>(dialog, "ProduceEnvCBox")->isChecked(), !test);
        QCOMPARE(resource->isTestEnvironment(), test);
        // A newly built RequestResource stands for the next start of the program: it can know the
        // choice only from what was stored, while the shared one above serves the running program.
        QCOMPARE(RequestResource().isTestEnvironment(), test);

        // The other box switches, for the following requests and the next start.
        child<QCheckBox>(dialog, test ? "ProduceEnvCBox" : "TestEnvCBox")->click();
        QCOMPARE(child<QCheckBox>(dialog, "TestEnvCBox")->isChecked(), !test);
        QCOMPARE(child<QCheckBox>(dialog, "ProduceEnvCBox")->isChecked(), test);
        QCOMPARE(resource->isTestEnvironment(), !test);
        QCOMPARE(RequestResource().isTestEnvironment(), !test);
        // The next showing starts on the General page.
        dialog.InitPreferences();
        QCOMPARE(stack->currentIndex(), 0);
    }

    // A signed-in account is signed out at the services that signed it in, before the switch: the other
    // environment never sees its token, and the next sign-in goes to the new environment's services.
    void switchingSignsOutFirst()
    {
        // Replaces the secret store before anything signs in, so that the tokens of this test are
        // kept in memory.
        SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
        fakes::FakeAccountService production;
        fakes::FakeAccountService testing;
        testing.clientId = QStringLiteral("test-services-client");
        testing.signInData.insert(QStringLiteral("authorization"), QStringLiteral("Bearer test-7"));
        QVERIFY(production.start());
        QVERIFY(testing.start());
        {
            // The block ends the life of the QSettings object, which writes its values out before
            // the services are asked for.
            QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Services/ApiUrl"), production.baseUrl());
            settings.setValue(QStringLiteral("Services/AccountUrl"), production.baseUrl());
            settings.setValue(QStringLiteral("Services/AccountClientId"), production.clientId);
            settings.setValue(QStringLiteral("Services/ApiTestUrl"), testing.baseUrl());
            settings.setValue(QStringLiteral("Services/AccountTestUrl"), testing.baseUrl());
            settings.setValue(QStringLiteral("Services/AccountClientTestId"), testing.clientId);
        }
        // The environment is set explicitly because environmentPage() leaves behind whichever one
        // its last row switched to.
        Singleton<RequestResource>::instance()->setIsTestEnvironment(false);
        const std::shared_ptr<UserRightsCenter> center = UserRightsCenter::instance();
        {
            // This browser belongs to the production server and lives for the first sign-in alone;
            // the second sign-in below gets its own, tied to the testing server.
            fakes::FakeBrowser browser(&production);
            center->getLoginPop(QPoint());
            QTRY_VERIFY(center->loginState());
        }
        QTRY_VERIFY(center->userDataLoaded());

        PreferencesDlg dialog(nullptr, true);
        dialog.testFunButton()->click();
        QVERIFY(child<QCheckBox>(dialog, "ProduceEnvCBox")->isChecked());
        QVERIFY(center->isLogin());
        // The spy has to exist before the click, or an answer to the sign-out request could come
        // in uncounted.
        QSignalSpy answers(Singleton<RequestManager>::instance().get(), &RequestManager::responseFilter);
        child<QCheckBox>(dialog, "TestEnvCBox")->click();
        // Checked without waiting: the account is signed out locally by the time click() returns,
        // while the request to the server is waited for below.
        QVERIFY(!center->isLogin());
        QVERIFY(Singleton<RequestResource>::instance()->isTestEnvironment());
        // An account-data request of the sign-in may still be under way and reach the server after the sign-out.
        QTRY_VERIFY(answers.size() >= 1);
        QTRY_VERIFY(production.paths().contains(QStringLiteral("/api/v1/user/logout")));
        QCOMPARE(testing.paths(), QStringList());

        fakes::FakeBrowser browser(&testing);
        center->getLoginPop(QPoint());
        QTRY_VERIFY(center->isLogin());
        QCOMPARE(browser.opened.size(), 1);
        // Both servers run at the same time and so listen on different ports, which makes the port
        // show where the sign-in page was opened.
        QCOMPARE(browser.opened.at(0).port(), QUrl(testing.baseUrl()).port());
        QCOMPARE(testing.paths().value(0), QStringLiteral("/oauth/token"));
        QCOMPARE(center->userContext()->userInfo.authorization, QStringLiteral("Bearer test-7"));
        QTRY_VERIFY(center->userDataLoaded());
        // The new token, "Bearer test-7", does not contain "t-1", so a correct sign-in at the
        // testing server does not trip this search.
        for (const fakes::HttpRequest &request : testing.server().requests)
            QVERIFY(!request.header("Authorization").contains("t-1"));
        center->userLogout();
    }

    void cleanupTestCase()
    {
        // The order is account center, release of the request manager, then its destruction. A
        // manager that does not exist is not released, and a failed release ends the function
        // before destroy().
        Singleton<UserRightsCenter>::destroy();
        if (Singleton<RequestManager>::exists())
            QVERIFY(Singleton<RequestManager>::instance()->release());
        Singleton<RequestManager>::destroy();
    }
};

VYX_TEST_MAIN(tst_PreferencesDlg)
#include "tst_preferencesdlg.moc"
