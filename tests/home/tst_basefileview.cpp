/*
 * Checks the file-list frame of the start page through a real, shown window: its view mode, the
 * columns it hides when narrow, and the item menu it builds for a record. A test creates a Frame,
 * which puts a list view into a BaseFileView, then reads widget state, signals or recorded events.
 * Menus are answered by a timer set before they open, because the call that opens one returns
 * after it has closed. Analytics events come from a recording plugin and uploads from a recording
 * back end, so both can be compared without a server. The plugin and the singletons are shared by
 * all tests of the process, so initTestCase has to prepare them first.
 */
#include "support/testenv.h"

#include "app/publicmodulemanager.h"
#include "app/singleton.h"
#include "cloud/cloudmanager.h"
#include "home/basefileview.h"
#include "home/baselistdelegate.h"
#include "home/listmodeldata.h"
#include "home/listviewt.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"
#include "services/network/requestmanager.h"
#include "support/testmain.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QResource>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

class Model : public ListModelData<CloudFilePropInfo>
{
public:
    using ListModelData::ListModelData;
};
// Fixes the base's first argument at false, which leaves a constructor that takes just the parent.
class Delegate : public BaseListDelegate
{
public:
    explicit Delegate(QObject *parent) : BaseListDelegate(false, parent) {}
};
using View = ListViewT<CloudFilePropInfo, Model, Delegate>;

// A back end that only notes the uploads it is asked for.
class RecordingBackend : public CloudBackend
{
public:
    // Belongs to the test, not to the back end, and so must live at least as long as the back end
    // is in use.
    QList<QString> *uploads;
    explicit RecordingBackend(QList<QString> *sink) : uploads(sink) {}
    void getRecentRecord(CloudManager *) override {}
    void getStarList(CloudManager *) override {}
    void removeRecentRecord(CloudManager *, const CloudFilePropInfo &) override {}
    void updateStar(CloudManager *, const CloudFilePropInfo &) override {}
    void modifyFileName(CloudManager *, const RenameCloudFileStruct &) override {}
    void modifyDirectoryName(CloudManager *, const RenameCloudFileStruct &) override {}
    void deleteFile(CloudManager *, const CloudFilePropInfo &) override {}
    bool checkIfNeedDownload(CloudManager *, const CloudFilePropInfo &) override { return false; }
    void getCloudFileUrl(CloudManager *, const CloudFilePropInfo &, const QString &) override {}
    void selectUploadFiles(CloudManager *) override {}
    // Appends the whole list, so repeated uploads add up in the order they were asked for.
    void uploadSelectedFiles(CloudManager *, const QList<QString> &paths) override { *uploads << paths; }
    void resumeTransportTask(CloudManager *) override {}
    void loadWaitUploadFile(CloudManager *) override {}
};

// Asks the plugin by method name, so no header of it is needed; a direct connection makes the call
// run at once and fill the return value. A missing plugin or method gives an empty list. Nothing
// in this file empties the plugin's events, so a count can include those of earlier tests.
QStringList analyticsActions()
{
    QObject *plugin = PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin"));
    QVariantList all;
    if (!plugin || !QMetaObject::invokeMethod(plugin, "events", Qt::DirectConnection, Q_RETURN_ARG(QVariantList, all)))
        return {};
    QStringList actions;
    for (const QVariant &event : std::as_const(all))
        actions << event.toMap().value(QStringLiteral("action")).toString();
    return actions;
}

// One shown frame of the given kind with one list view in it. The struct does not delete the view
// itself.
struct Frame
{
    BaseFileView frame;
    View *view = new View;
    explicit Frame(int kind) : frame(kind)
    {
        frame.addFileView(view);
        frame.resize(800, 400);
        // isVisible is true for a child only while its window is shown too, and several tests rely
        // on it.
        frame.show();
    }
    // The column captions share one object name, so the text tells them apart. The result is
    // nullptr when no caption matches, and narrowFrameHidesColumns uses it unchecked, so the texts
    // there must be exact.
    QLabel *caption(const QString &text)
    {
        for (QLabel *label : frame.findChildren<QLabel *>(QStringLiteral("headerLabel")))
            if (label->text() == text)
                return label;
        return nullptr;
    }
    // Opens the item menu of record, reads its entries and, when pick is not empty, chooses that one.
    QStringList menu(const CloudFilePropInfo &record, const QString &pick = QString())
    {
        // With a single record in the model, row 0 is the one whose menu opens.
        view->listModel()->setDataList({record});
        QStringList texts;
        // The timer must be set before the menu opens: it fires in the menu's own event loop,
        // while onOptionItem is still waiting. With no popup on screen it does nothing and the
        // returned list stays empty, as the "unknown kind" row expects.
        QTimer::singleShot(0, [&texts, pick] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                texts << action->text();
            for (QAction *action : menu->actions()) {
                // Return triggers the active action and closes the menu, as a user's key press
                // would. The texts were collected in a loop of their own, so they are complete
                // even when an early entry is picked.
                if (action->text() == pick) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            // Needed also when pick matches no entry: an open menu would keep onOptionItem from
            // returning.
            menu->close();
        });
        frame.onOptionItem(record, QPoint(10, 10), view->model()->index(0, 0));
        return texts;
    }
};

CloudFilePropInfo local(bool pinned = false, bool starred = false)
{
    CloudFilePropInfo r;
    r.fileShowName = QStringLiteral("a.pdf");
    r.localProp.filePath = QStringLiteral("/tmp/a.pdf");
    r.pinned = pinned;
    r.starred = starred;
    return r;
}

// Starts from the local record and so keeps its path; the file id is what makes it a cloud file.
// Type 1 stands for a folder.
CloudFilePropInfo cloud(int type = 0)
{
    CloudFilePropInfo r = local();
    r.fileId = QStringLiteral("f1");
    r.type = type;
    return r;
}

} // namespace

// Qt Test runs these slots in the order they are declared. viewModeReportsOnce counts events over
// the whole process, so it has to stay ahead of tests that also set a view mode.
class tst_BaseFileView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Comes first, so that whatever the later calls read or write under the standard folders
        // goes to the test locations.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
        PublicModuleManager::addPlugin(QStringLiteral(TEST_PLUGIN_DIR "/recording"), {});
        // These tests read what the events carry: the user has agreed to send them.
        GaDealer::setConsented(true);
        QVERIFY(PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin")));
    }

    // The cloud store made the account centre, whose start sends a request: the request thread ends here, in the
    // order of a shut-down, while the test's log still takes its lines.
    void cleanupTestCase()
    {
        Singleton<CloudManager>::destroy();
        Singleton<UserRightsCenter>::destroy();
        Singleton<RequestManager>::destroy();
    }

    // Each mode is reported at most once per 200 ms, however often the pages apply it.
    void viewModeReportsOnce()
    {
        Frame f(BaseFileView::Recent);
        f.frame.setViewMode(QListView::IconMode);
        f.frame.setViewMode(QListView::IconMode);
        f.frame.setViewMode(QListView::ListMode);
        // The report may arrive late, so the first count is polled; the list mode's count is then
        // expected to be there already. The two icon calls must have given one event between them.
        QTRY_COMPARE(analyticsActions().count(QStringLiteral("ThumbnailView")), 1);
        QCOMPARE(analyticsActions().count(QStringLiteral("ListView")), 1);
        QVERIFY(f.frame.findChild<QWidget *>(QStringLiteral("headerView"))->isVisible());
        f.frame.setViewMode(QListView::IconMode);
        QVERIFY(!f.frame.findChild<QWidget *>(QStringLiteral("headerView"))->isVisible());
        QCOMPARE(f.view->spacing(), 20);
        QCOMPARE(f.view->flow(), QListView::LeftToRight);
    }

    // hidden is a set of bits: 1 hides Size and 2 hides Opened, so 3 hides both. The widths stand
    // on either side of the two limits, 420 and 560.
    void narrowFrameHidesColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("hidden");
        QTest::newRow("419") << 419 << 3;
        QTest::newRow("420") << 420 << 1;
        QTest::newRow("559") << 559 << 1;
        QTest::newRow("560") << 560 << 0;
    }
    void narrowFrameHidesColumns()
    {
        QFETCH(int, width);
        QFETCH(int, hidden);
        Frame f(BaseFileView::Recent);
        f.frame.resize(width, 400);
        // The property name is spelled this way on the view; a corrected spelling here would read
        // an unset property, which toInt turns into 0.
        QTRY_COMPARE(f.view->property("hideCloumn").toInt(), hidden);
        QCOMPARE(f.caption(QStringLiteral("Opened"))->isVisible(), !(hidden & 2));
        QCOMPARE(f.caption(QStringLiteral("Size"))->isVisible(), !(hidden & 1));
        // Icon mode leaves the columns as they were.
        f.frame.setViewMode(QListView::IconMode);
        // The new width is chosen to call for another value than the one held: 560 hides nothing,
        // and 300 would hide both; the others hide something, and 900 would hide nothing. An
        // update made by mistake therefore shows.
        f.frame.resize(width == 560 ? 300 : 900, 400);
        // Lets a pending resize be handled before the comparison. Polling would pass at once on
        // the old value and prove nothing.
        QApplication::processEvents();
        QCOMPARE(f.view->property("hideCloumn").toInt(), hidden);
    }

    // Kind 0 is the recent list, 1 the starred and 2 the cloud one. The entries are compared with
    // their order. A cloud record has no Pin and no directory entry, and a folder loses Star and
    // Download in the cloud list but not in the recent one.
    void itemMenu_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<CloudFilePropInfo>("record");
        QTest::addColumn<QStringList>("entries");
        const QStringList localRecent{"Open", "Pin", "Star", "Open Directory Location", "Upload to My Cloud",
                                      "Rename", "Remove from List", "Delete"};
        QTest::newRow("recent, local") << 0 << local() << localRecent;
        QTest::newRow("starred, local, pinned and starred")
            << 1 << local(true, true)
            << QStringList{"Open", "Unpin", "Unstar", "Open Directory Location", "Upload to My Cloud", "Rename",
                           "Delete"};
        QTest::newRow("recent, cloud") << 0 << cloud()
                                       << QStringList{"Open", "Star", "Download", "Rename", "Remove from List",
                                                      "Delete"};
        QTest::newRow("recent ignores the kind") << 0 << cloud(1)
                                                 << QStringList{"Open", "Star", "Download", "Rename",
                                                                "Remove from List", "Delete"};
        QTest::newRow("cloud, file") << 2 << cloud() << QStringList{"Open", "Star", "Download", "Rename", "Delete"};
        QTest::newRow("cloud, folder") << 2 << cloud(1) << QStringList{"Open", "Rename", "Delete"};
        QTest::newRow("unknown kind") << 5 << local() << QStringList{};
    }
    void itemMenu()
    {
        QFETCH(int, kind);
        QFETCH(CloudFilePropInfo, record);
        QFETCH(QStringList, entries);
        Frame f(kind);
        QCOMPARE(f.menu(record), entries);
    }

    // The menu's choices leave as signals; upload goes to the cloud store with the file's path.
    void itemMenuActions()
    {
        Frame f(BaseFileView::Recent);
        QSignalSpy removes(&f.frame, &BaseFileView::removeRecentRecord);
        QSignalSpy opens(&f.frame, &BaseFileView::openFile);
        QSignalSpy pins(&f.frame, &BaseFileView::inTopFile);
        f.menu(local(), QStringLiteral("Remove from List"));
        QCOMPARE(removes.size(), 1);
        f.menu(local(), QStringLiteral("Pin"));
        QCOMPARE(pins.size(), 1);
        f.menu(local(), QStringLiteral("Open"));
        QCOMPARE(opens.size(), 1);
        // The opening also leaves its origin in the analytics singleton, which tells a menu choice
        // from a click in the list.
        QCOMPARE(Singleton<GaDealer>::instance()->openInfo().openFrom, QStringLiteral("FromMoreClick"));

        QList<QString> uploads;
        Singleton<CloudManager>::instance()->setBackend(std::make_unique<RecordingBackend>(&uploads));
        f.menu(local(), QStringLiteral("Upload to My Cloud"));
        QCOMPARE(uploads, QList<QString>{QStringLiteral("/tmp/a.pdf")});
        // The cloud store outlives this function, while the back end points at the local uploads
        // list, so it is taken out before that list goes.
        Singleton<CloudManager>::instance()->setBackend(nullptr);
    }
};

VYX_TEST_MAIN(tst_BaseFileView)
#include "tst_basefileview.moc"
