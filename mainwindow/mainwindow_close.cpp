// Saving the tabs' documents and closing tabs and windows, with the save question for modified documents.
#include "mainwindow/mainwindow.h"

#include "ai/aiframe.h"
#include "app/framework.h"
#include "app/guiutil.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "cloud/cloudmanager.h"
#include "cloud/cloudpredefine.h"
#include "convert/convertinstance.h"
#include "convert/ocr/ocrwidget.h"
#include "document/docbusinesscontroller.h"
#include "mainwindow/doctabpage.h"
#include "mainwindow/ntabbutton.h"
#include "mainwindow/ntabwidget.h"
#include "mainwindow/rightstackedview.h"
#include "services/account/userrightscenter.h"
#include "view/documentview.h"
#include "widgets/dialogdef.h"
#include "widgets/dialogmgr.h"

#include <QApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

constexpr int kAskMask = NTAB::EN_TAG_MODIFIED | NTAB::EN_TAG_OCR | NTAB::EN_TAG_EXTRACTED | NTAB::EN_TAG_AUTOSAVE
                         | NTAB::EN_TAG_NOUNDO_MODIFIED;
constexpr int kTempMask = NTAB::EN_TAG_OCR | NTAB::EN_TAG_EXTRACTED;
constexpr int kModifiedMask = NTAB::EN_TAG_MODIFIED | NTAB::EN_TAG_NOUNDO_MODIFIED;
constexpr int kCloseTickMs = 100;
constexpr int kCloseTicks = 20;

// Once a restored auto-save copy of an OCR result or of extracted pages is saved elsewhere, the saved file
// replaces the result in the temporary folder.
void dropResultOfCopy(const QString &copyPath, const QString &savedPath)
{
    const QString original = PdfCommon::FilePathRmPrefix(copyPath, PdfCommon::AutoSavePrefix);
    if (!original.isEmpty() && PdfCommon::IsUnsavedResult(original) && savedPath != original
        && QFile::remove(original))
        qInfo() << "Deleting the temporary result file succeeded filepath:" << original;
}

} // namespace

DocTabPage *MainWindow::docPageAt(int pageIndex) const
{
    return qobject_cast<DocTabPage *>(m_tabWidget->GetTab(pageIndex));
}

std::shared_ptr<QMetaObject::Connection>
MainWindow::onceOnSaveFinished(const QSharedPointer<DocBusinessController> &controller,
                               std::function<void(const DocSaveRspParam &)> handler)
{
    // Runs for the next save's answer only, whatever its result, so that a later save does not close the tab.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(controller.data(), &DocBusinessController::saveFileFinish, this,
                          [connection, handler](const DocSaveRspParam &rsp) {
                              QObject::disconnect(*connection);
                              handler(rsp);
                          });
    return connection;
}

bool MainWindow::startSave(int pageIndex, int rspAction, SaveRspAction action,
                           std::function<void(const DocSaveRspParam &)> afterSave, bool beforeClose)
{
    DocTabPage *page = docPageAt(pageIndex);
    if (!page)
        return false;
    QSharedPointer<DocBusinessController> controller = page->getDocBC();
    const int tag = m_tabWidget->GetTabTag(pageIndex);
    const QString path = controller->docInfo().filePath;
    const int queuedBefore = controller->pendingTasks().size();
    std::shared_ptr<QMetaObject::Connection> connection;
    if (afterSave)
        connection = onceOnSaveFinished(controller, afterSave);

    if (tag & kTempMask) {
        controller->onSaveAsFile(ToolUtil::replaceTempPath(path), QString(), rspAction);
    } else if (tag & NTAB::EN_TAG_AUTOSAVE) {
        const QString original = PdfCommon::FilePathRmPrefix(path, PdfCommon::AutoSavePrefix);
        if (original.isEmpty()) {
            // The copy no longer maps to a file of the user's: ask where to put it.
            controller->onSaveAsFile(QString(), QString(), rspAction);
        } else if (PdfCommon::IsUnsavedResult(original)) {
            // A result never saved: written back into the temporary folder it would stay out of reach.
            controller->onSaveAsFile(ToolUtil::replaceTempPath(original), QString(), rspAction);
        } else if (CloudPredefine::isCloudFile(original)) {
            // Kept beside the cloud file's local copy, the changes would sit in the hidden workspace, in no cloud
            // list: the user picks a place of theirs instead.
            const QString elsewhere =
                ToolUtil::saveFolderFor(QString()) + QLatin1Char('/') + QFileInfo(original).fileName();
            controller->saveCopyAsUserFile(original, rspAction, elsewhere);
        } else {
            controller->saveCopyAsUserFile(original, rspAction);
        }
    } else if ((tag & kModifiedMask) && beforeClose) {
        controller->saveBeforeClose();
    } else if (tag & kModifiedMask) {
        controller->onSaveFile(action);
    }
    const bool started = controller->pendingTasks().size() > queuedBefore;
    // Nothing to save, or the save dialog was cancelled: no answer will come.
    if (!started && connection)
        disconnect(*connection);
    return started;
}

void MainWindow::doSaveFile(SaveRspAction action, int pageIndex)
{
    // A restored copy goes with its document's release when the tab switches to the saved file. Its path is that
    // file's own auto-save copy from then on: removed by name later, it would take the new tab's copy with it.
    startSave(pageIndex, 3, action, {});
}

void MainWindow::doSaveAndClose(int pageIndex)
{
    DocTabPage *page = docPageAt(pageIndex);
    if (!page)
        return;
    QPointer<DocTabPage> guard(page);
    ++m_pendingSaveCloses;
    const bool started = startSave(pageIndex, 0, SaveActionNone, [this, guard](const DocSaveRspParam &rsp) {
        // The tab's release removes a restored copy.
        if (rsp.result == SaveResult::Saved && guard) {
            const int index = m_tabWidget->GetPageIndex(guard.data());
            if (index >= 0)
                OnCloseTab(index);
        }
        // A tab kept (the save failed) is open, as asked.
        if (guard && m_tabWidget->GetPageIndex(guard.data()) >= 0)
            setTabClosing(guard.data(), false);
        savesCloseDone();
    }, true);
    if (!started) {
        setTabClosing(page, false);
        savesCloseDone();
    }
}

void MainWindow::savesCloseDone()
{
    if (m_pendingSaveCloses > 0 && --m_pendingSaveCloses == 0)
        Q_EMIT saveClosesDone();
}

bool MainWindow::tryCloseTab(int pageIndex)
{
    // An editor still open in the tab (a bookmark title, say) commits when it loses the focus. Let it commit now,
    // so that what it holds is a change the question below knows of, not one made while the tab is torn down.
    QPointer<QWidget> held;
    if (QWidget *page = m_tabWidget->GetTab(pageIndex)) {
        QWidget *focus = QApplication::focusWidget();
        if (focus && page->isAncestorOf(focus)) {
            held = focus;
            focus->clearFocus();
        }
    }
    const int tag = m_tabWidget->GetTabTag(pageIndex);
    if (!(tag & kAskMask)) {
        OnCloseTab(pageIndex);
        return true;
    }
    bool isCopy = false;
    const QString name = QFileInfo(PdfCommon::ParseFileName(m_tabWidget->GetTabTip(pageIndex), &isCopy)).fileName();
    // A start with this file while the question is up opens it again after the close.
    QPointer<QWidget> page = m_tabWidget->GetTab(pageIndex);
    setTabClosing(page, true);
    showForQuestion(pageIndex);
    // Cancel, like the frame's close button, keeps the tab.
    const int answer = DialogMgr::QuestionExec(tr("Corvandell PDF"),
                                               tr("Do you want to save changes to \"%1\" before closing?").arg(name),
                                               TextDialogWidget::TXT_DLG_QUESTION,
                                               DialogDef::DIALOG_BTN_YES | DialogDef::DIALOG_BTN_NO
                                                   | DialogDef::DIALOG_BTN_CANCEL | DialogDef::DIALOG_BTN_CLOSE,
                                               {}, this);
    if (answer == DialogDef::DIALOG_BTN_YES) {
        doSaveAndClose(pageIndex);
        return true;
    }
    if (answer == DialogDef::DIALOG_BTN_NO) {
        OnCloseTab(pageIndex);
        if (page && m_tabWidget->GetPageIndex(page.data()) >= 0)
            setTabClosing(page, false);
        return true;
    }
    setTabClosing(page, false);
    // The tab stays: what held the keys takes them back (an open text edit keeps its frame, and typing went
    // nowhere until a click).
    if (held && held->isVisible() && held->isEnabled())
        held->setFocus(Qt::OtherFocusReason);
    return false;
}

void MainWindow::OnTryCloseTab(int pageIndex)
{
    // Cancel ends a "Close All Files" or "Close Other Files" too, not only this tab's close.
    if (!tryCloseTab(pageIndex))
        m_tabWidget->GetTabBar()->stopClosing();
}

bool MainWindow::askChangedTargetAction(DocTabPage *page)
{
    const QSharedPointer<DocBusinessController> controller = page->getDocBC();
    if (controller && controller->hasGoneTargetAtClose()) {
        const QString name = QFileInfo(controller->docInfo().filePath).fileName();
        const int answer = DialogMgr::QuestionExec(
            tr("Corvandell PDF"),
            tr("\"%1\" was moved or deleted by another program after you opened it. Save your changes there again, "
               "or save them as a new file?")
                .arg(name),
            TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_CLOSE, {tr("Save As..."), tr("Save")}, this);
        if (answer == 1)
            return true;
        // The tab stays, with its changes, until they are saved elsewhere or the question is answered.
        if (answer == 0)
            controller->saveAsInstead();
        return false;
    }
    if (!controller || !controller->hasChangedTargetAtClose())
        return true;
    const QString name = QFileInfo(controller->docInfo().filePath).fileName();
    const int answer = DialogMgr::QuestionExec(
        tr("Corvandell PDF"),
        tr("\"%1\" was changed by another program after you opened it. Replace it with your saved changes, or keep "
           "both? Your changes are then kept in a new file beside it.")
            .arg(name),
        TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_CLOSE, {tr("Keep both"), tr("Replace")}, this);
    // Anything but an explicit Replace keeps both files.
    controller->setChangedTargetAction(answer == 1 ? DocBusinessController::ChangedTargetReplace
                                                   : DocBusinessController::ChangedTargetKeepBoth);
    return true;
}

bool MainWindow::writeBackOrKeep(DocTabPage *page)
{
    const QSharedPointer<DocBusinessController> controller = page->getDocBC();
    if (!controller)
        return true;
    SaveError error = SaveError::None;
    if (controller->writeBackBeforeClose(&error) != DocBusinessController::WriteBackFailed)
        return true;
    // The tab stays, with the changes in its working copy, until they are saved elsewhere or given up.
    const QString path = controller->docInfo().filePath;
    const int answer = DialogMgr::QuestionExec(
        tr("Corvandell PDF"), DocBusinessController::saveErrorText(error, QFileInfo(path).fileName()),
        TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_CLOSE, {tr("Save As..."), tr("Discard changes")},
        this);
    if (answer == 0) {
        controller->saveAsInstead();
    } else if (answer == 1) {
        controller->dropWorkingCopy();
        return true;
    }
    return false;
}

void MainWindow::OnCloseTab(int pageIndex)
{
    if (QPointer<DocTabPage> doc = docPageAt(pageIndex)) {
        const bool goOn = askChangedTargetAction(doc);
        // The question runs its own event loop: the tab may have moved or gone meanwhile.
        if (!doc || !goOn)
            return;
        if (!writeBackOrKeep(doc) || !doc)
            return;
        pageIndex = m_tabWidget->GetPageIndex(doc.data());
        if (pageIndex < 0)
            return;
    }
    QWidget *page = m_tabWidget->TakeTab(pageIndex);
    if (!page)
        return;
    QStringList reopen;
    for (const ClosingTab &closing : std::as_const(m_closingTabs)) {
        if (closing.page == page)
            reopen = closing.reopen;
    }
    setTabClosing(page, false);
    // Only once the page is gone: its release writes its working copy back into the file.
    if (!reopen.isEmpty()) {
        connect(page, &QObject::destroyed, this, [this, reopen] {
            QMetaObject::invokeMethod(
                this,
                [this, reopen] {
                    for (const QString &path : reopen)
                        createTabAndOpen(path, cloudTag(path), 0, vyx::OpenNothing, OpenFileGaInfo());
                },
                Qt::QueuedConnection);
        });
    }
    // A cloud document's reading position goes to its recent record.
    if (auto *doc = qobject_cast<DocTabPage *>(page)) {
        CloudManager *cloud = Singleton<CloudManager>::instance().get();
        CloudFilePropInfo record;
        if (doc->getDocBC() && doc->getDocView() &&
            cloud->checkCloudFileInfoByCache(doc->getDocBC()->fileId(), &record)) {
            record.viewSnapshot = doc->getDocView()->snapshot();
            cloud->reportRecentRecord(record);
        }
    }
    // The page's own close and destruction release the document, which writes its working copy back.
    page->close();
    page->deleteLater();
    if (m_tabWidget->GetPageCount() == 0)
        OnLogoBtnClicked();
}

int MainWindow::s_closesUnderway = 0;

void MainWindow::keepBlockedCloseRequests()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    GuiUtil::onBlockedCloseRequest([](QWidget *top) {
        if (auto *window = qobject_cast<MainWindow *>(top))
            window->closeWhenFree();
    });
}

void MainWindow::closeWhenFree()
{
    // A second request to a window already asking is the same request.
    if (m_closesRunning > 0)
        return;
    m_closeKept = true;
    runKeptCloses();
}

void MainWindow::runKeptCloses()
{
    // Queued: the question or close that blocks may be ending right now, deeper in the stack.
    QMetaObject::invokeMethod(
        qApp,
        [] {
            // One question at a time: asked inside another window's question or close, the other could not go on
            // until this one is answered.
            if (QApplication::activeModalWidget() || s_closesUnderway > 0)
                return;
            for (MainWindow *window : Singleton<Framework>::instance()->allMainWnd()) {
                if (!window->m_closeKept)
                    continue;
                window->m_closeKept = false;
                window->close();
                // A window without tabs closes at once, without a close sequence to hand on to the next one.
                runKeptCloses();
                return;
            }
        },
        Qt::QueuedConnection);
}

bool MainWindow::event(QEvent *event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::WindowUnblocked && m_closeKept)
        runKeptCloses();
    return result;
}

bool MainWindow::closeTabsWhere(const std::function<bool(DocTabPage *)> &which)
{
    ++s_closesUnderway;
    const auto underway = qScopeGuard([] {
        if (--s_closesUnderway == 0)
            runKeptCloses();
    });
    const QList<int> pages = m_tabWidget->GetAllPageIndex();
    for (int pageIndex : pages) {
        DocTabPage *page = docPageAt(pageIndex);
        if (!page || !which(page))
            continue;
        if (!tryCloseTab(pageIndex))
            return false;
    }
    // Saves started by the question finish first: success is only reported once their tabs are gone.
    if (m_pendingSaveCloses > 0) {
        QEventLoop loop;
        connect(this, &MainWindow::saveClosesDone, &loop, &QEventLoop::quit);
        loop.exec();
    }
    for (int pageIndex : m_tabWidget->GetAllPageIndex()) {
        DocTabPage *page = docPageAt(pageIndex);
        if (page && which(page))
            return false;
    }
    return true;
}

bool MainWindow::closeAllTab()
{
    return closeTabsWhere([](DocTabPage *) { return true; });
}

bool MainWindow::closeAllCloudTab()
{
    return closeTabsWhere([](DocTabPage *page) { return !page->getDocBC()->fileId().isEmpty(); });
}

bool MainWindow::hasCloudTab()
{
    for (int pageIndex : m_tabWidget->GetAllPageIndex()) {
        DocTabPage *page = docPageAt(pageIndex);
        if (page && !page->getDocBC()->fileId().isEmpty())
            return true;
    }
    return false;
}

bool MainWindow::closeDialogsWithLastWindow()
{
    for (MainWindow *other : Singleton<Framework>::instance()->allMainWnd()) {
        if (other != this && other->isVisible())
            return true;
    }
    return DialogMgr::closeModelessDialogs();
}

void MainWindow::showForQuestion(int pageIndex)
{
    // From the home page too: the question names a document the user should see.
    if (pageIndex >= 0 && (m_homePageFlag || m_tabWidget->GetCurrentPageIndex() != pageIndex))
        m_tabWidget->SetCurrentIndex(pageIndex);
    // A window not shown yet is left so.
    if (isVisible() && (!isActiveWindow() || isMinimized()))
        PdfCommon::activeWindow(this);
}

void MainWindow::OnCloseBtnClicked()
{
    ++m_closesRunning;
    ++s_closesUnderway;
    const QPointer<MainWindow> self(this);
    const auto underway = qScopeGuard([self] {
        if (self)
            --self->m_closesRunning;
        if (--s_closesUnderway == 0)
            runKeptCloses();
    });
    // The dialogs are asked before the tabs: a refusal then leaves the window as it was.
    const int count = m_tabWidget->GetPageCount();
    if (count > 1) {
        showForQuestion();
        // On the home page no tab is current: closing the window can only mean all of them.
        if (m_homePageFlag) {
            const int answer = DialogMgr::QuestionExec(tr("Corvandell PDF"), tr("Do you want to close all tabs?"),
                                                       TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_CLOSE,
                                                       {tr("Close all tabs")}, this);
            if (answer == 0) {
                if (closeDialogsWithLastWindow() && closeAllTab())
                    closeLater();
            } else {
                qInfo() << "Cancel Close MainWindow Operation.";
            }
            return;
        }
        // The tab meant is the one current at the question: a file opened meanwhile (a second start) becomes
        // current behind it.
        const QPointer<QWidget> current = m_tabWidget->GetTab(m_tabWidget->GetCurrentPageIndex());
        const int answer = DialogMgr::QuestionExec(
            tr("Corvandell PDF"), tr("Do you want to close all tabs or the current tab?"),
            TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_CLOSE, {tr("Close all tabs"), tr("Close current tab")},
            this);
        if (answer == 0) {
            if (closeDialogsWithLastWindow() && closeAllTab())
                closeLater();
        } else if (answer == 1) {
            if (const int index = current ? m_tabWidget->GetPageIndex(current.data()) : -1; index >= 0)
                tryCloseTab(index);
        } else {
            qInfo() << "Cancel Close MainWindow Operation.";
        }
        return;
    }
    if (count == 1) {
        if (closeDialogsWithLastWindow() && tryCloseTab(m_tabWidget->GetCurrentPageIndex()))
            closeLater();
        return;
    }
    closeLater();
}

void MainWindow::closeLater()
{
    auto *timer = new QTimer(this);
    auto ticks = std::make_shared<int>(kCloseTicks);
    connect(timer, &QTimer::timeout, this, [this, timer, ticks] {
        if (m_tabWidget->GetPageCount() == 0) {
            timer->stop();
            timer->deleteLater();
            close();
            return;
        }
        if (*ticks > 0) {
            --*ticks;
            return;
        }
        // A save started by the close question took too long: the window stays open.
        timer->stop();
        timer->deleteLater();
    });
    timer->start(kCloseTickMs);
}

void MainWindow::uploadAfterSave(DocTabPage *page, SaveRspAction action)
{
    QSharedPointer<DocBusinessController> controller = page ? page->getDocBC() : nullptr;
    if (!controller)
        return;
    QString path = controller->docInfo().filePath;
    CloudManager *cloud = Singleton<CloudManager>::instance().get();
    CloudFilePropInfo record;
    const QString fileId = controller->fileId();
    if (!fileId.isEmpty() && cloud->checkCloudFileInfoByCache(fileId, &record)) {
        if (!CloudPredefine::isCloudFile(path)) {
            // The cloud file's local copy takes the saved content and is what goes up.
            const QString copy = CloudPredefine::localFilePath(record);
            if (!CloudPredefine::isValidName(record.fileShowName) ||
                !CloudPredefine::isInside(copy, CloudPredefine::workSpaceDir())) {
                qWarning().noquote() << "cloud copy refused: it would lie outside the workspace";
                return;
            }
            const QString working = PdfCommon::PrefixFilePath(path, PdfCommon::SavePrefix);
            QFile::remove(copy);
            if (!QFile::copy(QFileInfo::exists(working) ? working : path, copy)) {
                qWarning().noquote() << "cloud copy could not be made";
                return;
            }
            path = copy;
        }
        cloud->uploadFile(path, record.fileCloudPath, fileId);
    }
    if (action == SaveActionUpload)
        cloud->uploadSelectedFiles({path});
}

bool MainWindow::uploadListedCloudCopy(const QString &fileId, const QString &path)
{
    CloudManager *cloud = Singleton<CloudManager>::instance().get();
    CloudFilePropInfo record;
    if (!cloud->checkCloudFileInfoByCache(fileId, &record) ||
        QFileInfo(CloudPredefine::localFilePath(record)).absoluteFilePath() != QFileInfo(path).absoluteFilePath())
        return false;
    cloud->uploadFile(path, record.fileCloudPath, fileId);
    return true;
}

void MainWindow::uploadRestoredCloudCopy(const QString &savedPath)
{
    // The copy's tab is bound to no cloud file: the file it was written back to says which one it is.
    if (!CloudPredefine::isCloudFile(savedPath))
        return;
    const QString fileId = CloudPredefine::getFileIdByPath(savedPath);
    if (fileId.isEmpty() || uploadListedCloudCopy(fileId, savedPath))
        return;
    // Restored at start, the file may be in no list fetched since (a folder not opened, lists not answered yet):
    // its record, which names the folder it goes up to, comes with the next list that names it. Until then the
    // tab that shows it does not look synced.
    m_copiesAwaitingRecord.insert(fileId, savedPath);
    CloudManager *cloud = Singleton<CloudManager>::instance().get();
    if (!std::exchange(m_listsWatched, true)) {
        const auto retry = [this] {
            // An upload may bring a list back at once, which runs this again: each copy is taken out before it goes
            // up, so that it goes once and no look at the waiting copies is cut short under it.
            const QStringList waiting = m_copiesAwaitingRecord.keys();
            for (const QString &id : waiting) {
                const QString path = m_copiesAwaitingRecord.take(id);
                if (!path.isEmpty() && !uploadListedCloudCopy(id, path) && !m_copiesAwaitingRecord.contains(id))
                    m_copiesAwaitingRecord.insert(id, path);
            }
        };
        connect(cloud, &CloudManager::getRecentListFinish, this, retry);
        connect(cloud, &CloudManager::getStarListFinish, this, retry);
        connect(cloud, &CloudManager::getCloudList, this, retry);
    }
    const auto account = UserRightsCenter::instance();
    if (account && account->isLogin())
        cloud->getRecentRecord();
}

void MainWindow::onTabSaveFinished(DocTabPage *page, int createTag, const DocSaveRspParam &rsp)
{
    closeLoadingWidget();
    if (rsp.result != SaveResult::Saved)
        return;
    if (!rsp.path.isEmpty() && !(createTag & kTempMask) && (createTag & NTAB::EN_TAG_AUTOSAVE)) {
        if (const QSharedPointer<DocBusinessController> controller = page ? page->getDocBC() : nullptr)
            dropResultOfCopy(controller->docInfo().filePath, rsp.path);
        // Written back to the local copy of a cloud file: it goes up as any save of that file does.
        uploadRestoredCloudCopy(rsp.path);
    }
    if (rsp.path.isEmpty()) {
        uploadAfterSave(page, rsp.action);
        // A plain save's follow-up.
        const QSharedPointer<DocBusinessController> docBC = page->getDocBC();
        if (rsp.action == SaveActionConvert && docBC)
            Singleton<ConvertInstance>::instance()->slotPopConvert(docBC->docInfo().filePath);
        if (rsp.action == SaveActionPrint && docBC)
            docBC->CompatiblePrint();
        if (rsp.action == SaveActionOcr && docBC) {
            const QSharedPointer<DocumentView> view = docBC->getDocView();
            OcrWidget::showForDocument(docBC, view ? view->currentPage() : 0, page);
        }
        if (rsp.action == SaveActionAi) {
            RightStackedView *stack = page ? page->getRightStackedView() : nullptr;
            if (auto *ai = stack ? qobject_cast<AiFrame *>(stack->getWidget(RightViewAi)) : nullptr)
                ai->slotStartAi();
        }
        return;
    }
    // A save as from the menus: the tab now shows the saved file.
    if (rsp.saveAsAction == SaveAsUser) {
        // The copy is encrypted as the document was: the password it was opened with opens it.
        const QSharedPointer<DocBusinessController> controller = page ? page->getDocBC() : nullptr;
        const QString password = controller ? controller->docInfo().openPassword : QString();
        const int pageIndex = m_tabWidget->GetPageIndex(page);
        if (pageIndex >= 0)
            OnCloseTab(pageIndex);
        createTabAndOpen(rsp.path,
                         createTag & ~(NTAB::EN_TAG_OCR | NTAB::EN_TAG_EXTRACTED | NTAB::EN_TAG_AUTOSAVE
                                       | NTAB::EN_TAG_NOUNDO_MODIFIED),
                         0, vyx::OpenNothing, OpenFileGaInfo(), password);
    }
}
