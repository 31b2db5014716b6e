/*
 * Checks that the first use of the shared configuration holder creates its folder and default
 * files, and that later requests reach the same holder. The order of the slots matters:
 * initTestCase empties the test data location, firstUseCreatesTheFiles then triggers the creation,
 * and oneHolder works on what exists by then.
 */
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/convertconfig.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

class tst_PDFClientConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode redirects QStandardPaths to separate test folders. It has to come first, or
        // the recursive removal below would delete the user's real application data.
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    }

    void firstUseCreatesTheFiles()
    {
        // Were the folder there already, the existence checks further down would prove nothing
        // about what the first instance() call does.
        QVERIFY(!QFileInfo::exists(AbstractConfig::configDir()));
        const auto holder = Singleton<PDFClientConfig>::instance();
        QVERIFY(QFileInfo(AbstractConfig::configDir()).isDir());
        // The configuration names the user's files: the folder is the user's alone.
        QCOMPARE(QFile::permissions(AbstractConfig::configDir()) &
                     (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        QVERIFY(QFile::exists(AbstractConfig::configDir() + QStringLiteral("ConvertConfig.json")));
        QVERIFY(QFile::exists(AbstractConfig::configDir() + QStringLiteral("AppCfgFile.json")));
        // The history object exists from the start, but its file is not written by first use.
        QVERIFY(!QFile::exists(AbstractConfig::configDir() + QStringLiteral("historyFiles.json")));
        QVERIFY(holder->historyConfig());
        QVERIFY(holder->convertConfig());
        QVERIFY(holder->appCfg());
        QCOMPARE(holder->appCfg()->getPreferences().general.recent, 20);
    }

    void oneHolder()
    {
        const auto first = Singleton<PDFClientConfig>::instance();
        const auto second = Singleton<PDFClientConfig>::instance();
        QCOMPARE(first.get(), second.get());
        QCOMPARE(first->historyConfig(), second->historyConfig());
        QCOMPARE(first->appCfg(), second->appCfg());
    }
};

VYX_TEST_GUILESS_MAIN(tst_PDFClientConfig)
#include "tst_pdfclientconfig.moc"
