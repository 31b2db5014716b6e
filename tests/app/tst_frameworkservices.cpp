/*
 * Drives the shared framework through its tips, its handling of web answers, its folder and screen
 * checks and the user guide's history entry, and judges it by what can be observed afterwards. For
 * a web answer, the test passes a JSON body to onResponseFilter() and then looks at the events
 * added since a count taken before, and at the tip on screen. A tip needs a main window, so each
 * test that expects one first creates a window on its own stack. The framework and the recorded
 * events outlive the single tests, which is why events are compared from a starting count and
 * cleanup() closes leftover tips.
 */
#include "app/framework.h"
#include "app/guiutil.h"
#include "app/publicmodulemanager.h"
#include "app/singleton.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "mainwindow/mainwindow.h"
#include "app/settingsutil.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"
#include "support/testmain.h"

#include <keychain/secretstore.h>

#include <pagelayout/renderutil.h>

#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>

namespace {

// A tip is recognised by its label named "fullScreenText", not by its type. Hidden widgets are
// left out, so a tip that is closed but not yet deleted no longer counts.
QList<QWidget *> visibleTips()
{
    QList<QWidget *> tips;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (widget->isVisible() && widget->findChild<QLabel *>(QStringLiteral("fullScreenText")))
            tips.append(widget);
    }
    return tips;
}

// Expects a widget from visibleTips(), which has already found the label that is used here without
// a null check.
QString tipText(QWidget *tip)
{
    return tip->findChild<QLabel *>(QStringLiteral("fullScreenText"))->text();
}

// "category/action/label" of every event the recording analytics plug-in has kept.
QStringList analyticsEvents()
{
    // A missing plug-in or a failed call gives an empty list, just like a run without events;
    // initTestCase() therefore makes sure that the plug-in is there.
    QObject *plugin = PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin"));
    QVariantList all;
    if (!plugin || !QMetaObject::invokeMethod(plugin, "events", Qt::DirectConnection, Q_RETURN_ARG(QVariantList, all)))
        return {};
    QStringList events;
    for (const QVariant &event : all) {
        const QVariantMap map = event.toMap();
        events << map.value(QStringLiteral("category")).toString() + QLatin1Char('/') +
                      map.value(QStringLiteral("action")).toString() + QLatin1Char('/') +
                      map.value(QStringLiteral("labels")).toStringList().join(QLatin1Char(','));
    }
    return events;
}

} // namespace

class tst_FrameworkServices : public QObject
{
    Q_OBJECT

private:
    // Returns a borrowed pointer and relies on the singleton to keep the object alive.
    Framework *framework() { return Singleton<Framework>::instance().get(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Redirects the standard paths first, so that the recursive removal below hits the test
        // folder and not the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        PublicModuleManager::addPlugin(QStringLiteral(TEST_PLUGIN_DIR "/recording"), {});
        // These tests read what the events carry: the user has agreed to send them.
        GaDealer::setConsented(true);
        QVERIFY(PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin")));
    }

    // Qt Test calls this after each test function and data row, even a failed one, so a tip left
    // open can't upset the next count.
    void cleanup()
    {
        for (QWidget *tip : visibleTips())
            tip->close();
        // Closing only schedules the deletion. No event loop runs at this point, so the deferred
        // deletes are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void appTempDir_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("base") << QString() << QStringLiteral("/tmp");
        QTest::newRow("named") << QStringLiteral("log") << QStringLiteral("/tmp/log");
        // Doubled and trailing slashes are removed: "a//b/" must end in "/tmp/a/b".
        QTest::newRow("cleaned") << QStringLiteral("a//b/") << QStringLiteral("/tmp/a/b");
    }

    void appTempDir()
    {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        const QString path = Framework::appTempDir(name);
        QCOMPARE(path, QDir::cleanPath(base + suffix));
        // Asking for the path must also leave the folder in place, including nested ones such as
        // a/b.
        QVERIFY(QFileInfo(path).isDir());
    }

    // Creates no window on purpose: showTips() must then do nothing instead of placing a tip
    // without a parent area.
    void noTipWithoutMainWindow()
    {
        framework()->showTips(QStringLiteral("nobody sees this"));
        QVERIFY(visibleTips().isEmpty());
    }

    void tipSizeAndPlace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("Hi");
        QTest::newRow("long") << QStringLiteral("Press \"Esc\" to exit the full-screen mode, a long message.");
    }

    void tipSizeAndPlace()
    {
        QFETCH(QString, text);
        MainWindow window;
        window.setGeometry(100, 100, 800, 600);
        window.show();
        framework()->showTips(text);
        const QList<QWidget *> tips = visibleTips();
        QCOMPARE(tips.size(), 1);
        QWidget *tip = tips.first();
        const int textWidth = GuiUtil::calcTextWidth(text, 13);
        // Text up to 100 pixels wide gets the fixed width of 180; wider text gets 80 extra. The
        // two rules meet without a jump, since 100 + 80 = 180 and 101 gives 181.
        const int width = textWidth <= 100 ? 180 : textWidth + 80;
        QCOMPARE(tip->size(), QSize(width, 56));
        // Centred across the window and 150 pixels below its top. With the window at (100, 100),
        // 800 wide, a tip 180 wide sits at x = 100 + 620 / 2 = 410 and y = 250.
        QCOMPARE(tip->pos(), QPoint(window.geometry().x() + (window.geometry().width() - width) / 2, window.geometry().y() + 150));
        QCOMPARE(tipText(tip), text);
        QVERIFY(tip->testAttribute(Qt::WA_DeleteOnClose));
        // Becomes null once the widget is destroyed, which proves that the button deletes the tip
        // and doesn't merely hide it.
        QPointer<QWidget> guard(tip);
        tip->findChild<QToolButton *>(QStringLiteral("fullScreenBtn"))->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
    }

    void tipFadesAndDeletesItself()
    {
        // The offscreen platform warns on every opacity step of the fade.
        static QtMessageHandler previous = nullptr;
        // A message handler is a plain function pointer, so the lambda can't capture anything and
        // reaches the earlier handler through the static variable. All other messages are passed
        // on to it.
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &msg) {
            if (!msg.contains(QStringLiteral("does not support setting window opacity")))
                previous(type, context, msg);
        });
        // The check macros return from the function on failure; the guard puts the handler back on
        // that path too.
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
        MainWindow window;
        window.show();
        framework()->showTips(QStringLiteral("fading"));
        // value(0) gives null if no tip is shown, so the next line fails cleanly instead of
        // reading past an empty list.
        QPointer<QWidget> tip(visibleTips().value(0));
        QVERIFY(tip);
        // Keeps the event loop running so the fade can advance; nobody closes the tip here, it has
        // to go by itself within 6 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(tip.isNull(), 6000);
    }

    void responseFilter_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("event");
        // The double slash comes from joining with "/" an action that itself starts with one:
        // "RequestErrorCode" + "/" + "/api/v1/user" + "/" + the code.
        const QString error = QStringLiteral("RequestErrorCode//api/v1/user/");
        QTest::newRow("token rejected") << 1 << QByteArray("{\"code\": 600013}")
                                        << QStringLiteral("The user token is invalid.") << error + "600013";
        // The fixed maintenance text wins over the message in the body.
        QTest::newRow("maintenance") << 1 << QByteArray("{\"code\": 600005, \"message\": \"ignored\"}")
                                     << QStringLiteral(
                                            "This feature is currently under maintenance. Please try again later.")
                                     << error + "600005";
        // This code doesn't get the token text; the message from the body is shown instead, with
        // its tags left as they are.
        QTest::newRow("next to the token codes")
            << 1 << QByteArray("{\"code\": 600019, \"message\": \"<b>Quota</b> exceeded\"}")
            << QStringLiteral("<b>Quota</b> exceeded") << error + "600019";
        // Without a code the answer isn't treated as an error, so its message is not shown.
        QTest::newRow("missing code with message")
            << 1 << QByteArray("{\"message\": \"odd\"}") << QString() << QString();
        QTest::newRow("code as digit text") << 1 << QByteArray("{\"code\": \"600013\"}")
                                            << QStringLiteral("The user token is invalid.") << error + "600013";
        // The event doesn't depend on the tip: the code is recorded even when there is no text to
        // show.
        QTest::newRow("error without message") << 1 << QByteArray("{\"code\": 500}") << QString() << error + "500";
        QTest::newRow("success") << 1 << QByteArray("{\"code\": 200, \"message\": \"ok\"}") << QString() << QString();
        // The body holds a token error, but with this state it must not be looked at.
        QTest::newRow("time-out") << -11 << QByteArray("{\"code\": 600013}") << QString() << QString();
        QTest::newRow("empty body") << 1 << QByteArray() << QString() << QString();
        QTest::newRow("array body") << 1 << QByteArray("[{\"code\": 600013}]") << QString() << QString();
    }

    // The window has to exist before the call, or no row could produce a tip. Events are counted
    // first so that only those of this call are compared.
    void responseFilter()
    {
        QFETCH(int, state);
        QFETCH(QByteArray, body);
        QFETCH(QString, tip);
        QFETCH(QString, event);
        MainWindow window;
        window.show();
        const qsizetype before = analyticsEvents().size();
        // The last argument, 120, is the number that returns as the label of the WebRequest timing
        // accepted below.
        framework()->onResponseFilter(state, 200, body, QVariant(), QStringLiteral("/api/v1/user"), 120);
        const QStringList events = analyticsEvents().mid(before);
        // A success is sampled at random and only ever as a timing.
        if (event.isEmpty())
            QVERIFY(events.isEmpty() || events == QStringList{QStringLiteral("WebRequest//api/v1/user/120")});
        else
            QCOMPARE(events, QStringList{event});
        const QList<QWidget *> tips = visibleTips();
        if (tip.isEmpty()) {
            QVERIFY(tips.isEmpty());
            return;
        }
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tipText(tips.first()), tip);
        // Message text can come from the server, so the label must show "<b>" as characters and
        // not render it.
        QCOMPARE(tips.first()->findChild<QLabel *>(QStringLiteral("fullScreenText"))->textFormat(), Qt::PlainText);
    }

    // Token codes reach the account centre, which signs out; the analytics front follows the sign-in state.
    void tokenCodesSignTheAccountOut()
    {
        // Replaced before the login data is saved. Ownership of the store passes to the settings.
        SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
        const std::shared_ptr<UserRightsCenter> account = UserRightsCenter::instance();
        account->saveLoginData(QJsonObject{{"user_id", "u-1"}, {"authorization", "t-1"}, {"email", "kim@example.org"}});
        // Announces the sign-in by hand; the event sent next is expected to carry the saved user
        // id and mail address.
        Q_EMIT account->loginStateChange(true);
        const QObject *plugin = PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin"));
        // Fetches the list anew on each use, so it sees events sent after its creation. With no
        // events it gives an empty map, whose fields read as false or empty.
        auto lastEvent = [plugin] {
            QVariantList all;
            QMetaObject::invokeMethod(const_cast<QObject *>(plugin), "events", Qt::DirectConnection,
                                      Q_RETURN_ARG(QVariantList, all));
            return all.isEmpty() ? QVariantMap() : all.last().toMap();
        };
        // A throw-away event: only the account fields attached to it matter.
        Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("T"), QStringLiteral("A"), QString(), false);
        QCOMPARE(lastEvent().value(QStringLiteral("isLogin")).toBool(), true);
        QCOMPARE(lastEvent().value(QStringLiteral("userId")).toString(), QStringLiteral("u-1"));
        QCOMPARE(lastEvent().value(QStringLiteral("email")).toString(), QStringLiteral("kim@example.org"));

        MainWindow window;
        window.show();
        // The counter-example: a maintenance code is an error too, but must leave the account
        // signed in.
        framework()->onResponseFilter(1, 200, QByteArray("{\"code\": 600005}"), QVariant(),
                                      QStringLiteral("/api/v1/user/info"), 5);
        QVERIFY(account->isLogin());
        const qsizetype before = analyticsEvents().size();
        // The sign-out has to be complete when this call returns, as the next line checks it
        // without waiting.
        framework()->onResponseFilter(1, 200, QByteArray("{\"code\": 600010}"), QVariant(),
                                      QStringLiteral("/api/v1/user/info"), 5);
        QVERIFY(!account->isLogin());
        // Tests for presence and not for equality, because the same call can record other events,
        // such as the error code.
        QVERIFY(analyticsEvents().mid(before).contains(QStringLiteral("LoginPage/PageSource/FromTopBar")));
        Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("T"), QStringLiteral("A"), QString(), false);
        QCOMPARE(lastEvent().value(QStringLiteral("isLogin")).toBool(), false);
        QCOMPARE(lastEvent().value(QStringLiteral("userIdNull")).toBool(), true);
        QCOMPARE(lastEvent().value(QStringLiteral("email")).toString(), QString());
        // Drops the shared account centre so its state doesn't reach later tests. The local
        // pointer still holds a reference until the function returns.
        Singleton<UserRightsCenter>::destroy();
    }

    void responseFilterReadsOnlyApiAnswers()
    {
        MainWindow window;
        window.show();
        const qsizetype before = analyticsEvents().size();
        // The same code gives a tip and an event for "/api/v1/user". With a full address in place
        // of an API path, nothing may follow, not even a timing.
        framework()->onResponseFilter(1, 200, QByteArray("{\"code\": 600013, \"message\": \"x\"}"), QVariant(),
                                      QStringLiteral("https://store.example/bucket/o"), 5);
        QCOMPARE(analyticsEvents().size(), before);
        QVERIFY(visibleTips().isEmpty());
    }

    void screenCheck()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect area = screen->geometry();
        QVERIFY(framework()->checkIsInScreen(QRect(area.topLeft(), QSize(10, 10))));
        // bottomRight() is the last pixel inside the area, so this rectangle sticks out by 9
        // pixels on two sides. Lying partly on the screen is not enough.
        QVERIFY(!framework()->checkIsInScreen(QRect(area.bottomRight(), QSize(10, 10))));
        MainWindow window;
        window.show();
        // Repeats the check with a main window present. The bounds are inclusive: the exact screen
        // area passes, and one pixel more on the left fails.
        QVERIFY(framework()->checkIsInScreen(area));
        QVERIFY(!framework()->checkIsInScreen(area.adjusted(-1, 0, 0, 0)));
    }

    void userGuideJoinsTheRecentFiles()
    {
        framework()->addUserGuide();
        HistoryConfig *history = Singleton<PDFClientConfig>::instance()->historyConfig();
        const QString guide = Framework::userGuidePath();
        QVERIFY(guide.endsWith(QStringLiteral("/UserGuide/Corvandell PDF User Guide.pdf")));
        // Checked before the record is fetched and dereferenced below.
        QVERIFY(history->isExist(guide));
        const QSharedPointer<PdfHistoryConfig> record = history->getConfig(guide);
        QCOMPARE(record->fileFlags, 1);
        QCOMPARE(record->docInfo->lockState, QStringLiteral("UNLOCKED"));
        // The preview path is derived from a hash of the file path, so it must be worked out from
        // the same guide string.
        QCOMPARE(record->imagePath, HistoryConfig::getImagePath(RenderUtil::hashFilePath(guide)));
        QVERIFY(record->openTime.isValid());
        // The entry is stamped with the current time; a minute's tolerance covers slow runs, and
        // the absolute value also catches a time in the future.
        QVERIFY(qAbs(record->openTime.secsTo(QDateTime::currentDateTime())) < 60);
    }
};

VYX_TEST_MAIN(tst_FrameworkServices)
#include "tst_frameworkservices.moc"
