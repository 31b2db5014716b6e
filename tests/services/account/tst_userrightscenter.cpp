/*
 * Drives UserRightsCenter through first start, browser sign-in, restart, token renewal, data
 * refresh, service errors and sign-out, against a loopback account service and a fake browser.
 * Most tests write the service addresses with pointAtFakes(), build a centre on the stack, bring
 * it to the state they need with signIn() or by filling its record, and then check the record, the
 * stored text, the announcements and the requests the service received. The Authorization header,
 * the secret store, the settings file and the running sign-in are shared by the whole process, so
 * init() resets them before each test row. Answers arrive through the event loop, so checks on
 * them wait, while checks on immediate effects do not.
 */
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "fakes/fakeaccountservice.h"
#include "fakes/testtls.h"
#include "services/account/usercenterwidget.h"
#include "services/account/userrightscenter.h"
#include "services/network/requestmanager.h"
#include "services/network/requestresource.h"
#include "support/servicenotices.h"
#include "support/testmain.h"
#include "widgets/messagedialog.h"

#include <signin/tidewell.h>

#include <keychain/secretstore.h>

#include <QApplication>
#include <QBitmap>
#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Builds the outer stored form: compact JSON, then Base64, as storedVariants() hands it to
// SettingsUtil::setUserInfo(). For example {"x":"y"} becomes "eyJ4IjoieSJ9". Base64 is plain
// ASCII, so the Latin-1 conversion loses nothing.
QString stored(const QJsonObject &outer)
{
    return QString::fromLatin1(QJsonDocument(outer).toJson(QJsonDocument::Compact).toBase64());
}

// Turns one group into a JSON string rather than a nested object, because the outer object holds
// each group as text. {"totalFlow": 99} goes in as the string {"totalFlow":99}, whose quotes the
// outer serialisation escapes.
QString text(const QJsonObject &group)
{
    return QString::fromUtf8(QJsonDocument(group).toJson(QJsonDocument::Compact));
}

// Encodes an 8 by 8 picture in memory, so that the avatar tests need no picture file on disk. The
// buffer writes straight into the byte array that is returned.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it is filled before it is encoded.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A secret store that runs a callback before each change, as the desktop's store runs events while it waits.
class WatchedSecretStore : public vyxkeychain::MemorySecretStore
{
public:
    // The callback must be set: calling an empty std::function throws. It runs synchronously in
    // the caller's thread before the base class acts, so code it calls still finds the old value
    // in the store. Of the store's calls, only write() and remove() are watched.
    explicit WatchedSecretStore(std::function<void()> onChange) : m_onChange(std::move(onChange)) {}
    vyxkeychain::SecretResult write(const QString &key, const QString &value) override
    {
        m_onChange();
        return MemorySecretStore::write(key, value);
    }
    vyxkeychain::SecretResult remove(const QString &key) override
    {
        m_onChange();
        return MemorySecretStore::remove(key);
    }

private:
    std::function<void()> m_onChange;
};

using fakes::FakeAccountService;
using fakes::FakeBrowser;

} // namespace

// One service serves all tests from initTestCase() on, while each test makes its own centre. Qt
// Test calls init() and cleanup() around every data row, not just around every function, so rows
// do not inherit each other's header, store or settings.
class tst_UserRightsCenter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstStartIsSignedOut();
    void storedFormRoundTrip();
    void storedVariants_data();
    void storedVariants();
    void signOutIsStoredAndAnnounced();
    void signOutAnnouncedBeforeStoreWaits();

    // Against the loopback account service.
    void browserSignInThroughSignOut();
    void failedSignInChangesNothing();
    void signInFailureSaysWhy_data();
    void signInFailureSaysWhy();
    void unusableUserIdRefused_data();
    void unusableUserIdRefused();
    void restoredToken_data();
    void restoredToken();
    void restoredLater_data();
    void restoredLater();
    void tokenRenewalRule_data();
    void tokenRenewalRule();
    void dataAnswers_data();
    void dataAnswers();
    void lateAnswersAfterSignOutChangeNothing();
    void avatar_data();
    void avatar();
    void passwordChangedTwice();
    void accountErrors_data();
    void accountErrors();
    void refusedAgainRightAfterSignIn_data();
    void refusedAgainRightAfterSignIn();
    void loginPop_data();
    void loginPop();
    void cloudHome_data();
    void cloudHome();
    void pixmapToRound_data();
    void pixmapToRound();
    void cleanupTestCase();

private:
    void pointAtFakes();
    // A centre signed in with the service's sign-in data, its data loaded and announced.
    void signIn(UserRightsCenter &center);
    void waitForAnswers(int count);
    QStringList accountPaths() const;

    FakeAccountService m_service;
    // Declared after m_service, whose address it holds, so that it is destroyed first. It is a
    // pointer because signInFailureSaysWhy() takes it away for one row and puts a new one back.
    std::unique_ptr<FakeBrowser> m_browser;
};

// The test mode is switched on before anything else, because a location asked of QStandardPaths
// earlier would be the user's real one. If the service does not start, the failed check makes Qt
// Test skip the test functions, so none of them runs without a browser.
void tst_UserRightsCenter::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // An absent file is fine here: remove() then returns false and the result is not used.
    QFile::remove(RequestResource::networkIniPath());
    m_service.avatar = pngBytes();
    QVERIFY(m_service.start());
    m_browser = std::make_unique<FakeBrowser>(&m_service);
}

// Gives every row the same start: an empty in-memory store, no settings file, a blank
// Authorization header, the production environment, and a service and browser with nothing
// recorded. Tests that change the service's signInData or userData put them back themselves.
void tst_UserRightsCenter::init()
{
    SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
    QFile::remove(SettingsUtil::settingsFilePath());
    // The header is shared by all centres in the process. Without this, a token left by one test
    // would show up in the header checks of the next.
    Singleton<RequestResource>::instance()->addRawHeaders({{QStringLiteral("Authorization"), QString()}});
    Singleton<RequestResource>::instance()->setIsTestEnvironment(false);
    m_service.clearCues();
    m_service.server().requests.clear();
    m_service.avatarHost().requests.clear();
    // With Ignore as the starting mode, a sign-in page that a test opens is recorded but not
    // answered, unless the test asks for another mode.
    m_browser->mode = FakeBrowser::Ignore;
    m_browser->opened.clear();
    // A test whose browser ignored the page, such as the signed-out row of loginPop(), can end
    // with its sign-in still running. It is cancelled so that the next test can begin one of its
    // own.
    if (Tidewell::Tidewell::instance()->isRunning())
        Tidewell::Tidewell::instance()->cancel();
}

// Posts an empty call to the request manager and blocks until the manager's thread has run it, by
// which time the events posted to the manager earlier have been handled. The manager has to live
// in another thread than the caller, or the blocking call would deadlock.
void tst_UserRightsCenter::cleanup()
{
    // What the request thread logs for a test's requests (an address refused) comes before the test ends: QtTest's
    // log is not safe against a message from another thread while it moves on to the next test.
    QMetaObject::invokeMethod(
        Singleton<RequestManager>::instance().get(), [] {}, Qt::BlockingQueuedConnection);
}

void tst_UserRightsCenter::cleanupTestCase()
{
    // A sign-in left over from the last test is ended before the request manager goes away, since
    // init() does not run again to do it.
    if (Tidewell::Tidewell::instance()->isRunning())
        Tidewell::Tidewell::instance()->cancel();
    // The manager has to report a successful release before it is destroyed. If it does not, the
    // check returns here and destroy() is not reached.
    QVERIFY(Singleton<RequestManager>::instance()->release());
    Singleton<RequestManager>::destroy();
}

// Writes the fake service's address and client id, and two cloud home addresses, into the settings
// file. init() deletes that file, so every test that needs the service calls this anew, before it
// builds its centre.
void tst_UserRightsCenter::pointAtFakes()
{
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Services/ApiUrl"), m_service.baseUrl());
    settings.setValue(QStringLiteral("Services/AccountUrl"), m_service.baseUrl());
    settings.setValue(QStringLiteral("Services/AccountClientId"), m_service.clientId);
    settings.setValue(QStringLiteral("Services/CloudHomeUrl"), QStringLiteral("https://www.example.org"));
    settings.setValue(QStringLiteral("Services/CloudHomeTestUrl"), QStringLiteral("https://cloud-test.example.org"));
    // Writes the keys to disk now, so that whatever opens the file next finds them.
    settings.sync();
}

// The requests the service received, in order, without the local-config ones. A centre asks for
// its local config on its own, at a time unrelated to the sign-in, so exact comparisons would
// otherwise depend on timing. From local-config, /oauth/token and /api/v1/user/info, the last two
// remain.
QStringList tst_UserRightsCenter::accountPaths() const
{
    QStringList paths = m_service.paths();
    paths.removeAll(QStringLiteral("/api/v1/user/local-config"));
    return paths;
}

// Waits until the given number of answers has come in and their slots have run. The spy is made
// here, so answers from before the call do not count: call it straight after sending, with no
// event processing in between. A timeout returns from this helper alone; the test is marked failed
// but its next lines still run.
void tst_UserRightsCenter::waitForAnswers(int count)
{
    QSignalSpy answers(Singleton<RequestManager>::instance().get(), &RequestManager::responseFilter);
    // At least rather than exactly, because one pass of the event loop may deliver more answers
    // than were asked for, a local-config answer for instance.
    QTRY_VERIFY(answers.size() >= count);
    // The answer slots are queued behind the filter's signal.
    QCoreApplication::processEvents();
}

// Lets the browser approve one sign-in and waits for loginState(), which turns true later than
// isLogin(): it needs the account's data too. The browser then goes back to Ignore, so that
// sign-in windows a test provokes afterwards are recorded without signing anyone in again. As in
// waitForAnswers(), a timeout does not stop the calling test.
void tst_UserRightsCenter::signIn(UserRightsCenter &center)
{
    m_browser->mode = FakeBrowser::Approve;
    center.getLoginPop(QPoint());
    QTRY_VERIFY(center.loginState());
    m_browser->mode = FakeBrowser::Ignore;
}

// With nothing in the store, the centre shows built-in starting values instead of zeros, and
// reading the record again announces nothing, as there is no account to announce.
void tst_UserRightsCenter::firstStartIsSignedOut()
{
    UserRightsCenter center;
    QVERIFY(!center.isLogin());
    QCOMPARE(center.userContext()->userInfo.category, 1);
    // The value is 2 to the power of 31, one more than a signed 32-bit integer holds, so it is
    // compared as a long long.
    QCOMPARE(center.offlineTotalFlow(), 2147483648LL);
    QCOMPARE(center.offlineUseFlow(), 0);
    QCOMPARE(center.offlineTotalScore(), 2000);
    QCOMPARE(center.offlineUseScore(), 0);
    QSignalSpy announced(&center, &UserRightsCenter::loginStateChange);
    center.readUserContext();
    QCOMPARE(announced.size(), 0);
}

// Fills a record, saves it, and reads it back through a second centre. The first centre is gone by
// then, so the values can come from the store alone.
void tst_UserRightsCenter::storedFormRoundTrip()
{
    // A token that has not expired: an expired one is signed out at start.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 3600);
    {
        UserRightsCenter center;
        UserContext &record = *center.userContext();
        record.userInfo.email = QStringLiteral("a@b.example");
        record.userInfo.userId = QStringLiteral("u-1");
        record.userInfo.authorization = QStringLiteral("token");
        record.userInfo.accountUid = 77;
        record.userInfo.category = 2;
        // The time is made from whole seconds, so the comparison after reading back does not
        // depend on milliseconds surviving the stored form.
        record.userInfo.authExpired = when;
        record.userInfo.stId = QStringLiteral("st");
        // Too large for 32 bits on purpose: cut to 32 bits, 5000000000 would come back as
        // 705032704, and the comparison below would fail.
        record.cloudInfo.totalFlow = 5000000000LL;
        record.cloudInfo.useFlow = 12;
        record.aiInfo.totalScore = 300;
        record.aiInfo.useScore = 4;
        center.saveUserContext();
    }
    // The stored form is the secret store's only: nothing of it in the settings file.
    QFile settings(SettingsUtil::settingsFilePath());
    // A settings file that cannot be opened, for example because nothing ever wrote it, also
    // passes: it holds no token either.
    QVERIFY(!settings.open(QIODevice::ReadOnly) || !settings.readAll().contains("token"));

    UserRightsCenter again;
    const UserContext &record = *again.userContext();
    QVERIFY(again.isLogin());
    QCOMPARE(record.userInfo.email, QStringLiteral("a@b.example"));
    QCOMPARE(record.userInfo.authorization, QStringLiteral("token"));
    QCOMPARE(record.userInfo.accountUid, 77);
    QCOMPARE(record.userInfo.category, 2);
    QCOMPARE(record.userInfo.authExpired, when);
    QCOMPARE(record.userInfo.registerTime.toSecsSinceEpoch(), 0); // unset: the epoch
    QCOMPARE(record.userInfo.stId, QStringLiteral("st"));
    QCOMPARE(record.cloudInfo.totalFlow, 5000000000LL);
    QCOMPARE(again.offlineTotalFlow(), 5000000000LL);
    QCOMPARE(again.offlineUseFlow(), 12);
    QCOMPARE(again.offlineTotalScore(), 300);
    QCOMPARE(again.offlineUseScore(), 4);
}

// The rows show that the groups are read independently of each other. A damaged group costs its
// own values and leaves the other two alone, whereas a text that is unreadable as a whole leaves
// the first-start values of 2147483648 and 2000.
void tst_UserRightsCenter::storedVariants_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<qint64>("totalFlow");
    QTest::addColumn<int>("totalScore");
    QTest::addColumn<bool>("announced");

    // The token is blank but the user id is not, and the rows that use this group still expect an
    // announced sign-in.
    const QString user = text({{"userId", "u-9"}, {"authorization", ""}});
    const QString cloud = text({{"totalFlow", 99}});
    const QString ai = text({{"totalScore", 7}});
    QTest::newRow("extra key ignored") << stored({{"userInfo", user}, {"cloudInfo", cloud}, {"aiInfo", ai}, {"x", "y"}})
                                       << "u-9" << qint64(99) << 7 << true;
    // A group that does not parse reads as 0, not as the first-start 2147483648, while the user id
    // and the score of 7 are kept.
    QTest::newRow("cloud group not JSON")
        << stored({{"userInfo", user}, {"cloudInfo", "not json"}, {"aiInfo", ai}}) << "u-9" << qint64(0) << 7 << true;
    // An id with path steps in it discards the account although a token is present. The flow of 99
    // and the score of 7 still come through.
    QTest::newRow("user id that climbs: signed out")
        << stored({{"userInfo", text({{"userId", "../../../../home/.config"}, {"authorization", "t"}})},
                   {"cloudInfo", cloud},
                   {"aiInfo", ai}})
        << "" << qint64(99) << 7 << false;
    QTest::newRow("not Base64") << QStringLiteral("%%%") << "" << qint64(2147483648LL) << 2000 << false;
    // Valid Base64 around valid JSON, but an array where an object is needed, so it counts as no
    // record at all.
    QTest::newRow("not an object") << QString::fromLatin1(QByteArray("[1]").toBase64()) << "" << qint64(2147483648LL)
                                   << 2000 << false;
}

// The text has to be in the store before the centre is built, because the constructor reads it.
void tst_UserRightsCenter::storedVariants()
{
    QFETCH(QString, state);
    SettingsUtil::setUserInfo(state);
    UserRightsCenter center;
    QTEST(center.userContext()->userInfo.userId, "userId");
    QTEST(center.offlineTotalFlow(), "totalFlow");
    // The cast matches the int column of the data table; QTEST compares values of the same type.
    QTEST(int(center.offlineTotalScore()), "totalScore");
    // A signed-in record counts as signed in whatever its token.
    QFETCH(bool, announced);
    QCOMPARE(center.isLogin(), announced);
    // The spy is attached after construction, so it counts what readUserContext() announces and
    // nothing from the constructor.
    QSignalSpy spy(&center, &UserRightsCenter::loginStateChange);
    center.readUserContext();
    QCOMPARE(spy.size(), announced ? 1 : 0);
}

// Checks the three effects of a sign-out on a hand-filled record: the announcement, the blank
// shared header and the stored record that the next start reads.
void tst_UserRightsCenter::signOutIsStoredAndAnnounced()
{
    {
        UserRightsCenter center;
        center.userContext()->userInfo.userId = QStringLiteral("u-1");
        center.userContext()->userInfo.authorization = QStringLiteral("token");
        center.userContext()->cloudInfo.totalFlow = 10;
        // Saved first, so that there is a signed-in record in the store for the sign-out to
        // replace.
        center.saveUserContext();
        // The record was filled by hand and no sign-in set the header, so the test sets it;
        // otherwise finding it blank later would prove nothing.
        Singleton<RequestResource>::instance()->addRawHeaders(
            {{QStringLiteral("Authorization"), QStringLiteral("token")}});
        QSignalSpy announced(&center, &UserRightsCenter::loginStateChange);
        const QSharedPointer<UserContext> held = center.userContext();
        center.userLogout();
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.at(0).at(0).toBool(), false);
        QVERIFY(held->userInfo.userId.isEmpty()); // the same record, reset in place
        QCOMPARE(Singleton<RequestResource>::instance()->commonRawHeaders().value(QStringLiteral("Authorization")),
                 QString());
        // A centre that is already signed out announces again when asked again: announcements are
        // counted per call, not per change.
        center.userLogout();
        QCOMPARE(announced.size(), 2);
    }
    // After a restart the offline values come from the stored reset record.
    UserRightsCenter again;
    QVERIFY(!again.isLogin());
    // Zero, not the first-start 2147483648 and 2000: a stored record takes precedence over the
    // built-in values even when it is blank.
    QCOMPARE(again.offlineTotalFlow(), 0);
    QCOMPARE(again.offlineTotalScore(), 0);
}

void tst_UserRightsCenter::signOutAnnouncedBeforeStoreWaits()
{
    UserRightsCenter center;
    center.userContext()->userInfo.userId = QStringLiteral("u-1");
    center.userContext()->userInfo.authorization = QStringLiteral("token");
    QSignalSpy announced(&center, &UserRightsCenter::loginStateChange);
    // Whatever runs while the store waits (a late cloud answer) must already meet an announced sign-out: an
    // account that is blank but not yet announced sent the old account's upload into a folder of no account.
    int announcedWhileStoring = -1;
    // The watched store goes in after the record is filled, so that the changes it sees come from
    // the sign-out below.
    SettingsUtil::setSecretStore(std::make_unique<WatchedSecretStore>([&] {
        // Notes how many announcements had gone out at the first store change that meets a
        // signed-out centre; later changes do not overwrite it. If no such change happens the
        // value stays -1, and the final comparison with 1 fails, so the test cannot pass without
        // the store being used.
        if (announcedWhileStoring < 0 && !center.isLogin())
            announcedWhileStoring = int(announced.size());
    }));
    center.userLogout();
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announcedWhileStoring, 1);
}

// Follows one account from the browser page to the sign-out and checks each stage: the token and
// data requests, the record, the stored text, and finally the request that ends the session.
void tst_UserRightsCenter::browserSignInThroughSignOut()
{
    pointAtFakes();
    UserRightsCenter center;
    QSignalSpy announced(&center, &UserRightsCenter::loginStateChange);
    QSignalSpy refreshed(&center, &UserRightsCenter::useDataChange);
    m_browser->mode = FakeBrowser::Approve;
    center.getLoginPop(QPoint(100, 100));
    // The announcement comes once the account's data have loaded, so the record checks below need
    // no further waiting.
    QTRY_COMPARE(announced.size(), 1);
    QCOMPARE(announced.at(0).at(0).toBool(), true);
    QVERIFY(center.loginState());
    QVERIFY(center.userDataLoaded());
    QVERIFY(refreshed.size() >= 1);

    const UserContext &record = *center.userContext();
    QCOMPARE(record.userInfo.userId, QStringLiteral("u-100"));
    QCOMPARE(record.userInfo.email, QStringLiteral("kim@example.org"));
    QCOMPARE(record.userInfo.accountToken, QStringLiteral("a-1"));
    QCOMPARE(record.userInfo.stId, QStringLiteral("st-1"));
    QCOMPARE(record.cloudInfo.totalFlow, 10737418240LL);
    // The data request after a sign-in asks the service to sync, and carries the new token.
    QCOMPARE(accountPaths(), QStringList({QStringLiteral("/oauth/token"), QStringLiteral("/api/v1/user/info")}));
    QCOMPARE(m_service.lastBody(QStringLiteral("/api/v1/user/info")).value(QStringLiteral("sync")).toInt(), 1);
    QCOMPARE(m_service.server().requests.last().header("Authorization"), QByteArray("Bearer t-1"));
    // Stored, so that a restart finds it.
    UserContext stored;
    QVERIFY(stored.fromStoredText(SettingsUtil::userInfo()));
    QCOMPARE(stored.userInfo.authorization, QStringLiteral("Bearer t-1"));

    // Sign-out: the request revokes the token it carries, the record and the header are cleared at once.
    center.userTryLogout();
    QVERIFY(!center.isLogin());
    QCOMPARE(announced.size(), 2);
    QCOMPARE(announced.at(1).at(0).toBool(), false);
    QCOMPARE(Singleton<RequestResource>::instance()->commonRawHeaders().value(QStringLiteral("Authorization")),
             QString());
    // The request travels on its own after the local sign-out, so this check waits, whereas the
    // checks on the record and the header above do not.
    QTRY_COMPARE(m_service.paths().last(), QStringLiteral("/api/v1/user/logout"));
    QCOMPARE(m_service.server().requests.last().method, QByteArray("DELETE"));
    // The shared header is already blank at this point, yet the request still bears the token, so
    // clearing the header must not strip it from a logout request already made.
    QCOMPARE(m_service.server().requests.last().header("Authorization"), QByteArray("Bearer t-1"));
    // The user id may be unreadable, blank or still the old one; each of these passes. What has to
    // be gone is the token, which is checked next.
    QVERIFY(!stored.fromStoredText(SettingsUtil::userInfo()) || stored.userInfo.userId.isEmpty() ||
            stored.userInfo.userId == QStringLiteral("u-100"));
    // A fresh context, because a read that fails would leave the old token in the one used above,
    // and the check would then look at stale fields.
    UserContext afterwards;
    afterwards.fromStoredText(SettingsUtil::userInfo());
    QVERIFY(afterwards.userInfo.authorization.isEmpty());
}

void tst_UserRightsCenter::failedSignInChangesNothing()
{
    pointAtFakes();
    UserRightsCenter center;
    QSignalSpy announced(&center, &UserRightsCenter::loginStateChange);
    m_browser->mode = FakeBrowser::WrongState;
    // sendOauthToken also marks the end of a failed sign-in, so it can be waited for here. The spy
    // is made before the sign-in starts so that a quick answer is not missed.
    QSignalSpy ended(Tidewell::Tidewell::instance(), &Tidewell::Tidewell::sendOauthToken);
    center.getLoginPop(QPoint());
    QVERIFY(ended.wait());
    // Runs slots that may still be queued behind the signal. Without it, the checks that nothing
    // changed could pass just because the centre had not reacted yet.
    QCoreApplication::processEvents();
    QVERIFY(!center.isLogin());
    QCOMPARE(announced.size(), 0);
    QVERIFY(!accountPaths().contains(QStringLiteral("/api/v1/user/info")));
}

// The setup column picks the surroundings: "none" writes no settings, "fakes" uses the normal
// service, "500" makes its token address fail, and "stranger" uses a service with its own
// certificate. The messages are compared as beginnings, so a row may leave out how the sentence
// goes on. Rows whose failure lies with the service let the browser approve.
void tst_UserRightsCenter::signInFailureSaysWhy_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("browser");
    QTest::addColumn<QString>("message");
    QTest::newRow("no account service") << "none" << int(FakeBrowser::Approve)
                                        << "No account service is set up for this copy of Corvandell PDF.";
    QTest::newRow("forged state") << "fakes" << int(FakeBrowser::WrongState)
                                  << "The sign-in failed: the browser's answer did not belong to this sign-in";
    QTest::newRow("refused in the browser")
        << "fakes" << int(FakeBrowser::Deny) << "The sign-in failed: it was refused or cancelled";
    QTest::newRow("untrusted certificate") << "stranger" << int(FakeBrowser::Approve)
                                           << "The sign-in failed: the account service's certificate is not trusted.";
    QTest::newRow("token service fails") << "500" << int(FakeBrowser::Approve)
                                         << "The sign-in failed: the account service answered with error 500.";
}

// Every sign-in that ends without an account says what failed, in a box and in signInFailed.
void tst_UserRightsCenter::signInFailureSaysWhy()
{
    QFETCH(QString, setup);
    QFETCH(int, browser);
    // A service whose certificate no trusted authority signed.
    const std::unique_ptr<fakes::TestTls> stranger = fakes::TestTls::create();
    QVERIFY(stranger);
    // Declared before its browser and before the guard below, so that it is still alive when the
    // guard takes that browser down.
    FakeAccountService tlsService;
    std::unique_ptr<FakeBrowser> tlsBrowser;
    // The browser of the other rows comes back however this row ends.
    const auto restoreBrowser = qScopeGuard([this, &tlsBrowser] {
        // The two browsers do not exist side by side: each is reset before the other is made, here
        // and in the "stranger" branch. If that branch fails before it takes m_browser away, the
        // guard finds it in place and leaves it.
        tlsBrowser.reset();
        if (!m_browser)
            m_browser = std::make_unique<FakeBrowser>(&m_service);
    });
    if (setup == QLatin1String("stranger")) {
        QVERIFY(tlsService.start(true, stranger->certificate, stranger->key));
        m_browser.reset();
        tlsBrowser = std::make_unique<FakeBrowser>(&tlsService);
        tlsBrowser->mode = FakeBrowser::Mode(browser);
        // The values reach the file at the latest when this object is destroyed at the end of the
        // branch, which is before the centre is built.
        QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Services/AccountUrl"), tlsService.baseUrl());
        settings.setValue(QStringLiteral("Services/AccountClientId"), tlsService.clientId);
    } else if (setup != QLatin1String("none")) {
        pointAtFakes();
        if (setup == QLatin1String("500"))
            m_service.setCue(QStringLiteral("/oauth/token"), FakeAccountService::Status500);
        m_browser->mode = FakeBrowser::Mode(browser);
    }
    UserRightsCenter center;
    QSignalSpy failed(&center, &UserRightsCenter::signInFailed);
    center.getLoginPop(QPoint());
    QTRY_COMPARE(failed.size(), 1);
    QFETCH(QString, message);
    QVERIFY2(failed.first().first().toString().startsWith(message), qPrintable(failed.first().first().toString()));
    QVERIFY(!center.isLogin());
    bool shown = false;
    // The box is a top-level window of its own, so it is looked up by object name among the
    // visible ones. It is closed as well, since a notice left open would still be on screen during
    // the next rows.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == QLatin1String("serviceNotice")) {
            shown = true;
            widget->close();
        }
    }
    QVERIFY(shown);
}

// Crosses three answers that carry a user id with three unusable ids, giving nine rows with names
// such as "renewal, dot-dot".
void tst_UserRightsCenter::unusableUserIdRefused_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("userId");
    const QString climbing = QStringLiteral("../../../../home/.config");
    for (const QString &answer : {QStringLiteral("sign-in"), QStringLiteral("user data"), QStringLiteral("renewal")}) {
        QTest::newRow(qPrintable(answer + QStringLiteral(", climbing"))) << answer << climbing;
        QTest::newRow(qPrintable(answer + QStringLiteral(", absolute"))) << answer << QStringLiteral("/tmp");
        QTest::newRow(qPrintable(answer + QStringLiteral(", dot-dot"))) << answer << QStringLiteral("..");
    }
}

// The user id names the workspace folder of every cloud path: an answer with one that is no plain id changes
// nothing and is logged.
void tst_UserRightsCenter::unusableUserIdRefused()
{
    QFETCH(QString, answer);
    QFETCH(QString, userId);
    pointAtFakes();
    UserRightsCenter center;
    // Copies of the service's answers, put back once the changed ones have been used. m_service
    // outlives this row, and init() does not assign these fields.
    const QJsonObject signInData = m_service.signInData;
    const QJsonObject userData = m_service.userData;
    // Announces the expected warning in advance. Qt Test also fails the test if the warning does
    // not appear, so this line checks that the refusal is logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unusable user id")));
    if (answer == QLatin1String("sign-in")) {
        m_service.signInData.insert(QStringLiteral("user_id"), userId);
        QSignalSpy announced(&center, &UserRightsCenter::loginStateChange);
        QSignalSpy ended(Tidewell::Tidewell::instance(), &Tidewell::Tidewell::sendOauthToken);
        m_browser->mode = FakeBrowser::Approve;
        center.getLoginPop(QPoint());
        QVERIFY(ended.wait());
        QCoreApplication::processEvents();
        // Restored before the checks, because a failing check returns from the function at once
        // and would leave the unusable id to later tests.
        m_service.signInData = signInData;
        QVERIFY(!center.isLogin());
        QCOMPARE(announced.size(), 0);
        QVERIFY(center.userContext()->userInfo.authorization.isEmpty());
        QVERIFY(!accountPaths().contains(QStringLiteral("/api/v1/user/info")));
        UserContext stored;
        QVERIFY(!stored.fromStoredText(SettingsUtil::userInfo()) || stored.userInfo.userId.isEmpty());
        // The user is told why, in a box that would hold back the next tests' windows until closed.
        const QStringList notices = testsupport::takeServiceNotices();
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().startsWith(QStringLiteral("The sign-in failed")), qPrintable(notices.first()));
        return;
    }
    // The other two answers need a signed-in account whose good values must survive them.
    signIn(center);
    if (answer == QLatin1String("user data")) {
        m_service.userData.insert(QStringLiteral("user_id"), userId);
        m_service.userData.insert(QStringLiteral("email"), QStringLiteral("other@example.org"));
        center.userDataRenewal(1);
    } else {
        m_service.signInData.insert(QStringLiteral("user_id"), userId);
        m_service.signInData.insert(QStringLiteral("authorization"), QStringLiteral("Bearer t-2"));
        // One hour left is inside the two days in which a token is renewed; with a later expiry,
        // userTokenRenewal() would send nothing and there would be no answer to refuse.
        center.userContext()->userInfo.authExpired = QDateTime::currentDateTime().addSecs(3600);
        center.userTokenRenewal();
    }
    waitForAnswers(1);
    m_service.signInData = signInData;
    m_service.userData = userData;
    QVERIFY(center.isLogin());
    QCOMPARE(center.userContext()->userInfo.userId, QStringLiteral("u-100"));
    QCOMPARE(center.userContext()->userInfo.email, QStringLiteral("kim@example.org"));
    QCOMPARE(center.userContext()->userInfo.authorization, QStringLiteral("Bearer t-1"));
    UserContext stored;
    QVERIFY(stored.fromStoredText(SettingsUtil::userInfo()));
    QCOMPARE(stored.userInfo.userId, QStringLiteral("u-100"));
}

// Lifetimes are in seconds relative to now: -60 ran out a minute ago, 10 * 3600 is ten hours and
// so within the 48-hour renewal limit, and 30 * 24 * 3600 is far beyond it. The expected requests
// are listed in alphabetical order, because the test sorts what it received.
void tst_UserRightsCenter::restoredToken_data()
{
    QTest::addColumn<qint64>("expiresIn");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QStringList>("requests");
    QTest::newRow("expired") << qint64(-60) << false << QStringList();
    QTest::newRow("valid, renewed within two days")
        << qint64(10 * 3600) << true
        << QStringList({QStringLiteral("/api/v1/user/info"), QStringLiteral("/api/v1/user/renewal")});
    QTest::newRow("valid for long") << qint64(30 * 24 * 3600) << true
                                    << QStringList({QStringLiteral("/api/v1/user/info")});
}

// Acts out a restart: one centre stores a record with the row's expiry, and a second one reads it
// in its constructor. An expired token must leave the centre signed out with no account request
// sent.
void tst_UserRightsCenter::restoredToken()
{
    QFETCH(qint64, expiresIn);
    QFETCH(bool, signedIn);
    QFETCH(QStringList, requests);
    pointAtFakes();
    {
        UserRightsCenter first;
        first.userContext()->userInfo.userId = QStringLiteral("u-100");
        first.userContext()->userInfo.authorization = QStringLiteral("Bearer old");
        first.userContext()->userInfo.authExpired =
            QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + expiresIn);
        first.saveUserContext();
    }
    // The first centre's own local-config request has to arrive before the list is cleared;
    // arriving later, it would be counted among the second centre's requests.
    QTRY_VERIFY(m_service.paths().contains(QStringLiteral("/api/v1/user/local-config")));
    m_service.server().requests.clear();
    UserRightsCenter center;
    QSignalSpy announced(&center, &UserRightsCenter::loginStateChange);
    QCOMPARE(center.isLogin(), signedIn);
    QCOMPARE(Singleton<RequestResource>::instance()->commonRawHeaders().value(QStringLiteral("Authorization")),
             signedIn ? QStringLiteral("Bearer old") : QString());
    if (signedIn) {
        // Its data arrive and the windows hear of the sign-in.
        QTRY_COMPARE(announced.size(), 1);
        QTRY_COMPARE(accountPaths().size(), requests.size());
    } else {
        // A marker request queued after the moment a valid token would have been renewed.
        QTimer::singleShot(150, &center, [&center] { center.getLocalConfig(); });
        // Two: the second centre's own request at start and the marker sent after 150 ms. Once
        // both are in, an empty list of account requests means that no renewal went out, rather
        // than that none had gone out yet.
        QTRY_COMPARE(m_service.paths().count(QStringLiteral("/api/v1/user/local-config")), 2);
    }
    // Both go out urgently; their order is the queue's.
    QStringList paths = accountPaths();
    paths.sort();
    QCOMPARE(paths, requests);
}

// The announced column lists what is heard after the delayed read has been asked for. A stored
// account that has expired is announced as a sign-out. For "signed in meanwhile" the list is
// empty: saveLoginData() announces nothing by itself, and the stored account must not be announced
// over it.
void tst_UserRightsCenter::restoredLater_data()
{
    QTest::addColumn<qint64>("expiresIn");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QList<bool>>("announced");
    const qint64 month = 30 * 24 * 3600;
    QTest::newRow("valid") << month << ""
                           << "u-100"
                           << "Bearer old" << QList<bool>{true};
    QTest::newRow("expired") << qint64(-60) << ""
                             << ""
                             << "" << QList<bool>{false};
    QTest::newRow("signed in meanwhile") << month << "sign-in"
                                         << "u-200"
                                         << "Bearer new" << QList<bool>{};
    QTest::newRow("signed out meanwhile") << month << "sign-out"
                                          << ""
                                          << "" << QList<bool>{false};
}

// Made with the read left for later, the centre starts signed out and takes the stored account only when asked;
// anything the user did in between is newer than what was stored.
void tst_UserRightsCenter::restoredLater()
{
    QFETCH(qint64, expiresIn);
    QFETCH(QString, meanwhile);
    {
        UserRightsCenter first;
        first.userContext()->userInfo.userId = QStringLiteral("u-100");
        first.userContext()->userInfo.authorization = QStringLiteral("Bearer old");
        first.userContext()->userInfo.authExpired =
            QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + expiresIn);
        first.saveUserContext();
    }
    // Blanked again so that "Bearer old" in the header can only come from the delayed read.
    Singleton<RequestResource>::instance()->addRawHeaders({{QStringLiteral("Authorization"), QString()}});
    // The setting is static and applies to centres built while it is on. It is switched back
    // directly after the construction, so that centres in later tests read their account at once.
    UserRightsCenter::setRestoreLater(true);
    UserRightsCenter center;
    UserRightsCenter::setRestoreLater(false);
    QSignalSpy announced(&center, &UserRightsCenter::loginStateChange);
    QVERIFY(!center.isLogin());
    QVERIFY(!center.storedAccountRead());

    center.restoreStoredAccount();
    // Counted after the restore was asked for and before the user acts, so that the list below
    // holds what followed from this moment on.
    const qsizetype before = announced.size();
    if (meanwhile == QLatin1String("sign-in"))
        center.saveLoginData(QJsonObject{{"user_id", "u-200"}, {"authorization", "Bearer new"}});
    else if (meanwhile == QLatin1String("sign-out"))
        center.userLogout();
    // The read finishes in the event loop, which leaves room for the sign-in or sign-out above to
    // come first.
    QTRY_VERIFY(center.storedAccountRead());
    QTEST(center.userContext()->userInfo.userId, "userId");
    QTEST(Singleton<RequestResource>::instance()->commonRawHeaders().value(QStringLiteral("Authorization")), "header");
    QList<bool> heard;
    for (qsizetype i = before; i < announced.size(); ++i)
        heard << announced.at(i).at(0).toBool();
    QTEST(heard, "announced");
    // Once only.
    center.restoreStoredAccount();
    QCoreApplication::processEvents();
    // The second call must add nothing. In the "valid" row, where one announcement was heard, the
    // total stays at the earlier count plus one.
    QCOMPARE(announced.size(), before + heard.size());
}

// The rows lie on both sides of the two-day limit: 48 hours still renews, 50 hours does not. Time
// passes between setting the expiry and checking it, so the 48-hour row has at most 172800 seconds
// left, while the other keeps two hours of margin.
void tst_UserRightsCenter::tokenRenewalRule_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<qint64>("expiresIn");
    QTest::addColumn<bool>("sent");
    QTest::newRow("50 hours left") << true << qint64(50 * 3600) << false;
    QTest::newRow("48 hours left") << true << qint64(48 * 3600) << true;
    QTest::newRow("signed out") << false << qint64(0) << false;
}

void tst_UserRightsCenter::tokenRenewalRule()
{
    QFETCH(bool, signedIn);
    QFETCH(qint64, expiresIn);
    QFETCH(bool, sent);
    pointAtFakes();
    UserRightsCenter center;
    if (signedIn) {
        signIn(center);
        center.userContext()->userInfo.authExpired =
            QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + expiresIn);
    }
    // Cleared after the sign-in, because the sign-in's own data request would otherwise pass for
    // the marker. The marker is sent when signed out too, so it works in all three rows.
    m_service.server().requests.clear();
    center.userTokenRenewal();
    center.userDataRenewal(0); // a marker behind it in the same queue
    QTRY_VERIFY(m_service.paths().contains(QStringLiteral("/api/v1/user/info")));
    QCOMPARE(m_service.paths().contains(QStringLiteral("/api/v1/user/renewal")), sent);
    if (sent) {
        // The body can be looked at without waiting, since the check above has just found the
        // renewal among the received requests.
        QCOMPARE(m_service.lastBody(QStringLiteral("/api/v1/user/renewal")).value(QStringLiteral("pid")).toString(),
                 QStringLiteral("2804"));
        // The answer's token is stored and sent from then on.
        QTRY_COMPARE(center.userContext()->userInfo.authExpired.toSecsSinceEpoch(),
                     m_service.signInData.value(QStringLiteral("auth_expired")).toInteger());
    }
}

// The test gives the service new values, category 2 and a flow of 2147483648, after the centre has
// loaded 1 and 10737418240. The first row expects the new pair, as numbers sent as text are
// accepted; the other rows expect the old pair because their answer is unusable.
void tst_UserRightsCenter::dataAnswers_data()
{
    QTest::addColumn<int>("cue");
    QTest::addColumn<int>("category");
    QTest::addColumn<qint64>("totalFlow");
    QTest::newRow("digit text") << int(FakeAccountService::DigitText) << 2 << 2147483648LL;
    QTest::newRow("server error") << int(FakeAccountService::Status500) << 1 << 10737418240LL;
    QTest::newRow("connection dropped") << int(FakeAccountService::Drop) << 1 << 10737418240LL;
    QTest::newRow("not an object") << int(FakeAccountService::NotObject) << 1 << 10737418240LL;
    QTest::newRow("no data") << int(FakeAccountService::NoData) << 1 << 10737418240LL;
    QTest::newRow("maintenance") << int(FakeAccountService::Maintenance) << 1 << 10737418240LL;
}

void tst_UserRightsCenter::dataAnswers()
{
    QFETCH(int, cue);
    pointAtFakes();
    UserRightsCenter center;
    signIn(center);
    // Changed after the sign-in, so that the centre already holds the old values and a kept value
    // can be told from a new one.
    m_service.userData.insert(QStringLiteral("category"), 2);
    m_service.userData.insert(QStringLiteral("total_flow"), 2147483648LL);
    m_service.setCue(QStringLiteral("/api/v1/user/info"), FakeAccountService::Cue(cue));
    center.userDataRenewal(1);
    waitForAnswers(1);
    // Takes the default data from a temporary service that is not started, before the checks can
    // return early.
    m_service.userData = FakeAccountService().userData;
    // A failed answer loses nothing: still signed in with the data of before.
    QVERIFY(center.isLogin());
    QCOMPARE(center.userContext()->userInfo.userId, QStringLiteral("u-100"));
    QTEST(center.userContext()->userInfo.category, "category");
    QTEST(center.userContext()->cloudInfo.totalFlow, "totalFlow");
}

// Sends a renewal and a data request and signs out before the event loop runs again, so both
// answers meet a signed-out centre. Neither may bring back the token, the header or an
// announcement.
void tst_UserRightsCenter::lateAnswersAfterSignOutChangeNothing()
{
    pointAtFakes();
    UserRightsCenter center;
    signIn(center);
    // Puts the token within the two-day limit, so that the renewal is really sent and two answers
    // are due.
    center.userContext()->userInfo.authExpired = QDateTime::currentDateTime().addSecs(3600);
    QSignalSpy announced(&center, &UserRightsCenter::loginStateChange);
    center.userTokenRenewal();
    center.userDataRenewal(1);
    center.userLogout();
    waitForAnswers(2);
    QVERIFY(!center.isLogin());
    QVERIFY(center.userContext()->userInfo.authorization.isEmpty());
    QCOMPARE(announced.size(), 1); // the sign-out only
    QCOMPARE(Singleton<RequestResource>::instance()->commonRawHeaders().value(QStringLiteral("Authorization")),
             QString());
}

void tst_UserRightsCenter::avatar_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("a picture") << QStringLiteral("/avatar.png") << true;
    QTest::newRow("not found") << QStringLiteral("/missing.png") << false;
}

// The address is placed in the service's data before the sign-in, so the download belongs to the
// sign-in itself and the announcement waits for its end.
void tst_UserRightsCenter::avatar()
{
    QFETCH(QString, path);
    QFETCH(bool, loaded);
    pointAtFakes();
    m_service.userData.insert(QStringLiteral("avatar"), m_service.avatarBaseUrl() + path);
    UserRightsCenter center;
    QSignalSpy announced(&center, &UserRightsCenter::loginStateChange);
    signIn(center);
    // Announced once, after the download, whether it brought a picture or not.
    QCOMPARE(announced.size(), 1);
    // A reference to the host's live list, not a copy, so the last count in this test also sees
    // downloads made after this line.
    const QList<fakes::HttpRequest> &downloads = m_service.avatarHost().requests;
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.last().path(), path);
    QCOMPARE(!center.avatarPixmap().isNull(), loaded);
    // The avatar host is not the account service: it gets no account token.
    QVERIFY(downloads.last().header("Authorization").isEmpty());
    // Later data answers do not download a picture they have again.
    center.userDataRenewal(1);
    waitForAnswers(1);
    // A picture that loaded is kept, so the count stays at 1. One that was not found is asked for
    // again with the next data answer, which makes 2.
    QTRY_COMPARE(downloads.size(), loaded ? 1 : 2);
    m_service.userData = FakeAccountService().userData;
}

// Error 600013 opens a modal box, and loginException() does not return until the box is closed.
// Timers running inside that box deliver the second error and later close it. One box, one
// sign-out and one sign-in window must be the result of both errors.
void tst_UserRightsCenter::passwordChangedTwice()
{
    pointAtFakes();
    UserRightsCenter center;
    signIn(center);
    QSignalSpy announced(&center, &UserRightsCenter::loginStateChange);
    m_browser->opened.clear();
    int boxes = 0;
    QTimer closer;
    // Each tick closes the modal box it finds and counts it, so a second box opened by the second
    // error would raise the count to 2.
    connect(&closer, &QTimer::timeout, this, [&boxes] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            ++boxes;
            modal->close();
        }
    });
    // The second error arrives while the first one's box is open.
    QTimer::singleShot(0, this, [&center] { center.loginException(600013); });
    // Closing starts after 50 ms, well behind the second error's 0 ms timer, so that the box is
    // still open when that error arrives.
    QTimer::singleShot(50, &closer, [&closer] { closer.start(10); });
    center.loginException(600013);
    QCOMPARE(boxes, 1);
    QVERIFY(!center.isLogin());
    QCOMPARE(announced.size(), 1);
    QCOMPARE(m_browser->opened.size(), 1); // one sign-in window
    QCOMPARE(m_browser->opened.at(0).path(), QStringLiteral("/oauth/authorize"));
}

// The signOuts column also serves as the expected number of sign-in windows, as each forced
// sign-out opens one. Three errors in a row still give 1, and an error met while signed out gives
// 0.
void tst_UserRightsCenter::accountErrors_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("signOuts");
    QTest::newRow("token refused while signed in") << true << 1 << 1;
    QTest::newRow("a burst signs out once") << true << 3 << 1;
    QTest::newRow("while signed out") << false << 1 << 0;
}

void tst_UserRightsCenter::accountErrors()
{
    QFETCH(bool, signedIn);
    QFETCH(int, count);
    QFETCH(int, signOuts);
    pointAtFakes();
    UserRightsCenter center;
    if (signedIn)
        signIn(center);
    // The page opened by signIn() is dropped, so that the count below covers the windows opened by
    // the errors.
    m_browser->opened.clear();
    QSignalSpy announced(&center, &UserRightsCenter::loginStateChange);
    for (int i = 0; i < count; ++i)
        center.loginException(600010);
    QVERIFY(QApplication::activeModalWidget() == nullptr); // no box for a refused token
    QCOMPARE(announced.size(), signOuts);
    QVERIFY(!center.isLogin());
    // No error may remain counted after the burst, whether it led to a sign-out or was ignored.
    QCOMPARE(center.exceptionCount(), 0);
    QCOMPARE(m_browser->opened.size(), signOuts);
}

void tst_UserRightsCenter::refusedAgainRightAfterSignIn_data()
{
    QTest::addColumn<bool>("dataArrived");
    QTest::newRow("before its data arrived") << false;
    QTest::newRow("after it was announced") << true;
}

// A refused token opens the sign-in window; the new sign-in's token is refused again within the five seconds that
// allow no second forced sign-out.
void tst_UserRightsCenter::refusedAgainRightAfterSignIn()
{
    QFETCH(bool, dataArrived);
    pointAtFakes();
    UserRightsCenter center;
    signIn(center);
    // Set after the first sign-in, so that it holds back the data of the second one. The centre
    // then has a token, and isLogin() is true, but loginState() is not, because the account has
    // not been announced.
    if (!dataArrived)
        m_service.setCue(QStringLiteral("/api/v1/user/info"), FakeAccountService::Stall);
    m_browser->opened.clear();
    m_browser->mode = FakeBrowser::Approve;
    center.loginException(600010);
    QCOMPARE(m_browser->opened.size(), 1);
    // Approved by the browser, the window opened by the refusal signs in again without any further
    // call from the test.
    QTRY_VERIFY(center.isLogin());
    if (dataArrived)
        QTRY_VERIFY(center.loginState());
    m_browser->mode = FakeBrowser::Ignore;

    center.loginException(600010);
    QCOMPARE(m_browser->opened.size(), 1); // no second sign-in window so soon
    // Shown as signed out exactly when it is signed out, and the stored sign-in agrees.
    QCOMPARE(center.isLogin(), center.loginState());
    // With its data announced, the new sign-in survives the second refusal. Without them it is
    // undone, and the stored token and the header must be gone as well, as the checks below
    // confirm.
    QCOMPARE(center.isLogin(), dataArrived);
    UserContext stored;
    stored.fromStoredText(SettingsUtil::userInfo());
    QCOMPARE(stored.userInfo.authorization.isEmpty(), !dataArrived);
    QCOMPARE(Singleton<RequestResource>::instance()->commonRawHeaders().value(QStringLiteral("Authorization")).isEmpty(),
             !dataArrived);
    if (!dataArrived) {
        center.getLoginPop(QPoint(1000, 40)); // the Login button
        // The first window came from the refusal and the second from the button, so the short ban
        // on forced sign-outs does not keep the user from signing in by hand.
        QCOMPARE(m_browser->opened.size(), 2);
        QCOMPARE(m_browser->opened.at(1).path(), QStringLiteral("/oauth/authorize"));
    }
}

// Category 0 is this table's mark for "do not sign in"; the other numbers are given to the service
// as the account's category. Category 3 gets the sign-in window although it is signed in, while 1
// and 2 get the popup, provided there is a point to show it at.
void tst_UserRightsCenter::loginPop_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("signInWindow");
    QTest::addColumn<bool>("popupShown");
    QTest::newRow("signed out") << 0 << QPoint(1000, 40) << true << false;
    QTest::newRow("guest account") << 3 << QPoint(1000, 40) << true << false;
    QTest::newRow("registered, at a button") << 1 << QPoint(1000, 40) << false << true;
    QTest::newRow("registered, no point") << 2 << QPoint() << false << false;
}

void tst_UserRightsCenter::loginPop()
{
    QFETCH(int, category);
    QFETCH(QPoint, at);
    pointAtFakes();
    UserRightsCenter center;
    if (category != 0) {
        // The category has to be in the service's data before the sign-in, since the centre learns
        // it from the data answer.
        m_service.userData.insert(QStringLiteral("category"), category);
        signIn(center);
        m_service.userData = FakeAccountService().userData;
    }
    m_browser->opened.clear();
    m_service.server().requests.clear();
    center.getLoginPop(at);
    QTEST(!m_browser->opened.isEmpty(), "signInWindow");
    if (category != 0) {
        // Signed in of any kind: fresh data are asked for, without a sync.
        QTRY_VERIFY(m_service.paths().contains(QStringLiteral("/api/v1/user/info")));
        QCOMPARE(m_service.lastBody(QStringLiteral("/api/v1/user/info")).value(QStringLiteral("sync")).toInt(), 0);
    }
    QFETCH(bool, popupShown);
    if (category != 0 && category != 3) {
        const QSharedPointer<UserCenterWidget> popup = center.getUserWidget();
        // The popup's right edge lies at the point's x and its top 3 below the point's y. At
        // (1000, 40), a popup 300 wide would stand at (700, 43). A null point leaves it hidden.
        QCOMPARE(popup->isVisible(), popupShown);
        if (popupShown)
            QCOMPARE(popup->pos(), QPoint(1000 - popup->width(), 43));
        popup->close();
    }
}

// A host of QString() is null and keeps the address written by pointAtFakes(), whereas
// QStringLiteral("") is empty but not null and overwrites it with nothing. The expected page also
// depends on the environment: /cloud/home in production, /home on the test services.
void tst_UserRightsCenter::cloudHome_data()
{
    QTest::addColumn<bool>("test");
    QTest::addColumn<QString>("host"); // the environment's cloud home setting; null: as pointAtFakes sets it
    QTest::addColumn<QString>("expected"); // the address opened, or else the start of the notice shown
    QTest::newRow("production") << false << QString() << QStringLiteral("https://www.example.org/cloud/home");
    QTest::newRow("test services") << true << QString() << QStringLiteral("https://cloud-test.example.org/home");
    const QString notSetUp =
        QStringLiteral("No cloud home page is set up for this copy of Corvandell PDF. To use one, set ");
    QTest::newRow("production, not set up") << false << QStringLiteral("") << notSetUp + QStringLiteral("CloudHomeUrl");
    QTest::newRow("test services, not set up")
        << true << QStringLiteral("") << notSetUp + QStringLiteral("CloudHomeTestUrl");
    QTest::newRow("plain http") << false << QStringLiteral("http://www.example.org")
                                << QStringLiteral("The service address in CloudHomeUrl");
}

void tst_UserRightsCenter::cloudHome()
{
    QFETCH(bool, test);
    QFETCH(QString, host);
    QFETCH(QString, expected);
    pointAtFakes();
    // Tests for null, not for empty: with isEmpty() the "not set up" rows would keep a working
    // address and open a page.
    if (!host.isNull()) {
        const QString key =
            test ? QStringLiteral("Services/CloudHomeTestUrl") : QStringLiteral("Services/CloudHomeUrl");
        // The temporary object writes the value out when it is destroyed at the end of this
        // statement, before the centre is made.
        QSettings(SettingsUtil::settingsFilePath(), QSettings::IniFormat).setValue(key, host);
    }
    // The service notices on show, closed.
    const auto takeNotices = testsupport::takeServiceNotices;
    // Clears away notices that are still open from earlier, so that those found below come from
    // this centre.
    takeNotices();
    UserRightsCenter center;
    center.goCloudHome();
    // Signed out: nothing opens and nothing is said.
    QVERIFY(m_browser->opened.isEmpty());
    QVERIFY(takeNotices().isEmpty());
    signIn(center);
    m_browser->opened.clear();
    takeNotices();
    // Switched after the sign-in, so that the environment affects the cloud home call and not the
    // way the account was signed in.
    Singleton<RequestResource>::instance()->setIsTestEnvironment(test);
    center.goCloudHome();
    const QStringList notices = takeNotices();
    if (!expected.startsWith(QLatin1String("https://"))) {
        // Nothing opens, and the user is told which setting would set it up.
        QVERIFY(m_browser->opened.isEmpty());
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().startsWith(expected), qPrintable(notices.first()));
        return;
    }
    QVERIFY(notices.isEmpty());
    QCOMPARE(m_browser->opened.size(), 1);
    // No token in what the desktop gets: it would be on the browser's command line and in its history.
    QTEST(m_browser->opened.at(0).toString(QUrl::FullyEncoded), "expected");
    const QString opened = m_browser->opened.at(0).toString(QUrl::FullyEncoded);
    // section() takes the part after the last space, so "Bearer t-1" is searched for as "t-1".
    // Searching for the whole header value would miss a token passed on without its prefix.
    for (const QString &secret : {center.userContext()->userInfo.accountToken,
                                  center.userContext()->userInfo.authorization.section(QLatin1Char(' '), -1)})
        QVERIFY2(!opened.contains(secret), qPrintable(secret));
}

// The radius used is 16, so the result fits into 32 by 32. A 400 by 200 picture keeps its
// proportions, becomes 32 by 16 and is not cut to a circle; a null picture stays null.
void tst_UserRightsCenter::pixmapToRound_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("result");
    QTest::addColumn<bool>("masked");
    QTest::newRow("square") << QSize(400, 400) << QSize(32, 32) << true;
    QTest::newRow("not square") << QSize(400, 200) << QSize(32, 16) << false;
    QTest::newRow("null") << QSize() << QSize() << false;
}

void tst_UserRightsCenter::pixmapToRound()
{
    QFETCH(QSize, source);
    QPixmap image;
    // An invalid size leaves the pixmap null, which is the input for the last row. The others are
    // filled with an opaque colour, so that transparency in the result can come from the rounding
    // alone.
    if (source.isValid()) {
        image = QPixmap(source);
        image.fill(Qt::blue);
    }
    const QPixmap round = UserRightsCenter::PixmapToRound(image, 16);
    QCOMPARE(round.isNull(), !source.isValid());
    if (!round.isNull())
        QTEST(round.size(), "result");
    QFETCH(bool, masked);
    if (masked) {
        const QImage pixels = round.toImage();
        QCOMPARE(qAlpha(pixels.pixel(0, 0)), 0); // a corner is cut away
        // The middle of the 32 by 32 picture lies inside the circle and must stay opaque, while
        // pixel (0, 0) is about 22 away from the middle and thus outside the radius of 16.
        QCOMPARE(qAlpha(pixels.pixel(16, 16)), 255);
    } else if (!round.isNull()) {
        // Without the mask even the corner stays opaque, which tells the scaled picture from a
        // rounded one.
        QCOMPARE(qAlpha(round.toImage().pixel(0, 0)), 255);
    }
}

// The generated .moc is included below because the Q_OBJECT class is declared in this source file
// and not in a header; without it, the class's meta-object code would not be linked.
VYX_TEST_MAIN(tst_UserRightsCenter)
#include "tst_userrightscenter.moc"
