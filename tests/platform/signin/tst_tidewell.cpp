/*
 * Runs the sign-in flow from end to end against an account service and a browser that are both
 * fakes. init() puts the shared singleton, service and browser back into a known state before each
 * data row. signIn() then makes one attempt and turns its sendOauthToken signal into a plain int,
 * which the tests compare with what the fakes recorded. Since Tidewell::instance() is shared by
 * the tests, one that changes the address or the timeout relies on the next init() to undo it.
 */
#include "fakes/fakeaccountservice.h"
#include "fakes/testtls.h"
#include "support/testmain.h"

#include <signin/tidewell.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using fakes::FakeAccountService;
using fakes::FakeBrowser;

class tst_Tidewell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void browserSignIn_data();
    void browserSignIn();
    void reusedCodeFails();
    void windowLinksAndCancel();
    void unsafeOrUnsetAddressSendsNothing_data();
    void unsafeOrUnsetAddressSendsNothing();
    void overTls_data();
    void overTls();

private:
    void configure(const QString &base);
    int signIn(QMap<QString, QVariant> *data = nullptr);

    // Declared before m_browser, which is given its address: members are destroyed in reverse
    // order, so the browser goes first.
    FakeAccountService m_service;
    std::unique_ptr<FakeBrowser> m_browser;
};

void tst_Tidewell::initTestCase()
{
    // Started once, before the first init() reads baseUrl(). If this fails, QtTest runs none of
    // the test functions.
    QVERIFY(m_service.start());
    m_browser = std::make_unique<FakeBrowser>(&m_service);
}

void tst_Tidewell::init()
{
    // The service and the browser outlive a row, so their records are emptied here. Exact counts,
    // such as one opened address per sign-in, then refer to the current row alone.
    m_service.clearCues();
    m_service.server().requests.clear();
    m_browser->mode = FakeBrowser::Approve;
    m_browser->opened.clear();
    // 600000, far above the 10000 ms that signIn() waits, so this timeout decides no result unless
    // a test lowers it.
    Tidewell::Tidewell::instance()->setCallbackTimeout(10 * 60 * 1000);
    configure(m_service.baseUrl());
}

void tst_Tidewell::configure(const QString &base)
{
    // The client id comes from the fake service, so both sides of the exchange agree on it.
    auto bag = QSharedPointer<Tidewell::CargoBag>::create();
    bag->clientId = m_service.clientId;
    bag->productName = QStringLiteral("Corvandell PDF");
    bag->productId = QStringLiteral("2804");
    // Both keys get the same base, so whichever of them a step reads, it ends up at the same
    // server.
    Tidewell::Tidewell::instance()->setParamMap(
        {{QStringLiteral("url"), base}, {QStringLiteral("centerBackendUrl"), base}});
    Tidewell::Tidewell::instance()->swiftKeelSetSail(bag, {}, nullptr);
}

// Runs one sign-in to its end; the code of its one sendOauthToken.
int tst_Tidewell::signIn(QMap<QString, QVariant> *data)
{
    Tidewell::Tidewell *signin = Tidewell::Tidewell::instance();
    // The spy has to exist before longReach(), because a signal emitted inside that call would not
    // be recorded later.
    QSignalSpy result(signin, &Tidewell::Tidewell::sendOauthToken);
    signin->longReach(QStringLiteral("2804"), nullptr);
    // QSignalSpy::wait() reports only signals that arrive while it waits. Without the isEmpty()
    // check, a result already emitted inside longReach() would cost the full 10 s and come back as
    // 0.
    if (result.isEmpty() && !result.wait(10000))
        return 0;
    if (data)
        *data = result.at(0).at(2).value<QMap<QString, QVariant>>();
    QTest::qWait(0); // a second answer would arrive here
    // 0 means no answer in time and -1000 more than one. Two answers of 200, for example, give
    // -1000 and fail the caller's comparison.
    return result.size() == 1 ? result.at(0).at(0).toInt() : -1000;
}

void tst_Tidewell::browserSignIn_data()
{
    QTest::addColumn<int>("browser");
    QTest::addColumn<int>("cue");
    QTest::addColumn<int>("expected");
    // Whether the token request should reach the service. A wrong state or a denial ends the
    // sign-in before it; the rows with a failing service get that far and fail on the answer.
    QTest::addColumn<bool>("exchanged");

    QTest::newRow("signed in") << int(FakeBrowser::Approve) << int(FakeAccountService::Normal) << 200 << true;
    QTest::newRow("wrong state") << int(FakeBrowser::WrongState) << int(FakeAccountService::Normal)
                                 << int(Tidewell::SignInStateMismatch) << false;
    QTest::newRow("denied in the browser")
        << int(FakeBrowser::Deny) << int(FakeAccountService::Normal) << int(Tidewell::SignInDenied) << false;
    // An HTTP error status is reported as it is, here 500, while a dropped connection or an
    // unusable body gets a code of the sign-in's own.
    QTest::newRow("token service 500") << int(FakeBrowser::Approve) << int(FakeAccountService::Status500) << 500
                                       << true;
    QTest::newRow("connection dropped") << int(FakeBrowser::Approve) << int(FakeAccountService::Drop)
                                        << int(Tidewell::SignInNetwork) << true;
    QTest::newRow("not an object") << int(FakeBrowser::Approve) << int(FakeAccountService::NotObject)
                                   << int(Tidewell::SignInBadAnswer) << true;
    QTest::newRow("no data") << int(FakeBrowser::Approve) << int(FakeAccountService::NoData)
                             << int(Tidewell::SignInBadAnswer) << true;
    QTest::newRow("maintenance code") << int(FakeBrowser::Approve) << int(FakeAccountService::Maintenance) << 600005
                                      << true;
}

void tst_Tidewell::browserSignIn()
{
    QFETCH(int, browser);
    QFETCH(int, cue);
    QFETCH(int, expected);
    QFETCH(bool, exchanged);
    m_browser->mode = FakeBrowser::Mode(browser);
    m_service.setCue(QStringLiteral("/oauth/token"), FakeAccountService::Cue(cue));
    Tidewell::Tidewell *signin = Tidewell::Tidewell::instance();
    QSignalSpy errors(signin, &Tidewell::Tidewell::sendError);

    QMap<QString, QVariant> data;
    QCOMPARE(signIn(&data), expected);
    QCOMPARE(m_service.paths().contains(QStringLiteral("/oauth/token")), exchanged);
    // Both must be reset once the result is out, since a sign-in that still counts as running
    // makes the next longReach() raise the old window instead of starting.
    QVERIFY(!signin->isRunning());
    QVERIFY(!signin->window());
    if (expected == 200) {
        QCOMPARE(data.value(QStringLiteral("user_id")).toString(), QStringLiteral("u-100"));
        QCOMPARE(data.value(QStringLiteral("authorization")).toString(), QStringLiteral("Bearer t-1"));
        QCOMPARE(errors.size(), 0);
    } else {
        // A failure gives an empty map and exactly one sendError beside the one sendOauthToken.
        QVERIFY(data.isEmpty());
        QCOMPARE(errors.size(), 1);
    }
    // The browser was sent to the authorize page of the configured back end, with PKCE and a state.
    QCOMPARE(m_browser->opened.size(), 1);
    // at(0) is in range here: a failed QCOMPARE on the size has already returned from the
    // function.
    const QUrlQuery query(m_browser->opened.at(0));
    QCOMPARE(m_browser->opened.at(0).path(), QStringLiteral("/oauth/authorize"));
    QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    QVERIFY(query.queryItemValue(QStringLiteral("state")).size() >= 22);
    QVERIFY(!query.hasQueryItem(QStringLiteral("client_secret")));
}

void tst_Tidewell::reusedCodeFails()
{
    // This has to succeed first, as it produces the code that ReplayLast hands back. init() does
    // not run between the two calls, so the service still knows that code was used.
    QCOMPARE(signIn(), 200);
    // A second sign-in whose browser hands back the first code: the service refuses it.
    m_browser->mode = FakeBrowser::ReplayLast;
    QCOMPARE(signIn(), 400);
}

void tst_Tidewell::windowLinksAndCancel()
{
    // With no answer from the browser the sign-in stays open, which leaves time to work its
    // window.
    m_browser->mode = FakeBrowser::Ignore;
    Tidewell::Tidewell *signin = Tidewell::Tidewell::instance();
    QSignalSpy links(signin, &Tidewell::Tidewell::sendLinkSig);
    QSignalSpy result(signin, &Tidewell::Tidewell::sendOauthToken);
    QWidget main;
    main.setGeometry(300, 200, 900, 600);
    main.show();
    signin->longReach(QStringLiteral("2804"), &main);
    QWidget *window = signin->window();
    QVERIFY(window);
    // It opens over the window it was asked from.
    QVERIFY((window->geometry().center() - main.geometry().center()).manhattanLength() <= 10);
    // A second request while one runs raises the same window and starts nothing.
    signin->longReach(QStringLiteral("2804"), nullptr);
    QCOMPARE(m_browser->opened.size(), 1);
    // The buttons are found by object name, so renaming one in the window has to be matched here.
    window->findChild<QPushButton *>(QStringLiteral("signInTerms"))->click();
    window->findChild<QPushButton *>(QStringLiteral("signInPrivacy"))->click();
    QCOMPARE(links.size(), 2);
    QCOMPARE(links.at(0).at(0).toInt(), 1);
    QCOMPARE(links.at(1).at(0).toInt(), 2);
    // The result is checked with no event loop in between, so cancelling must emit it within
    // click().
    window->findChild<QPushButton *>(QStringLiteral("signInCancel"))->click();
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.at(0).at(0).toInt(), int(Tidewell::SignInCancelled));
    QVERIFY(!signin->isRunning());

    // A browser that never comes back: the wait ends on its own.
    signin->setCallbackTimeout(50);
    // The browser still ignores the request. 50 is far below signIn()'s own 10000 ms, so
    // SignInTimedOut is returned and not 0.
    QCOMPARE(signIn(), int(Tidewell::SignInTimedOut));
}

void tst_Tidewell::unsafeOrUnsetAddressSendsNothing_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("unset") << QString();
    // Plain http alone is not the reason for refusal, as the other tests sign in over it too; the
    // host matters as well.
    QTest::newRow("plain http elsewhere") << QStringLiteral("http://example.org");
    QTest::newRow("no host") << QStringLiteral("https://");
}

void tst_Tidewell::unsafeOrUnsetAddressSendsNothing()
{
    QFETCH(QString, base);
    // Replaces the working address that init() has just set.
    configure(base);
    QCOMPARE(signIn(), int(Tidewell::SignInUnset));
    QVERIFY(m_browser->opened.isEmpty());
    QVERIFY(m_service.server().requests.isEmpty());
}

void tst_Tidewell::overTls_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<int>("expected");
    QTest::newRow("certificate of the trusted authority") << true << 200;
    QTest::newRow("certificate of another authority") << false << int(Tidewell::SignInUntrusted);
}

void tst_Tidewell::overTls()
{
    QFETCH(bool, trusted);
    // Trusted after the plain-http sign-ins above, before the first connection to the TLS servers.
    static const std::unique_ptr<fakes::TestTls> authority = fakes::TestTls::create();
    // Static, so both rows use the same two authorities instead of making new ones.
    static const std::unique_ptr<fakes::TestTls> stranger = fakes::TestTls::create();
    QVERIFY(authority && stranger);
    // Done in both rows, so the second one fails because of who issued the certificate and not
    // because no authority was trusted.
    authority->trust();
    const fakes::TestTls &tls = trusted ? *authority : *stranger;
    FakeAccountService service;
    QVERIFY(service.start(true, tls.certificate, tls.key));
    QVERIFY(service.baseUrl().startsWith(QLatin1String("https://127.0.0.1:")));
    FakeBrowser browser(&service);
    // Only possible after start(), when the address of this second service is known.
    configure(service.baseUrl());

    QMap<QString, QVariant> data;
    QTEST(signIn(&data), "expected");
    // Refused in the handshake: the code and the verifier never reached the other server.
    QCOMPARE(service.paths(), trusted ? QStringList{QStringLiteral("/oauth/token")} : QStringList());
    QCOMPARE(data.value(QStringLiteral("user_id")).toString(), trusted ? QStringLiteral("u-100") : QString());
}

VYX_TEST_MAIN(tst_Tidewell)
#include "tst_tidewell.moc"
