/*
 * Checks what the account pop-up shows for a stored account: name, amounts, bars and avatar. A
 * first UserRightsCenter saves a record, a second one restores it, and the widget fills itself
 * from that one in initData(). The test finds the parts by their object names, then changes the
 * record and sends useDataChange to see the open widget filled again. The text of the cloud amount
 * is a static function and is tested separately with plain byte counts.
 */
#include "app/settingsutil.h"
#include "services/account/usercenterwidget.h"
#include "services/account/userrightscenter.h"
#include "support/testmain.h"

#include <keychain/secretstore.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStandardPaths>
#include <QtTest>

namespace {

// 64 bits wide, because 10 * kGiB is 10737418240 and does not fit into an int.
constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kGiB = 1024 * kMiB;

// A centre restored from a stored record; before its data arrive the pop-up shows the stored amounts.
std::unique_ptr<UserRightsCenter> restored(const QString &email, qint64 cloudUsed, qint64 cloudTotal, int aiUsed,
                                           int aiTotal)
{
    {
        // The first centre lives only in this block: the record is saved and the object gone
        // before the second one is made and reads it.
        UserRightsCenter first;
        UserContext &record = *first.userContext();
        record.userInfo.userId = QStringLiteral("u-1");
        record.userInfo.email = email;
        record.cloudInfo.useFlow = cloudUsed;
        record.cloudInfo.totalFlow = cloudTotal;
        record.aiInfo.useScore = aiUsed;
        record.aiInfo.totalScore = aiTotal;
        first.saveUserContext();
    }
    return std::make_unique<UserRightsCenter>();
}

// The cloud and the AI amount share one object name, so they are told apart by position: 0 is the
// cloud, 1 the AI score. The same holds for the bars. Changing the order in which the widget
// creates them breaks the tests.
QList<QLineEdit *> amounts(const UserCenterWidget &widget)
{
    return widget.findChildren<QLineEdit *>(QStringLiteral("userTextPercent"));
}

QList<QProgressBar *> bars(const UserCenterWidget &widget)
{
    return widget.findChildren<QProgressBar *>(QStringLiteral("userProgressBar"));
}

} // namespace

class tst_UserCenterWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cloudAmountText_data();
    void cloudAmountText();
    void filledFromAccount_data();
    void filledFromAccount();
};

void tst_UserCenterWidget::initTestCase()
{
    // Both have to be set before the first centre is made, since centres save and restore their
    // record.
    QStandardPaths::setTestModeEnabled(true);
    SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
}

void tst_UserCenterWidget::cloudAmountText_data()
{
    QTest::addColumn<qint64>("used");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("512 KiB") << 512 * 1024LL << 10 * kGiB << QStringLiteral("512.00 KB  /  10 GB");
    // The unit changes exactly at the limit: 1 MiB is already shown in MB, and 1 GiB in GB. The
    // used amount has two decimals, the total none.
    QTest::newRow("1 MiB") << kMiB << 10 * kGiB << QStringLiteral("1.00 MB  /  10 GB");
    // 64 MiB are 0.0625 GiB, so the sum is shown as 1.06.
    QTest::newRow("1 GiB and 64 MiB") << kGiB + 64 * kMiB << 10 * kGiB << QStringLiteral("1.06 GB  /  10 GB");
    QTest::newRow("1 GiB") << kGiB << 10 * kGiB << QStringLiteral("1.00 GB  /  10 GB");
    // A total of 500 MiB is about 0.49 GiB and is shown as 0 GB; nothing used is still given in
    // KB.
    QTest::newRow("500 MiB total") << 0LL << 500 * kMiB << QStringLiteral("0.00 KB  /  0 GB");
}

void tst_UserCenterWidget::cloudAmountText()
{
    QFETCH(qint64, used);
    QFETCH(qint64, total);
    QTEST(UserCenterWidget::cloudAmountText(used, total), "text");
}

void tst_UserCenterWidget::filledFromAccount_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<qint64>("cloudUsed");
    QTest::addColumn<int>("aiUsed");
    QTest::addColumn<QString>("name");
    // The cloud bar counts in MiB and the AI bar in points, so 2048 MiB and 500 points appear as
    // 2048 and 500.
    QTest::addColumn<int>("cloudBar");
    QTest::addColumn<int>("aiBar");
    QTest::addColumn<QString>("aiText");
    // 3 % of 10240 MiB is more than the 1 MiB used; a bar with nothing used is reset (below its minimum of 3).
    QTest::newRow("little used") << QStringLiteral("kim@example.org") << kMiB << 0 << QStringLiteral("kim@example.org")
                                 << 307 << 2 << QStringLiteral("0  /  2000");
    QTest::newRow("22 characters shown whole")
        << QStringLiteral("abcdefghij@example.org") << 2048 * kMiB << 500 << QStringLiteral("abcdefghij@example.org")
        << 2048 << 500 << QStringLiteral("500  /  2000");
    // The first 21 characters are kept and two full stops added. The empty cloud bar is reset to
    // 2, one below its minimum; 10 points of 2000 are raised to 3 %, which is 60.
    QTest::newRow("30 characters shortened")
        << QStringLiteral("abcdefghijklmnopqr@example.org") << 0LL << 10 << QStringLiteral("abcdefghijklmnopqr@ex..")
        << 2 << 60 << QStringLiteral("10  /  2000");
}

void tst_UserCenterWidget::filledFromAccount()
{
    QFETCH(QString, email);
    QFETCH(qint64, cloudUsed);
    QFETCH(int, aiUsed);
    const std::unique_ptr<UserRightsCenter> center = restored(email, cloudUsed, 10 * kGiB, aiUsed, 2000);
    // The widget gets a plain pointer, so the centre is declared before it and outlives it.
    UserCenterWidget widget(nullptr, center.get());
    widget.initData(1);
    QTEST(widget.findChild<QLineEdit *>(QStringLiteral("userNamed"))->text(), "name");
    QTEST(bars(widget).at(0)->value(), "cloudBar");
    QTEST(bars(widget).at(1)->value(), "aiBar");
    // 10 GiB divided by 1 MiB.
    QCOMPARE(bars(widget).at(0)->maximum(), 10240);
    QTEST(amounts(widget).at(1)->text(), "aiText");
    // No avatar address: the head picture with the first letter.
    auto *avatar = widget.findChild<QLabel *>(QStringLiteral("userPhotoBtn"));
    QCOMPARE(avatar->text(), email.left(1));
    QVERIFY(avatar->styleSheet().contains(QStringLiteral("head.png")));
    // A refresh of the account's data refills it.
    center->userContext()->userInfo.email = QStringLiteral("new@example.org");
    // The record is changed before the signal is sent, and the name is read straight after, so the
    // widget has to refill itself while the signal is being handled.
    Q_EMIT center->useDataChange(true);
    QCOMPARE(widget.findChild<QLineEdit *>(QStringLiteral("userNamed"))->text(), QStringLiteral("new@example.org"));
}

VYX_TEST_MAIN(tst_UserCenterWidget)
#include "tst_usercenterwidget.moc"
