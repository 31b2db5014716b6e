/*
 * Drives the home window's cloud pages, dialogs and transfer records against a scripted cloud
 * service and an object store that run beside the test. One set-up writes the services' addresses
 * to the settings, signs a user in and gives the cloud manager its backend; the tests then work
 * the real widgets and compare rows, stored objects and saved records. Answers arrive through the
 * event loop, so signal spies are set up before the action they watch and listings are awaited
 * with retrying checks. Cloud entries are not cleared between tests, so what one test adds to the
 * root is still listed in the next, and the order of the tests matters.
 */
#include "support/testenv.h"

#include "homedriver.h"

#include "app/pdfcommon.h"
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "cloud/cloudmanager.h"
#include "cloud/cloudpredefine.h"
#include "cloud/cloudservicebackend.h"
#include "cloud/renamedialog.h"
#include "cloud/serializeconfig.h"
#include "cloud/transportcontroller.h"
#include "fakes/fakecloudservice.h"
#include "fakes/fakeobjectstore.h"
#include "home/clouddialogmakers.h"
#include "home/cloudlistview.h"
#include "home/cloudstackedview.h"
#include "home/directoryselectionwidget.h"
#include "home/homepage.h"
#include "home/transportrecordwidget.h"
#include "services/account/userrightscenter.h"
#include "services/network/requestmanager.h"
#include "services/network/requestresource.h"
#include "support/testmain.h"

#include <keychain/secretstore.h>

#include <QLabel>
#include <QLineEdit>
#include <QResource>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using fakes::FakeCloudService;

namespace {

const QString kCheckPath = QStringLiteral("/api/v1/cloud/file/upload-check");
const QString kDeletePath = QStringLiteral("/api/v1/cloud/file/del-files");

// A file that cannot be opened reads as "<missing>" rather than as empty, so a comparison with
// expected content fails even where that content is empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Acts on each showing of a top-level widget of type T from a timer, so that it runs inside modal loops. act
// answers true once it has done its part; until then it is asked again.
template <typename T> class OnShow
{
public:
    // The connected lambda holds this pointer, so an OnShow must stay where it was built. It has
    // to live across the call that opens the dialog, as its timer is what reaches into that
    // dialog's modal loop.
    explicit OnShow(std::function<bool(T *)> act) : m_act(std::move(act))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(10);
    }
    // Counts showings that act has finished with, not polls: a dialog asked five times before act
    // answers true adds one.
    int handled = 0;

private:
    void poll()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *target = qobject_cast<T *>(widget);
            if (!target)
                continue;
            if (!target->isVisible()) {
                // A hidden widget is forgotten, so the same object shown again counts as a new
                // showing and is acted on again.
                m_done.remove(target);
                continue;
            }
            // Marked only after act answers true; a false answer leaves the widget to be asked at
            // the next poll, 10 ms later.
            if (!m_done.contains(target) && m_act(target)) {
                m_done.insert(target);
                ++handled;
            }
        }
    }
    std::function<bool(T *)> m_act;
    // Pointers serve here as keys only and are not followed, so an entry may outlive its widget.
    QSet<QWidget *> m_done;
    // Declared last and so destroyed first: no poll can come once m_act and m_done are going away.
    QTimer m_timer;
};

// Keeps the order of the rows, so comparing the result with a list checks sorting as well as
// content.
QStringList names(const QList<CloudFilePropInfo> &rows)
{
    QStringList out;
    for (const CloudFilePropInfo &row : rows)
        out << row.fileShowName;
    return out;
}

// Gives the first match, or -1 where no row has that name; callers check for -1 before they use it
// as an index.
int rowNamed(const QList<CloudFilePropInfo> &rows, const QString &name)
{
    return int(names(rows).indexOf(name));
}

} // namespace

// QtTest runs the slots in the order declared here, and init and cleanup around each data row as
// well as each plain test. The listing test comes first because it expects the root to hold
// nothing but its own two entries.
class tst_CloudViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void listingNavigationAndSearch();
    void uploadThroughPicker_data();
    void uploadThroughPicker();
    void renameOnNameClash_data();
    void renameOnNameClash();
    void deleteWaitsForTheService_data();
    void deleteWaitsForTheService();
    void removeDropsTheUpload_data();
    void removeDropsTheUpload();
    void clearAndRetry();
    void retryOfANewVersionUpdatesThatFile();
    void newFolderNamedWhereMade_data();
    void newFolderNamedWhereMade();

private:
    QString writeLocal(const QString &name, const QByteArray &data);
    CloudManager *manager() const { return Singleton<CloudManager>::instance().get(); }
    TransportRecordWidget *records() const
    {
        // Null if the manager's widget is of another type.
        return dynamic_cast<TransportRecordWidget *>(manager()->transportRecordWidget().data());
    }
    // Uploads a local file of size bytes whose check the service refuses; returns its path.
    QString failedUpload(const QString &name);

    fakes::FakeAccountService m_api;
    // Takes the address of m_api, which is therefore declared before it and destroyed after it.
    FakeCloudService m_cloud{&m_api};
    fakes::FakeObjectStore m_store;
    QTemporaryDir m_storeDir;
    QTemporaryDir m_local;
    // Not owned: the manager takes the backend over in initTestCase, and this pointer must not be
    // used once cleanupTestCase has destroyed the manager.
    CloudServiceBackend *m_backend = nullptr;
};

// The order matters: test paths and secret stores are set before login data is saved, the servers
// run before their addresses are read, and the addresses are in the settings before the login and
// the backend come up.
void tst_CloudViews::initTestCase()
{
    // Comes first, so that paths taken from QStandardPaths later on lie in the test locations and
    // not among the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(testenv::startEngine());
    QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
    // Both secret stores are replaced before saveLoginData below.
    SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
    PdfCommon::setSecretStoreFactory(
        [](const QString &) { return std::make_unique<vyxkeychain::MemorySecretStore>(); });
    QFile::remove(RequestResource::networkIniPath());
    QVERIFY(m_api.start());
    m_store.enableUploads(m_cloud.bucket, m_cloud.accessKeyId, m_cloud.accessKeySecret, m_storeDir.path());
    QVERIFY(m_store.start());
    // Read after start() has succeeded, since the address belongs to a running server.
    m_cloud.storeEndpoint = m_store.baseUrl();
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    // A copy set up for the cloud names the account service too, though these uploads need only the API.
    settings.setValue(QStringLiteral("Services/ApiUrl"), m_api.baseUrl());
    settings.setValue(QStringLiteral("Services/AccountUrl"), m_api.baseUrl());
    settings.setValue(QStringLiteral("Services/AccountClientId"), QStringLiteral("cloud-views"));
    // Writes the addresses to the file now; without it they could wait there until settings is
    // destroyed at the end of the function, after the login and the backend have been set up.
    settings.sync();
    auto account = UserRightsCenter::instance();
    account->saveLoginData(QJsonObject{{"user_id", "u-7"}, {"authorization", "Bearer t-1"}});
    // Sent by hand, so that listeners hear of the login that was just saved.
    Q_EMIT account->loginStateChange(true);
    QVERIFY(account->isLogin());
    // The test locations outlast a run, so local copies from an earlier one are removed before the
    // backend exists.
    QDir(CloudPredefine::workSpaceDir()).removeRecursively();
    installCloudDialogs();
    auto backend = std::make_unique<CloudServiceBackend>();
    // The raw pointer is taken before the move below empties the unique_ptr.
    m_backend = backend.get();
    // Ignores both strings, so a notice raised by a refused upload does nothing here.
    m_backend->setNotice([](const QString &, const QString &) {});
    manager()->setBackend(std::move(backend));
}

// The manager goes first, and the backend with it, while the request manager still exists; the
// request manager is then released before it is destroyed.
void tst_CloudViews::cleanupTestCase()
{
    Singleton<CloudManager>::destroy();
    QVERIFY(Singleton<RequestManager>::instance()->release());
    Singleton<RequestManager>::destroy();
}

// Resets what a test may have scripted, also after one that failed half-way. Entries and stored
// objects stay, which is why the tests use file names of their own.
void tst_CloudViews::init()
{
    m_cloud.clearCues();
    m_api.clearCues();
    m_cloud.problems.clear();
    m_cloud.refuseTakenNames = false;
}

// A test may end with uploads stalled, waiting or failed. The store is let go first, the sign-out
// then stops the transfers, and only after that are the saved wait list and tasks removed, so
// nothing running should write them anew.
void tst_CloudViews::cleanup()
{
    m_store.stallParts = false;
    m_store.failPart = 0;
    // As at a sign-out: transfers pause, the wait list empties and answers still on their way are dropped.
    manager()->onLoginStateChange(false);
    const std::shared_ptr<SerializeConfig> store = Singleton<SerializeConfig>::instance();
    for (const CloudFilePropInfo &waiting : store->loadWaitUploadFile())
        store->removeWaitUploadFile(waiting.localProp.filePath);
    // The map is a copy, so removing tasks does not disturb the iteration. Its keys are
    // "upload_file" followed by the file id, and the prefix is cut off to get the id:
    // "upload_fileabc" gives "abc".
    const QMap<QString, QString> tasks = store->loadPauseTask();
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it)
        store->removeTransportTask(it.key().mid(QStringLiteral("upload_file").size()), true);
}

// Returns a null string if the file cannot be opened or is written only in part. Destroying the
// QFile on return closes it, so the data is on disk before an upload reads it.
QString tst_CloudViews::writeLocal(const QString &name, const QByteArray &data)
{
    const QString path = m_local.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QString();
    return path;
}

QString tst_CloudViews::failedUpload(const QString &name)
{
    m_cloud.setCode(kCheckPath, 600777);
    const QString local = writeLocal(name, "%PDF-1.4 refused " + name.toUtf8());
    // wait() counts only signals that arrive while it waits, so this relies on the result coming
    // from the event loop and not from within uploadFile.
    QSignalSpy results(manager(), &CloudManager::fileOssUploadResult);
    manager()->uploadFile(local, QStringLiteral("/"), QString());
    if (!results.wait(10000))
        return QString();
    // Lifted once the refusal has arrived, so that a later check of the same file, as on Retry,
    // can pass.
    m_cloud.clearCues();
    return local;
}

// The page lists the root, walks into a folder and back, and searches case-sensitively with folders first.
void tst_CloudViews::listingNavigationAndSearch()
{
    // The ids that the service hands out link the tree: Docs lies in the root, whose id is empty,
    // and Sub lies in Docs.
    const QString docs = m_cloud.add(QString(), QStringLiteral("Docs"), true).value("file_id").toString();
    const QString sub = m_cloud.add(docs, QStringLiteral("Sub"), true).value("file_id").toString();
    m_cloud.add(docs, QStringLiteral("inner.pdf"), false, 10);
    m_cloud.add(sub, QStringLiteral("deep.pdf"), false, 10);
    m_cloud.add(QString(), QStringLiteral("top.pdf"), false, 20);
    HomePage home;
    home.show();
    home.onCloudBtnClicked();
    CloudStackedView *page = home.cloudPage();
    CloudListModel *model = page->getListView()->listModel();
    // Retried because the listing arrives later. The exact match also needs a root without entries
    // from other tests.
    QTRY_COMPARE(names(model->m_dataList), (QStringList{"Docs", "top.pdf"}));
    QCOMPARE(page->currentView(), CloudStackedView::FileView);
    auto *back = home.findChild<QPushButton *>(QStringLiteral("previousDirBtn"));
    auto *path = home.findChild<QLabel *>(QStringLiteral("cloudPathLabel"));
    QVERIFY(!back->isEnabled());

    // The two steps down take different entry points, opening a folder row and entering a
    // subfolder, and both must load the new listing.
    page->onOpenFile(model->dataAt(rowNamed(model->m_dataList, QStringLiteral("Docs"))));
    QTRY_COMPARE(names(model->m_dataList), (QStringList{"Sub", "inner.pdf"}));
    page->onIntoSubDir(model->dataAt(rowNamed(model->m_dataList, QStringLiteral("Sub"))));
    QTRY_COMPARE(names(model->m_dataList), QStringList{"deep.pdf"});
    QCOMPARE(path->text(), QStringLiteral("My Cloud > Docs > Sub"));
    // The listing names the shown folder's parent, which Back lists.
    QVERIFY(back->isEnabled());
    back->click();
    QTRY_COMPARE(names(model->m_dataList), (QStringList{"Sub", "inner.pdf"}));
    QCOMPARE(path->text(), QStringLiteral("My Cloud > Docs"));

    auto *search = home.findChild<QLineEdit *>(QStringLiteral("search_lineEdit"));
    search->setText(QStringLiteral("Su"));
    // Called directly and checked at once, with no retry: filtering works on the rows already
    // loaded.
    page->filterSearchContent();
    QCOMPARE(names(model->m_dataList), QStringList{"Sub"});
    // Differs from "Sub" only in case, so a search that ignored case would still find a row and
    // not show the empty view.
    search->setText(QStringLiteral("sub"));
    page->filterSearchContent();
    QCOMPARE(page->currentView(), CloudStackedView::EmptyView);
    search->clear();
    page->filterSearchContent();
    QCOMPARE(names(model->m_dataList), (QStringList{"Sub", "inner.pdf"}));

    // A top-level folder's parent is the root, whose id is empty: Back still leads there, and stops there.
    QVERIFY(back->isEnabled());
    back->click();
    QTRY_COMPARE(names(model->m_dataList), (QStringList{"Docs", "top.pdf"}));
    QCOMPARE(path->text(), QStringLiteral("My Cloud"));
    QVERIFY(!back->isEnabled());
    QVERIFY2(m_cloud.problems.isEmpty(), qPrintable(m_cloud.problems.join(QLatin1Char('\n'))));
}

void tst_CloudViews::uploadThroughPicker_data()
{
    QTest::addColumn<bool>("checkFolder");
    // The start of the object's key in the store: empty for the root, "Picked/" for the checked
    // folder.
    QTest::addColumn<QString>("keyFolder");
    QTest::newRow("nothing checked: the folder shown") << false << "";
    QTest::newRow("folder checked") << true << "Picked/";
}

// Files chosen in the picker reach the store byte for byte, in the folder chosen; the transfer records follow them
// to the end.
void tst_CloudViews::uploadThroughPicker()
{
    QFETCH(bool, checkFolder);
    QFETCH(QString, keyFolder);
    if (checkFolder)
        m_cloud.add(QString(), QStringLiteral("Picked"), true);
    // The bool becomes "0" or "1", so the two data rows upload big0.pdf and big1.pdf and cannot
    // pass on each other's objects.
    const QString tag = QString::number(checkFolder);
    // 8388609 bytes, one more than 8 MiB: split into parts of 1, 2, 4 or 8 MiB, the file ends in a
    // part of a single byte, which an error in the splitting would lose.
    const QByteArray big = QByteArray(8 * 1024 * 1024 + 1, 'b');
    const QByteArray small = "%PDF-1.4 small " + tag.toUtf8();
    const QList<QString> files{writeLocal(QStringLiteral("big%1.pdf").arg(tag), big),
                               writeLocal(QStringLiteral("small%1.pdf").arg(tag), small)};
    OnShow<DirectorySelectionWidget> picker([checkFolder](DirectorySelectionWidget *dialog) {
        const QList<CloudFilePropInfo> &rows = dialog->listView()->listModel()->m_dataList;
        const int row = rowNamed(rows, QStringLiteral("Picked"));
        // The picker may be on screen before its listing has arrived. Answering false has it asked
        // again, so OK is not clicked on an empty list or before Picked can be checked.
        if (rows.isEmpty() || (checkFolder && row < 0))
            return false;
        if (checkFolder)
            dialog->listView()->onCheckChange(row);
        dialog->confirmButton()->click();
        return true;
    });
    OnShow<TransportRecordWidget> recordsShown([](TransportRecordWidget *dialog) {
        // Closes the records as soon as they show, so the transfers go on behind a hidden dialog.
        Q_EMIT dialog->closeDialog(0);
        return true;
    });
    QSignalSpy done(manager(), &CloudManager::fileUploadDone);
    manager()->uploadSelectedFiles(files);
    // Not retried: the picker has been confirmed by the time uploadSelectedFiles returns, since it
    // runs in a modal loop inside that call.
    QCOMPARE(picker.handled, 1);
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 30000);
    QCOMPARE(recordsShown.handled, 1);
    QVERIFY(readAll(m_store.objectFile(keyFolder + QStringLiteral("big%1.pdf").arg(tag))) == big);
    QVERIFY(readAll(m_store.objectFile(keyFolder + QStringLiteral("small%1.pdf").arg(tag))) == small);
    // The dialog kept following the uploads while hidden.
    QList<int> statuses;
    for (const CloudFilePropInfo &row : records()->listView()->listModel()->m_dataList)
        statuses << row.transportStatus;
    // Exactly two rows, both with the status of a finished upload, so rows left from the previous
    // data run would fail this too.
    QCOMPARE(statuses, (QList<int>{2, 2}));
    QVERIFY2(m_cloud.problems.isEmpty(), qPrintable(m_cloud.problems.join(QLatin1Char('\n'))));
}

void tst_CloudViews::renameOnNameClash_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("another name given") << true;
    QTest::newRow("dialog closed") << false;
}

// A name the folder already holds offers the rename dialog; the new name is checked again and uploaded, a closed
// dialog fails the upload.
void tst_CloudViews::renameOnNameClash()
{
    QFETCH(bool, accept);
    const QString name = QStringLiteral("clash%1.pdf").arg(accept);
    m_cloud.add(QString(), name, false, 5);
    // Makes the service turn down the name that was just added; init sets it back for the next
    // test.
    m_cloud.refuseTakenNames = true;
    const QByteArray data = "%PDF-1.4 clash " + name.toUtf8();
    const QString local = writeLocal(name, data);
    QString shown;
    OnShow<RenameDialog> rename([&](RenameDialog *dialog) {
        // Read before the text is replaced; the check below expects the name without its
        // extension, "clash1" for clash1.pdf.
        shown = dialog->nameEdit()->text();
        if (accept) {
            // With accept true this types " fresh/1 ". Losing the slash gives " fresh1 ", trimming
            // gives "fresh1", and with the extension the upload is named fresh1.pdf.
            dialog->nameEdit()->setText(QStringLiteral(" fresh/%1 ").arg(accept));
            dialog->confirmButton()->click();
        } else {
            dialog->close();
        }
        return true;
    });
    QSignalSpy done(manager(), &CloudManager::fileUploadDone);
    QSignalSpy results(manager(), &CloudManager::fileOssUploadResult);
    manager()->uploadFile(local, QStringLiteral("/"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 20000);
    QCOMPARE(rename.handled, 1);
    QCOMPARE(shown, QStringLiteral("clash%1").arg(accept));
    QCOMPARE(results.at(0).at(0).toBool(), accept);
    if (!accept) {
        // A closed dialog must also end the check it belonged to; one still counted would hold a
        // place that waiting uploads need.
        QCOMPARE(m_backend->checksInFlight(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 20000);
    // The slash went as it was typed, the spaces at the ends on OK, and the extension came back.
    QCOMPARE(done.at(0).at(0).value<CloudFilePropInfo>().fileShowName, QStringLiteral("fresh1.pdf"));
    QVERIFY(readAll(m_store.objectFile(QStringLiteral("fresh1.pdf"))) == data);
}

void tst_CloudViews::deleteWaitsForTheService_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("service has not answered") << false;
    QTest::newRow("service confirmed") << true;
}

// A cloud file's local copy and finished-transfer entry stay until the service confirms its deletion.
void tst_CloudViews::deleteWaitsForTheService()
{
    QFETCH(bool, answered);
    const QString fileName = QStringLiteral("gone%1.pdf").arg(answered);
    const QJsonObject entry = m_cloud.add(QString(), fileName, false, 4);
    // Parses the service's own entry, so the record has the id and local folder that the page will
    // work out for the same file.
    const CloudFilePropInfo record = CloudManager::parseCloudFileInfo(entry);
    QVERIFY(QDir().mkpath(record.localDir));
    QFile copy(record.localDir + fileName);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write("copy");
    // Closed before the deletion, as an open file cannot be removed on some platforms.
    copy.close();
    Singleton<SerializeConfig>::instance()->updateTransDoneFileConfig(record);
    // The request arrives but gets no answer, which holds the deletion at the point the checks
    // below look at.
    if (!answered)
        m_api.setCue(kDeletePath, fakes::FakeAccountService::Stall);
    HomePage home;
    home.show();
    home.onCloudBtnClicked();
    CloudListModel *model = home.cloudPage()->getListView()->listModel();
    QTRY_VERIFY(rowNamed(model->m_dataList, fileName) >= 0);
    QSignalSpy finished(manager(), &CloudManager::deleteFileFinish);
    // Presses OK in the box that asks for confirmation, and so must exist before onDeleteFile is
    // called.
    hometest::BoxDriver boxes({DialogDef::DIALOG_BTN_OK});
    home.cloudPage()->onDeleteFile(model->dataAt(rowNamed(model->m_dataList, fileName)));
    // Waits until the request has reached the service, so the unanswered case would catch a copy
    // or a record dropped as soon as the request is sent.
    QTRY_VERIFY(m_api.paths().contains(kDeletePath));
    if (answered) {
        QVERIFY(finished.wait(10000));
        QVERIFY(!QFileInfo::exists(record.localDir));
        // A record with an empty id is the answer for a file that has no finished-transfer entry.
        QVERIFY(Singleton<SerializeConfig>::instance()->checkTransDoneFileInfo(record.fileId).fileId.isEmpty());
        QTRY_COMPARE(rowNamed(model->m_dataList, fileName), -1);
    } else {
        QVERIFY(QFileInfo::exists(record.localDir + fileName));
        QCOMPARE(Singleton<SerializeConfig>::instance()->checkTransDoneFileInfo(record.fileId).fileId, record.fileId);
        QVERIFY(rowNamed(model->m_dataList, fileName) >= 0);
    }
}

void tst_CloudViews::removeDropsTheUpload_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("waiting for a check") << "check";
    QTest::newRow("waiting for a transfer slot") << "slot";
    QTest::newRow("transferring") << "running";
    QTest::newRow("failed") << "failed";
    QTest::newRow("failed transfer") << "failed transfer";
}

// Remove in the transfer records takes the upload out wherever it waits or runs, and out of the records.
void tst_CloudViews::removeDropsTheUpload()
{
    QFETCH(QString, where);
    TransportController *transport = manager()->transportController();
    QString target;
    if (where == QLatin1String("failed")) {
        target = failedUpload(QStringLiteral("failed.pdf"));
        QVERIFY(!target.isEmpty());
    } else if (where == QLatin1String("failed transfer")) {
        // Here the check passes and the transfer itself fails, so unlike the "failed" case there
        // is an upload with an id whose saved state must go as well.
        m_store.failPart = 1;
        target = writeLocal(QStringLiteral("broken.pdf"), QByteArray(64 * 1024, 'b'));
        QSignalSpy failed(manager(), &CloudManager::fileOssUploadResult);
        manager()->uploadFile(target, QStringLiteral("/"), QString());
        QVERIFY(failed.wait(20000));
        QVERIFY(!failed.at(0).at(0).toBool());
    } else {
        // Five uploads take every check or every transfer slot; the sixth waits.
        if (where == QLatin1String("check"))
            m_api.setCue(kCheckPath, fakes::FakeAccountService::Stall);
        else
            m_store.stallParts = true;
        // With six, uploads 0 to 4 fill the five places and number 5 waits. target keeps the last
        // path, so the upload removed is the waiting one, or the only one in the running case.
        const int count = where == QLatin1String("running") ? 1 : 6;
        QSignalSpy bound(manager(), &CloudManager::bindTabFile);
        for (int i = 0; i < count; ++i) {
            // Each file is filled with a letter of its own, 'a' to 'f', so no two have the same
            // content.
            target = writeLocal(QStringLiteral("%1-%2.pdf").arg(where).arg(i), QByteArray(64 * 1024, char('a' + i)));
            manager()->uploadFile(target, QStringLiteral("/"), QString());
        }
        if (where == QLatin1String("check"))
            QTRY_COMPARE(m_backend->getWaitForUploadFileList().size(), 1);
        else if (where == QLatin1String("slot"))
            QTRY_COMPARE(transport->waitingUploads(), 1);
        else
            QTRY_VERIFY(transport->runningTaskNum(QStringLiteral("upload_file")) == 1 && bound.size() == 1);
    }
    TransportRecordWidget *dialog = records();
    QVERIFY(dialog);
    // Starts after the set-up, so the failures provoked above are not counted as results of the
    // removal.
    QSignalSpy results(manager(), &CloudManager::fileOssUploadResult);
    dialog->loadTranslateRecord();
    if (where != QLatin1String("check"))
        QTRY_VERIFY(rowNamed(dialog->listView()->listModel()->m_dataList, QFileInfo(target).fileName()) >= 0);
    CloudFilePropInfo row;
    // Only the local path is filled in to find the row; the model's full record then replaces it,
    // with the file id if the upload has one.
    row.localProp.filePath = target;
    row = dialog->listView()->listModel()->dataAt(dialog->getItemIndex(row));
    const int before = dialog->listView()->listModel()->rowCount();
    dialog->removeTask(row);
    // Not retried: the row must be gone when removeTask returns, even while a transfer is still
    // being stopped.
    QCOMPARE(dialog->listView()->listModel()->rowCount(), before - 1);
    for (const CloudFilePropInfo &waiting : Singleton<SerializeConfig>::instance()->loadWaitUploadFile())
        QVERIFY(waiting.localProp.filePath != target);
    // An upload refused or still waiting at its check may have no id, and then there are no saved
    // task or files under one to look for.
    if (!row.fileId.isEmpty()) {
        QVERIFY(!Singleton<SerializeConfig>::instance()->loadPauseTask().contains(QStringLiteral("upload_file") +
                                                                                  row.fileId));
        // Nor does its record or its upload snapshot stay.
        QVERIFY(!QFile::exists(CloudPredefine::getUploadConfigFile(row.fileId)));
        const QString folder = CloudPredefine::workSpaceDir() + QLatin1Char('/') + row.fileId;
        // The list is also empty if the folder itself is gone, so either outcome passes.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("temp_*")}, QDir::Files), QStringList());
    }
    if (where == QLatin1String("check")) {
        QCOMPARE(m_backend->getWaitForUploadFileList().size(), 0);
    } else if (where == QLatin1String("slot")) {
        QCOMPARE(transport->waitingUploads(), 0);
    } else if (where == QLatin1String("running")) {
        // Stopping a running transfer is reported later, as one failed result, after which no
        // upload task may remain.
        QTRY_COMPARE(results.size(), 1);
        QVERIFY(!results.at(0).at(0).toBool());
        QVERIFY(!transport->haveUploadTask());
    }
}

// Clear empties the records and the wait list; Retry sends a failed file to a new check, which uploads it.
void tst_CloudViews::clearAndRetry()
{
    const QString first = failedUpload(QStringLiteral("retry-a.pdf"));
    const QString second = failedUpload(QStringLiteral("retry-b.pdf"));
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    TransportRecordWidget *dialog = records();
    dialog->loadTranslateRecord();
    TransportShowModel *model = dialog->listView()->listModel();
    QCOMPARE(model->rowCount(), 2);
    // Status 3 marks a failed upload; a finished one has 2, as the retried file shows below.
    QCOMPARE(model->dataAt(0).transportStatus, 3);
    QVERIFY(dialog->clearButton()->isEnabled());
    // The button lies above the rows, where a click reaches it.
    dialog->show();
    const auto clearAtItsPlace = [dialog] {
        QPushButton *clear = dialog->clearButton();
        // childAt gives the topmost child at the button's centre, so a list or empty view lying
        // over the button fails this even though the button counts as visible.
        return clear->isVisible() && !clear->icon().isNull() &&
               dialog->childAt(clear->geometry().center()) == clear;
    };
    QVERIFY(clearAtItsPlace());

    QSignalSpy done(manager(), &CloudManager::fileUploadDone);
    // Only the first file is retried, so Clear later meets one finished and one failed record and
    // must remove both.
    dialog->retryTask(model->dataAt(rowNamed(model->m_dataList, QStringLiteral("retry-a.pdf"))));
    QVERIFY(done.wait(20000));
    QVERIFY(readAll(m_store.objectFile(QStringLiteral("retry-a.pdf"))) == readAll(first));
    QTRY_COMPARE(model->dataAt(rowNamed(model->m_dataList, QStringLiteral("retry-a.pdf"))).transportStatus, 2);

    hometest::BoxDriver boxes({DialogDef::DIALOG_BTN_OK});
    dialog->onClearClick();
    QTRY_COMPARE(model->rowCount(), 0);
    QCOMPARE(dialog->currentView(), int(TransportRecordWidget::EmptyView));
    QVERIFY(!dialog->clearButton()->isEnabled());
    QVERIFY(clearAtItsPlace());
    dialog->hide();
    QCOMPARE(Singleton<SerializeConfig>::instance()->loadWaitUploadFile().size(), 0);
}

// Retry of a cloud file's new version whose check failed sends that file's next version, not a second cloud file
// of the same name.
void tst_CloudViews::retryOfANewVersionUpdatesThatFile()
{
    QSignalSpy done(manager(), &CloudManager::fileUploadDone);
    manager()->uploadFile(writeLocal(QStringLiteral("again.pdf"), "%PDF-1.4 first version"), QStringLiteral("/"),
                          QString());
    QVERIFY(done.wait(20000));
    // Taken out of the spy, so that done.at(0) further down is the retried upload and not this
    // one.
    const CloudFilePropInfo uploaded = done.takeFirst().at(0).value<CloudFilePropInfo>();
    const QString copy = CloudPredefine::localFilePath(uploaded);
    const QByteArray edited = "%PDF-1.4 second version, edited";
    {
        QFile file(copy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(edited), qint64(edited.size()));
    }
    m_cloud.setCue(kCheckPath, FakeCloudService::Status500);
    QSignalSpy results(manager(), &CloudManager::fileOssUploadResult);
    // The id passed here makes this a new version of the file already in the cloud; the first
    // upload passed none.
    manager()->uploadFile(copy, uploaded.fileCloudPath, uploaded.fileId);
    QVERIFY(results.wait(10000));
    QVERIFY(!results.at(0).at(0).toBool());
    m_cloud.clearCues();

    TransportRecordWidget *dialog = records();
    dialog->loadTranslateRecord();
    TransportShowModel *model = dialog->listView()->listModel();
    const int row = rowNamed(model->m_dataList, QStringLiteral("again.pdf"));
    QVERIFY(row >= 0);
    QCOMPARE(model->dataAt(row).transportStatus, 3);
    dialog->retryTask(model->dataAt(row));
    QVERIFY(done.wait(20000));
    // The same id shows that the failed record kept the file it belonged to. Had Retry lost it,
    // the service would have been asked for a new file.
    QCOMPARE(done.at(0).at(0).value<CloudFilePropInfo>().fileId, uploaded.fileId);
    QStringList sameName;
    // Searches the service's entries by name, since a second file called again.pdf would have an
    // id of its own that a lookup by id would not reveal.
    for (auto it = m_cloud.entries.cbegin(); it != m_cloud.entries.cend(); ++it)
        if (it.value().value(QLatin1String("file_name")).toString() == QLatin1String("again.pdf"))
            sameName << it.key();
    QCOMPARE(sameName, QStringList{uploaded.fileId});
    QVERIFY(readAll(m_store.objectFile(QStringLiteral("again.pdf"))) == edited);
    QVERIFY2(m_cloud.problems.isEmpty(), qPrintable(m_cloud.problems.join(QLatin1Char('\n'))));
}

void tst_CloudViews::newFolderNamedWhereMade_data()
{
    QTest::addColumn<bool>("inPicker");   // made in the folder picker, else on the cloud files page
    QTest::addColumn<bool>("makerShown"); // the list that asked is on screen when the answer comes
    QTest::newRow("made in the picker") << true << true;
    QTest::newRow("made on the page") << false << true;
    QTest::newRow("made on the page, answered while hidden") << false << false;
}

// Both lists show the root and hear of each new folder: the name editor opens only in the list that asked for the
// folder, and only while that list is on screen; elsewhere the folder is a plain row.
void tst_CloudViews::newFolderNamedWhereMade()
{
    QFETCH(bool, inPicker);
    QFETCH(bool, makerShown);
    m_cloud.add(QString(), QStringLiteral("present.pdf"), false, 5);
    HomePage home;
    home.show();
    home.onCloudBtnClicked();
    DirectorySelectionWidget picker(true);
    // A record with an empty id stands for the root, the folder the page shows too.
    picker.setCloudDir(CloudFilePropInfo());
    picker.show();
    CloudListView *pageList = home.cloudPage()->getListView();
    DirectoryShowView *pickerList = picker.listView();
    // References to the models' own lists, so the checks after the answer see the rows as they are
    // then.
    const QList<CloudFilePropInfo> &pageRows = pageList->listModel()->m_dataList;
    const QList<CloudFilePropInfo> &pickerRows = pickerList->listModel()->m_dataList;
    // Both listings must have arrived before the folder is made; a late one could otherwise bring
    // the folder as part of a normal listing.
    QTRY_VERIFY(rowNamed(pageRows, "present.pdf") >= 0 && rowNamed(pickerRows, "present.pdf") >= 0);

    QSignalSpy created(manager(), &CloudManager::createDirectoryFinish);
    if (inPicker)
        picker.newFolderButton()->click();
    else
        home.cloudPage()->createNewFolder();
    // Hidden between the request and its answer. The cast gives both branches the common type
    // QWidget pointer, as the two widget classes differ.
    if (!makerShown)
        (inPicker ? static_cast<QWidget *>(&picker) : &home)->hide();
    QVERIFY(created.wait(10000));
    QVERIFY(created.at(0).at(0).toBool());
    // The name is not chosen by the test, so it is taken from the answer.
    const QString name = created.at(0).at(1).value<CloudFilePropInfo>().fileShowName;
    // Each list shows the folder; an editor is open on it only where asked for and shown.
    const auto editorOn = [&name](QListView *list, const QList<CloudFilePropInfo> &rows) {
        const int row = rowNamed(rows, name);
        // -1 means no such row, 0 a plain row and 1 a row with an editor, so a list that never
        // heard of the folder fails even where no editor is expected.
        return row < 0 ? -1 : int(list->indexWidget(list->model()->index(row, 0)) != nullptr);
    };
    // Made on the page and shown, the page gives 1 and the picker 0; answered while hidden, both
    // give 0.
    QCOMPARE(editorOn(pageList, pageRows), int(!inPicker && makerShown));
    QCOMPARE(editorOn(pickerList, pickerRows), int(inPicker && makerShown));
}

// The class is declared in a source file, so the code that moc generates for it has to be included
// after it, as done below.
VYX_TEST_MAIN(tst_CloudViews)
#include "tst_cloudviews.moc"
