/*
 * Runs the updater against two local TLS servers, one answering update queries and one serving the
 * package, and checks what it asks, which offers it takes and what it tells the user. Tests set
 * the answer body and status first, then start a check through the shared CheckUpdate singleton,
 * and wait on the count of recorded requests or on what a timer-driven dialog helper has seen. The
 * singleton, settings file and preferences outlive each test, so a test that changes them relies
 * on the per-row reset or puts them back itself.
 */
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "fakes/fakeobjectstore.h"
#include "fakes/testtls.h"
#include "services/network/requestmanager.h"
#include "services/update/checkupdate.h"
#include "services/update/updatewidget.h"
#include "support/testmain.h"
#include "widgets/messagedialog.h"

#include "support/ed25519key.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using fakes::FakeHttpServer;
using fakes::HttpRequest;
using fakes::HttpResponse;

using TestKey = testsupport::Ed25519Key;

namespace {

// Written to the settings for the updater and used again here to work out the expected verify
// digest, so both sides must use this one constant.
const QString kSigningText = QStringLiteral("sixteen-chars-01");

// Answers the dialogs as they appear: "Update Now" or close for the offer, OK for message boxes.
struct DialogDriver
{
    bool acceptOffer = true;
    int offers = 0;
    // Keeps its value after the offer has gone, so a test can check it at the end.
    bool laterVisible = false;
    QStringList messages;
    QTimer timer;

    // The lambda captures this, so a driver has to stay where it was built. It works only while an
    // event loop runs, which the QTRY macros provide.
    DialogDriver()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Polling is used because the dialogs are created inside the updater, and a test gets
            // no pointer to them.
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (!widget->isVisible())
                    continue;
                if (auto *offer = qobject_cast<UpdateWidget *>(widget); offer && !offer->property("seen").toBool()) {
                    // An answered dialog can still be visible at the next tick, 5 ms later. The
                    // mark, set before the answer, keeps it from being counted or clicked twice,
                    // even if answering it runs a nested event loop.
                    offer->setProperty("seen", true);
                    ++offers;
                    // Read before the offer is answered, since the answer may close it.
                    // isVisibleTo tells whether the button itself was hidden, apart from the state
                    // of the window.
                    laterVisible = offer->laterButton()->isVisibleTo(offer);
                    acceptOffer ? offer->updateButton()->click() : Q_EMIT offer->closeDialog(0);
                } else if (auto *box = qobject_cast<MessageDialog *>(widget); box && !box->property("seen").toBool()) {
                    box->setProperty("seen", true);
                    messages.append(box->tipLabel()->text());
                    Q_EMIT box->closeDialog(2);
                }
            }
        });
        timer.start(5);
    }
};

} // namespace

class tst_CheckUpdate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void querySignedAndOrdered();
    void offers_data();
    void offers();
    void reminderRule_data();
    void reminderRule();
    void manualOutcomes_data();
    void manualOutcomes();
    void closeStopsAutomaticCheck();
    void notSetUp_data();
    void notSetUp();
    void signedPackageIsInstalled_data();
    void signedPackageIsInstalled();

private:
    QByteArray offer(const QByteArray &package, const QString &url, int type = 0, bool sign = true,
                     const QString &version = QStringLiteral("2.0.0"), int signedType = -1) const;

    // One key for the whole run: offer() signs with it and its public half is given to the
    // updater, so a signature counts as valid only while both use this object.
    TestKey m_key;
    // Declared ahead of the servers that use its certificate, so it is destroyed after them.
    std::unique_ptr<fakes::TestTls> m_tls;
    FakeHttpServer m_service;
    fakes::FakeObjectStore m_store;
    // Read by the server's handler when a request is handled, not when the check is started.
    // init() leaves it alone, so each test that sends a query sets it.
    QByteArray m_answer;
    int m_answerStatus = 200;
    QTemporaryDir m_dir;
};

// Builds the state all tests share. Test mode has to come first: the next line deletes the whole
// application data folder, which would otherwise be the user's real one.
void tst_CheckUpdate::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    m_tls = fakes::TestTls::create();
    QVERIFY(m_tls);
    m_tls->trust();
    m_service.setTls(m_tls->certificate, m_tls->key);
    // Captures the fixture rather than a fixed answer, so changing m_answer or m_answerStatus is
    // enough to change what the next request gets.
    m_service.setHandler([this](const HttpRequest &) {
        HttpResponse response;
        response.status = m_answerStatus;
        response.body = m_answer;
        return response;
    });
    QVERIFY(m_service.start());
    m_store.setTls(m_tls->certificate, m_tls->key);
    QVERIFY(m_store.start());
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Services/UpdateUrl"), m_service.baseUrl() + QStringLiteral("/update"));
    settings.setValue(QStringLiteral("Services/UpdateSigningText"), kSigningText);
    Singleton<CheckUpdate>::instance()->setPublicKey(m_key.publicKey());
}

// Runs before each data row too. With no last reminder date an automatic check is due at once, so
// rows do not depend on what an earlier one stored. Clearing the close callback undoes the refusal
// set by the cancelled-save row.
void tst_CheckUpdate::init()
{
    PreferencesParam preferences = Singleton<PDFClientConfig>::instance()->appCfg()->getPreferences();
    preferences.update.lastTipDate = QDateTime();
    preferences.update.checkDay = 14;
    Singleton<PDFClientConfig>::instance()->appCfg()->setPreferences(preferences);
    m_answerStatus = 200;
    CheckUpdate::setCloseAllTabs({});
}

void tst_CheckUpdate::cleanupTestCase()
{
    QVERIFY(Singleton<RequestManager>::instance()->release());
    Singleton<RequestManager>::destroy();
}

// signedType: the type the signature covers, when it is not the one in the offer (-1: the same).
QByteArray tst_CheckUpdate::offer(const QByteArray &package, const QString &url, int type, bool sign,
                                  const QString &version, int signedType) const
{
    // The hash and size describe the package passed in, not what the store really serves; the
    // tampered row depends on that difference.
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
    QJsonObject body{{"NeedUpdate", 1},
                     {"Version", version},
                     {"Release Date", "Tue, 05 Mar 2024 10:00:00 GMT"},
                     {"What's News", "Faster."},
                     {"DownloadURL", url},
                     {"upgrade_type", type},
                     {"FileSize", QString::number(package.size())},
                     {"MD5", QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex())},
                     {"SHA256", sha}};
    // The signed text is four lines: version, size, SHA-256 in hex and upgrade type, for example
    // 2.0.0, 13, the hash, 0. The order and line breaks must match what the updater verifies. The
    // URL, date, news and MD5 are not part of it, so changing one of those leaves the signature
    // valid.
    if (sign)
        body.insert("Signature",
                    m_key.sign(version.toUtf8() + '\n' + QByteArray::number(package.size()) + '\n' + sha.toLatin1() +
                               '\n' + QByteArray::number(signedType < 0 ? type : signedType)));
    // Compact output has no space after the colons, which the text replacements in offers_data()
    // need in order to match.
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Expects the parameters in alphabetical order and recomputes the digest on its own. The digest
// covers a, lang, pid, platform and v, then the signing text as key; package_type is sent but is
// not in the digested text.
void tst_CheckUpdate::querySignedAndOrdered()
{
    m_answer = "{\"NeedUpdate\":0}";
    const int before = m_service.requests.size();
    Singleton<CheckUpdate>::instance()->checkForUpdate(false);
    QTRY_COMPARE_WITH_TIMEOUT(m_service.requests.size(), before + 1, 10000);
    const HttpRequest request = m_service.requests.last();
    QCOMPARE(request.path(), QStringLiteral("/update"));
    const QList<QByteArray> pairs = request.target.mid(request.target.indexOf('?') + 1).split('&');
    QStringList keys;
    for (const QByteArray &pair : pairs)
        keys.append(QString::fromLatin1(pair.left(pair.indexOf('='))));
    QCOMPARE(keys, (QStringList{"a", "lang", "package_type", "pid", "platform", "v", "verify"}));
    QVERIFY(pairs.contains("platform=linux"));
    const QByteArray verify =
        QCryptographicHash::hash("a=u&lang=en&pid=2804&platform=linux&v=1.1.0&key=" + kSigningText.toLatin1(),
                                 QCryptographicHash::Md5)
            .toHex();
    QVERIFY(pairs.contains("verify=" + verify));
    // The signing text may only enter the digest and must not appear in the address.
    QVERIFY(!request.target.contains(kSigningText.toLatin1()));
}

// Each row changes one thing in an otherwise acceptable offer, so a wrong verdict points at one
// rule. The running version is 1.1.0, as the query test shows. The date column also tells refusals
// apart: a refused offer can still have its date read, while one whose NeedUpdate is not a number
// yields none.
void tst_CheckUpdate::offers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hasUpdate");
    QTest::addColumn<QString>("date");

    const QByteArray package = "package bytes";
    const QString https = QStringLiteral("https://store.example/upgrade.tar.gz");
    QTest::newRow("signed") << offer(package, https) << true << "2024-03-05";
    QTest::newRow("unsigned") << offer(package, https, 0, false) << false << "2024-03-05";
    QTest::newRow("package over http") << offer(package, QStringLiteral("http://127.0.0.1/u.tar.gz")) << false
                                       << "2024-03-05";
    QByteArray textFlag = offer(package, https);
    textFlag.replace("\"NeedUpdate\":1", "\"NeedUpdate\":\"1\"");
    QTest::newRow("NeedUpdate as text") << textFlag << false << "";
    QByteArray numberSize = offer(package, https);
    // The package text is 13 bytes long. The value stays 13 and the signature still fits, so only
    // the JSON type can cause the refusal.
    numberSize.replace("\"FileSize\":\"13\"", "\"FileSize\":13");
    QTest::newRow("FileSize as number") << numberSize << false << "2024-03-05";
    QByteArray otherDate = offer(package, https);
    // The date is outside the signed text, so the offer still counts and only the date comes out
    // empty.
    otherDate.replace("Tue, 05 Mar 2024 10:00:00 GMT", "2024-03-05");
    QTest::newRow("date in another pattern") << otherDate << true << "";
    QTest::newRow("not JSON") << QByteArray("<html>") << false << "";
    QTest::newRow("signed forced") << offer(package, https, 101) << true << "2024-03-05";
    // The body says 101 but the signature covers 0, so an optional update cannot be turned into a
    // forced one without signing again.
    QTest::newRow("made forced after signing") << offer(package, https, 101, true, "2.0.0", 0) << false << "2024-03-05";
    QTest::newRow("older version, signed") << offer(package, https, 0, true, "1.0.9") << false << "2024-03-05";
    QTest::newRow("same version, signed") << offer(package, https, 0, true, "1.1.0") << false << "2024-03-05";
    // A further zero part does not make a version newer.
    QTest::newRow("same version, more parts") << offer(package, https, 0, true, "1.1.0.0") << false << "2024-03-05";
    // Parts compare as whole numbers: 10 is above 1 in the second place.
    QTest::newRow("newer, a part of two digits") << offer(package, https, 0, true, "1.10.0") << true << "2024-03-05";
    QTest::newRow("version with a suffix") << offer(package, https, 0, true, "2.0.0-beta") << false << "2024-03-05";
}

// Calls the parser directly, so no request is sent and no dialog can appear.
void tst_CheckUpdate::offers()
{
    QFETCH(QByteArray, body);
    const NewVersionInfo info = Singleton<CheckUpdate>::instance()->parseOffer(body);
    QTEST(info.hasUpdate, "hasUpdate");
    QTEST(info.releaseDate, "date");
}

void tst_CheckUpdate::reminderRule_data()
{
    QTest::addColumn<int>("daysAgo"); // -1: no date stored
    QTest::addColumn<int>("checkDay");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("verdict");
    QTest::addColumn<bool>("dateMoved");

    QTest::newRow("no date") << -1 << 14 << false << true << true;
    QTest::newRow("3 days, optional") << 3 << 14 << false << false << false;
    QTest::newRow("20 days") << 20 << 14 << false << true << true;
    // An interval of 0 taken literally would make 3 days overdue; the row expects 14 to be used,
    // so no reminder is due.
    QTest::newRow("3 days, interval 0 means 14") << 3 << 0 << false << false << false;
    // The verdict and the stored date are separate results: with force set the date is renewed
    // although the verdict is false.
    QTest::newRow("1 day, forced") << 1 << 14 << true << false << true;
}

void tst_CheckUpdate::reminderRule()
{
    QFETCH(int, daysAgo);
    QFETCH(int, checkDay);
    QFETCH(bool, force);
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    PreferencesParam preferences = config->getPreferences();
    const QDateTime stored = daysAgo < 0 ? QDateTime() : QDateTime::currentDateTime().addDays(-daysAgo);
    preferences.update.lastTipDate = stored;
    preferences.update.checkDay = checkDay;
    config->setPreferences(preferences);
    QTEST(Singleton<CheckUpdate>::instance()->checkUpdateTip(force), "verdict");
    const QDateTime after = config->getPreferences().update.lastTipDate;
    QFETCH(bool, dateMoved);
    // The date counts as moved when there was none before, or when it now lies on today. With 3
    // days ago stored and left alone, daysTo gives 3 and the result is false. A row with 0 days
    // could not tell moved from unmoved, so rows need -1 or at least 1.
    QCOMPARE(after.isValid() && (!stored.isValid() || after.daysTo(QDateTime::currentDateTime()) == 0), dateMoved);
}

void tst_CheckUpdate::manualOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("message");

    QTest::newRow("latest, manual") << 200 << QByteArray("{\"NeedUpdate\":0}") << true
                                    << "The version is already the latest version.";
    QTest::newRow("service fails, manual")
        << 500 << QByteArray() << true << "The network is abnormal. Please check the network and try again.";
    QTest::newRow("unsigned offer, automatic") << 200 << QByteArray("unsigned") << false << "";
    QTest::newRow("service fails, automatic") << 500 << QByteArray() << false << "";
}

// Only checks started by the user report their outcome. For a silent row there is nothing to wait
// for, so a second, manual check serves as the end mark, and its message must be the only one.
void tst_CheckUpdate::manualOutcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, manual);
    m_answerStatus = status;
    // The word "unsigned" in a row is a marker, replaced here by a full offer without a signature
    // that points at the running store.
    m_answer = body == "unsigned" ? offer("x", m_store.baseUrl() + QStringLiteral("/u"), 0, false) : body;
    DialogDriver driver;
    const int before = m_service.requests.size();
    QSignalSpy answered(&m_service, &FakeHttpServer::requestArrived);
    Singleton<CheckUpdate>::instance()->checkForUpdate(manual);
    // The first request has to be recorded before the answer is changed below, or the first check
    // could be given the answer meant for the second.
    QTRY_COMPARE_WITH_TIMEOUT(m_service.requests.size(), before + 1, 10000);
    QFETCH(QString, message);
    if (!message.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(driver.messages, QStringList{message}, 10000);
    } else {
        // The answer is handled once a second check has been answered after it.
        m_answer = "{\"NeedUpdate\":0}";
        m_answerStatus = 200;
        Singleton<CheckUpdate>::instance()->checkForUpdate(true);
        QTRY_COMPARE_WITH_TIMEOUT(driver.messages.size(), 1, 10000);
        QCOMPARE(driver.messages.first(), QStringLiteral("The version is already the latest version."));
    }
    QCOMPARE(driver.offers, 0);
}

// The reminder date is empty here, so a check would be due; only the never-check setting holds the
// automatic one back. One request for two calls shows that the manual check ignores that setting.
void tst_CheckUpdate::closeStopsAutomaticCheck()
{
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    PreferencesParam preferences = config->getPreferences();
    preferences.update.checkDay = PreferencesParam::UpdateParam::kNeverCheck;
    config->setPreferences(preferences);
    m_answer = "{\"NeedUpdate\":0}";
    DialogDriver driver;
    const int before = m_service.requests.size();
    Singleton<CheckUpdate>::instance()->checkForUpdate(false);
    // A check the user starts still asks; by then the automatic one would have been sent first.
    Singleton<CheckUpdate>::instance()->checkForUpdate(true);
    QTRY_COMPARE_WITH_TIMEOUT(driver.messages.size(), 1, 10000);
    QCOMPARE(m_service.requests.size(), before + 1);
}

// The messages are compared by their beginning only, so a row may leave out the rest of the text.
void tst_CheckUpdate::notSetUp_data()
{
    QTest::addColumn<bool>("noService");
    QTest::addColumn<QString>("message");
    QTest::newRow("no update service") << true << "No update service is set up for this copy of Corvandell PDF.";
    QTest::newRow("no update key") << false << "This copy of Corvandell PDF was built without an update key";
}

// A check the user starts says why nothing can be checked, once, and sends nothing: no network error, no Try Again.
void tst_CheckUpdate::notSetUp()
{
    QFETCH(bool, noService);
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    // Kept so the address can be put back, since later tests query the same service through this
    // settings file.
    const QVariant address = settings.value(QStringLiteral("Services/UpdateUrl"));
    std::shared_ptr<CheckUpdate> updater = Singleton<CheckUpdate>::instance();
    if (noService) {
        settings.remove(QStringLiteral("Services/UpdateUrl"));
        settings.sync();
    } else {
        // An empty key stands for a build without one.
        updater->setPublicKey(QByteArray());
    }
    DialogDriver driver;
    const int before = m_service.requests.size();
    updater->checkForUpdate(false);
    updater->checkForUpdate(true);
    // The automatic check says nothing; the one the user started says why, once.
    QTRY_COMPARE_WITH_TIMEOUT(driver.messages.size(), 1, 10000);
    const QString text = driver.messages.first();
    // Put back before the checks below, because a failing QVERIFY2 or QCOMPARE leaves the function
    // at once and later tests would run without a service or key.
    settings.setValue(QStringLiteral("Services/UpdateUrl"), address);
    settings.sync();
    updater->setPublicKey(m_key.publicKey());
    QFETCH(QString, message);
    QVERIFY2(text.startsWith(message), qPrintable(text));
    QCOMPARE(m_service.requests.size(), before);
    QCOMPARE(driver.offers, 0);
}

void tst_CheckUpdate::signedPackageIsInstalled_data()
{
    QTest::addColumn<bool>("tampered");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("keepOpen"); // the user cancels the save question that closing asks
    QTest::newRow("signed package") << false << 0 << false;
    QTest::newRow("forced update") << false << 101 << false;
    QTest::newRow("one byte changed") << true << 0 << false;
    QTest::newRow("save question cancelled") << false << 0 << true;
}

// Follows an accepted offer through download, verification, installer, closing of tabs and
// quitting. The installer, quit and withdraw steps are replaced by recorders, so nothing is
// installed and the test process keeps running.
void tst_CheckUpdate::signedPackageIsInstalled()
{
    QFETCH(bool, tampered);
    QFETCH(int, type);
    QByteArray package(200000, 'p');
    const QString served = m_dir.filePath(QStringLiteral("served.tar.gz"));
    {
        // The offer describes the unchanged package while the store serves this copy. The changed
        // byte keeps the size at 200000, so only the hashes can give it away. The block closes the
        // file, and so flushes it, before the store is told to serve it.
        QByteArray onDisk = package;
        if (tampered)
            onDisk[100] = 'q';
        QFile file(served);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(onDisk);
    }
    m_store.setObject(served, 1);
    // Files left by an earlier row could pass for this row's download, and the tampered row checks
    // that no package file remains.
    QFile::remove(CheckUpdate::upgradeFilePath());
    QFile::remove(CheckUpdate::upgradeConfigPath());
    m_answer = offer(package, m_store.baseUrl() + QStringLiteral("/upgrade.tar.gz"), type);

    std::shared_ptr<CheckUpdate> updater = Singleton<CheckUpdate>::instance();
    QStringList installed;
    int quits = 0;
    updater->setInstaller([&installed](const QString &path) {
        QFile file(path);
        // Three bytes are enough to show that the downloaded file was there and readable when the
        // installer ran; an unreadable file records an empty string, which fails the comparison
        // with "ppp".
        installed.append(file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().left(3)) : QString());
        return 0;
    });
    updater->setQuit([&quits] { ++quits; });
    int withdrawn = 0;
    updater->setWithdraw([&withdrawn] { ++withdrawn; });
    QFETCH(bool, keepOpen);
    if (keepOpen)
        CheckUpdate::setCloseAllTabs([] { return false; });
    DialogDriver driver;
    // An automatic check is enough to bring up the offer, as init() cleared the reminder date; the
    // driver then clicks the update button.
    updater->checkForUpdate(false);
    if (tampered) {
        QTRY_COMPARE_WITH_TIMEOUT(driver.messages, QStringList{QStringLiteral("Upgrade failed.")}, 15000);
        // The installer must not run at all: the changed byte is at index 100, so the recorded
        // first three would look right.
        QVERIFY(installed.isEmpty());
        QCOMPARE(quits, 0);
        QVERIFY(!QFile::exists(CheckUpdate::upgradeFilePath()));
    } else if (keepOpen) {
        QTRY_COMPARE_WITH_TIMEOUT(driver.messages.size(), 1, 15000);
        QVERIFY(driver.messages.first().startsWith(QStringLiteral("The new version was not installed")));
        // The installer has already run when closing the tabs is refused, so the update has to be
        // withdrawn once and the program stays open.
        QCOMPARE(installed, QStringList{QStringLiteral("ppp")});
        QCOMPARE(withdrawn, 1);
        QCOMPARE(quits, 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(quits, 1, 15000);
        QCOMPARE(installed, QStringList{QStringLiteral("ppp")});
        QVERIFY(driver.messages.isEmpty());
        QCOMPARE(withdrawn, 0);
    }
    QCOMPARE(driver.offers, 1);
    // A forced update, type 101, offers no way to postpone it.
    QCOMPARE(driver.laterVisible, type != 101);
    // Waited for rather than checked at once, as the progress dialog may go away only after the
    // event loop has run again.
    QTRY_VERIFY_WITH_TIMEOUT(!updater->progressDialog(), 5000);
}

VYX_TEST_MAIN(tst_CheckUpdate)
#include "tst_checkupdate.moc"
