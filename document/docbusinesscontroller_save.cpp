// Saving: in-place saves into the working copy, saves as, auto-save copies, and what closing does with them.
#include "document/docbusinesscontroller.h"

#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/docsaveastask.h"
#include "document/docsavetask.h"
#include "document/pageextracttask.h"
#include "document/pdfdocument.h"
#include "document/documenthost.h"
#include "services/analytics/gadealer.h"
#include "document/idocpageview.h"
#include "document/bus/signalcenter.h"
#include "widgets/dialogmgr.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTimer>
#include <QUndoStack>

#include <utility>

#include <pdfengine/documentsave.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A working or auto-save copy in the temporary folder: the program's own file, never one of the user's.
bool isProgramCopy(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.startsWith(PdfCommon::SavePrefix) && PdfCommon::IsInTempDir(path);
}

// Where a save as offered at path starts: for a copy, the place of the file it stands for (an unsaved OCR
// result's as its own tab saves it); for a copy that stands for nothing known, the usual save folder.
QString saveAsStartFor(const QString &path)
{
    if (!isProgramCopy(path))
        return path;
    const QString original = PdfCommon::ParseFileName(path, nullptr);
    if (original.isEmpty())
        return ToolUtil::saveFolderFor(QString()) + QLatin1Char('/');
    if (PdfCommon::IsUnsavedResult(original))
        return ToolUtil::replaceTempPath(original);
    return original;
}

constexpr int kMinuteMs = 60000;
// Long enough for a run of Ctrl+Z to write the copy once.
constexpr int kUndoAutoSaveDelayMs = 1500;
constexpr int kPagesModified = 512;

// Makes the file's bytes durable before it is renamed into place; a failure only loses durability. A file that
// is to replace target first takes target's mode, owner and group.
void syncPath(const QString &path, const QString &target = QString())
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (!target.isEmpty())
        VYX_KeepFileAttributes(fd, target);
    ::fsync(fd);
    ::close(fd);
}

// The working copy of the file at path, named without recording the name: the map must already name the file for
// the copy to be trusted.
QString workingCopyOf(const QString &path)
{
    return PdfCommon::TempDir() + PdfCommon::SavePrefix + PdfCommon::FileKey(path);
}

// Writes a complete copy of source over target through a file beside it that is renamed into place: the target
// holds either its old or its new bytes whatever happens. On failure errno tells why.
bool copyAtomically(const QString &source, const QString &target)
{
    return VYX_CopyFileTo(source, target, true) == VYX_SAVE_ERROR_NONE;
}

// Moves source to target unless a file has that name; a copy when they are on different file systems. On failure
// no file of the move's own is left at or beside target, source stays, and errno tells why (EEXIST: name taken).
bool moveToFreeName(const QString &source, const QString &target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EXDEV && errno != EINVAL)
        return false;
    if (VYX_CopyFileTo(source, target, false) != VYX_SAVE_ERROR_NONE)
        return false;
    QFile::remove(source);
    return true;
}

// Why a save failed, for the log: an auto-save's failure is told nowhere else.
const char *autoSaveFailureCause(SaveError error)
{
    switch (error) {
    case SaveError::Permission:
        return "no permission to write the temporary folder";
    case SaveError::NoSpace:
        return "the disk of the temporary folder is full";
    case SaveError::Gone:
        return "the temporary folder is gone";
    case SaveError::NameTooLong:
        return "the path of the copy is too long";
    default:
        return "the document could not be written";
    }
}

// Replaces target by the complete file at source, atomically. source is removed on success and kept on failure.
bool replaceAtomically(const QString &source, const QString &target)
{
    errno = 0;
    const QFileInfo targetInfo(target);
    syncPath(source, target);
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0) {
        syncPath(targetInfo.absolutePath());
        return true;
    }
    if (errno != EXDEV)
        return false;
    // Another file system: a copy beside the target takes its place.
    if (!copyAtomically(source, target))
        return false;
    QFile::remove(source);
    return true;
}

// Whether the running user may change the file at path, tested as the in-place save tests it: by opening it for
// writing, which the superuser may do whatever the mode. A rename into a writable folder would replace a file the
// user made read-only. On false errno tells why; a missing file is no refusal.
bool mayChangeFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno != EACCES && errno != EPERM && errno != EROFS;
}

} // namespace

void DocBusinessController::initSave()
{
    qRegisterMetaType<DocSaveRspParam>("DocSaveRspParam");
    m_autoSaveTimer = new QTimer(this);
    connect(m_autoSaveTimer, &QTimer::timeout, this, &DocBusinessController::onAutoSave);
    // At once, not at the next tick, which a crash may never reach. Queued: an undo may run under the engine lock.
    connect(
        m_undoStack.data(), &QUndoStack::cleanChanged, this,
        [this](bool clean) {
            if (clean)
                dropUndoneAutoSaveCopy();
        },
        Qt::QueuedConnection);
    m_undoAutoSaveTimer = new QTimer(this);
    m_undoAutoSaveTimer->setSingleShot(true);
    m_undoAutoSaveTimer->setInterval(kUndoAutoSaveDelayMs);
    connect(m_undoAutoSaveTimer, &QTimer::timeout, this, &DocBusinessController::refreshAutoSaveCopyAfterUndo);
    connect(m_undoStack.data(), &QUndoStack::indexChanged, this, &DocBusinessController::onUndoStepForAutoSave);
    if (appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg())
        connect(config, &appConfig::ToUpdatePreferParam, this, &DocBusinessController::onUpdatePreferParam);
    onUpdatePreferParam();
}

bool DocBusinessController::isModify() const
{
    return m_undoStack->canUndo() || m_noUndoModified;
}

void DocBusinessController::setNoUndoModify(bool modified)
{
    m_noUndoModified = modified;
    Q_EMIT m_signalCenter->docNoUndoModify(modified);
}

bool DocBusinessController::isTempFile() const
{
    const QString path = docInfo().filePath;
    return PdfCommon::IsInOcrTempDir(path) || PdfCommon::IsInTempDir(path);
}

void DocBusinessController::onSaveFile(SaveRspAction saveAction)
{
    queueSave(saveAction, false);
}

void DocBusinessController::saveBeforeClose()
{
    queueSave(SaveActionNone, true);
}

void DocBusinessController::queueSave(SaveRspAction saveAction, bool keepHistory)
{
    if (!m_document)
        return;
    if (!m_undoStack->canUndo() && !m_noUndoModified && !isTempFile())
        return;
    auto *req = new DocSaveReqParam;
    req->document = m_document.get();
    req->action = saveAction;
    auto *saveTask = new DocSaveTask(QSharedPointer<vyx::TaskReqParam>(req));
    QSharedPointer<AbstractTask> task(saveTask);
    connect(saveTask, &DocSaveTask::finishTask, this,
            [this, steps = m_historySteps, keepHistory](const DocSaveRspParam &rsp) {
                onSaveTaskFinished(rsp, steps, keepHistory);
            });
    addTask(task);
}

void DocBusinessController::onSaveAsFile(const QString &originalFilePath, const QString &saveAsFilePath,
                                         int rspAction)
{
    QString target = saveAsFilePath;
    if (target.isEmpty()) {
        target = chooseSaveAsTarget(originalFilePath);
        // The local copy of the cloud file the tab shows: written there, the changes would never go up. It is
        // this document's save, which uploads them.
        const bool ownCloudCopy = !target.isEmpty() && !m_fileId.isEmpty() && isCloudFile(docInfo().filePath) &&
                                  VYX_WriteTarget(target) == VYX_WriteTarget(docInfo().filePath);
        if (ownCloudCopy && isModify()) {
            onSaveFile(SaveActionNone);
            return;
        }
        if (target.isEmpty() || ownCloudCopy) {
            if (DocumentHost *host = DocumentHost::host())
                host->closeLoadingWidget();
            return;
        }
    }
    if (!m_document)
        return;
    auto *req = new DocSaveReqParam;
    req->document = m_document.get();
    req->path = target;
    req->saveAsAction = rspAction;
    auto *saveTask = new DocSaveAsTask(QSharedPointer<vyx::TaskReqParam>(req));
    QSharedPointer<AbstractTask> task(saveTask);
    connect(saveTask, &DocSaveAsTask::finishTask, this, &DocBusinessController::onSaveAsTaskFinished);
    addTask(task);
}

QString DocBusinessController::chooseSaveAsTarget(const QString &suggestedPath)
{
    // A restored copy's own path would lead into the temporary folder, and a save there over a copy would write
    // the document where the user never finds it: the dialog comes back at the file the copy stands for.
    QString start = saveAsStartFor(suggestedPath);
    for (;;) {
        const QString target =
            PdfCommon::getSaveFileName(nullptr, tr("Save as PDF"), tr("PDF Files (*.pdf)"), start);
        if (isProgramCopy(target)) {
            start = saveAsStartFor(target);
            continue;
        }
        // Any other file in the cloud folder is the program's copy of a cloud file, or one in no cloud list.
        if (!target.isEmpty() && isCloudFile(target) &&
            VYX_WriteTarget(target) != VYX_WriteTarget(docInfo().filePath)) {
            start = ToolUtil::saveFolderFor(QString()) + QLatin1Char('/') + QFileInfo(target).fileName();
            continue;
        }
        // Another process on this profile works on its own copy of the file and would write that back over it.
        const bool own = VYX_WriteTarget(target) == VYX_WriteTarget(docInfo().filePath);
        if (!target.isEmpty() && !own && PdfCommon::IsOpenElsewhere(target)) {
            DialogMgr::InforExec(tr("Tips"),
                                 tr("\"%1\" is open in another running Corvandell PDF. Close it there first, or save "
                                    "under another name.")
                                     .arg(QFileInfo(target).fileName()),
                                 TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CLOSE);
            start = target;
            continue;
        }
        if (target.isEmpty() || own || !tellIfOpenInAnotherTab(target))
            return target;
        start = target;
    }
}

QString DocBusinessController::openInAnotherTabTip(const QString &path)
{
    // The other tab would go on showing what the file held before, and write that back over it at its close.
    DocumentHost *host = DocumentHost::host();
    if (!host || !host->isFileOpen(path))
        return QString();
    return tr("\"%1\" is open in another tab. Close it there first, or save under another name.")
        .arg(QFileInfo(path).fileName());
}

bool DocBusinessController::tellIfOpenInAnotherTab(const QString &path)
{
    const QString tip = openInAnotherTabTip(path);
    if (tip.isEmpty())
        return false;
    DialogMgr::InforExec(tr("Tips"), tip, TextDialogWidget::TXT_DLG_WARN,
                         DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CLOSE);
    return true;
}

void DocBusinessController::saveCopyAsUserFile(const QString &userFile, int rspAction, const QString &keepBothAt)
{
    if (!m_document)
        return;
    if (tellIfOpenInAnotherTab(userFile))
        return;
    QString target = userFile;
    if (workingCopyTargetChanged(userFile)) {
        const QString question =
            keepBothAt.isEmpty()
                ? tr("\"%1\" was changed by another program after your recovered changes were based on it. Replace "
                     "it with them, or keep both? Your changes are then kept in a new file beside it.")
                : tr("\"%1\" was changed by another program after your recovered changes were based on it. Replace "
                     "it with them, or keep both? Your changes are then saved as a new file where you choose.");
        const int answer = DialogMgr::QuestionExec(
            tr("Tips"), question.arg(QFileInfo(userFile).fileName()),
            TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_CLOSE, {tr("Keep both"), tr("Replace")});
        // Anything but an explicit Replace keeps both files, as at a tab's close.
        if (answer != 1 && !keepBothAt.isEmpty()) {
            onSaveAsFile(keepBothAt, QString(), rspAction);
            return;
        }
        if (answer != 1)
            target = DocExtractTask::freePath(VYX_WriteTarget(userFile));
    }
    onSaveAsFile(QString(), target, rspAction);
}

void DocBusinessController::reloadViewPages()
{
    IDocPageView *view = docPageView();
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    clearAllProgressiveRenderContext();
    if (!view)
        return;
    QList<int> pages;
    for (int i = view->pageCount() - 1; i >= 0; --i) {
        pages.append(i);
        view->reloadPage(i, false);
    }
    view->pageModify(pages, kPagesModified, QList<int>());
}

void DocBusinessController::onSaveTaskFinished(const DocSaveRspParam &rsp, quint64 stepsAtSave, bool keepHistory)
{
    // The pages are not read again: the open paragraphs, their cells and the caret in one of them stay as they
    // are, and what is typed into them next reaches the next save. A step of the history taken while the save ran
    // (a key typed right after Ctrl+S) may have missed the file, so the history stays and the document modified.
    finishSave(rsp, keepHistory || stepsAtSave != m_historySteps);
}

void DocBusinessController::onSaveAsTaskFinished(const DocSaveRspParam &rsp)
{
    // An auto-save copy is no save of the user's: it leaves the modified state alone.
    if (rsp.path.contains(PdfCommon::AutoSavePrefix)) {
        if (rsp.result != SaveResult::Saved)
            qWarning().noquote() << "auto save failed:" << rsp.path << autoSaveFailureCause(rsp.error);
        return;
    }
    if (auto ga = Singleton<GaDealer>::instance()) {
        OpenFileGaInfo info = ga->openInfo();
        info.openFrom = QStringLiteral("FromSaveAs");
        ga->setOpenInfo(info);
    }
    if (rsp.saveAsAction != SaveAsUser)
        reloadViewPages();
    onSaveFileFinished(rsp);
}

void DocBusinessController::onSaveFileFinished(const DocSaveRspParam &rsp)
{
    finishSave(rsp, false);
}

void DocBusinessController::finishSave(const DocSaveRspParam &rsp, bool keepHistory)
{
    if (DocumentHost *host = DocumentHost::host())
        host->closeLoadingWidget();
    const bool insteadOfWriteBack = std::exchange(m_saveAsInstead, false) && !rsp.path.isEmpty();
    if (rsp.result == SaveResult::Saved) {
        if (insteadOfWriteBack)
            dropWorkingCopy();
        if (!keepHistory)
            m_undoStack->clear();
        // Only a save that reached the disk drops the changes made outside the undo stack.
        m_noUndoModified = false;
        Q_EMIT m_signalCenter->docNoUndoModify(false);
        Q_EMIT saveFileFinish(rsp);
        return;
    }
    qWarning().noquote() << "File save error:" << rsp.errorText << int(rsp.error);
    const QString path = docInfo().filePath;
    const QString name = QFileInfo(rsp.path.isEmpty() ? path : rsp.path).fileName();
    // Told before the answer goes out, so that a close waiting for it keeps the tab; a save as is offered.
    const int answer = DialogMgr::QuestionExec(tr("Tips"), saveErrorText(rsp.error, name),
                                               TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_CLOSE,
                                               {tr("Save As..."), tr("OK")});
    Q_EMIT saveFileFinish(rsp);
    if (answer != 0)
        return;
    // A retry of a save as in place of a failed write-back stands in for it just the same.
    QTimer::singleShot(0, this, [this, path, insteadOfWriteBack] {
        if (insteadOfWriteBack)
            saveAsInstead();
        else
            onSaveAsFile(path, QString(), SaveAsUser);
    });
}

void DocBusinessController::onUpdatePreferParam()
{
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    if (!config || !m_autoSaveTimer)
        return;
    const PreferencesParam prefs = config->getPreferences();
    if (prefs.general.autoSave && prefs.general.saveInterval > 0) {
        m_autoSaveTimer->start(prefs.general.saveInterval * kMinuteMs);
        return;
    }
    m_autoSaveTimer->stop();
    QFile::remove(autoSaveCopyOf(docInfo().filePath));
}

QString DocBusinessController::autoSaveCopyOf(const QString &path)
{
    return PdfCommon::PrefixFilePath(PdfCommon::UserFilePath(path), PdfCommon::AutoSavePrefix);
}

void DocBusinessController::onAutoSave()
{
    const QString path = docInfo().filePath;
    qInfo().noquote() << "On time to try save:" << path;
    if (!m_document)
        return;
    const QString copy = autoSaveCopyOf(path);
    if (m_undoStack->isClean()) {
        // An OCR result or extracted pages exist only in a temporary folder until the user saves them: with or
        // without edits they are unsaved work, which nothing else at the next start would lead back to. Without
        // edits their copy, once written, stays as it is: it is not written again at every tick.
        const bool unsavedResult = PdfCommon::IsUnsavedResult(path);
        if (unsavedResult && QFileInfo::exists(copy))
            return;
        // A restored copy is itself the copy: written over with changes undone since, it is written again as it
        // was restored.
        const bool rewriteRestoredCopy = m_autoSavedChanges && QFileInfo(copy) == QFileInfo(path);
        if (!unsavedResult && !rewriteRestoredCopy) {
            dropUndoneAutoSaveCopy();
            return;
        }
    }
    m_autoSavedChanges = !m_undoStack->isClean();
    onSaveAsFile(QString(), copy, SaveAsAutoSave);
}

void DocBusinessController::dropUndoneAutoSaveCopy()
{
    if (isModify() || !m_document || PdfCommon::IsUnsavedResult(docInfo().filePath))
        return;
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    if (m_document)
        m_document->dropOwnAutoSaveCopy();
}

void DocBusinessController::onUndoStepForAutoSave(int index)
{
    const int before = std::exchange(m_autoSaveUndoIndex, index);
    const QUndoCommand *redoNext =
        std::exchange(m_autoSaveRedoNext, index < m_undoStack->count() ? m_undoStack->command(index) : nullptr);
    // A redo steps onto the command that was next; a new change is another command (a clear empties the stack).
    const bool undoOrRedo =
        m_undoStack->count() > 0 && (index < before || (index > before && m_undoStack->command(before) == redoNext));
    if (undoOrRedo)
        m_undoAutoSaveTimer->start();
}

void DocBusinessController::refreshAutoSaveCopyAfterUndo()
{
    if (!m_document || !m_autoSaveTimer->isActive())
        return;
    // Only a copy this open wrote: until the first tick, steps through the history write nothing.
    const QString path = docInfo().filePath;
    bool ownCopy = m_autoSavedChanges && QFileInfo(autoSaveCopyOf(path)) == QFileInfo(path);
    if (!ownCopy) {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        ownCopy = m_document && m_document->wroteAutoSaveCopy();
    }
    if (ownCopy)
        onAutoSave();
}

void DocBusinessController::autoSaveNow()
{
    if (m_autoSaveTimer && m_autoSaveTimer->isActive())
        onAutoSave();
}

bool DocBusinessController::workingCopyTargetChanged(const QString &path)
{
    const PdfCommon::FileStamp now = PdfCommon::FileStampOf(path);
    // A file that is gone loses nothing when the copy takes its place.
    if (now.isNull())
        return false;
    const PdfCommon::FileStamp recorded = PdfCommon::CopyStamp(path);
    return recorded.isNull() || recorded != now;
}

DocBusinessController::WriteBackResult DocBusinessController::writeBackWorkingCopy(const QString &path,
                                                                                   ChangedTargetAction onChanged,
                                                                                   QString *keptAs, SaveError *error)
{
    if (error)
        *error = SaveError::None;
    const QString working = workingCopyOf(path);
    if (!QFileInfo::exists(working))
        return WriteBackNone;
    // Only the file the map names for this key is ever replaced.
    if (PdfCommon::FilePathRmPrefix(working, PdfCommon::SavePrefix) != QFileInfo(path).absoluteFilePath()) {
        qWarning().noquote() << "Cannot save file:" << path;
        if (error)
            *error = SaveError::Other;
        return WriteBackFailed;
    }
    // Through a link to the file it leads to, so that the link stays a link.
    const QString target = VYX_WriteTarget(path);
    if (onChanged == ChangedTargetKeepBoth && workingCopyTargetChanged(path)) {
        // Another program wrote the file after the copy was based on it: both stay, the copy beside it.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QString beside = DocExtractTask::freePath(target);
            // Never replaces a file that took the name meanwhile.
            errno = 0;
            if (moveToFreeName(working, beside)) {
                qInfo().noquote() << "file changed on disk, temp file kept beside it:" << working << beside;
                if (keptAs)
                    *keptAs = beside;
                return WriteBackKeptBeside;
            }
            if (errno != EEXIST || !QFileInfo::exists(working))
                break;
        }
        const int reason = errno;
        qWarning().noquote() << "Cannot save file:" << path << std::strerror(reason);
        if (error)
            *error = SaveError(VYX_SaveErrorOf(reason ? reason : EACCES));
        return WriteBackFailed;
    }
    errno = 0;
    if (!mayChangeFile(target)) {
        const int reason = errno;
        qWarning().noquote() << "Cannot save file:" << path << std::strerror(reason);
        if (error)
            *error = SaveError(VYX_SaveErrorOf(reason));
        return WriteBackFailed;
    }
    if (!replaceAtomically(working, target)) {
        const int reason = errno;
        qWarning().noquote() << "Cannot save file:" << path << std::strerror(reason);
        if (error)
            *error = reason ? SaveError(VYX_SaveErrorOf(reason)) : SaveError::Other;
        return WriteBackFailed;
    }
    qInfo().noquote() << "use temp file:" << working;
    qInfo().noquote() << "cover file:" << path;
    return WriteBackDone;
}

DocBusinessController::WriteBackResult DocBusinessController::writeBackBeforeClose(SaveError *error)
{
    if (error)
        *error = SaveError::None;
    QString path;
    {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        if (!m_document || !m_document->wroteWorkingCopy())
            return WriteBackNone;
        path = m_document->docInfo().filePath;
    }
    const WriteBackResult result = writeBackWorkingCopy(path, m_changedTargetAction, nullptr, error);
    if (result == WriteBackFailed) {
        // The changes are in the working copy only: the tab must not look saved, whatever its history holds.
        setNoUndoModify(true);
        return result;
    }
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    if (m_document)
        m_document->noteWorkingCopyDone();
    return result;
}

void DocBusinessController::saveAsInstead()
{
    QString working;
    {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        if (!m_document || !m_document->wroteWorkingCopy())
            return;
        working = workingCopyOf(m_document->docInfo().filePath);
    }
    const QString target = chooseSaveAsTarget(docInfo().filePath);
    if (target.isEmpty())
        return;
    m_saveAsInstead = true;
    // What the write-back would have put in place goes to the new file: the saved changes, not those the user
    // declined at the close. Answered after the caller's question has returned, as a save task's answer is.
    QTimer::singleShot(0, this, [this, working, target] {
        DocSaveRspParam rsp;
        rsp.path = target;
        rsp.saveAsAction = SaveAsUser;
        errno = 0;
        if (copyAtomically(working, target)) {
            rsp.result = SaveResult::Saved;
        } else {
            const int reason = errno;
            rsp.error = reason ? SaveError(VYX_SaveErrorOf(reason)) : SaveError::Other;
            rsp.errorText = QString::fromLocal8Bit(std::strerror(reason));
        }
        onSaveAsTaskFinished(rsp);
    });
}

QString DocBusinessController::savedContentPath() const
{
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    const QString path = docInfo().filePath;
    return m_document && m_document->wroteWorkingCopy() ? workingCopyOf(path) : path;
}

void DocBusinessController::dropWorkingCopy()
{
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    if (!m_document || !m_document->wroteWorkingCopy())
        return;
    QFile::remove(workingCopyOf(m_document->docInfo().filePath));
    m_document->noteWorkingCopyDone();
}

QString DocBusinessController::saveErrorText(SaveError error, const QString &name)
{
    QString why;
    switch (error) {
    case SaveError::Permission:
        why = tr("\"%1\" cannot be saved: you do not have permission to change the file or its folder.");
        break;
    case SaveError::NoSpace:
        why = tr("\"%1\" cannot be saved: the disk is full.");
        break;
    case SaveError::WorkFolderFull:
        // The file's own disk may have room: the user must free space where the program writes first.
        return tr("\"%1\" cannot be saved: the program's working folder \"%2\" is full. Free space on its disk. "
                  "Your changes are kept: you can save them as a new file.")
            .arg(name, QDir::toNativeSeparators(QDir::cleanPath(PdfCommon::TempDir())));
    case SaveError::WorkFolderUnwritable:
        // The file and its folder may be writable: the user must make the program's folder writable.
        return tr("\"%1\" cannot be saved: the program's working folder \"%2\" cannot be written. Make it writable. "
                  "Your changes are kept: you can save them as a new file.")
            .arg(name, QDir::toNativeSeparators(QDir::cleanPath(PdfCommon::TempDir())));
    case SaveError::Damaged:
        // Neither the disk nor another name helps here: saying so keeps the user from looking for a locked file.
        return tr("\"%1\" cannot be saved: part of the document is damaged and cannot be written.").arg(name);
    case SaveError::Gone:
        why = tr("\"%1\" cannot be saved: its folder no longer exists.");
        break;
    case SaveError::Changed:
        why = tr("\"%1\" cannot be saved: the file it was opened from was changed by another program.");
        break;
    case SaveError::NameTooLong:
        why = tr("\"%1\" cannot be saved: its name or folder path is too long for the disk.");
        break;
    default:
        why = tr("\"%1\" cannot be saved. It may be read-only or occupied by other programs.");
        break;
    }
    return why.arg(name) + QLatin1Char(' ') + tr("Your changes are kept: you can save them as a new file.");
}

QString DocBusinessController::pathWithWorkingCopy()
{
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    return m_document && m_document->wroteWorkingCopy() ? m_document->docInfo().filePath : QString();
}

bool DocBusinessController::hasChangedTargetAtClose()
{
    const QString path = pathWithWorkingCopy();
    return !path.isEmpty() && workingCopyTargetChanged(path);
}

bool DocBusinessController::hasGoneTargetAtClose()
{
    const QString path = pathWithWorkingCopy();
    if (path.isEmpty())
        return false;
    const QFileInfo target(VYX_WriteTarget(path));
    return !target.exists() && QFileInfo(target.absolutePath()).isDir();
}

void DocBusinessController::finishCopiesAtClose(const QString &path, bool wroteWorkingCopy, bool wroteAutoSaveCopy)
{
    if (path.isEmpty())
        return;
    if (wroteWorkingCopy) {
        writeBackWorkingCopy(path, m_changedTargetAction);
    } else if (QFileInfo::exists(workingCopyOf(path))) {
        qInfo().noquote() << "temp file of an earlier run kept for restoring:" << path;
    }
    if (wroteAutoSaveCopy)
        QFile::remove(autoSaveCopyOf(path));
    bool isCopy = false;
    PdfCommon::ParseFileName(path, &isCopy);
    if (isCopy) {
        const bool removed = QFile::remove(path);
        qInfo().noquote() << "remove temp file:" << path << (removed ? "true" : "false");
    }
}
