#include "mainwindow/mainwindow.h"

#include "app/afterfirstpaint.h"
#include "app/pdfcommon.h"
#include "app/settingsutil.h"
#include "app/toolutil.h"
#include "cloud/cloudmanager.h"
#include "cloud/cloudpredefine.h"
#include "cloud/cloudservicebackend.h"
#include "cloud/serializeconfig.h"
#include "cloud/transportcontroller.h"
#include "document/docbusinesscontroller.h"
#include "document/savetestsupport.h"
#include "document/setpropertiescommand.h"
#include "doctestenv.h"
#include "fakes/fakecloudmanager.h"
#include "fakes/fakecloudservice.h"
#include "fakes/fakeobjectstore.h"
#include "home/homepage.h"
#include "mainwindow/doctabpage.h"
#include "mainwindow/hometabpage.h"
#include "mainwindow/ntabwidget.h"
#include "ribbon/docpageribbontabbar.h"
#include "services/network/requestresource.h"
#include "services/account/userrightscenter.h"
#include "support/testmain.h"
#include "widgets/messagedialog.h"

#include "fixtures/pdffixtures.h"

#include <keychain/secretstore.h>

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Answers the next message box with its confirm (true) or cancel (false) button.
class MessageAnswerer
{
public:
    explicit MessageAnswerer(bool confirm) : m_confirm(confirm)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<MessageDialog *>(widget);
                if (!box || !box->isVisible() || m_done.contains(box))
                    continue;
                m_done << box;
                ++boxes;
                (m_confirm ? box->confirmButton() : box->cancelButton())->click();
            }
        });
        m_timer.start(5);
    }
    int boxes = 0;

private:
    bool m_confirm;
    QList<QPointer<MessageDialog>> m_done;
    QTimer m_timer;
};

} // namespace

// A tab and the cloud store: binding, the upload after a save, the ribbon's cloud icon and File > Save to Cloud.
class tst_MainWindowCloud : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_pdf;
    int m_count = 0;

    QString freshCopy()
    {
        const QString path = m_dir.filePath(QStringLiteral("cloud%1.pdf").arg(++m_count));
        return QFile::copy(m_pdf, path) ? path : QString();
    }

    DocTabPage *openTab(MainWindow &window, const QString &path)
    {
        window.OnOpenFileWithTag(path, 0);
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(window.tabWidget()->GetCurrentPageIndex()));
        if (page && !page->getDocBC()->doc()) {
            QSignalSpy finished(page->getDocBC().data(), &DocBusinessController::openFileFinish);
            if (!finished.wait(10000))
                return nullptr;
        }
        return page;
    }

    static void modify(DocTabPage *page)
    {
        QSharedPointer<DocBusinessController> controller = page->getDocBC();
        PdfDocInfo after = controller->docInfo();
        after.infoMap.insert(PdfDocInfo::Title, QStringLiteral("changed"));
        controller->undoStack()->push(new SetPropertiesCommand(controller->docInfo(), after, controller));
        QVERIFY(QTest::qWaitFor([&] { return controller->pendingTasks().isEmpty(); }, 10000));
    }

    static QString cloudState(DocTabPage *page)
    {
        return page->getRibbon()->cloudAction()->property("state").toString();
    }

    // The cloud manager talking to the fake services over loopback as a signed-in account; null when they do not
    // start. The caller takes the backend off again.
    static CloudManager *useLiveService(fakes::FakeAccountService &api, fakes::FakeCloudService &service,
                                        fakes::FakeObjectStore &store, const QString &storeDir, QStringList *notices)
    {
        store.enableUploads(service.bucket, service.accessKeyId, service.accessKeySecret, storeDir);
        if (!api.start() || !store.start())
            return nullptr;
        service.storeEndpoint = store.baseUrl();
        QFile::remove(RequestResource::networkIniPath());
        QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Services/ApiUrl"), api.baseUrl());
        settings.sync();
        PdfCommon::setSecretStoreFactory(
            [](const QString &) { return std::make_unique<vyxkeychain::MemorySecretStore>(); });
        Singleton<RequestResource>::instance()->addRawHeaders(
            {{QStringLiteral("Authorization"), QStringLiteral("Bearer t-1")}});
        CloudManager *cloud = Singleton<CloudManager>::instance().get();
        auto backend = std::make_unique<CloudServiceBackend>();
        backend->setNotice([notices](const QString &kind, const QString &) { *notices << kind; });
        cloud->setBackend(std::move(backend));
        return cloud;
    }

    // A cloud file's local copy of the test document, as a killed run left it: its auto-save copy written, its
    // working copy gone, and with changedOutside the file replaced since by another. Fills info; the auto-save
    // copy's path, empty when it cannot be made.
    QString recoveredCloudFile(CloudFilePropInfo *info, const QString &id, const QString &name, bool changedOutside)
    {
        info->fileId = id;
        info->fileShowName = name;
        info->fileCloudPath = QStringLiteral("/Docs/");
        info->localDir = CloudPredefine::workSpaceDir() + QLatin1Char('/') + id + QLatin1Char('/');
        QDir(info->localDir).removeRecursively();
        const QString path = CloudPredefine::localFilePath(*info);
        if (!QDir().mkpath(info->localDir) || !QFile::copy(m_pdf, path))
            return {};
        info->localProp.filePath = path;
        const QString autoCopy = savetest::leaveCopiesOfKilledRun(path, "recovered", changedOutside);
        QFile::remove(PdfCommon::TempDir() + PdfCommon::SavePrefix + PdfCommon::FileKey(path));
        if (changedOutside) {
            const QString outside =
                PdfFixtures::writePages(m_dir.path(), "outside-" + id.toLatin1() + ".pdf", PdfFixtures::numberedPages(3));
            QFile::remove(path);
            if (!QFile::rename(outside, path))
                return {};
        }
        return autoCopy;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(doctestenv::start());
        SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
        m_pdf = PdfFixtures::writePages(m_dir.path(), "source.pdf", PdfFixtures::numberedPages(2));
    }
    void cleanupTestCase() { doctestenv::stop(); }

    // Signed in while a file opened at start still waits for its first page: the window's start page is built
    // once that page is painted, hidden, and then asks for the cloud lists and resumes the transfers, once.
    void signInBeforeTheStartPageIsBuilt()
    {
        FakeCloudManager fake;
        AfterFirstPaint::reset();
        HomeTabPage::setBuildAfterFirstPaint(true);
        // Not shown: its page would paint as soon as it renders, which under load came before the sign-in below.
        MainWindow window;
        QVERIFY(openTab(window, freshCopy()));
        std::shared_ptr<UserRightsCenter> account = UserRightsCenter::instance();
        account->saveLoginData(QJsonObject{{"user_id", "u-1"}, {"authorization", "t-1"}});
        Q_EMIT account->loginStateChange(true);
        QVERIFY(!window.homePage()->isHomePageBuilt());
        QCOMPARE(fake.callsOf(QStringLiteral("getStarList")).size(), 0);
        // As the view does when it paints the document's first page image.
        AfterFirstPaint::markDone();
        QTRY_VERIFY(window.homePage()->isHomePageBuilt());
        QVERIFY(window.homePage()->isHidden());
        QTRY_COMPARE(fake.callsOf(QStringLiteral("resumeTransportTask")).size(), 1);
        QCOMPARE(fake.callsOf(QStringLiteral("getStarList")).size(), 1);
        account->userLogout();
        Q_EMIT account->loginStateChange(false);
        HomeTabPage::setBuildAfterFirstPaint(false);
    }

    // A tab bound to its cloud file sends the saved content up again as the file's next version; its cloud icon
    // follows that file's uploads only; a failed upload unbinds it.
    void boundTabUploadsAgainAfterSave()
    {
        FakeCloudManager fake;
        const QString path = freshCopy();
        MainWindow window;
        DocTabPage *page = openTab(window, path);
        QVERIFY(page);
        QCOMPARE(cloudState(page), QStringLiteral("sync-to-cloud"));
        CloudFilePropInfo info;
        info.localProp.filePath = path;
        info.fileId = QStringLiteral("f9");
        info.fileShowName = QStringLiteral("bound.pdf");
        info.fileCloudPath = QStringLiteral("/Docs/");
        info.localDir = CloudPredefine::workSpaceDir() + QStringLiteral("/f9/");
        QVERIFY(QDir().mkpath(info.localDir));
        CloudManager *cloud = fake.manager();
        Q_EMIT cloud->bindTabFile(info);
        QCOMPARE(page->getDocBC()->fileId(), QStringLiteral("f9"));
        cloud->appendCloudFileInfoInCache(info);

        modify(page);
        QCOMPARE(cloudState(page), QStringLiteral("wait-sync"));
        QSignalSpy saved(page->getDocBC().data(), &DocBusinessController::saveFileFinish);
        window.doSaveFile(SaveActionNone, window.tabWidget()->GetCurrentPageIndex());
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QTRY_COMPARE(fake.callsOf(QStringLiteral("uploadFile")).size(), 1);
        const QVariantList args = fake.callsOf(QStringLiteral("uploadFile")).first().args;
        const QString copy = info.localDir + info.fileShowName;
        QCOMPARE(args, (QVariantList{copy, info.fileCloudPath, info.fileId}));
        // The copy holds what was saved, not the file as it was before the save.
        QCOMPARE(readAll(copy), readAll(PdfCommon::PrefixFilePath(path, PdfCommon::SavePrefix)));
        QVERIFY(readAll(copy) != readAll(m_pdf));

        const struct
        {
            QString fileId;
            int status;
            QString state;
        } reports[] = {
            {"f9", 1, "syncing"}, {"other", 3, "syncing"}, {"f9", 2, "sync-complete"}, {"f9", 3, "sync-fail"}};
        for (const auto &report : reports) {
            OssUploadParam param;
            param.fileInfo.fileId = report.fileId;
            param.fileInfo.transportStatus = report.status;
            Q_EMIT cloud->transportController()->uploadProgress(param);
            QCOMPARE(cloudState(page), report.state);
        }
        Q_EMIT cloud->unbindTabFile(info);
        QVERIFY(page->getDocBC()->fileId().isEmpty());
        cloud->deleteCloudFileInfoInCache(info.fileId);
    }

    // A cloud document whose new version could not go up is still to sync once its tab has closed: reopened, its
    // cloud icon says the sync failed, and a click sends it as that cloud file's next version.
    void failedUploadStaysToSyncAfterAReopen()
    {
        fakes::FakeAccountService api;
        fakes::FakeCloudService service(&api);
        fakes::FakeObjectStore store;
        QTemporaryDir storeDir;
        QStringList notices;
        CloudManager *cloud = useLiveService(api, service, store, storeDir.path(), &notices);
        QVERIFY(cloud);
        const auto detach = qScopeGuard([cloud] { cloud->setBackend(nullptr); });

        // The file as another device put it up; its local copy is what was downloaded.
        QSignalSpy done(cloud, &CloudManager::fileUploadDone);
        const QString original = m_dir.filePath(QStringLiteral("ahead.pdf"));
        QVERIFY(QFile::copy(m_pdf, original));
        cloud->uploadFile(original, QStringLiteral("/"), QString());
        QVERIFY(done.wait(20000));
        const CloudFilePropInfo uploaded = done.takeFirst().at(0).value<CloudFilePropInfo>();
        const QString copy = CloudPredefine::localFilePath(uploaded);
        QVERIFY(readAll(copy) == readAll(m_pdf));

        MainWindow window;
        DocTabPage *page = openTab(window, copy);
        QVERIFY(page);
        QCOMPARE(cloudState(page), QStringLiteral("sync-complete"));
        service.setCue(QStringLiteral("/api/v1/cloud/file/upload-check"), fakes::FakeCloudService::Status500);
        modify(page);
        QSignalSpy results(cloud, &CloudManager::fileOssUploadResult);
        window.doSaveFile(SaveActionNone, window.tabWidget()->GetCurrentPageIndex());
        QVERIFY(results.wait(20000));
        QVERIFY(!results.at(0).at(0).toBool());
        QCOMPARE(notices, QStringList{QStringLiteral("network")});
        QCOMPARE(cloudState(page), QStringLiteral("sync-fail"));
        window.OnCloseTab(window.tabWidget()->GetCurrentPageIndex());
        QTRY_VERIFY_WITH_TIMEOUT(readAll(copy) != readAll(m_pdf), 10000);
        const QByteArray edited = readAll(copy);
        service.clearCues();

        page = openTab(window, copy);
        QVERIFY(page);
        QCOMPARE(page->getDocBC()->fileId(), uploaded.fileId);
        QCOMPARE(cloudState(page), QStringLiteral("sync-fail"));
        page->getRibbon()->cloudAction()->trigger();
        QVERIFY(done.wait(20000));
        QCOMPARE(done.at(0).at(0).value<CloudFilePropInfo>().fileId, uploaded.fileId);
        QVERIFY(readAll(store.objectFile(QStringLiteral("ahead.pdf"))) == edited);
        QTRY_COMPARE(cloudState(page), QStringLiteral("sync-complete"));
        for (int tab : window.tabWidget()->GetAllPageIndex())
            window.OnCloseTab(tab);
        cloud->deleteCloudFileInfoInCache(uploaded.fileId);
        QVERIFY2(service.problems.isEmpty(), qPrintable(service.problems.join(QLatin1Char('\n'))));
    }

    void saveAsOfACloudFile_data()
    {
        QTest::addColumn<bool>("ontoItsCopy");
        QTest::newRow("onto its own local copy") << true;
        QTest::newRow("onto another name in the cloud folder") << false;
    }

    // Saving a cloud file as its own local copy, which the dialog proposes, is its save: it goes up. Any other
    // file of the hidden cloud folder is refused and the dialog comes back at the usual save folder.
    void saveAsOfACloudFile()
    {
        QFETCH(bool, ontoItsCopy);
        FakeCloudManager fake;
        CloudFilePropInfo info;
        info.fileId = QStringLiteral("f7");
        info.fileShowName = QStringLiteral("saveas.pdf");
        info.fileCloudPath = QStringLiteral("/Docs/");
        info.localDir = CloudPredefine::workSpaceDir() + QStringLiteral("/f7/");
        QDir(info.localDir).removeRecursively();
        const QString path = CloudPredefine::localFilePath(info);
        QVERIFY(QDir().mkpath(info.localDir) && QFile::copy(m_pdf, path));
        info.localProp.filePath = path;
        CloudManager *cloud = fake.manager();
        cloud->appendCloudFileInfoInCache(info);

        MainWindow window;
        DocTabPage *page = openTab(window, path);
        QVERIFY(page);
        Q_EMIT cloud->bindTabFile(info);
        QCOMPARE(page->getDocBC()->fileId(), info.fileId);
        modify(page);
        const QString elsewhere = m_dir.filePath(QStringLiteral("saveas-elsewhere.pdf"));
        const QString inCloudFolder = info.localDir + QStringLiteral("other.pdf");
        savetest::FileDialogAnswerer files(ontoItsCopy ? QStringList{path} : QStringList{inCloudFolder, elsewhere});
        QSignalSpy saved(page->getDocBC().data(), &DocBusinessController::saveFileFinish);
        page->getDocBC()->onSaveAsFile(path, QString(), SaveAsUser);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QCOMPARE(files.proposed.value(0), path);
        if (ontoItsCopy) {
            QCOMPARE(files.dialogs, 1);
            QCOMPARE(saved.first().first().value<DocSaveRspParam>().path, QString());
            QTRY_COMPARE(fake.callsOf(QStringLiteral("uploadFile")).size(), 1);
            QCOMPARE(fake.callsOf(QStringLiteral("uploadFile")).first().args,
                     (QVariantList{path, info.fileCloudPath, info.fileId}));
            QVERIFY(readAll(PdfCommon::PrefixFilePath(path, PdfCommon::SavePrefix)) != readAll(m_pdf));
            QCOMPARE(page->getDocBC()->fileId(), info.fileId);
            QVERIFY(!page->getDocBC()->isModify());
        } else {
            QCOMPARE(files.dialogs, 2);
            QCOMPARE(files.proposed.value(1),
                     ToolUtil::saveFolderFor(QString()) + QStringLiteral("/other.pdf"));
            QTRY_COMPARE_WITH_TIMEOUT(PdfFixtures::qpdfProblems(elsewhere), QString(), 10000);
            QVERIFY(!QFileInfo::exists(inCloudFolder));
            QVERIFY(fake.callsOf(QStringLiteral("uploadFile")).isEmpty());
        }
        QCOMPARE(readAll(path), readAll(m_pdf));
        for (int tab : window.tabWidget()->GetAllPageIndex())
            window.OnCloseTab(tab);
        cloud->deleteCloudFileInfoInCache(info.fileId);
    }

    void restoredCopyOfACloudFileUploads_data()
    {
        QTest::addColumn<bool>("changedOutside");
        QTest::addColumn<bool>("atClose");
        QTest::addColumn<bool>("listed"); // the cloud lists fetched since the start name the file
        QTest::newRow("save") << false << false << true;
        QTest::newRow("save at the close") << false << true << true;
        QTest::newRow("file changed outside, replace") << true << false << true;
        QTest::newRow("file changed outside, replace, not listed yet") << true << false << false;
    }

    // The recovered changes of a cloud file, written back to its local copy, go up as that file's next version,
    // once, as any save of it does; for a file no list has named yet, once a list does, and its tab does not look
    // synced meanwhile.
    void restoredCopyOfACloudFileUploads()
    {
        QFETCH(bool, changedOutside);
        QFETCH(bool, atClose);
        QFETCH(bool, listed);
        FakeCloudManager fake;
        CloudFilePropInfo info;
        const QString autoCopy =
            recoveredCloudFile(&info, QStringLiteral("f8"), QStringLiteral("recovered.pdf"), changedOutside);
        QVERIFY(!autoCopy.isEmpty());
        const QString path = info.localProp.filePath;
        CloudManager *cloud = fake.manager();
        if (listed)
            cloud->appendCloudFileInfoInCache(info);

        MainWindow window;
        window.OnOpenFileWithTag(autoCopy, NTAB::EN_TAG_AUTOSAVE);
        const int id = window.tabWidget()->GetCurrentPageIndex();
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->getDocBC()->doc(), 10000);
        QSignalSpy saved(page->getDocBC().data(), &DocBusinessController::saveFileFinish);
        // Yes at the close, Replace at the question about the change made outside.
        savetest::BoxAnswerer answer(atClose ? int(DialogDef::DIALOG_BTN_YES) : 1);
        if (atClose)
            window.OnTryCloseTab(id);
        else
            window.doSaveFile(SaveActionNone, id);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        if (!listed) {
            QTRY_VERIFY_WITH_TIMEOUT(window.tabWidget()->GetTabTip(window.tabWidget()->GetCurrentPageIndex()) == path,
                                     10000);
            auto *shown =
                qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(window.tabWidget()->GetCurrentPageIndex()));
            QVERIFY(shown);
            QTRY_VERIFY_WITH_TIMEOUT(shown->getDocBC()->doc(), 10000);
            QTRY_COMPARE(cloudState(shown), QStringLiteral("wait-sync"));
            QVERIFY(fake.callsOf(QStringLiteral("uploadFile")).isEmpty());
            cloud->appendCloudFileInfoInCache(info);
            // A list that comes while the upload starts (a notice's event loop) finds the copy gone up already.
            fake.onCall = [cloud, info](const QString &name) {
                if (name == QLatin1String("uploadFile"))
                    Q_EMIT cloud->getCloudList(CloudFilePropInfo(), {info}, false);
            };
            Q_EMIT cloud->getRecentListFinish({info});
            fake.onCall = nullptr;
        }
        QTRY_COMPARE(fake.callsOf(QStringLiteral("uploadFile")).size(), 1);
        QCOMPARE(fake.callsOf(QStringLiteral("uploadFile")).first().args,
                 (QVariantList{path, info.fileCloudPath, info.fileId}));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(autoCopy), 10000);
        QCOMPARE(fake.callsOf(QStringLiteral("uploadFile")).size(), 1);
        for (int tab : window.tabWidget()->GetAllPageIndex())
            window.OnCloseTab(tab);
        cloud->deleteCloudFileInfoInCache(info.fileId);
    }

    void keepBothForARestoredCloudCopy_data()
    {
        QTest::addColumn<bool>("atClose");
        QTest::newRow("save") << false;
        QTest::newRow("save at the close") << true;
    }

    // Keeping both when a cloud file changed after the restored copy was based on it: the copy goes where the user
    // chooses, not beside the file's local copy in the hidden workspace; the cloud file stays as it is.
    void keepBothForARestoredCloudCopy()
    {
        QFETCH(bool, atClose);
        FakeCloudManager fake;
        CloudFilePropInfo info;
        const QString autoCopy = recoveredCloudFile(&info, QStringLiteral("f9"), QStringLiteral("kept.pdf"), true);
        QVERIFY(!autoCopy.isEmpty());
        const QString path = info.localProp.filePath;
        const QByteArray cloudCopy = readAll(path);
        CloudManager *cloud = fake.manager();
        cloud->appendCloudFileInfoInCache(info);
        const QString target = m_dir.filePath(atClose ? QStringLiteral("kept-close.pdf") : QStringLiteral("kept.pdf"));

        MainWindow window;
        window.OnOpenFileWithTag(autoCopy, NTAB::EN_TAG_AUTOSAVE);
        const int id = window.tabWidget()->GetCurrentPageIndex();
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->getDocBC()->doc(), 10000);
        savetest::FileDialogAnswerer files({target});
        // Yes at the close, then Keep both.
        savetest::BoxAnswerer answer(atClose ? QList<int>{int(DialogDef::DIALOG_BTN_YES), 0} : QList<int>{0});
        if (atClose)
            window.OnTryCloseTab(id);
        else
            window.doSaveFile(SaveActionNone, id);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 10000);
        QCOMPARE(files.dialogs, 1);
        QTRY_COMPARE_WITH_TIMEOUT(PdfFixtures::qpdfProblems(target), QString(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(autoCopy), 10000);
        QCOMPARE(QDir(info.localDir).entryList(QDir::Files), QStringList{info.fileShowName});
        QCOMPARE(readAll(path), cloudCopy);
        QVERIFY(fake.callsOf(QStringLiteral("uploadFile")).isEmpty());
        for (int tab : window.tabWidget()->GetAllPageIndex())
            window.OnCloseTab(tab);
        cloud->deleteCloudFileInfoInCache(info.fileId);
    }

    void saveToCloud_data()
    {
        QTest::addColumn<bool>("menuBar");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("saveFirst");
        for (const bool menuBar : {false, true}) {
            const char *entry = menuBar ? "window menu bar" : "ribbon";
            QTest::addRow("%s, unchanged", entry) << menuBar << false << false;
            QTest::addRow("%s, changed, saved first", entry) << menuBar << true << true;
            QTest::addRow("%s, changed, not saved", entry) << menuBar << true << false;
        }
    }

    // File > Save to Cloud, in the ribbon or in the window's menu bar, uploads the document as a new cloud file,
    // after its save when the user asks for one; a document already in the cloud store is not saved to it again.
    void saveToCloud()
    {
        QFETCH(bool, menuBar);
        QFETCH(bool, modified);
        QFETCH(bool, saveFirst);
        FakeCloudManager fake;
        const QString path = freshCopy();
        MainWindow window;
        DocTabPage *page = openTab(window, path);
        QVERIFY(page);
        if (modified)
            modify(page);
        QMenu *menu = menuBar ? window.menuBar()->actions().at(0)->menu() : page->getRibbon()->fileMenu();
        Q_EMIT menu->aboutToShow();
        QAction *entry = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == QLatin1String("Save to Cloud"))
                entry = action;
        QVERIFY(entry);
        QVERIFY(entry->isEnabled());
        QSignalSpy saved(page->getDocBC().data(), &DocBusinessController::saveFileFinish);
        {
            MessageAnswerer answer(saveFirst);
            entry->trigger();
            QCOMPARE(answer.boxes, modified ? 1 : 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(fake.callsOf(QStringLiteral("uploadSelectedFiles")).size(), 1, 10000);
        QCOMPARE(fake.callsOf(QStringLiteral("uploadSelectedFiles")).first().args.first().toStringList(),
                 QStringList{path});
        QCOMPARE(saved.count(), saveFirst ? 1 : 0);

        page->getDocBC()->setFileId(QStringLiteral("f1"));
        Q_EMIT menu->aboutToShow();
        QVERIFY(!entry->isEnabled());
    }

    void failedUploadOfALocalFileStopsTheSyncIcon_data()
    {
        QTest::addColumn<bool>("partFails");
        QTest::newRow("a part is refused") << true;
        QTest::newRow("the completion is refused") << false;
    }

    // A local file's tab is bound to the cloud file while its upload runs and unbound when the upload fails; the
    // failure's last report then no longer names the tab's file. The icon must still stop turning and say the sync
    // failed, the tab must not count as a cloud tab any more, and a click offers the sync again as a new upload.
    void failedUploadOfALocalFileStopsTheSyncIcon()
    {
        QFETCH(bool, partFails);
        fakes::FakeAccountService api;
        fakes::FakeCloudService service(&api);
        fakes::FakeObjectStore store;
        QTemporaryDir storeDir;
        QStringList notices;
        CloudManager *cloud = useLiveService(api, service, store, storeDir.path(), &notices);
        QVERIFY(cloud);
        auto detach = qScopeGuard([cloud] { cloud->setBackend(nullptr); });
        if (partFails)
            store.failPart = 1;
        else
            store.failComplete = true;

        MainWindow window;
        const QString path = freshCopy();
        DocTabPage *page = openTab(window, path);
        QVERIFY(page);
        QCOMPARE(cloudState(page), QStringLiteral("sync-to-cloud"));
        QStringList states;
        connect(page->getRibbon()->cloudAction(), &QAction::changed, page,
                [&states, page] { states << cloudState(page); });
        QSignalSpy results(cloud, &CloudManager::fileOssUploadResult);
        cloud->uploadFile(path, QStringLiteral("/"), QString());
        QVERIFY(results.wait(20000));
        QVERIFY(!results.at(0).at(0).toBool());
        QVERIFY2(states.contains(QStringLiteral("syncing")), qPrintable(states.join(QLatin1Char(','))));
        QTRY_COMPARE(cloudState(page), QStringLiteral("sync-fail"));
        QVERIFY(page->getDocBC()->fileId().isEmpty());
        QVERIFY(!window.hasCloudTab());
        QVERIFY2(service.problems.isEmpty(), qPrintable(service.problems.join(QLatin1Char('\n'))));

        cloud->setBackend(nullptr);
        detach.dismiss();
        FakeCloudManager fake;
        page->getRibbon()->cloudAction()->trigger();
        QTRY_COMPARE(fake.callsOf(QStringLiteral("uploadSelectedFiles")).size(), 1);
        QCOMPARE(fake.callsOf(QStringLiteral("uploadSelectedFiles")).first().args.first().toStringList(),
                 QStringList{path});
        for (int tab : window.tabWidget()->GetAllPageIndex())
            window.OnCloseTab(tab);
    }

    // The menu bar's File > Save to Cloud is enabled as the ribbon's, for the document on show: while it is not a
    // file of the cloud store. It follows the tab shown and the document's binding to the cloud store.
    void menuBarSaveToCloudFollowsTheDocument()
    {
        FakeCloudManager fake;
        MainWindow window;
        DocTabPage *local = openTab(window, freshCopy());
        const QString path = freshCopy();
        DocTabPage *bound = openTab(window, path);
        QVERIFY(local && bound);
        QAction *entry = nullptr;
        for (QAction *action : window.menuBar()->actions().at(0)->menu()->actions())
            if (action->text() == QLatin1String("Save to Cloud"))
                entry = action;
        QVERIFY(entry);
        QVERIFY(entry->isEnabled());
        CloudFilePropInfo info;
        info.localProp.filePath = path;
        info.fileId = QStringLiteral("f7");
        Q_EMIT fake.manager()->bindTabFile(info);
        QVERIFY(!entry->isEnabled());
        nTabWidget *tabs = window.tabWidget();
        const struct
        {
            DocTabPage *page;
            bool enabled;
        } steps[] = {{local, true}, {bound, false}};
        for (const auto &step : steps) {
            tabs->OnTabChanged(tabs->GetPageIndex(step.page));
            QCOMPARE(entry->isEnabled(), step.enabled);
        }
        Q_EMIT fake.manager()->unbindTabFile(info);
        QVERIFY(entry->isEnabled());
    }

    // A local file uploaded as a cloud file writes that file's copy at each save: the copy counts as open while the
    // tab is bound (so the start page neither renames nor moves it), whatever name the copy has.
    void boundTabHoldsItsCloudCopy_data()
    {
        QTest::addColumn<QString>("copy"); // under the workspace
        QTest::addColumn<bool>("open");
        QTest::newRow("the copy") << "f6/bound.pdf" << true;
        QTest::newRow("the copy under a new name") << "f6/renamed.pdf" << true;
        QTest::newRow("another cloud file's copy") << "f5/bound.pdf" << false;
    }
    void boundTabHoldsItsCloudCopy()
    {
        QFETCH(QString, copy);
        QFETCH(bool, open);
        FakeCloudManager fake;
        MainWindow window;
        const QString path = freshCopy();
        QVERIFY(openTab(window, path));
        const QString query = CloudPredefine::workSpaceDir() + QLatin1Char('/') + copy;
        QVERIFY(!HomePage::isFileOpen(query));
        CloudFilePropInfo info;
        info.localProp.filePath = path;
        info.fileId = QStringLiteral("f6");
        Q_EMIT fake.manager()->bindTabFile(info);
        QCOMPARE(MainWindow::isFileOrCloudCopyOpen(query), open);
        QVERIFY(!MainWindow::isPathOpen(query)); // a save-as of the bound tab itself may write there
        QCOMPARE(HomePage::isFileOpen(query), open);
        Q_EMIT fake.manager()->unbindTabFile(info);
        QVERIFY(!HomePage::isFileOpen(query));
    }

    // A cloud file deleted while its tab is open: the tab is bound to it no more, its cloud icon offers a new
    // upload again, and its saves send nothing up as the deleted file. Another file's deletion leaves it bound.
    void deletedCloudFileUnbindsItsTab()
    {
        FakeCloudManager fake;
        const QString path = freshCopy();
        MainWindow window;
        DocTabPage *page = openTab(window, path);
        QVERIFY(page);
        CloudFilePropInfo info;
        info.localProp.filePath = path;
        info.fileId = QStringLiteral("f4");
        info.fileShowName = QStringLiteral("gone.pdf");
        info.fileCloudPath = QStringLiteral("/Docs/");
        info.localDir = CloudPredefine::workSpaceDir() + QStringLiteral("/f4/");
        CloudManager *cloud = fake.manager();
        Q_EMIT cloud->bindTabFile(info);
        cloud->appendCloudFileInfoInCache(info);
        const auto forget = qScopeGuard([cloud, &info] { cloud->deleteCloudFileInfoInCache(info.fileId); });
        modify(page);
        QCOMPARE(cloudState(page), QStringLiteral("wait-sync"));

        CloudFilePropInfo other = info;
        other.fileId = QStringLiteral("f3");
        Q_EMIT cloud->deleteFileFinish(other);
        QCOMPARE(page->getDocBC()->fileId(), info.fileId);
        QCOMPARE(cloudState(page), QStringLiteral("wait-sync"));

        Q_EMIT cloud->deleteFileFinish(info);
        QVERIFY(page->getDocBC()->fileId().isEmpty());
        QCOMPARE(cloudState(page), QStringLiteral("sync-to-cloud"));
        QSignalSpy saved(page->getDocBC().data(), &DocBusinessController::saveFileFinish);
        window.doSaveFile(SaveActionNone, window.tabWidget()->GetCurrentPageIndex());
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QCoreApplication::processEvents();
        QCOMPARE(fake.callsOf(QStringLiteral("uploadFile")).size(), 0);
        QCOMPARE(cloudState(page), QStringLiteral("sync-to-cloud"));
    }
};

VYX_TEST_MAIN(tst_MainWindowCloud)
#include "tst_mainwindow_cloud.moc"
