#include "support/testenv.h"

#include "fakes/fakecloudmanager.h"
#include "homedriver.h"

#include "app/pdfcommon.h"
#include "app/settingsutil.h"
#include "document/docbusinesscontroller.h"
#include "home/cloudstackedview.h"
#include "home/homepage.h"
#include "home/recentstackedview.h"
#include "services/account/userrightscenter.h"
#include "support/testmain.h"

#include <keychain/secretstore.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QResource>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace hometest;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QString workingCopy(const QString &path)
{
    return PdfCommon::TempDir() + PdfCommon::SavePrefix + PdfCommon::FileKey(path);
}

QString autoCopy(const QString &path)
{
    return PdfCommon::TempDir() + PdfCommon::AutoSavePrefix + PdfCommon::FileKey(path);
}

// A working copy of path as a save leaves it: its content, and the map naming the file with its stamp.
void leaveWorkingCopy(const QString &path, const QByteArray &content)
{
    QDir().mkpath(PdfCommon::TempDir());
    writeFile(PdfCommon::PrefixFilePath(path, PdfCommon::SavePrefix), content);
    PdfCommon::SetCopyStamp(path, PdfCommon::FileStampOf(path));
}

// Another live process of the program on this profile that has path open: it holds the file's lock until the
// returned process is ended (its input closed).
std::unique_ptr<QProcess> openElsewhere(const QString &path)
{
    auto other = std::make_unique<QProcess>();
    other->start(QStringLiteral("flock"),
                 {PdfCommon::OwnerLockPath(path), QStringLiteral("-c"), QStringLiteral("echo locked; cat >/dev/null")});
    if (!other->waitForReadyRead(30000) || other->readAll().trimmed() != "locked")
        return nullptr;
    return other;
}

template <typename T>
T *child(const QWidget &parent, const char *name)
{
    return parent.findChild<T *>(QLatin1String(name));
}

} // namespace

class tst_HomePage : public QObject
{
    Q_OBJECT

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
    }

    void init()
    {
        clearHistory();
        QDir(PdfCommon::TempDir()).removeRecursively();
        HomePage::resetProcessFlags();
        if (UserRightsCenter::instance()->isLogin())
            signIn(false);
    }

    // A left working copy replaces its file before the rows are made, so the row shows the restored size; the
    // other files are left alone and nothing is asked.
    void restoreBeforeRows()
    {
        const QString a = makeFile(QStringLiteral("a.pdf"));
        const QString b = makeFile(QStringLiteral("b.pdf"));
        const QString c = makeFile(QStringLiteral("c.pdf"));
        addHistory(a, 1, 3);
        addHistory(b, 1, 2);
        addHistory(c, 1, 1);
        const QByteArray saved(5000, 'x');
        leaveWorkingCopy(b, saved);
        HomePage home;
        home.show();
        QCOMPARE(contentOf(b), saved);
        QVERIFY(!QFileInfo::exists(workingCopy(b)));
        QCOMPARE(contentOf(a), contentOf(c));
        for (const CloudFilePropInfo &row : home.recentPage()->listModel()->m_dataList)
            QCOMPARE(row.localProp.fileSize, row.fileShowName == QLatin1String("b.pdf") ? 5000 : contentOf(a).size());
    }

    // A copy that cannot be put in place, or whose record was never completed (a kill between the copy and its
    // record), is neither retried unseen nor written anywhere: it is offered for reopening as the file's auto-save
    // copy, where no later save of the file overwrites it.
    void unrestorableCopyIsOffered_data()
    {
        QTest::addColumn<bool>("recordIncomplete");
        QTest::addColumn<bool>("fileChanged"); // by another program after the copy was saved
        QTest::newRow("folder gone") << false << false;
        QTest::newRow("record incomplete") << true << false;
        QTest::newRow("file changed since") << false << true;
    }
    void unrestorableCopyIsOffered()
    {
        QFETCH(bool, recordIncomplete);
        QFETCH(bool, fileChanged);
        const QString folder = filesDir() + QStringLiteral("/kept");
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/d.pdf");
        writeFile(path, "old");
        addHistory(path, 1, 1);
        leaveWorkingCopy(path, "new");
        if (recordIncomplete)
            PdfCommon::SetCopyStamp(path, PdfCommon::FileStamp());
        else if (fileChanged)
            writeFile(path, "written by another program");
        else
            QDir(folder).removeRecursively();
        BoxDriver driver({int(DialogDef::DIALOG_BTN_OK)});
        HomePage home;
        QSignalSpy opens(&home, &HomePage::openFile);
        home.show();
        QTRY_COMPARE(driver.texts.size(), 1);
        QCOMPARE(opens.size(), 1);
        QCOMPARE(opens.at(0), (QVariantList{autoCopy(path), 8}));
        QCOMPARE(contentOf(autoCopy(path)), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(workingCopy(path)));
        QCOMPARE(PdfCommon::FilePathRmPrefix(autoCopy(path), PdfCommon::AutoSavePrefix), path);
        if (recordIncomplete || fileChanged) {
            QCOMPARE(contentOf(path), QByteArray(fileChanged ? "written by another program" : "old"));
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("d.pdf")});
        }
    }

    // A save's working copy put in place at start is the program's own write: an auto-save copy written after that
    // save is based on the file as restored, and its save finds no change by another program. An older auto-save
    // copy was not based on the saved changes.
    void autoSavedCopyAfterARestoredSave_data()
    {
        QTest::addColumn<bool>("autoSavedAfter");
        QTest::newRow("auto-saved after the save") << true;
        QTest::newRow("auto-saved before the save") << false;
    }
    void autoSavedCopyAfterARestoredSave()
    {
        QFETCH(bool, autoSavedAfter);
        const QString path = makeFile(QStringLiteral("saved-then-auto-saved.pdf"));
        addHistory(path, 1, 1);
        leaveWorkingCopy(path, QByteArray(5000, 's'));
        writeFile(autoCopy(path), "auto");
        QFile copy(autoCopy(path));
        const QDateTime saved = QFileInfo(workingCopy(path)).lastModified();
        QVERIFY(copy.open(QIODevice::ReadWrite));
        QVERIFY(copy.setFileTime(saved.addSecs(autoSavedAfter ? 5 : -5), QFileDevice::FileModificationTime));
        copy.close();
        HomePage home;
        home.show();
        QCOMPARE(contentOf(path), QByteArray(5000, 's'));
        QCOMPARE(DocBusinessController::workingCopyTargetChanged(path), !autoSavedAfter);
    }

    // Two auto-saved copies: one question, 700 ms after the first show. OK opens both with tag 8 in history order;
    // Cancel deletes them. A copy of a file outside the history is neither offered nor deleted; a second page
    // asks nothing.
    void autoSavedCopies_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("ok") << int(DialogDef::DIALOG_BTN_OK);
        QTest::newRow("cancel") << int(DialogDef::DIALOG_BTN_CANCEL);
    }
    void autoSavedCopies()
    {
        QFETCH(int, answer);
        const QString a = makeFile(QStringLiteral("a.pdf"));
        const QString b = makeFile(QStringLiteral("b.pdf"));
        const QString stranger = filesDir() + QStringLiteral("/not-listed.pdf");
        addHistory(a, 1, 2);
        addHistory(b, 1, 1);
        QDir().mkpath(PdfCommon::TempDir());
        for (const QString &path : {a, b, stranger})
            writeFile(autoCopy(path), "auto");
        BoxDriver driver({answer});
        HomePage home;
        QSignalSpy opens(&home, &HomePage::openFile);
        home.show();
        HomePage second;
        second.show();
        QTRY_COMPARE(driver.texts.size(), 1);
        QCOMPARE(driver.texts.first(), QStringLiteral("Would you like to reopen all files that were closed last time?"));
        const bool ok = answer == DialogDef::DIALOG_BTN_OK;
        if (ok) {
            QCOMPARE(opens.size(), 2);
            // History order is the order of its keys, the paths.
            QCOMPARE(opens.at(0), (QVariantList{autoCopy(a), 8}));
            QCOMPARE(opens.at(1), (QVariantList{autoCopy(b), 8}));
        } else {
            QCOMPARE(opens.size(), 0);
        }
        QCOMPARE(QFileInfo::exists(autoCopy(a)), ok);
        QCOMPARE(QFileInfo::exists(autoCopy(b)), ok);
        QVERIFY(QFileInfo::exists(autoCopy(stranger)));
        // The copies found are named in the map, so the window that opens one finds its file.
        QCOMPARE(PdfCommon::FilePathRmPrefix(autoCopy(a), PdfCommon::AutoSavePrefix), a);
    }

    // A file taken off the history while it was open keeps its copies: its saved copy replaces it, and its
    // auto-saved copy is offered, as for a file of the history.
    void copiesOfFilesOffTheHistory()
    {
        const QString listed = makeFile(QStringLiteral("listed.pdf"));
        addHistory(listed, 1, 1);
        const QString saved = makeFile(QStringLiteral("saved.pdf"));
        leaveWorkingCopy(saved, "saved work");
        const QString unsaved = makeFile(QStringLiteral("unsaved.pdf"));
        writeFile(PdfCommon::PrefixFilePath(unsaved, PdfCommon::AutoSavePrefix), "auto");
        BoxDriver driver({int(DialogDef::DIALOG_BTN_OK)});
        HomePage home;
        QSignalSpy opens(&home, &HomePage::openFile);
        home.show();
        QCOMPARE(contentOf(saved), QByteArray("saved work"));
        QVERIFY(!QFileInfo::exists(workingCopy(saved)));
        QTRY_COMPARE(driver.texts.size(), 1);
        QCOMPARE(opens.size(), 1);
        QCOMPARE(opens.at(0), (QVariantList{autoCopy(unsaved), 8}));
    }

    // A second process on the profile (another login session) neither writes back, offers nor deletes the copies
    // of files a live process has open; those of a run that died are offered as ever, and its mark goes.
    void copiesOfAnotherLiveProcessAreLeftAlone_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("ok") << int(DialogDef::DIALOG_BTN_OK);
        QTest::newRow("cancel") << int(DialogDef::DIALOG_BTN_CANCEL);
    }
    void copiesOfAnotherLiveProcessAreLeftAlone()
    {
        QFETCH(int, answer);
        const QString saved = makeFile(QStringLiteral("saved.pdf"));
        const QString edited = makeFile(QStringLiteral("edited.pdf"));
        const QString crashed = makeFile(QStringLiteral("crashed.pdf"));
        for (const QString &path : {saved, edited, crashed})
            addHistory(path, 1, 1);
        const QByteArray original = contentOf(saved);
        leaveWorkingCopy(saved, "saved work of the other process");
        writeFile(PdfCommon::PrefixFilePath(edited, PdfCommon::AutoSavePrefix), "live auto-save");
        writeFile(PdfCommon::PrefixFilePath(crashed, PdfCommon::AutoSavePrefix), "crashed auto-save");
        writeFile(PdfCommon::OwnerLockPath(crashed), QByteArray());
        const auto holdsSaved = openElsewhere(saved);
        const auto holdsEdited = openElsewhere(edited);
        QVERIFY(holdsSaved && holdsEdited);
        BoxDriver driver({answer});
        HomePage home;
        QSignalSpy opens(&home, &HomePage::openFile);
        home.show();
        QTRY_COMPARE(driver.texts.size(), 1);
        QCOMPARE(opens.size(), answer == DialogDef::DIALOG_BTN_OK ? 1 : 0);
        if (!opens.isEmpty())
            QCOMPARE(opens.at(0), (QVariantList{autoCopy(crashed), 8}));
        QCOMPARE(QFileInfo::exists(autoCopy(crashed)), answer == DialogDef::DIALOG_BTN_OK);
        QVERIFY(!QFileInfo::exists(PdfCommon::OwnerLockPath(crashed)));
        QCOMPARE(contentOf(saved), original);
        QCOMPARE(contentOf(workingCopy(saved)), QByteArray("saved work of the other process"));
        QCOMPARE(contentOf(autoCopy(edited)), QByteArray("live auto-save"));
        QVERIFY(!PdfCommon::ClaimFile(edited));
        QVERIFY(PdfCommon::ClaimFile(crashed));
        PdfCommon::ReleaseFile(crashed);
        // The members of the other process's copies outlive this start's clean-up.
        PdfCommon::CleanUpTemp();
        QCOMPARE(PdfCommon::FilePathRmPrefix(autoCopy(edited), PdfCommon::AutoSavePrefix), edited);
        holdsEdited->closeWriteChannel();
        QVERIFY(holdsEdited->waitForFinished(30000));
        // Once that process is gone (as after a crash), its file is this one's to open and its copies to offer.
        QVERIFY(!PdfCommon::IsOpenElsewhere(edited));
        QVERIFY(PdfCommon::ClaimFile(edited));
        PdfCommon::ReleaseFile(edited);
    }

    // The first show hands the history over newest first; a locked record gives a locked row.
    void historyOrderAndLock()
    {
        const QString a = makeFile(QStringLiteral("a.pdf"));
        const QString b = makeFile(QStringLiteral("b.pdf"));
        const QString c = makeFile(QStringLiteral("c.pdf"));
        addHistory(a, 1, 5);
        addHistory(b, 1, 9);
        addHistory(c, 1, 1);
        QSharedPointer<PdfHistoryConfig> locked = history()->getConfig(b);
        locked->docInfo->lockState = kLockStateLocked;
        locked->changeMask |= PdfHistoryConfig::DocInfoChanged;
        history()->save(locked);
        HomePage home;
        QSignalSpy lists(&home, &HomePage::getHisConfig);
        home.show();
        home.hide();
        home.show();
        QCOMPARE(lists.size(), 1);
        const auto rows = lists.first().first().value<QList<CloudFilePropInfo>>();
        QStringList order;
        for (const CloudFilePropInfo &row : rows)
            order << row.fileShowName + (row.locked ? QStringLiteral("*") : QString());
        QCOMPARE(order, (QStringList{"c.pdf", "a.pdf", "b.pdf*"}));
    }

    // The storage bar: used text in whole units with two cut decimals, the bar at least 5 % of the capacity; shown
    // only while signed in.
    void storageBar_data()
    {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        const qint64 MiB = 1 << 20;
        const qint64 GiB = qint64(1) << 30;
        QTest::newRow("nothing used") << qint64(0) << 2 * GiB << "0.00 KB / 2 GB" << 2;
        QTest::newRow("1 MiB - 1") << MiB - 1 << 2 * GiB << "1023.99 KB / 2 GB" << 102;
        QTest::newRow("1 MiB") << MiB << 2 * GiB << "1.00 MB / 2 GB" << 102;
        QTest::newRow("1 GiB - 1") << GiB - 1 << 2 * GiB << "1023.99 MB / 2 GB" << 1023;
        QTest::newRow("1 GiB + 64 MiB") << GiB + 64 * MiB << 2 * GiB << "1.06 GB / 2 GB" << 1088;
        QTest::newRow("10 MiB of 2 GiB") << 10 * MiB << 2 * GiB << "10.00 MB / 2 GB" << 102;
    }
    void storageBar()
    {
        QFETCH(qint64, used);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        QFETCH(int, value);
        FakeCloudManager fake;
        HomePage home;
        home.show();
        auto *label = child<QLabel>(home, "progressBarText");
        auto *bar = child<QProgressBar>(home, "progressBar");
        // Signed out there is no storage to show: no "0GB / 0GB" row.
        QVERIFY(label->isHidden() && bar->isHidden());
        signIn(true);
        UserRightsCenter::instance()->userDataSave(QJsonObject{{"total_flow", double(total)}, {"use_flow", double(used)}});
        QCOMPARE(label->text(), text);
        QVERIFY(!label->isHidden() && !bar->isHidden());
        QCOMPARE(bar->maximum(), int(total >> 20));
        QCOMPARE(bar->value(), value);
        QVERIFY(!child<QPushButton>(home, "goCloudBtn")->isHidden());
        signIn(false);
        QVERIFY(label->isHidden() && bar->isHidden());
        QVERIFY(child<QPushButton>(home, "goCloudBtn")->isHidden());
    }

    // Each sign-in asks for the cloud lists once per page and starts one transfer resume over all pages.
    void signInAsksOnceAndResumesOnce()
    {
        FakeCloudManager fake;
        HomePage first;
        HomePage second;
        first.show();
        second.show();
        // The windows' activations come while signed out: they ask for nothing, and later they do not come at all
        // (how long ago an earlier test's window was activated no longer decides what they ask).
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QCoreApplication::processEvents();
        signIn(true);
        Q_EMIT UserRightsCenter::instance()->loginStateChange(true);
        QCOMPARE(fake.callsOf(QStringLiteral("getRecentRecord")).size(), 2);
        QCOMPARE(fake.callsOf(QStringLiteral("getStarList")).size(), 2);
        QTRY_COMPARE(fake.callsOf(QStringLiteral("resumeTransportTask")).size(), 1);
        QCOMPARE(fake.callNames().mid(fake.callNames().indexOf(QStringLiteral("resumeTransportTask"))),
                 (QStringList{"resumeTransportTask", "loadWaitUploadFile"}));
        signIn(false);
        signIn(true);
        QTRY_COMPARE(fake.callsOf(QStringLiteral("resumeTransportTask")).size(), 2);
        QCOMPARE(fake.callsOf(QStringLiteral("getRecentRecord")).size(), 4);
    }

    // Activating a window asks for the cloud recent list while signed in, at most once per interval over all
    // windows.
    void activationAsksForTheCloudListOncePerInterval()
    {
        FakeCloudManager fake;
        HomePage home;
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        auto *recent = home.findChild<RecentStackedView *>();
        QVERIFY(recent);
        auto activate = [recent] {
            QEvent event(QEvent::WindowActivate);
            QCoreApplication::sendEvent(recent, &event);
        };
        auto asked = [&fake] { return fake.callsOf(QStringLiteral("getRecentRecord")).size(); };

        RecentStackedView::setActivationInterval(60000);
        activate();
        QCOMPARE(asked(), 0); // signed out: nothing to ask
        signIn(true);
        RecentStackedView::setActivationInterval(60000);
        const int before = asked();
        activate();
        activate();
        QCOMPARE(asked(), before + 1);
        RecentStackedView::setActivationInterval(50);
        activate();
        QCOMPARE(asked(), before + 2);
        // Once the interval has passed, the next activation asks again.
        QTRY_VERIFY_WITH_TIMEOUT((activate(), asked() == before + 3), 5000);
        RecentStackedView::setActivationInterval(5000);
    }

    // Navigation: the cloud page enables New Folder and disables Clear; signed out it shows its signed-out view.
    // A new folder disables the button until the service answers.
    void pagesAndNewFolder()
    {
        FakeCloudManager fake;
        addHistory(makeFile(QStringLiteral("a.pdf")), 1, 1);
        HomePage home;
        home.show();
        auto *clear = child<QPushButton>(home, "clear");
        auto *newFolder = child<QPushButton>(home, "newFolderBtn");
        QVERIFY(clear->isEnabled());
        QVERIFY(!newFolder->isEnabled());
        home.onCloudBtnClicked();
        QVERIFY(!clear->isEnabled());
        QVERIFY(newFolder->isEnabled());
        QCOMPARE(home.cloudPage()->currentView(), CloudStackedView::UnloginView);
        signIn(true);
        home.onNewFolderBtnClick();
        QVERIFY(!newFolder->isEnabled());
        QCOMPARE(fake.callsOf(QStringLiteral("createDirectory")).size(), 1);
        QTRY_VERIFY(newFolder->isEnabled());
        home.setCloudPath(QStringLiteral("/a/b/"));
        QCOMPARE(child<QLabel>(home, "cloudPathLabel")->text(), QStringLiteral("My Cloud > a > b"));
        home.checkRecentBtn();
        QVERIFY(clear->isEnabled());
        QVERIFY(!newFolder->isEnabled());
        // A folder made elsewhere (the upload picker) while another page is shown leaves the button off.
        for (const bool ok : {true, false}) {
            Q_EMIT Singleton<CloudManager>::instance()->createDirectoryFinish(ok, CloudFilePropInfo());
            QVERIFY(!newFolder->isEnabled());
        }
    }

    // A bar button that cannot act on the current page looks so under the program's style sheet.
    void disabledBarButtonsLookDisabled_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("page");
        QTest::newRow("clear on Starred") << "clear" << 1;
        QTest::newRow("clear on Cloud") << "clear" << 2;
        QTest::newRow("new folder on Recent") << "newFolderBtn" << 0;
        QTest::newRow("new folder on Starred") << "newFolderBtn" << 1;
    }
    void disabledBarButtonsLookDisabled()
    {
        QFETCH(QString, button);
        QFETCH(int, page);
        addHistory(makeFile(QStringLiteral("a.pdf")), 3, 1);
        QFile qss(QStringLiteral(":/qss/zozazirov.qss"));
        QVERIFY(qss.open(QIODevice::ReadOnly | QIODevice::Text));
        HomePage home;
        home.setStyleSheet(QString::fromUtf8(qss.readAll()));
        home.show();
        if (page == 1)
            home.starBtnClicked();
        else if (page == 2)
            home.onCloudBtnClicked();
        auto *target = home.findChild<QPushButton *>(button);
        QVERIFY(target);
        QVERIFY(!target->isEnabled());
        const QImage off = target->grab().toImage();
        target->setEnabled(true);
        QVERIFY(off != target->grab().toImage());
    }

    // The search box: the clear button follows the text, the text colour its emptiness.
    void searchBox()
    {
        HomePage home;
        home.show();
        auto *edit = child<QLineEdit>(home, "search_lineEdit");
        auto *clear = child<QPushButton>(home, "search_clear");
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QVERIFY(!clear->isHidden());
        QVERIFY(edit->styleSheet().contains(QStringLiteral("0.88")));
        QCOMPARE(home.getSearchText(), QStringLiteral("ab"));
        clear->click();
        QVERIFY(edit->text().isEmpty());
        QVERIFY(clear->isHidden());
        QVERIFY(edit->styleSheet().contains(QStringLiteral("0.44")));
    }

    // The upload menu offers Transfer Records only while signed in.
    void uploadMenu_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed out") << false;
        QTest::newRow("signed in") << true;
    }
    void uploadMenu()
    {
        QFETCH(bool, signedIn);
        FakeCloudManager fake;
        HomePage home;
        home.show();
        signIn(signedIn);
        QStringList enabled;
        QTimer::singleShot(0, [&enabled] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                if (action->isEnabled())
                    enabled << action->text();
            menu->setActiveAction(menu->actions().first());
            QTest::keyClick(menu, Qt::Key_Return);
        });
        home.onUploadBtnClick();
        QCOMPARE(enabled, signedIn ? (QStringList{"Upload File", "Transfer Records"}) : QStringList{"Upload File"});
        QCOMPARE(fake.callNames().filter(QStringLiteral("selectUploadFiles")).size(), 1);
    }
};

VYX_TEST_MAIN(tst_HomePage)
#include "tst_homepage.moc"
