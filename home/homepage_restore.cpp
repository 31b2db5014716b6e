#include "home/homepage.h"

#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "config/pdfhistoryconfig.h"
#include "document/docbusinesscontroller.h"
#include "widgets/dialogdef.h"
#include "widgets/dialogmgr.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <utility>

void HomePage::checkPrefixFiles(const QList<QSharedPointer<PdfHistoryConfig>> &history)
{
    restoreWorkingCopies(history);
    offerAutoSavedCopies();
}

void HomePage::offerAutoSavedCopies()
{
    if (s_autoSavedOffered)
        return;
    s_autoSavedOffered = true;
    QTimer::singleShot(700, this,
                       [this, autoSaved = std::exchange(s_autoSavedCopies, {})] { askAutoSavedCopies(autoSaved); });
}

void HomePage::restoreWorkingCopies()
{
    if (s_prefixFilesChecked)
        return;
    restoreWorkingCopies(Singleton<PDFClientConfig>::instance()->historyConfig()->getConfigList());
}

void HomePage::restoreWorkingCopies(const QList<QSharedPointer<PdfHistoryConfig>> &history)
{
    if (s_prefixFilesChecked)
        return;
    s_prefixFilesChecked = true;

    // Only the two names of each history file are looked at; the map learns the files found, in one write. A
    // file taken off the history while it was open keeps its copies too: the map names it.
    QStringList paths;
    for (const QSharedPointer<PdfHistoryConfig> &record : history)
        paths << record->docInfo->filePath;
    for (const QString &path : PdfCommon::FilesWithCopies()) {
        if (!paths.contains(path))
            paths << path;
    }
    QStringList restore;
    QStringList found;
    for (const QString &path : std::as_const(paths)) {
        // The copies of a file another live process on this profile has open are that process's work.
        if (path.isEmpty() || PdfCommon::IsOpenElsewhere(path))
            continue;
        const QString key = PdfCommon::FileKey(path);
        const bool working = QFileInfo::exists(PdfCommon::TempDir() + PdfCommon::SavePrefix + key);
        const QString autoCopy = PdfCommon::TempDir() + PdfCommon::AutoSavePrefix + key;
        const bool autoFound = QFileInfo::exists(autoCopy);
        if (working)
            restore << path;
        if (autoFound)
            s_autoSavedCopies << autoCopy;
        if (working || autoFound)
            found << path;
    }
    if (!found.isEmpty())
        PdfCommon::RecordFileKeys(found);
    for (const QString &path : std::as_const(restore)) {
        // A copy whose record was never completed (a kill between the copy and its record) cannot tell which file
        // it was based on: the user decides.
        if (PdfCommon::CopyStamp(path).isNull()) {
            qWarning().noquote() << "temp file without its record, offered for reopening:" << path;
            offerWorkingCopy(path);
            continue;
        }
        // A file another program wrote after the copy was based on it is not replaced unseen, nor is the copy put
        // aside under a name nobody is told of: the user decides, with the copy reopened.
        if (DocBusinessController::workingCopyTargetChanged(path)) {
            qWarning().noquote() << "file changed since its temp file was saved, offered for reopening:" << path;
            offerWorkingCopy(path);
            continue;
        }
        // An auto-save copy written after the save holds the saved changes and more: once the saved changes are in
        // the file, the file is what that copy is based on, and its save must not take them for another program's.
        const QString key = PdfCommon::FileKey(path);
        const QFileInfo autoInfo(PdfCommon::TempDir() + PdfCommon::AutoSavePrefix + key);
        const bool autoSavedSince =
            autoInfo.exists() &&
            autoInfo.lastModified() >= QFileInfo(PdfCommon::TempDir() + PdfCommon::SavePrefix + key).lastModified();
        // The user's file is replaced only by a complete copy.
        const auto result = DocBusinessController::writeBackWorkingCopy(path);
        if (result == DocBusinessController::WriteBackDone && autoSavedSince)
            PdfCommon::SetCopyStamp(path, PdfCommon::FileStampOf(path));
        if (result == DocBusinessController::WriteBackFailed) {
            // Not retried unseen at every start, and not left where the next save of the file would overwrite it.
            qWarning().noquote() << "temp file not restored, offered for reopening:" << path;
            offerWorkingCopy(path);
        } else {
            qInfo().noquote() << "init temp file restored:" << path << "result" << int(result);
        }
    }
}

void HomePage::offerWorkingCopy(const QString &path)
{
    const QString key = PdfCommon::FileKey(path);
    const QString working = PdfCommon::TempDir() + PdfCommon::SavePrefix + key;
    const QString autoCopy = PdfCommon::TempDir() + PdfCommon::AutoSavePrefix + key;
    // Both copies come from one session's document: the newer holds what the older does and more.
    const QFileInfo autoInfo(autoCopy);
    if (autoInfo.exists() && autoInfo.lastModified() >= QFileInfo(working).lastModified()) {
        QFile::remove(working);
    } else {
        QFile::remove(autoCopy);
        if (!QFile::rename(working, autoCopy)) {
            qWarning().noquote() << "temp file could not be offered, kept:" << working;
            return;
        }
    }
    if (!s_autoSavedCopies.contains(autoCopy))
        s_autoSavedCopies << autoCopy;
}

void HomePage::askAutoSavedCopies(const QStringList &copies)
{
    if (copies.isEmpty())
        return;
    const int answer = DialogMgr::QuestionExec(tr("Tips"), tr("Would you like to reopen all files that were closed last time?"),
                                               TextDialogWidget::TXT_DLG_WARN,
                                               DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CANCEL);
    if (answer == DialogDef::DIALOG_BTN_OK) {
        qInfo().noquote() << "relaod auto save file:" << copies;
        for (const QString &copy : copies)
            Q_EMIT openFile(copy, 8);
        return;
    }
    qInfo().noquote() << "remove auto save file:" << copies;
    for (const QString &copy : copies)
        QFile::remove(copy);
}
