// The document ribbon's File menu.
#include "ribbon/docpageribbontabbar.h"
#include "support/testenv.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/docbusinesscontroller.h"
#include "document/savetestsupport.h"
#include "document/setpropertiescommand.h"
#include "support/recentrecord.h"
#include "support/testmain.h"
#include "widgets/macapplymenu.h"
#include "widgets/moretabmenu.h"
#include "ribbon/preferencesdlg.h"
#include "ribbon/propertieswidget.h"
#include "document/bus/signalcenter.h"

#include "fixtures/pdffixtures.h"

#include <pdfengine/vyxengine.h>

#include <QDir>
#include <QFile>
#include <QResource>
#include <QScopeGuard>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

using namespace savetest;

namespace {

// Finds an entry by its exact text, so a mnemonic counts: the save entry is found as "&Save", not
// "Save". Only the menu's own actions are searched, not those of submenus, and null comes back
// when nothing matches.
QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Closes the first visible dialog content of type T with the frame's close button, and records it.
template <typename T>
void closeWhenShown(QPointer<T> *seen)
{
    // Has to be called before the slot that shows the dialog. The caller reads the recorded
    // pointer as soon as that slot returns, so the timer must fire in the event loop that runs
    // while the dialog is up. The pointer passed in must stay alive until the dialog has been
    // found, since the lambda writes through it.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen] {
        for (QWidget *widget : QApplication::allWidgets()) {
            T *content = qobject_cast<T *>(widget);
            // A content widget can exist while hidden, for example one kept from an earlier
            // showing, so only a visible one counts. Otherwise the polling goes on at the next
            // tick.
            if (!content || !content->isVisible())
                continue;
            *seen = content;
            // The content is recorded before this call, and as a QPointer it turns null if closing
            // destroys the dialog.
            DialogMgr::DialogHide(content->GetDialogID(), DialogDef::DIALOG_BTN_CLOSE);
            timer->deleteLater();
            return;
        }
    });
    timer->start(5);
}

} // namespace

// Each test builds its own controller, host and ribbon. The controller is declared before the
// host, so it outlives the ribbon that the host takes down with it. Tests that open a document end
// with release(). The temporary folder, the singletons and the application's style sheet are
// shared, so tests that change the last two put them back.
class tst_DocPageRibbonTabBarFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The one-page document that several tests open. saveFollowsTheChanges saves into it in place,
    // so tests declared after it find the title "From the menu" there.
    QString m_pdf;

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        m_pdf = PdfFixtures::writePages(m_dir.path(), "menu.pdf", PdfFixtures::numberedPages(1));
        QVERIFY(!m_pdf.isEmpty());
    }

    void cleanupTestCase()
    {
        QVERIFY(testenv::stopEngine());
    }

    void entriesAndShortcuts()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QWidget host;
        auto *ribbon = new DocPageRibbonTabBar(controller, &host);
        QStringList texts;
        // Separators are written as "-", so that one comparison checks the entries, their order
        // and their grouping.
        for (QAction *action : ribbon->fileMenu()->actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts, QStringList({"Open", "Open Recent", "-", "&Save", "Save as", "Save to Cloud", "-", "Print",
                                     "Export", "-", "Close", "Properties", "-", "Preferences"}));
        QCOMPARE(entry(ribbon->fileMenu(), "Save to Cloud")->shortcut(), QKeySequence("Ctrl+Shift+C"));
        QCOMPARE(entry(ribbon->fileMenu(), "Save as")->shortcut(), QKeySequence("Ctrl+Shift+S"));
        QCOMPARE(entry(ribbon->fileMenu(), "Properties")->shortcut(), QKeySequence("Ctrl+D"));
        QCOMPARE(entry(ribbon->fileMenu(), "Preferences")->shortcut(), QKeySequence("Ctrl+K"));
        // No history yet.
        QVERIFY(!entry(ribbon->fileMenu(), "Open Recent")->isEnabled());

        // The spy has to exist before the trigger, as it records only what is emitted after its
        // construction.
        QSignalSpy open(controller.data(), &DocBusinessController::openNewFile);
        entry(ribbon->fileMenu(), "Open")->trigger();
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.first().first().toString(), QString());
        QSignalSpy close(controller.data(), &DocBusinessController::toClose);
        entry(ribbon->fileMenu(), "Close")->trigger();
        QCOMPARE(close.count(), 1);
    }

    // The history is read with the ribbon; its list is made when the File menu opens and opens the chosen file.
    void recentFileOpensFromTheFileMenu()
    {
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("recent-one.pdf"));
        // Added before the ribbon is built, because a record added afterwards would leave Open
        // Recent disabled.
        const QSharedPointer<PdfHistoryConfig> record = addRecentRecord(path);

        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QWidget host;
        auto *ribbon = new DocPageRibbonTabBar(controller, &host);
        QAction *recent = entry(ribbon->fileMenu(), "Open Recent");
        QVERIFY(recent->isEnabled());
        // Emitting the signal by hand builds the list without showing the menu. The submenu is
        // therefore fetched only after this line.
        Q_EMIT ribbon->fileMenu()->aboutToShow();
        auto *list = qobject_cast<MoreTabMenu *>(recent->menu());
        QVERIFY(list);
        QListWidget *rows = list->listAction()->listWidget();
        // The history is shared by the whole program and may hold other records, so the row is
        // looked up by file name rather than by position or an exact count.
        QVERIFY(rows->count() >= 1);
        QListWidgetItem *row = nullptr;
        for (int i = 0; i < rows->count() && !row; ++i)
            if (rows->item(i)->text() == QStringLiteral("recent-one.pdf"))
                row = rows->item(i);
        QVERIFY(row);
        QSignalSpy open(controller.data(), &DocBusinessController::openNewFile);
        // Stands in for the click on the row. The row shows only the file name, yet the signal
        // checked below must carry the full path.
        Q_EMIT list->ToTriggered(row);
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.first().first().toString(), path);
        Singleton<PDFClientConfig>::instance()->historyConfig()->deleteHistoryConfig(record);
    }

    // Under the program's style sheet the ribbon's style reaches the menus made when first opened (the recent
    // list, a markup's colours) too; a ribbon that made them goes, with its tab, without touching the style after it.
    void menusMadeLaterGoWithTheRibbon()
    {
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("recent-two.pdf"));
        const QSharedPointer<PdfHistoryConfig> record = addRecentRecord(path);
        // The style sheet lies inside this resource file, so the ":/qss" path can be opened only
        // once it is registered.
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
        QFile sheet(QStringLiteral(":/qss/zozazirov.qss"));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        // A failing QVERIFY returns from the function at once; the guard still clears the style
        // sheet then, so later tests run without it.
        const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        // Each further round builds a ribbon and its menus after the previous ones were destroyed,
        // with the same style sheet still in force.
        for (int round = 0; round < 3; ++round) {
            QSharedPointer<DocBusinessController> controller(new DocBusinessController);
            auto *host = new QWidget;
            auto *ribbon = new DocPageRibbonTabBar(controller, host);
            host->show();
            QVERIFY(QTest::qWaitForWindowExposed(host));
            // Queued before exec(), which blocks in its own event loop until the menu closes. The
            // zero timer fires inside that loop; placed after exec() it would never be reached.
            QTimer::singleShot(0, ribbon->fileMenu(), &QMenu::close);
            ribbon->fileMenu()->exec(host->mapToGlobal(QPoint(10, 10)));
            QAction *recent = entry(ribbon->fileMenu(), "Open Recent");
            QVERIFY(qobject_cast<MoreTabMenu *>(recent->menu()));
            QVERIFY(ribbon->colorMenu(vyx::AnnotUnderline));
            // The host is on the heap so that the ribbon and its late menus are destroyed here,
            // while the style sheet still applies and before the controller is released.
            delete host;
            controller->release();
        }
        Singleton<PDFClientConfig>::instance()->historyConfig()->deleteHistoryConfig(record);
    }

    // Follows the Save entry through its states: enabled without a document, disabled once one is
    // opened, enabled by an edit, disabled by a finished save, and enabled again by a change
    // marked outside the undo stack.
    void saveFollowsTheChanges()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QWidget host;
        auto *ribbon = new DocPageRibbonTabBar(controller, &host);
        QAction *save = entry(ribbon->fileMenu(), "&Save");
        QVERIFY(save->isEnabled());
        QCOMPARE(openAndWait(*controller, m_pdf), OpenResult::Opened);
        QVERIFY(!save->isEnabled());

        PdfDocInfo after = controller->docInfo();
        after.infoMap.insert(PdfDocInfo::Title, "From the menu");
        // Pushing runs the command's redo at once, so the title changes here and the stack is no
        // longer clean.
        controller->undoStack()->push(new SetPropertiesCommand(controller->docInfo(), after, controller));
        QVERIFY(save->isEnabled());
        // Save asks the main window, which saves by the tab's marks; the ribbon queues no save of its own.
        SignalCenter *center = controller->signalCenter().data();
        QSignalSpy asked(center, &SignalCenter::saveFile);
        // Waits for tasks left from opening and editing to drain. Only then does an empty queue
        // after the trigger show that Save added nothing.
        QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 10000);
        save->trigger();
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.first().first().value<SaveRspAction>(), SaveActionNone);
        QVERIFY(controller->pendingTasks().isEmpty());
        // The window's answer for a tab without marks: an in-place save.
        connect(center, &SignalCenter::saveFile, controller.data(), &DocBusinessController::onSaveFile);
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        save->trigger();
        // The result arrives through the event loop, so the test waits up to ten seconds for it
        // instead of comparing at once.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(finished.first().first().value<DocSaveRspParam>().result, SaveResult::Saved);
        QVERIFY(!save->isEnabled());
        controller->setNoUndoModify(true);
        QVERIFY(save->isEnabled());
        controller->release();
    }

    void applicationMenuSavesOnlyTheTargetDocument()
    {
        const QString second = m_dir.filePath("second.pdf");
        // A second file gives each controller a document of its own.
        QVERIFY(QFile::copy(m_pdf, second));
        QSharedPointer<DocBusinessController> a(new DocBusinessController);
        QSharedPointer<DocBusinessController> b(new DocBusinessController);
        QWidget hostA;
        QWidget hostB;
        new DocPageRibbonTabBar(a, &hostA);
        new DocPageRibbonTabBar(b, &hostB);
        QCOMPARE(openAndWait(*a, m_pdf), OpenResult::Opened);
        QCOMPARE(openAndWait(*b, second), OpenResult::Opened);
        // Both documents are edited, so a count of zero for the second one comes from the routing
        // and not from having nothing to save.
        for (const auto &controller : {a, b}) {
            PdfDocInfo after = controller->docInfo();
            after.infoMap.insert(PdfDocInfo::Title, "changed");
            controller->undoStack()->push(new SetPropertiesCommand(controller->docInfo(), after, controller));
        }
        QSignalSpy askedA(a->signalCenter().data(), &SignalCenter::saveFile);
        QSignalSpy askedB(b->signalCenter().data(), &SignalCenter::saveFile);
        macApplyMenu *menu = Singleton<macApplyMenu>::instance().get();
        // The application menu is a single object for all windows. The signal is emitted inside
        // relayTo with the first host as target, and only the ribbon in that host may answer it.
        menu->relayTo(&hostA, [menu] { Q_EMIT menu->macSaveSig(false); });
        QCOMPARE(askedA.count(), 1);
        QCOMPARE(askedB.count(), 0);
        a->release();
        b->release();
    }

    void propertiesReusesItsDialog()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QWidget host;
        auto *ribbon = new DocPageRibbonTabBar(controller, &host);
        QCOMPARE(openAndWait(*controller, m_pdf), OpenResult::Opened);
        QPointer<ProPertiesWidget> first;
        closeWhenShown(&first);
        ribbon->slotProperties();
        QVERIFY(first);
        QPointer<ProPertiesWidget> second;
        closeWhenShown(&second);
        ribbon->slotProperties();
        // Had the first dialog been destroyed in between, its QPointer would be null and differ
        // from the one just recorded.
        QCOMPARE(second.data(), first.data());
        // Closing the dialog with the frame's button must leave no command behind, in either
        // round.
        QCOMPARE(controller->undoStack()->count(), 0);
        controller->release();
    }

    void preferencesClosedWithoutApplyStoresNothing()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QWidget host;
        auto *ribbon = new DocPageRibbonTabBar(controller, &host);
        appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
        QSignalSpy updated(config, &appConfig::ToUpdatePreferParam);
        QPointer<PreferencesDlg> shown;
        closeWhenShown(&shown);
        ribbon->slotPreferences();
        QVERIFY(shown);
        QCOMPARE(updated.count(), 0);
    }
};

VYX_TEST_MAIN(tst_DocPageRibbonTabBarFile)
#include "tst_docpageribbontabbar_file.moc"
