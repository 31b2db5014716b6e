/*
 * Checks when a service counts as configured and what the user is told when it does not. Each run
 * starts without a settings file; the tests write keys into its [Services] group and then ask
 * isConfigured(), notSetUpText() and ensureConfigured(), whose notices are collected through
 * takeServiceNotices(). The last test instead shows a real notice and clicks through the window
 * system to see that it holds back the window behind it.
 */
#include "app/settingsutil.h"
#include "services/network/servicesetup.h"
#include "support/servicenotices.h"
#include "support/testmain.h"
#include "widgets/messagedialog.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

using ServiceSetup::Service;

// The data tables hold their cells by meta type, so addColumn and QFETCH need Service to be
// declared as one.
Q_DECLARE_METATYPE(Service)

class tst_ServiceSetup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void notSetUp_data();
    void notSetUp();
    void configured_data();
    void configured();
    void unusableAddress();
    void noticeHoldsBackTheWindowBehind();
};

namespace {

// Adds or replaces the given keys and leaves others in the file alone; an empty map writes no key.
// The prefix "Services/" becomes the [Services] group of the INI file.
void setServices(const QMap<QString, QString> &values)
{
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(QStringLiteral("Services/") + it.key(), it.value());
    settings.sync();
}


} // namespace

void tst_ServiceSetup::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void tst_ServiceSetup::init()
{
    // Qt Test calls init() before each data row too, so no row sees the keys of the one before.
    QFile::remove(SettingsUtil::settingsFilePath());
    // Takes and drops notices left over from earlier, so that a test counts its own.
    testsupport::takeServiceNotices();
}

void tst_ServiceSetup::notSetUp_data()
{
    QTest::addColumn<Service>("service");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("keys");
    QTest::newRow("account") << Service::Account << "No account service is set up for this copy of Corvandell PDF."
                             << "AccountUrl, AccountClientId";
    QTest::newRow("cloud") << Service::Cloud << "No cloud service is set up for this copy of Corvandell PDF."
                           << "ApiUrl, AccountUrl, AccountClientId";
    QTest::newRow("AI") << Service::Ai << "No AI service is set up for this copy of Corvandell PDF."
                        << "ApiUrl, AccountUrl, AccountClientId";
    QTest::newRow("update") << Service::Update << "No update service is set up for this copy of Corvandell PDF."
                            << "UpdateUrl";
    QTest::newRow("links") << Service::Links << "No web site is set up for this copy of Corvandell PDF."
                           << "LinkUrl";
    QTest::newRow("cloud home page") << Service::CloudHome
                                     << "No cloud home page is set up for this copy of Corvandell PDF."
                                     << "CloudHomeUrl";
}

// A fresh profile: every service says plainly that it is not set up and which settings would set it up.
void tst_ServiceSetup::notSetUp()
{
    QFETCH(Service, service);
    QFETCH(QString, sentence);
    QFETCH(QString, keys);
    QVERIFY(!ServiceSetup::isConfigured(service));
    const QString text = ServiceSetup::notSetUpText(service);
    QVERIFY2(text.startsWith(sentence), qPrintable(text));
    // The keys must appear in exactly this order and form, followed by the path as the platform
    // writes it.
    QVERIFY2(text.contains(QStringLiteral("set ") + keys + QStringLiteral(" in the [Services] group of ") +
                           QDir::toNativeSeparators(SettingsUtil::settingsFilePath())),
             qPrintable(text));
    // Besides returning false this tells the user, and the next line wants exactly one notice with
    // the same text.
    QVERIFY(!ServiceSetup::ensureConfigured(service));
    QCOMPARE(testsupport::takeServiceNotices(), QStringList{text});
}

void tst_ServiceSetup::configured_data()
{
    QTest::addColumn<Service>("service");
    QTest::addColumn<QStringList>("partial"); // set, the service is still missing a part
    QTest::addColumn<QStringList>("rest");
    QTest::newRow("account") << Service::Account << QStringList{"AccountUrl"} << QStringList{"AccountClientId"};
    // With both account keys set, the cloud service still lacks ApiUrl, so one missing key is
    // enough to keep it unconfigured.
    QTest::newRow("cloud without the web API")
        << Service::Cloud << QStringList{"AccountUrl", "AccountClientId"} << QStringList{"ApiUrl"};
    QTest::newRow("AI without the account")
        << Service::Ai << QStringList{"ApiUrl"} << QStringList{"AccountUrl", "AccountClientId"};
    QTest::newRow("update") << Service::Update << QStringList() << QStringList{"UpdateUrl"};
}

void tst_ServiceSetup::configured()
{
    QFETCH(Service, service);
    QFETCH(QStringList, partial);
    QFETCH(QStringList, rest);
    QMap<QString, QString> values;
    // The same address goes into each key, even AccountClientId, which is not an address; nothing
    // is contacted in this test.
    for (const QString &key : partial)
        values.insert(key, QStringLiteral("https://127.0.0.1:1"));
    setServices(values);
    QVERIFY(!ServiceSetup::isConfigured(service));
    // The text has to name each key that is still missing, so the user can tell what is left to
    // set.
    for (const QString &key : rest)
        QVERIFY(ServiceSetup::notSetUpText(service).contains(key));
    for (const QString &key : rest)
        values.insert(key, QStringLiteral("https://127.0.0.1:1"));
    setServices(values);
    QVERIFY(ServiceSetup::isConfigured(service));
    QVERIFY(ServiceSetup::ensureConfigured(service));
    QVERIFY(testsupport::takeServiceNotices().isEmpty());
}

void tst_ServiceSetup::unusableAddress()
{
    // The key is set, but to plain http on a named host, so the text speaks of the address instead
    // of saying that no web site is set up.
    setServices({{QStringLiteral("LinkUrl"), QStringLiteral("http://go.example.org")}});
    QVERIFY(ServiceSetup::notSetUpText(Service::Links)
                .startsWith(QStringLiteral("The service address in LinkUrl of the [Services] group of")));
}

// The notice stays on top of every window: while it is up, a click in the window behind (which could open a
// question, which would then come under the notice, unseen, and hold back the notice's own OK) does nothing; the
// notice's OK closes it, and the window takes clicks again.
void tst_ServiceSetup::noticeHoldsBackTheWindowBehind()
{
    QWidget window;
    auto *command = new QPushButton(QStringLiteral("Delete"), &window);
    int commands = 0;
    connect(command, &QPushButton::clicked, this, [&commands] { ++commands; });
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto clickThroughTheWindowSystem = [](QWidget *button) {
        QWidget *top = button->window();
        // Clicks on the QWindow and not on the widget: the event then passes the check for modal
        // windows, which a click sent straight to the widget would skip. The button's centre is
        // mapped to the window's coordinates for this.
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, button->mapTo(top, button->rect().center()));
    };

    ServiceSetup::tellNotSetUp(Service::Links);
    MessageDialog *notice = nullptr;
    // The notice is looked up by its object name among the top-level windows; the visibility check
    // leaves out one that is already closed.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<MessageDialog *>(widget);
        if (box && box->isVisible() && box->objectName() == QLatin1String("serviceNotice"))
            notice = box;
    }
    QVERIFY(notice);
    QVERIFY(QTest::qWaitForWindowExposed(notice));
    clickThroughTheWindowSystem(command);
    QCOMPARE(commands, 0);

    // The notice may be deleted when it closes, so the wait below accepts either a null pointer or
    // a hidden dialog.
    QPointer<MessageDialog> guard(notice);
    clickThroughTheWindowSystem(notice->confirmButton());
    QTRY_VERIFY(!guard || !guard->isVisible());
    clickThroughTheWindowSystem(command);
    // The first click was dropped and not kept for later, so the count is 1 and not 2.
    QCOMPARE(commands, 1);
}

VYX_TEST_MAIN(tst_ServiceSetup)
#include "tst_servicesetup.moc"
