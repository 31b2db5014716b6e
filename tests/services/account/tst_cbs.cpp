/*
 * Checks where Cbs gets the id that it adds to its links, and which address it opens for each kind
 * of link. Before each test and each data row, init() sets up an empty in-memory keychain, deletes
 * the seed file and writes a valid link service into the settings, so a run starts without an id.
 * The id rows plant one in the keychain or in the seed file and read back what is returned and
 * stored. The link tests catch the opened address in a fake browser, and the last one takes the
 * service away and reads the notice shown instead.
 */
#include "app/pdfcommon.h"
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "fakes/fakeaccountservice.h"
#include "services/account/cbs.h"
#include "services/account/userrightscenter.h"
#include "support/testmain.h"
#include "widgets/messagedialog.h"

#include <keychain/secretstore.h>

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QtTest>

namespace {

// The service name the keychain helper has to ask for to get the shared store, and below it the
// key of the id. With another name the tests would look into a different store and find nothing.
const QString kService = QStringLiteral("com.Corvandell.PDF.keychain");
const QString kAccount = QStringLiteral("RNCLID");

// One in-memory store shared by every store the keychain helper makes.
class SharedStore : public vyxkeychain::SecretStore
{
public:
    explicit SharedStore(vyxkeychain::MemorySecretStore *backing) : m_backing(backing) {}
    vyxkeychain::SecretResult read(const QString &key, QString *value) override { return m_backing->read(key, value); }
    vyxkeychain::SecretResult write(const QString &key, const QString &value) override
    {
        return m_backing->write(key, value);
    }
    vyxkeychain::SecretResult remove(const QString &key) override { return m_backing->remove(key); }

private:
    // Not owned. It points to the store in tst_Cbs::m_keychain, which init() replaces, so a
    // wrapper must not be kept from one test to the next.
    vyxkeychain::MemorySecretStore *m_backing;
};

} // namespace

class tst_Cbs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void clickIdSources_data();
    void clickIdSources();
    void links_data();
    void links();
    void noLinkService();

private:
    // The seed file lies beside the test program, outside the test locations, which is why it is
    // deleted both before and after each test.
    QString seedPath() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/SP.dat"); }

    std::unique_ptr<vyxkeychain::MemorySecretStore> m_keychain;
};

void tst_Cbs::initTestCase()
{
    // Sends QStandardPaths to its test locations before any path is asked for, so the user's own
    // settings are left alone.
    QStandardPaths::setTestModeEnabled(true);
    SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
}

void tst_Cbs::init()
{
    m_keychain = std::make_unique<vyxkeychain::MemorySecretStore>();
    // The helper may ask for a store more than once and owns each one it gets. It is therefore
    // given a thin wrapper each time, while the content stays in m_keychain; the pointer is read
    // at the time of the call.
    PdfCommon::setSecretStoreFactory([this](const QString &service) -> std::unique_ptr<vyxkeychain::SecretStore> {
        // Any other service gets a new, empty store at each request, so nothing written there can
        // pass for the id.
        if (service != kService)
            return std::make_unique<vyxkeychain::MemorySecretStore>();
        return std::make_unique<SharedStore>(m_keychain.get());
    });
    QFile::remove(seedPath());
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    // Written again each time because noLinkService() overwrites it. The value reaches the file at
    // the latest when the settings object goes at the end of this function.
    settings.setValue(QStringLiteral("Services/LinkUrl"), QStringLiteral("https://go.example.org/"));
}

void tst_Cbs::cleanup()
{
    QFile::remove(seedPath());
}

void tst_Cbs::clickIdSources_data()
{
    QTest::addColumn<QString>("keychain");
    QTest::addColumn<QByteArray>("seed"); // empty: no file
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("stored");

    // Twenty digits. The rows below show the rule for the seed: exactly twenty, directly followed
    // by a full stop; 19, 21, a letter among them or a line end give no id.
    const QString digits = QStringLiteral("01234567890123456789");
    QTest::newRow("seed file") << QString() << QByteArray("setup_01234567890123456789.exe") << digits << digits;
    QTest::newRow("19 digits") << QString() << QByteArray("setup_0123456789012345678.exe") << QString() << QString();
    QTest::newRow("21 digits") << QString() << QByteArray("setup_012345678901234567890.exe") << QString() << QString();
    QTest::newRow("a letter") << QString() << QByteArray("setup_0123456789012345678a.exe") << QString() << QString();
    QTest::newRow("line end, no full stop")
        << QString() << QByteArray("setup_01234567890123456789\n") << QString() << QString();
    QTest::newRow("no underscore") << QString() << QByteArray("01234567890123456789.exe") << digits << digits;
    // An id in the keychain is used as it is, even "abc", which would not pass as a seed, and the
    // seed file does not replace it.
    QTest::newRow("keychain first, untested") << QStringLiteral("abc") << QByteArray("setup_01234567890123456789.x")
                                              << QStringLiteral("abc") << QStringLiteral("abc");
    QTest::newRow("nothing") << QString() << QByteArray() << QString() << QString();
}

void tst_Cbs::clickIdSources()
{
    QFETCH(QString, keychain);
    QFETCH(QByteArray, seed);
    // An empty column means no entry at all, not an entry with an empty value.
    if (!keychain.isEmpty())
        m_keychain->write(kAccount, keychain);
    if (!seed.isEmpty()) {
        // The file object ends with this block, so the seed is on disk before Cbs is made.
        QFile file(seedPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(seed);
    }
    Cbs cbs;
    QTEST(cbs.getRnclid(), "id");
    QString stored;
    // Read from the store behind the wrappers, to see that an id found in the seed file has been
    // saved for the next time.
    m_keychain->read(kAccount, &stored);
    QTEST(stored, "stored");
    // An id found goes with every link.
    const QUrlQuery query(cbs.linkUrl(Cbs::LinkProductHome));
    // The parameter must be there exactly when there is an id; an empty one may not be sent.
    QCOMPARE(query.hasQueryItem(QStringLiteral("rnclid")), !cbs.getRnclid().isEmpty());
}

void tst_Cbs::links_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("account"); // 0 signed out, 1 signed in, 2 signed in without a tracking id
    QTest::addColumn<QString>("query");
    // The whole query is compared, so these rows also depend on there being no id. Only "a"
    // changes with the kind of link, and "stid" appears only for a signed-in user.
    QTest::newRow("signed out") << int(Cbs::LinkPrivacyPolicy) << 0
                                << QStringLiteral("pid=2804&a=p&v=1.1.0&type=3&sid=117");
    QTest::newRow("signed in") << int(Cbs::LinkAccountCenter) << 1
                               << QStringLiteral("pid=2804&a=ac&v=1.1.0&type=3&sid=117&stid=st-9");
    // Being signed in is enough for "stid" to be sent; without a tracking id it stays in the query
    // with an empty value.
    QTest::newRow("signed in, no tracking id")
        << int(Cbs::LinkSupport) << 2 << QStringLiteral("pid=2804&a=do&v=1.1.0&type=3&sid=117&stid=");
    QTest::newRow("other kind") << int(Cbs::LinkOther) << 0 << QStringLiteral("pid=2804&a=&v=1.1.0&type=3&sid=117");
    QTest::newRow("shared OCR code") << int(Cbs::LinkOCRDownloadPathMacx86_64) << 0
                                     << QStringLiteral("pid=2804&a=c3&v=1.1.0&type=3&sid=117");
}

void tst_Cbs::links()
{
    QFETCH(int, type);
    QFETCH(int, account);
    const std::shared_ptr<UserRightsCenter> center = UserRightsCenter::instance();
    // The user id decides whether the account counts as signed in; the tracking id is set for case
    // 1 only.
    center->userContext()->userInfo.userId = account ? QStringLiteral("u-9") : QString();
    center->userContext()->userInfo.stId = account == 1 ? QStringLiteral("st-9") : QString();
    fakes::FakeBrowser browser(nullptr);
    Cbs cbs;
    cbs.linkToUrl(Cbs::LinkType(type));
    QCOMPARE(browser.opened.size(), 1);
    const QUrl url = browser.opened.at(0);
    // The configured address ends in a slash, and the opened one must still have just one before
    // "go".
    QCOMPARE(url.toString(QUrl::RemoveQuery), QStringLiteral("https://go.example.org/go"));
    QTEST(url.query(), "query");
    // The centre is shared by the process, so the account is signed out again for the tests that
    // follow.
    center->userContext()->userInfo.userId.clear();
}

void tst_Cbs::noLinkService()
{
    fakes::FakeBrowser browser(nullptr);
    Cbs cbs;
    // The service from init() is still valid here, so it is the kind of link alone that keeps the
    // browser closed.
    cbs.linkToUrl(Cbs::LinkNone);
    QVERIFY(browser.opened.isEmpty());
    // Without a link service, or with one that is not https, nothing opens, and the user is told why.
    const QList<QPair<QString, QString>> cases{
        {QString(), QStringLiteral("No web site is set up for this copy of Corvandell PDF.")},
        {QStringLiteral("http://go.example.org"), QStringLiteral("The service address in LinkUrl")}};
    // The same Cbs object serves both cases, so the address has to be read when a link is opened
    // and not when the object is made.
    for (const auto &[host, message] : cases) {
        QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Services/LinkUrl"), host);
        settings.sync();
        cbs.linkToUrl(Cbs::LinkProductHome);
        QVERIFY(browser.opened.isEmpty());
        QStringList notices;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<MessageDialog *>(widget);
            if (box && box->isVisible() && box->objectName() == QLatin1String("serviceNotice")) {
                notices.append(box->tipLabel()->text());
                // Closed at once, so that the second case counts only its own notice.
                box->close();
            }
        }
        QCOMPARE(notices.size(), 1);
        // Only the beginning is compared, as the notice may go on after it.
        QVERIFY2(notices.first().startsWith(message), qPrintable(notices.first()));
    }
}

VYX_TEST_MAIN(tst_Cbs)
#include "tst_cbs.moc"
