#include "support/testenv.h"

#include "fakes/fakecloudmanager.h"
#include "homedriver.h"

#include "app/settingsutil.h"
#include "cloud/cloudpredefine.h"
#include "cloud/serializeconfig.h"
#include "config/appconfig.h"
#include "home/basefileview.h"
#include "home/filelistfilter.h"
#include "home/filelistviews.h"
#include "home/homepage.h"
#include "home/recentstackedview.h"
#include "home/starredstackedview.h"
#include "services/account/userrightscenter.h"
#include "support/testmain.h"

#include <keychain/secretstore.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QResource>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace hometest;

namespace {

QStringList names(const ListModelData<CloudFilePropInfo> *model)
{
    QStringList result;
    for (const CloudFilePropInfo &row : model->m_dataList)
        result << row.fileShowName;
    return result;
}

CloudFilePropInfo cloudRow(const QString &id, const QString &name, bool starred = false)
{
    CloudFilePropInfo row;
    row.fileId = id;
    row.fileShowName = name;
    row.starred = starred;
    row.localDir = CloudPredefine::workSpaceDir() + QLatin1Char('/') + id + QLatin1Char('/');
    return row;
}

// The row of the model standing for the file named name.
CloudFilePropInfo rowNamed(const ListModelData<CloudFilePropInfo> *model, const QString &name)
{
    for (const CloudFilePropInfo &row : model->m_dataList)
        if (row.fileShowName == name)
            return row;
    return CloudFilePropInfo();
}

// A count of 0 is what a file without the value gives (a stored 0 reads as the factory value).
void setRecentPreference(int count)
{
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    PreferencesParam prefs = config->getPreferences();
    prefs.general.recent = count;
    if (count != 0) {
        config->setPreferences(prefs);
        return;
    }
    {
        const QSignalBlocker blocker(config);
        config->setPreferences(prefs);
    }
    config->deleteConfig({QStringLiteral("Custom"), QStringLiteral("General"), QStringLiteral("Recent")});
    Q_EMIT config->ToUpdatePreferParam();
}

// A start page shown for the first time over the history as it stands.
struct Page
{
    HomePage home;
    Page()
    {
        home.resize(1000, 700);
        home.show();
    }
    ListModelData<CloudFilePropInfo> *recent() const { return home.recentPage()->listModel(); }
    ListModelData<CloudFilePropInfo> *starred() const { return home.starredPage()->listModel(); }
    void search(const QString &text) { home.findChild<QLineEdit *>(QStringLiteral("search_lineEdit"))->setText(text); }
};

} // namespace

class tst_HomeLists : public QObject
{
    Q_OBJECT

    QSet<QString> m_openFiles;

    void signIn(bool in)
    {
        auto account = UserRightsCenter::instance();
        if (in)
            account->saveLoginData(QJsonObject{{"user_id", "u-1"}, {"authorization", "t-1"}});
        else
            account->userLogout();
        Q_EMIT account->loginStateChange(in);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
        SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
        HomePage::setOpenFileQuery([this](const QString &path) { return m_openFiles.contains(path); });
    }

    void init()
    {
        clearHistory();
        {
            // The lists are the process's: an empty history leaves what the last test put there.
            HomePage home;
            home.recentPage()->listModel()->clearData();
            home.starredPage()->listModel()->clearData();
        }
        setRecentPreference(20);
        m_openFiles.clear();
        if (UserRightsCenter::instance()->isLogin())
            signIn(false);
    }

    // The Recent page lists the recent records opened last, at most the preference's count and at least one;
    // only starred or pinned records stay off it; pinned ones come first.
    void recentRows_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("preference");
        QTest::addColumn<QStringList>("head");
        QTest::addColumn<int>("rows");
        // Besides the numbered records: a starred one opened last, a pinned recent one opened first of all.
        QTest::newRow("20 of 30") << 30 << 20 << QStringList{"r00.pdf", "r01.pdf"} << 20;
        QTest::newRow("preference 0 shows one") << 3 << 0 << QStringList{"r00.pdf"} << 1;
        QTest::newRow("fewer than the preference, pinned first")
            << 3 << 20 << QStringList{"pinned-old.pdf", "r00.pdf"} << 4;
        QTest::newRow("only the pinned one") << 0 << 20 << QStringList{"pinned-old.pdf"} << 1;
    }
    void recentRows()
    {
        QFETCH(int, records);
        QFETCH(int, preference);
        QFETCH(QStringList, head);
        QFETCH(int, rows);
        setRecentPreference(preference);
        for (int i = 0; i < records; ++i)
            addHistory(makeFile(QStringLiteral("r%1.pdf").arg(i, 2, 10, QLatin1Char('0'))), 1, i + 10);
        addHistory(makeFile(QStringLiteral("starred.pdf")), 2, 1);
        addHistory(makeFile(QStringLiteral("pinned-old.pdf")), 1 | 4, 500);
        Page page;
        const QStringList shown = names(page.recent());
        QCOMPARE(shown.size(), rows);
        QCOMPARE(shown.mid(0, head.size()), head);
        QCOMPARE(names(page.starred()), QStringList{QStringLiteral("starred.pdf")});
    }

    // A pinned recent file sorts before every unpinned one, whatever its open time.
    void pinnedFirst()
    {
        addHistory(makeFile(QStringLiteral("new.pdf")), 1, 1);
        addHistory(makeFile(QStringLiteral("old.pdf")), 1 | 2 | 4, 900);
        Page page;
        QCOMPARE(names(page.recent()), (QStringList{"old.pdf", "new.pdf"}));
        QCOMPARE(names(page.starred()), QStringList{QStringLiteral("old.pdf")});
        QCOMPARE(page.home.recentPage()->fileView()->parentWidget()->isVisible(), true);
    }

    // The search is a case-sensitive part of the name; no match shows the empty view; clearing brings all back.
    void search()
    {
        addHistory(makeFile(QStringLiteral("xabcx.pdf")), 1, 1);
        addHistory(makeFile(QStringLiteral("ABC.pdf")), 1, 2);
        Page page;
        auto *stack = page.home.recentPage()->findChild<QStackedWidget *>();
        page.search(QStringLiteral("abc"));
        QCOMPARE(names(page.recent()), QStringList{QStringLiteral("xabcx.pdf")});
        page.search(QStringLiteral("zzz"));
        QCOMPARE(stack->currentIndex(), int(FileListPage::EmptyView));
        page.search(QString());
        QCOMPARE(names(page.recent()), (QStringList{"xabcx.pdf", "ABC.pdf"}));
        QCOMPARE(stack->currentIndex(), int(FileListPage::FileView));
    }

    // Cloud lists: a reply during a search shows only its matches, all once the search is cleared; a second reply
    // replaces the first; sign-out drops every cloud row, the hidden ones too, and keeps the local rows.
    void cloudRowsAndSignOut()
    {
        FakeCloudManager fake;
        addHistory(makeFile(QStringLiteral("local-a.pdf")), 1 | 2, 1);
        fake.recentRows = {cloudRow("c1", "cloud-a.pdf"), cloudRow("c2", "cloud-b.pdf"), cloudRow("", "no-id.pdf")};
        fake.starRows = {cloudRow("c1", "cloud-a.pdf", true)};
        Page page;
        page.search(QStringLiteral("-a"));
        signIn(true);
        QTRY_COMPARE(names(page.recent()), (QStringList{"local-a.pdf", "cloud-a.pdf"}));
        QTRY_COMPARE(names(page.starred()), (QStringList{"local-a.pdf", "cloud-a.pdf"}));
        // The same list again does not double the rows.
        page.home.recentBtnClicked();
        page.home.starBtnClicked();
        QTRY_COMPARE(fake.callsOf(QStringLiteral("getStarList")).size(), 2);
        QCoreApplication::processEvents();
        page.search(QString());
        page.home.recentBtnClicked();
        QTRY_COMPARE(names(page.recent()).size(), 3);
        page.home.starBtnClicked();
        QTRY_COMPARE(names(page.starred()), (QStringList{"local-a.pdf", "cloud-a.pdf"}));

        page.search(QStringLiteral("local"));
        page.home.checkRecentBtn();
        signIn(false);
        page.search(QString());
        page.home.checkRecentBtn();
        QCOMPARE(names(page.recent()), QStringList{QStringLiteral("local-a.pdf")});
        page.home.starBtnClicked();
        QCOMPARE(names(page.starred()), QStringList{QStringLiteral("local-a.pdf")});
    }

    // Clear asks first; OK empties the list, asks the service to drop the cloud rows, deletes the history records
    // of files that are not starred and keeps the starred ones out of the recent list only.
    void clearRecentList_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("cancel") << int(DialogDef::DIALOG_BTN_CANCEL);
        QTest::newRow("ok") << int(DialogDef::DIALOG_BTN_OK);
    }
    void clearRecentList()
    {
        QFETCH(int, answer);
        FakeCloudManager fake;
        const QString plain = makeFile(QStringLiteral("plain.pdf"));
        const QString starred = makeFile(QStringLiteral("kept.pdf"));
        addHistory(plain, 1, 1);
        addHistory(starred, 1 | 2, 2);
        Page page;
        page.home.recentPage()->onGetRecentRecordFinish({cloudRow("c1", "cloud.pdf")});
        QCOMPARE(page.recent()->rowCount(), 3);
        BoxDriver driver({answer});
        page.home.onClear();
        QCOMPARE(driver.texts.size(), 1);
        const bool ok = answer == DialogDef::DIALOG_BTN_OK;
        QCOMPARE(page.recent()->rowCount(), ok ? 0 : 3);
        QCOMPARE(historyFlags(plain), ok ? 0 : 1);
        QCOMPARE(historyFlags(starred), ok ? 2 : 3);
        QCOMPARE(fake.callsOf(QStringLiteral("removeRecentRecord")).size(), ok ? 1 : 0);
        QCOMPARE(names(page.starred()), QStringList{QStringLiteral("kept.pdf")});
    }

    // Saving the preferences cuts the list: the model without a search, the whole list during one.
    void preferencesCutTheList_data()
    {
        QTest::addColumn<QString>("searchText");
        QTest::newRow("no search") << QString();
        QTest::newRow("during a search") << QStringLiteral("f");
    }
    void preferencesCutTheList()
    {
        QFETCH(QString, searchText);
        for (int i = 0; i < 4; ++i)
            addHistory(makeFile(QStringLiteral("f%1.pdf").arg(i)), 1, i + 1);
        Page page;
        page.search(searchText);
        setRecentPreference(2);
        page.search(QString());
        QCOMPARE(names(page.recent()), (QStringList{"f0.pdf", "f1.pdf"}));
        setRecentPreference(0);
        QCOMPARE(page.recent()->rowCount(), 0);
    }

    // A file opened while the page shows keeps the list to the preference: the oldest row goes.
    void openedFileKeepsTheListToThePreference()
    {
        for (int i = 0; i < 3; ++i)
            addHistory(makeFile(QStringLiteral("f%1.pdf").arg(i)), 1, i + 1);
        setRecentPreference(3);
        Page page;
        QCOMPARE(names(page.recent()), (QStringList{"f0.pdf", "f1.pdf", "f2.pdf"}));
        for (const QString &name : {QStringLiteral("new1.pdf"), QStringLiteral("new2.pdf")}) {
            QSharedPointer<PdfHistoryConfig> record = history()->getConfig(makeFile(name));
            record->openTime = QDateTime::currentDateTime();
            history()->create(record);
        }
        QCOMPARE(names(page.recent()), (QStringList{"new2.pdf", "new1.pdf", "f0.pdf"}));
    }

    // An opened file goes to the head of the list (one row per file); an uploaded one stands beside the local one.
    void openedAndUploadedFiles()
    {
        FakeCloudManager fake;
        const QString a = makeFile(QStringLiteral("a.pdf"));
        const QString b = makeFile(QStringLiteral("b.pdf"));
        addHistory(a, 1 | 2, 1);
        addHistory(b, 1, 2);
        Page page;
        QSharedPointer<PdfHistoryConfig> record = history()->getConfig(b);
        record->openTime = QDateTime::currentDateTime();
        history()->create(record);
        QCOMPARE(names(page.recent()), (QStringList{"b.pdf", "a.pdf"}));
        fake.manager()->uploadSelectedFiles({a});
        QTRY_COMPARE(names(page.recent()), (QStringList{"a.pdf", "b.pdf", "a.pdf"}));
        QCOMPARE(page.recent()->m_dataList.first().fileId, QStringLiteral("up1"));
    }

    // Star and pin of local files act on the history and on the rows of both pages at once.
    void starAndPinLocal()
    {
        const QString both = makeFile(QStringLiteral("both.pdf"));
        const QString onlyStarred = makeFile(QStringLiteral("only.pdf"));
        const QString other = makeFile(QStringLiteral("other.pdf"));
        addHistory(both, 1 | 2, 2);
        addHistory(onlyStarred, 2, 3);
        addHistory(other, 1 | 2, 1);
        Page page;
        RecentStackedView *recent = page.home.recentPage();
        StarredStackedView *starredPage = page.home.starredPage();
        recent->onStarFile(rowNamed(page.recent(), QStringLiteral("both.pdf")));
        QCOMPARE(historyFlags(both), 1);
        QVERIFY(!rowNamed(page.recent(), QStringLiteral("both.pdf")).starred);
        QCOMPARE(names(page.starred()), (QStringList{"other.pdf", "only.pdf"}));
        starredPage->onStarFile(rowNamed(page.starred(), QStringLiteral("only.pdf")));
        QVERIFY(!history()->isExist(onlyStarred));
        QCOMPARE(names(page.starred()), QStringList{QStringLiteral("other.pdf")});

        recent->onInTopFile(rowNamed(page.recent(), QStringLiteral("both.pdf")));
        QCOMPARE(historyFlags(both), 1 | 4);
        QCOMPARE(names(page.recent()), (QStringList{"both.pdf", "other.pdf"}));
        recent->onStarFile(rowNamed(page.recent(), QStringLiteral("both.pdf")));
        QCOMPARE(names(page.starred()), (QStringList{"other.pdf", "both.pdf"}));
        starredPage->filterSearchContent();
        QCOMPARE(names(page.starred()), (QStringList{"both.pdf", "other.pdf"}));
    }

    // Operations on cloud rows ask the service; the rows change only on its answer, on both pages.
    void cloudOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QStringList>("recentAfter");
        QTest::addColumn<QStringList>("starredAfter");
        const QStringList both{"c.pdf"};
        QTest::newRow("unstar, answered") << "star" << true << "updateStar" << both << QStringList();
        QTest::newRow("unstar, failed") << "star" << false << "updateStar" << both << both;
        QTest::newRow("rename, answered") << "rename" << true << "modifyFileName" << QStringList{"d.pdf"}
                                          << QStringList{"d.pdf"};
        QTest::newRow("rename, failed") << "rename" << false << "modifyFileName" << both << both;
        QTest::newRow("remove, answered") << "remove" << true << "removeRecentRecord" << QStringList() << both;
        QTest::newRow("delete, answered") << "delete" << true << "deleteFile" << QStringList() << QStringList();
        QTest::newRow("delete, failed") << "delete" << false << "deleteFile" << both << both;
        QTest::newRow("pin sends nothing") << "pin" << true << "" << both << both;
    }
    void cloudOperations()
    {
        QFETCH(QString, operation);
        QFETCH(bool, answers);
        QFETCH(QString, request);
        QFETCH(QStringList, recentAfter);
        QFETCH(QStringList, starredAfter);
        FakeCloudManager fake;
        fake.succeed = answers;
        Page page;
        const CloudFilePropInfo row = cloudRow("c9", "c.pdf", true);
        page.home.recentPage()->onGetRecentRecordFinish({row});
        page.home.starredPage()->onGetStarListFinish({row});
        const QString copyDir = row.localDir;
        QDir(copyDir).removeRecursively();
        QDir().mkpath(copyDir);
        QVERIFY(QFile::copy(makeFile(QStringLiteral("c.pdf")), copyDir + QStringLiteral("c.pdf")));
        // The finished-transfer record and the local copy follow a rename at once, and take their old name back
        // when the service does not take it; both go with a delete.
        const std::shared_ptr<SerializeConfig> transfers = Singleton<SerializeConfig>::instance();
        transfers->updateTransDoneFileConfig(row);
        QCOMPARE(transfers->checkTransDoneFileInfo(row.fileId).fileShowName, QStringLiteral("c.pdf"));
        BoxDriver driver({DialogDef::DIALOG_BTN_OK});
        RecentStackedView *recent = page.home.recentPage();
        if (operation == QLatin1String("star"))
            recent->onStarFile(row);
        else if (operation == QLatin1String("rename"))
            recent->onRenameItem(RenameCloudFileStruct{row, QStringLiteral("d.pdf")});
        else if (operation == QLatin1String("remove"))
            recent->onRemoveRecentRecord(row);
        else if (operation == QLatin1String("delete"))
            recent->onDeleteFile(row);
        else
            recent->onInTopFile(row);
        if (!request.isEmpty())
            QTRY_COMPARE(fake.callNames(), QStringList{request});
        if (operation == QLatin1String("delete"))
            QVERIFY(!QFileInfo::exists(copyDir));
        QTRY_COMPARE(names(page.recent()), recentAfter);
        QTRY_COMPARE(names(page.starred()), starredAfter);
        QCOMPARE(fake.callNames(), request.isEmpty() ? QStringList() : QStringList{request});
        const QString doneName = operation == QLatin1String("delete")                ? QString()
                                 : operation == QLatin1String("rename") && answers ? QStringLiteral("d.pdf")
                                                                                     : QStringLiteral("c.pdf");
        QTRY_COMPARE(transfers->checkTransDoneFileInfo(row.fileId).fileShowName, doneName);
        QTRY_COMPARE(QDir(copyDir).entryList(QDir::Files), doneName.isEmpty() ? QStringList() : QStringList{doneName});
        transfers->removeTransDoneFileConfig(row.fileId);
    }

    // Cloud entries whose id or name would lead out of the workspace are refused: nothing is removed or sent.
    void unsafeCloudEntries_data()
    {
        QTest::addColumn<QString>("fileId");
        QTest::addColumn<QString>("name");
        QTest::newRow("id ../x") << "../x" << "a.pdf";
        QTest::newRow("id with a slash") << "a/b" << "a.pdf";
        QTest::newRow("name ..") << "ok" << "..";
        QTest::newRow("name with a slash") << "ok" << "../../a.pdf";
    }
    void unsafeCloudEntries()
    {
        QFETCH(QString, fileId);
        QFETCH(QString, name);
        FakeCloudManager fake;
        Page page;
        // A folder named like the escape target: it must survive.
        const QString victim = CloudPredefine::workSpaceDir() + QStringLiteral("/../x");
        QDir().mkpath(victim);
        CloudFilePropInfo row = cloudRow(fileId, name);
        row.localDir = CloudPredefine::workSpaceDir() + QStringLiteral("/ok/");
        BoxDriver driver({DialogDef::DIALOG_BTN_OK});
        RecentStackedView *recent = page.home.recentPage();
        QSignalSpy opens(&page.home, &HomePage::openFile);
        recent->onDeleteFile(row);
        QTRY_COMPARE(driver.texts.size(), 1);
        QCoreApplication::processEvents();
        recent->onRenameItem(RenameCloudFileStruct{row, QStringLiteral("b.pdf")});
        recent->onOpenFile(row);
        QVERIFY(QFileInfo::exists(victim));
        if (fileId.contains(QLatin1Char('/')))
            QCOMPARE(fake.callNames(), QStringList());
        QVERIFY(!fake.callNames().contains(QStringLiteral("modifyFileName")));
        QVERIFY(!fake.callNames().contains(QStringLiteral("checkIfNeedDownload")));
        QCOMPARE(opens.size(), 0);
    }

    // A new name for a local file: refused when taken, missing or open, or when it would leave the folder or hide
    // the file; otherwise the file, its history record and the rows of both pages follow.
    void renameLocal_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("message");
        QTest::newRow("free") << "free" << "c.pdf" << "";
        QTest::newRow("taken") << "taken" << "c.pdf"
                               << "Rename failed. A file with the same name already exists in the directory.";
        QTest::newRow("missing") << "missing" << "c.pdf" << "Rename failed. File does not exist.";
        QTest::newRow("open") << "open" << "c.pdf" << "Rename failed. The file is already open.";
        const QString separator = QStringLiteral("Rename failed. A name cannot contain \"/\" or \"\\\".");
        QTest::newRow("leaves the folder") << "refused" << "../escaped.pdf" << separator;
        QTest::newRow("backslash") << "refused" << "..\\escaped.pdf" << separator;
        QTest::newRow("into a subfolder") << "refused" << "sub/c.pdf" << separator;
    }
    void renameLocal()
    {
        QFETCH(QString, situation);
        QFETCH(QString, newName);
        QFETCH(QString, message);
        const QString path = makeFile(QStringLiteral("a.b.pdf"));
        QDir().mkpath(filesDir() + QStringLiteral("/sub"));
        const QString target = filesDir() + QLatin1Char('/') + newName;
        QFile::remove(target);
        addHistory(path, 1 | 2 | 4, 1);
        Page page;
        if (situation == QLatin1String("taken"))
            makeFile(QStringLiteral("c.pdf"), "other");
        if (situation == QLatin1String("missing"))
            QFile::remove(path);
        if (situation == QLatin1String("open"))
            m_openFiles << path;
        BoxDriver driver;
        page.home.starredPage()->onRenameItem(
            RenameCloudFileStruct{rowNamed(page.starred(), QStringLiteral("a.b.pdf")), newName});
        QCOMPARE(driver.texts, message.isEmpty() ? QStringList() : QStringList{message});
        const bool renamed = situation == QLatin1String("free");
        QCOMPARE(QFileInfo::exists(path), situation != QLatin1String("missing") && !renamed);
        if (situation != QLatin1String("taken"))
            QCOMPARE(QFileInfo::exists(target), renamed);
        QCOMPARE(historyFlags(path), renamed || situation == QLatin1String("missing") ? 0 : 7);
        QCOMPARE(historyFlags(target), renamed ? 7 : 0);
        const QStringList rows{renamed ? "c.pdf" : "a.b.pdf"};
        QCOMPARE(names(page.recent()), rows);
        QCOMPARE(names(page.starred()), rows);
        if (renamed)
            QCOMPARE(page.recent()->m_dataList.first().localProp.filePath, target);
    }

    // The boxes of the start page stand centred over its window, wherever the window is.
    void boxesCentreOverTheWindow_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("delete question") << "delete";
        QTest::newRow("rename notice") << "rename";
    }
    void boxesCentreOverTheWindow()
    {
        QFETCH(QString, action);
        const QString path = makeFile(QStringLiteral("a.pdf"));
        makeFile(QStringLiteral("taken.pdf"));
        addHistory(path, 1, 1);
        Page page;
        const QRect screen = page.home.screen()->availableGeometry();
        // Across the top of the screen: neither the screen's centre nor its corner is the window's.
        page.home.setGeometry(QRect(screen.topLeft(), QSize(screen.width(), screen.height() / 2)));
        page.home.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page.home));
        BoxDriver driver;
        const CloudFilePropInfo row = rowNamed(page.recent(), QStringLiteral("a.pdf"));
        if (action == QLatin1String("delete"))
            page.home.recentPage()->onDeleteFile(row);
        else
            page.home.recentPage()->onRenameItem(RenameCloudFileStruct{row, QStringLiteral("taken.pdf")});
        QTRY_COMPARE(driver.frames.size(), 1);
        const QPoint offset = driver.frames.first().center() - page.home.frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("off by %1,%2").arg(offset.x()).arg(offset.y())));
        QVERIFY(QFileInfo::exists(path));
    }

    // Deleting a local file moves it to the trash and drops its record and rows; an open file, or one the trash
    // refuses, stays with its record and rows. A folder made where the file was is no file: only the record and
    // rows go. A link goes to the trash itself, not what it points to.
    void deleteLocal_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("gone");
        QTest::newRow("to the trash") << "plain" << true;
        QTest::newRow("already missing") << "missing" << true;
        QTest::newRow("open in a tab") << "open" << false;
        QTest::newRow("trash refuses") << "refused" << false;
        QTest::newRow("a folder in its place") << "folder" << true;
        QTest::newRow("a link to a folder") << "link" << true;
    }
    void deleteLocal()
    {
        QFETCH(QString, situation);
        QFETCH(bool, gone);
        const QString path = makeFile(QStringLiteral("del.pdf"));
        addHistory(path, 1 | 2, 1);
        Page page;
        const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                              + QStringLiteral("/Trash");
        QDir(trash).removeRecursively();
        QFile::remove(trash);
        if (situation == QLatin1String("missing"))
            QFile::remove(path);
        const QString folder = situation == QLatin1String("link") ? path + QStringLiteral(".d") : path;
        const QString inside = folder + QStringLiteral("/inside.txt");
        if (situation == QLatin1String("folder") || situation == QLatin1String("link")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkpath(folder));
            QFile keep(inside);
            QVERIFY(keep.open(QIODevice::WriteOnly));
            QVERIFY(keep.write("keep") == 4);
        }
        if (situation == QLatin1String("link"))
            QVERIFY(QFile::link(folder, path));
        if (situation == QLatin1String("open"))
            m_openFiles << path;
        if (situation == QLatin1String("refused")) {
            // A file where the trash folder should be: no trash can be made there.
            QDir().mkpath(QFileInfo(trash).absolutePath());
            QFile blocker(trash);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        BoxDriver driver({DialogDef::DIALOG_BTN_OK});
        page.home.recentPage()->onDeleteFile(rowNamed(page.recent(), QStringLiteral("del.pdf")));
        QTRY_VERIFY2(driver.texts.size() >= (gone ? 1 : 2), qPrintable(driver.texts.join('|')));
        QTRY_COMPARE(page.recent()->rowCount(), gone ? 0 : 1);
        QCOMPARE(page.starred()->rowCount(), gone ? 0 : 1);
        QCOMPARE(history()->isExist(path), !gone);
        const bool folderKept = situation == QLatin1String("folder");
        QCOMPARE(QFileInfo::exists(path), !gone || folderKept);
        if (situation == QLatin1String("plain"))
            QVERIFY(QFileInfo::exists(trash + QStringLiteral("/files/del.pdf")));
        if (situation == QLatin1String("link"))
            QVERIFY(QFileInfo(trash + QStringLiteral("/files/del.pdf")).isSymLink());
        if (folderKept || situation == QLatin1String("link")) {
            QVERIFY(QFileInfo(inside).isFile());
            if (folderKept)
                QVERIFY(!QFileInfo(trash + QStringLiteral("/files/del.pdf")).exists());
            QVERIFY(QDir(folder).removeRecursively());
            QFile::remove(path);
        }
        // Nothing is left beside the program when the trash refused.
        QVERIFY(!QFileInfo::exists(QStringLiteral("files")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("info")));
        QFile::remove(trash);
    }

    // Opening a missing local file offers to drop it: the Recent page takes it off the recent list, the Starred
    // page unstars it.
    void openMissingFile_data()
    {
        QTest::addColumn<bool>("fromStarred");
        QTest::newRow("recent") << false;
        QTest::newRow("starred") << true;
    }
    void openMissingFile()
    {
        QFETCH(bool, fromStarred);
        const QString path = makeFile(QStringLiteral("gone.pdf"));
        addHistory(path, 1 | 2, 1);
        Page page;
        QFile::remove(path);
        BoxDriver driver({DialogDef::DIALOG_BTN_OK});
        FileListPage *list = fromStarred ? static_cast<FileListPage *>(page.home.starredPage())
                                         : static_cast<FileListPage *>(page.home.recentPage());
        list->onOpenFile(list->listModel()->m_dataList.first());
        QTRY_COMPARE(historyFlags(path), fromStarred ? 1 : 2);
        QTRY_COMPARE(names(page.recent()), fromStarred ? QStringList{"gone.pdf"} : QStringList());
        QTRY_COMPARE(names(page.starred()), fromStarred ? QStringList() : QStringList{"gone.pdf"});
    }

    // The windows share the rows: a row removed in one leaves the other.
    void twoWindowsShareRows()
    {
        addHistory(makeFile(QStringLiteral("a.pdf")), 1, 1);
        addHistory(makeFile(QStringLiteral("b.pdf")), 1, 2);
        Page first;
        Page second;
        QCOMPARE(first.recent(), second.recent());
        first.home.recentPage()->onRemoveRecentRecord(rowNamed(first.recent(), QStringLiteral("a.pdf")));
        QCOMPARE(names(second.recent()), QStringList{QStringLiteral("b.pdf")});
        QCOMPARE(second.home.recentPage()->findChild<QListView *>()->model(), second.recent());
    }
};

VYX_TEST_MAIN(tst_HomeLists)
#include "tst_homelists.moc"
