/*
 * Checks which plug-in files PublicModuleManager accepts from a folder and under which names the
 * loaded objects can be found afterwards. The cases copy prebuilt plug-ins into temporary folders
 * under chosen file names, call addPlugin() and then ask getPlugin() for the result. Since the
 * registry outlives each case, a null answer proves a refusal only while nothing has been loaded
 * under that name. The two loading cases therefore have to stay at the end.
 */
#include "app/publicmodulemanager.h"

#include <plugins/egainterface.h>
#include <plugins/loginterface.h>

#include "support/testenv.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The registry is process-wide and keeps its entries, so the cases run in order: refusals first, loads last.
class tst_PublicModuleManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void lookupBeforeLoading();
    void pluginName_data();
    void pluginName();
    void filesThatAreNotLoaded_data();
    void filesThatAreNotLoaded();
    void wrongInterfaceIdIsRefused();
    void namedFilesOnly();
    void lookupByInterfaceName();
    void programPluginFolder();

private:
    // A plug-in that can really be loaded. The refusal cases use it too, so that the file name,
    // folder or name list is the reason it stays out.
    static QString recordingPlugin() { return QStringLiteral(TEST_PLUGIN_DIR "/recording/libEGaPlugin.so"); }
    // Carries a valid file name but the wrong interface id, so only the id check can turn it away.
    static QString wrongIidPlugin() { return QStringLiteral(TEST_PLUGIN_DIR "/wrongiid/libLogPlugin.so"); }
    static bool copyTo(const QString &source, const QString &target);
};

// Creates the missing parent folders first, which the "extra/" row needs because QFile::copy()
// does not. Returns false if the target already exists or cannot be written.
bool tst_PublicModuleManager::copyTo(const QString &source, const QString &target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    return QFile::copy(source, target);
}

// If a fixture plug-in is missing, the failure here makes Qt Test skip the remaining cases,
// instead of letting them run without their input files.
void tst_PublicModuleManager::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(QFile::exists(recordingPlugin()));
    QVERIFY(QFile::exists(wrongIidPlugin()));
}

// An empty registry answers null for both forms of name, the plug-in name and the interface name.
void tst_PublicModuleManager::lookupBeforeLoading()
{
    QCOMPARE(PublicModuleManager::getPlugin(QStringLiteral("LogPlugin")), nullptr);
    QCOMPARE(PublicModuleManager::getPlugin(QStringLiteral("EGaInterface")), nullptr);
}

void tst_PublicModuleManager::pluginName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::newRow("crash reporter") << "libLogPlugin.so" << "LogPlugin";
    // The folder, the "lib" prefix and the ".so" suffix are all cut off:
    // "/opt/app/plugins/libEGaPlugin.so" becomes "EGaPlugin".
    QTest::newRow("with folder") << "/opt/app/plugins/libEGaPlugin.so" << "EGaPlugin";
}

void tst_PublicModuleManager::pluginName()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QCOMPARE(PublicModuleManager::pluginName(file), name);
}

// The file pattern is exact: the rows vary letter case, suffix and folder depth one at a time. The
// last row fits the pattern but has a name the manager does not know, which is the one refusal
// here that logs a warning.
void tst_PublicModuleManager::filesThatAreNotLoaded_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("stray plug-in in a sub-folder") << "extra/libEGaPlugin.so";
    QTest::newRow("small p") << "libEGaplugin.so";
    QTest::newRow("longer suffix") << "libEGaPlugin.sos";
    QTest::newRow("versioned suffix") << "libEGaPlugin.so.1";
    QTest::newRow("unknown plug-in") << "libOtherPlugin.so";
}

void tst_PublicModuleManager::filesThatAreNotLoaded()
{
    QFETCH(QString, relativePath);
    QTemporaryDir dir;
    QVERIFY(copyTo(recordingPlugin(), dir.filePath(relativePath)));
    // The expectation has to be registered before addPlugin() runs. It also works as a check,
    // since Qt Test fails the case if the message never arrives.
    if (relativePath.contains(QStringLiteral("Other")))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unknown name")));
    // An empty list sets no limit on file names, so the folder scan alone decides which files are
    // considered.
    PublicModuleManager::addPlugin(dir.path(), {});
    QCOMPARE(PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin")), nullptr);
    QCOMPARE(PublicModuleManager::getPlugin(QStringLiteral("OtherPlugin")), nullptr);
}

void tst_PublicModuleManager::wrongInterfaceIdIsRefused()
{
    QTemporaryDir dir;
    // The right file name does not make the wrong plug-in acceptable, under either name.
    QVERIFY(copyTo(wrongIidPlugin(), dir.filePath(QStringLiteral("libLogPlugin.so"))));
    QVERIFY(copyTo(wrongIidPlugin(), dir.filePath(QStringLiteral("libEGaPlugin.so"))));
    // One expected warning per copied file, told apart by EGa and Log, so both refusals must
    // really happen.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("plugin refused, interface id.*EGa")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("plugin refused, interface id.*Log")));
    PublicModuleManager::addPlugin(dir.path(), {});
    QCOMPARE(PublicModuleManager::getPlugin(QStringLiteral("LogPlugin")), nullptr);
    QCOMPARE(PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin")), nullptr);
}

// The plug-in is valid and correctly named, yet stays out because the list does not mention it.
// Naming a file the folder lacks is harmless.
void tst_PublicModuleManager::namedFilesOnly()
{
    QTemporaryDir dir;
    QVERIFY(copyTo(recordingPlugin(), dir.filePath(QStringLiteral("libEGaPlugin.so"))));
    PublicModuleManager::addPlugin(dir.path(), {QStringLiteral("libLogPlugin.so")});
    QCOMPARE(PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin")), nullptr);
}

// The first case that loads EGaPlugin successfully. From here on the name stays registered, so a
// case expecting null for it must be placed earlier.
void tst_PublicModuleManager::lookupByInterfaceName()
{
    QTemporaryDir dir;
    QVERIFY(copyTo(recordingPlugin(), dir.filePath(QStringLiteral("libEGaPlugin.so"))));
    PublicModuleManager::addPlugin(dir.path(), {QStringLiteral("libLogPlugin.so"), QStringLiteral("libEGaPlugin.so")});
    QObject *plugin = PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin"));
    QVERIFY(plugin);
    QVERIFY(qobject_cast<EGaInterface *>(plugin));
    // Both names lead to the same object, not to a second instance.
    QCOMPARE(PublicModuleManager::getPlugin(QStringLiteral("EGaInterface")), plugin);
    // The bare stem matches nothing: a lookup needs the full plug-in or interface name.
    QCOMPARE(PublicModuleManager::getPlugin(QStringLiteral("EGa")), nullptr);
    QCOMPARE(PublicModuleManager::getPlugin(QStringLiteral("Log")), nullptr);
}

// Loads the plug-ins from the program's own folder instead of a copied fixture. One lookup uses
// the interface name and the other the plug-in name; qobject_cast gives null if the object lacks
// the interface, so the casts check the type as well.
void tst_PublicModuleManager::programPluginFolder()
{
    const QString folder = testenv::appBinDir() + QStringLiteral("/plugins");
    PublicModuleManager::addPlugin(folder, {QStringLiteral("libLogPlugin.so"), QStringLiteral("libEGaPlugin.so")});
    QVERIFY(qobject_cast<LogInterface *>(PublicModuleManager::getPlugin(QStringLiteral("LogInterface"))));
    QVERIFY(qobject_cast<EGaInterface *>(PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin"))));
}

VYX_TEST_GUILESS_MAIN(tst_PublicModuleManager)
#include "tst_publicmodulemanager.moc"
