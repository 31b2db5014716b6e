#include "app/settingsutil.h"
#include "app/singleton.h"
#include "services/account/userrightscenter.h"
#include "services/network/requestresource.h"

#include <keychain/secretstore.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {

QString stored(const QJsonObject &outer)
{
    return QString::fromLatin1(QJsonDocument(outer).toJson(QJsonDocument::Compact).toBase64());
}

QString text(const QJsonObject &group)
{
    return QString::fromUtf8(QJsonDocument(group).toJson(QJsonDocument::Compact));
}

} // namespace

class tst_UserRightsCenter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void firstStartIsSignedOut();
    void storedFormRoundTrip();
    void storedVariants_data();
    void storedVariants();
    void signOutIsStoredAndAnnounced();
};

void tst_UserRightsCenter::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void tst_UserRightsCenter::init()
{
    SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
    QFile::remove(SettingsUtil::settingsFilePath());
}

void tst_UserRightsCenter::firstStartIsSignedOut()
{
    UserRightsCenter center;
    QVERIFY(!center.isLogin());
    QCOMPARE(center.userContext()->userInfo.category, 1);
    QCOMPARE(center.offlineTotalFlow(), 2147483648LL);
    QCOMPARE(center.offlineUseFlow(), 0);
    QCOMPARE(center.offlineTotalScore(), 2000);
    QCOMPARE(center.offlineUseScore(), 0);
    QSignalSpy announced(&center, &UserRightsCenter::loginStateChange);
    center.readUserContext();
    QCOMPARE(announced.size(), 0);
}

void tst_UserRightsCenter::storedFormRoundTrip()
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000);
    {
        UserRightsCenter center;
        UserContext &record = *center.userContext();
        record.userInfo.email = QStringLiteral("a@b.example");
        record.userInfo.userId = QStringLiteral("u-1");
        record.userInfo.authorization = QStringLiteral("token");
        record.userInfo.accountUid = 77;
        record.userInfo.category = 2;
        record.userInfo.authExpired = when;
        record.userInfo.stId = QStringLiteral("st");
        record.cloudInfo.totalFlow = 5000000000LL;
        record.cloudInfo.useFlow = 12;
        record.aiInfo.totalScore = 300;
        record.aiInfo.useScore = 4;
        center.saveUserContext();
    }
    // The stored form is the secret store's only: nothing of it in the settings file.
    QFile settings(SettingsUtil::settingsFilePath());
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

void tst_UserRightsCenter::storedVariants_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<qint64>("totalFlow");
    QTest::addColumn<int>("totalScore");
    QTest::addColumn<bool>("announced");

    const QString user = text({{"userId", "u-9"}, {"authorization", ""}});
    const QString cloud = text({{"totalFlow", 99}});
    const QString ai = text({{"totalScore", 7}});
    QTest::newRow("extra key ignored") << stored({{"userInfo", user}, {"cloudInfo", cloud}, {"aiInfo", ai}, {"x", "y"}})
                                       << "u-9" << qint64(99) << 7 << true;
    QTest::newRow("cloud group not JSON")
        << stored({{"userInfo", user}, {"cloudInfo", "not json"}, {"aiInfo", ai}}) << "u-9" << qint64(0) << 7 << true;
    QTest::newRow("not Base64") << QStringLiteral("%%%") << "" << qint64(2147483648LL) << 2000 << false;
    QTest::newRow("not an object") << QString::fromLatin1(QByteArray("[1]").toBase64()) << "" << qint64(2147483648LL)
                                   << 2000 << false;
}

void tst_UserRightsCenter::storedVariants()
{
    QFETCH(QString, state);
    SettingsUtil::setUserInfo(state);
    UserRightsCenter center;
    QTEST(center.userContext()->userInfo.userId, "userId");
    QTEST(center.offlineTotalFlow(), "totalFlow");
    QTEST(int(center.offlineTotalScore()), "totalScore");
    // A signed-in record counts as signed in whatever its token.
    QFETCH(bool, announced);
    QCOMPARE(center.isLogin(), announced);
    QSignalSpy spy(&center, &UserRightsCenter::loginStateChange);
    center.readUserContext();
    QCOMPARE(spy.size(), announced ? 1 : 0);
}

void tst_UserRightsCenter::signOutIsStoredAndAnnounced()
{
    {
        UserRightsCenter center;
        center.userContext()->userInfo.userId = QStringLiteral("u-1");
        center.userContext()->userInfo.authorization = QStringLiteral("token");
        center.userContext()->cloudInfo.totalFlow = 10;
        center.saveUserContext();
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
        center.userLogout();
        QCOMPARE(announced.size(), 2);
    }
    // After a restart the offline values come from the stored reset record.
    UserRightsCenter again;
    QVERIFY(!again.isLogin());
    QCOMPARE(again.offlineTotalFlow(), 0);
    QCOMPARE(again.offlineTotalScore(), 0);
}

QTEST_MAIN(tst_UserRightsCenter)
#include "tst_userrightscenter.moc"
