#pragma once

#include "app/pdfdocinfo.h"
#include "annotrecord/annotationtype.h"
#include "document/docfindannotationtask.h"
#include "document/docopentask.h"
#include "document/docselecttask.h"
#include "document/docsavetask.h"
#include "document/pagechangetask.h"
#include "document/parseparagraphtask.h"
#include "document/pageextracttask.h"
#include "document/pagesizetask.h"
#include "document/permissionkind.h"
#include "document/progressiverendercontext.h"

#include <QEventLoop>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QList>
#include <QMap>
#include <QObject>

#include <functional>
#include <QSharedPointer>
#include <QString>

class AbstractTask;
class CheckPermissionWidget;
class DocSelectReqParam;
class DocTabPage;
class DocumentView;
class IDocPageView;
class MessageCenter;
class PDFDocument;
class PDFModeBase;
class PDFPage;
class IPage;
class IPageText;
class PageTextStore;
class QUndoCommand;
class QUndoStack;
class RenderManager;
class SignalCenter;
class QTimer;

// Interaction modes of a document; 4 and 5 name none.
enum PDFMode {
    PDFModeRead = 0,
    PDFModeAnnot = 1,
    PDFModeEdit = 2,
    PDFModeCrop = 3,
    PDFModeSearch = 6,
};

// Tool sub-types of setMode: the annotate mode takes the vyx::AnnotationType its tool makes, the edit mode an
// EditOperateType, the other modes ModeNoTool. Plain ints on the way, as modeChanged carries them.
enum ModeSubType : int {
    ModeNoTool = 0,
};
enum EditOperateType : int {
    EditContent = 0, // edit the existing content
    EditAddText = 1,
};

enum CursorMode {
    CursorHand = 0,
    CursorSelect = 1,
};

// The controller of one open document: owns its engine document, undo stack, message bus, signal hub and mode
// managers, turns requests into document tasks on the task thread and relays their results as its own signals.
// GUI thread only. Held by one QSharedPointer (its tab's) and made without a parent, so that exactly one owner
// deletes it; call release() before dropping it.
class DocBusinessController : public QObject
{
    Q_OBJECT
public:
    explicit DocBusinessController(QObject *parent = nullptr);
    ~DocBusinessController() override;

    void setDocPage(DocTabPage *tab);
    // Binds the tab and its page view: makes the render manager over the view (replacing an earlier one) and
    // connects its render traffic to the page render tasks. The controller keeps only a weak reference to the view.
    // A template so that the view's own type is needed only where it is called: the controller works through the
    // view's IDocPageView face.
    template <typename View>
    void setDocPage(DocTabPage *tab, const QSharedPointer<View> &view)
    {
        bindDocView(tab, view, view.data());
    }

    // Null before a successful open.
    PDFDocument *doc() const { return m_document.get(); }
    // A default record when there is no document.
    PdfDocInfo docInfo() const;
    // Null while the controller is not bound to a tab with a view.
    QSharedPointer<DocumentView> getDocView() const;
    // The same view as the controller uses it; null while unbound or once the view is gone.
    IDocPageView *docPageView() const;
    // Null out of range or without a document.
    PDFPage *getPage(int index) const;
    IPage *getPageHandle(int index) const;
    QString fileId() const { return m_fileId; }
    void setFileId(const QString &fileId);
    CursorMode getCursorMode() const { return m_cursorMode; }
    void setCursorMode(CursorMode mode) { m_cursorMode = mode; }

    QSharedPointer<QUndoStack> undoStack() const { return m_undoStack; }
    QSharedPointer<SignalCenter> signalCenter() const { return m_signalCenter; }
    QSharedPointer<MessageCenter> messageCenter() const { return m_messageCenter; }
    QSharedPointer<RenderManager> renderManager() const { return m_renderManager; }
    // Receives the answers of page renders (and nothing else) on this thread.
    QObject *renderAnswers() const { return m_renderAnswers; }

    // The manager of a mode, made on first request; null for a value that is not a mode, and for the modes whose
    // manager is not part of the program.
    QSharedPointer<PDFModeBase> getModePtr(PDFMode mode);
    // The manager if one was made; never makes one (for paint and other hot paths).
    QSharedPointer<PDFModeBase> madeModePtr(PDFMode mode) const { return m_modeMap.value(int(mode)); }
    // Makes the manager of a mode for a controller and wires it to the controller (and to the managers it talks
    // to); null for a mode it has no manager for. The managers live in a layer above this one, which registers
    // its maker once, before the first controller is made (installModeManagers). Without one no mode has a
    // manager. GUI thread only.
    using ModeMaker = QSharedPointer<PDFModeBase> (*)(DocBusinessController *controller, PDFMode mode);
    static void setModeMaker(ModeMaker maker);
    // The maker registered now, so that a higher layer can put its own in front of it; null for none.
    static ModeMaker modeMaker();
    QSharedPointer<PDFModeBase> currentModePtr() const { return m_currentModePtr; }
    int currentMode() const { return m_currentMode; }
    // Enters a mode with a tool sub-type; re-entering the current mode only changes the sub-type. Always emits
    // SignalCenter::modeChanged.
    void setMode(PDFMode mode, int subType);
    void exitCurrentMode() { setMode(PDFModeRead, ModeNoTool); }
    void prepareModeView(PDFMode mode);
    // How the tab shows a right-hand panel (-1 closes it); the mode changes ask for theirs through it.
    void setRightViewShower(const std::function<void(int)> &shower) { m_rightViewShower = shower; }

    // 0 without a current manager.
    int operatorType() const;

    // The document task protocol. addTask returns the task manager's id.
    int addTask(QSharedPointer<AbstractTask> task);
    // Drops a queued task, or asks the running one to stop; with wait, blocks in a nested event loop until the
    // running task has reported or 5000 ms have passed.
    void cancelTask(int taskId, bool wait);
    void clearTask(bool wait);
    QList<int> pendingTasks() const { return m_taskIds; }

    // Whether the recorded permissions (or an unlock already made) allow the action; never waits, so it suits a
    // hover or a look, which must not run events. A value outside the kinds is allowed.
    bool hasPermission(PermissionKind kind) const;
    // The same, but asks the engine (blocking in a nested loop) when the recorded permissions forbid it.
    bool checkPermission(PermissionKind kind, const QString &password);
    // The same, prompting for the permissions password until it is accepted or the user gives up.
    bool checkPermissionWidthUI(PermissionKind kind, const QString &password);
    bool getPermissionByMode(PDFMode mode);
    // The mode when the document allows it, else read mode with no tool.
    void setModeByPermission(PDFMode mode, int subType);

    // Cancels every task (waiting for the running one) and frees the document.
    void release();

    // Page sizes (docbusinesscontroller_sizes.cpp). Opening reads page 1's; the others stand in with its size
    // until read. Makes the sizes of pages first .. last known now (GUI thread, without the engine lock held);
    // pageSizesRead follows when any was unknown. True when a size differed from its estimate.
    bool ensurePageSizes(int first, int last);
    // Starts reading the sizes not known yet on the task thread, a piece at a time (after the first page paint);
    // each piece reports through pageSizesRead. Does nothing when a read is under way; reads nothing when every
    // size is known.
    void startPageSizeRead();
    // Pages per piece of that read.
    static constexpr int kPageSizePiece = 64;
    // Gets the page a new document shows first ready for its render on the task thread (parsed, its drawing
    // recorded), while the GUI thread lays the document out.
    void preparePage(int pageIndex);
    // The page the next open shows first (clamped to the document), prepared on the task thread straight after the
    // open, before its answer reaches this thread; -1 (the default) prepares none.
    void setFirstShownPage(int pageIndex) { m_firstShownPage = pageIndex; }

    // Saving (docbusinesscontroller_save.cpp). Modified: the undo stack can undo, or a change without undo was made.
    bool isModify() const;
    void setNoUndoModify(bool modified);
    // Whether the document is a file of the temporary or OCR folder of the application data.
    bool isTempFile() const;
    // Bound: the file was uploaded as a cloud file, and each save goes up too; its working copy still replaces
    // the file at close like any other.
    void setBindCloud(bool bound) { m_bindCloud = bound; }
    bool isBindCloud() const { return m_bindCloud; }
    enum WriteBackResult { WriteBackNone, WriteBackDone, WriteBackFailed, WriteBackKeptBeside };
    // What becomes of a working copy whose file another program changed since the copy was based on it.
    enum ChangedTargetAction {
        ChangedTargetKeepBoth, // the copy goes beside the file as "name(n).ext"; the file stays
        ChangedTargetReplace   // the user chose to replace the file
    };
    // Whether path exists and differs in size or time from the stamp recorded with its copies; a copy
    // without a stamp (of an older build) counts as based on another file. Any thread; no engine use.
    static bool workingCopyTargetChanged(const QString &path);
    // Moves the working copy of path over path by one atomic rename (a complete copy beside it first when the
    // copy lies on another file system); on failure both files stay as they were. When the file changed since
    // the copy was based on it, onChanged decides; a copy kept beside it is named in *keptAs (may be null). Any
    // thread; no engine use; shows nothing.
    // A path that is a symbolic link is written through: the file it leads to is replaced and the link stays. Why
    // it failed in *error (may be null).
    static WriteBackResult writeBackWorkingCopy(const QString &path,
                                                ChangedTargetAction onChanged = ChangedTargetKeepBoth,
                                                QString *keptAs = nullptr, SaveError *error = nullptr);
    // Writes this document's working copy back now, while the tab is still open, so that a failure can be told and
    // the changes kept: Failed leaves the copy as it was and the document modified (its file lacks the changes),
    // with the reason in *error. GUI thread; waits for a running save.
    WriteBackResult writeBackBeforeClose(SaveError *error);
    // Forgets this document's working copy (the user discarded it or saved it elsewhere): nothing is written back.
    void dropWorkingCopy();
    // A save as (the user picks the file) in place of a write-back that failed: the working copy, what the
    // write-back would have written, goes to the new file; once it is there the copy is dropped, before the answer
    // (saveFileFinish, as from a save as) goes out. A failure offers it again.
    void saveAsInstead();
    // The message that tells why saving name failed, ending with what is kept.
    static QString saveErrorText(SaveError error, const QString &name);
    // The tip that refuses writing onto the file at path while a tab of any window shows it (under this path or
    // another that leads to it); empty when none does. GUI thread.
    static QString openInAnotherTabTip(const QString &path);
    // Whether closing now would meet a file that another program changed after this open read it, while this
    // open wrote a working copy for it: the caller may then ask the user and set the action. GUI thread; waits
    // for a running save.
    bool hasChangedTargetAtClose();
    // Whether closing now would write a working copy back to a file that is no longer there (moved or deleted by
    // another program) in a folder that still is: the write would make the file anew. GUI thread.
    bool hasGoneTargetAtClose();
    // Applied by release(); keeping both until set otherwise.
    ChangedTargetAction changedTargetAction() const { return m_changedTargetAction; }
    void setChangedTargetAction(ChangedTargetAction action) { m_changedTargetAction = action; }

    // The file that holds what was last saved of the document: its working copy once a save of this open wrote
    // one, else the document's own file. Takes the engine lock.
    QString savedContentPath() const;
    // The auto-save timer's tick now, when auto-save is on: the auto-save copy is queued for writing if the
    // document has changes. For an end of the run that leaves no time for the next tick.
    void autoSaveNow();

    // Printing (compatibleprint.cpp), after the print permission gate: what was saved of the document. A modified
    // document asks to be saved first; Yes saves it and prints once the save has finished (SaveActionPrint), No
    // prints it as last saved. The page arguments do not narrow what is printed.
    void CompatiblePrint();
    void CompatiblePrintPage(int page);
    void CompatiblePrintPages(QList<int> &pages);
    bool checkScanFile();
    // Whether the document has no content on its first pages (ScanRecognition); takes the engine lock.
    bool isEmptyFile();

    // Page changes and extraction as document tasks; the answers come back as toPageChangeFinish and
    // toExtractFileFinish.
    void onPageChangeTask(PageChangeParam &param);
    void onExtractTask(PageExtractParam param);

    // Kept paused progressive renders, by engine page handle and task type. Contexts hold engine objects: the
    // removing calls must run under the engine lock.
    void addProgressiveRenderContext(void *pageHandle, TaskType type, const vyx::ProgressiveRenderContext &context);
    void removeProgressiveRenderContext(void *pageHandle, TaskType type);
    bool getProgressiveRenderContext(void *pageHandle, TaskType type, vyx::ProgressiveRenderContext *out) const;
    void clearProgressiveRenderContext(void *pageHandle);
    void clearAllProgressiveRenderContext();
    ProgressiveRenderStore *progressiveRenderStore() { return &m_renderStore; }
    // After a complete render: when the parsed pages take more than kParsedPageMemoryLimit, reloads up to six
    // parsed pages far from the reader so that their parsed content is dropped, until they take no more than the
    // limit less kParsedPageReloadMargin. Between two such checks it looks at the pages (under the engine lock)
    // only once the memory renders parsed since the last look could have reached the limit.
    void checkReloadPage(const RenderResultParam &result);
    // The page images kept cover the pages just read; a drawing kept past those is for a jump back farther, and
    // a long read's index pages (hundreds of links each) count 1 to 2 MB apiece.
    static constexpr qint64 kParsedPageMemoryLimit = 32LL * 1024 * 1024;
    static constexpr qint64 kParsedPageReloadMargin = kParsedPageMemoryLimit / 16;
    // A released page leaves what its parse read from the file (its objects, whole object streams) in the document;
    // once renders parsed this much since the last drop, a check that released pages drops what was there already
    // at that drop and nothing holds (VYX_ReleaseOlderParsedObjects), so the pages near the reader read nothing again.
    static constexpr qint64 kParsedObjectDropBytes = 16LL * 1024 * 1024;
    // Takes the next page to reload out of `parsed`: the end of the parsed range farther from `current` (the
    // lowest on a tie). -1, leaving the list as it is, when the list is empty or that page is visible or is
    // `finishedPage`.
    static int takeReloadCandidate(QList<int> &parsed, QPair<int, int> visible, int current, int finishedPage);

    // Text selection (docbusinesscontroller_select.cpp): selection tasks and the document's one page-text store,
    // which the tasks share and which is touched only under the engine lock.
    QList<int> getSelectTaskList() const { return m_selectTaskIds; }
    // Every selection answer pending now is dropped when it arrives.
    void clearSelectTaskList() { m_selectTaskIds.clear(); }
    // Page index to kept page text. Call with the engine lock held: the texts stay valid only while it is held.
    QMap<int, IPageText *> pageTextMap() const;
    // Releases every kept page text. Takes the engine lock.
    void clearPageTextMap();
    // A fresh page text of the page, replacing and releasing a kept one. Takes the engine lock.
    void updatePageText(int page);
    void updatePagesText(QList<int> pages);
    // Renews the kept page texts of the listed pages; pages without one stay without. Takes the engine lock.
    void reParsePages(const QList<int> &pages);
    // The store itself, for its counters.
    QSharedPointer<PageTextStore> pageTextStore() const { return m_pageTexts; }

public Q_SLOTS:
    // Queues a selection task over the pages (each page from the start page to the end page, with its item
    // rectangle) in a SelectMode; earlier ones are neither cancelled nor waited for. Takes no lock: the read mode
    // calls it holding the engine lock.
    void onAddSelectTask(QHash<int, IPage *> pageHash, QHash<int, QRectF> itemViewHash, SelectionParam selection,
                         int nflag);
    // The selection task's answer computed here and now, on the calling thread under the engine lock (taken here:
    // call without it). Answers of the tasks still pending are dropped, as they describe an earlier gesture point.
    // Empty pages in the answer: the pages are gone.
    DocSelectRspParam selectNow(const QHash<int, IPage *> &pageHash, const QHash<int, QRectF> &itemViewHash,
                                const SelectionParam &selection, int nflag);
    // Pages whose content changed: their kept page texts are renewed.
    void onNeedParsePages(const QList<int> &pageIndexs);
    void onOpenFile(const QString &filePath, const QString &password);
    void onSaveFile(SaveRspAction saveAction);
    // The in-place save of a close, whose working copy is written back at once: the history stays until the file
    // holds the changes, so that a failed write-back leaves the document modified with its undo steps.
    void saveBeforeClose();
    // An empty target asks the user, starting at originalFilePath. The chosen file being the local copy of the
    // cloud file the document is, the save is that file's plain save, which uploads it.
    void onSaveAsFile(const QString &originalFilePath, const QString &saveAsFilePath, int rspAction = SaveAsReload);
    // Saves a restored copy as its user's file: refused, with a message, while another tab shows that file; when
    // another program changed the file after the copy was based on it, the user chooses to replace it or to keep
    // both, the copy then saved beside it, or, with keepBothAt given, where the user chooses, starting there.
    void saveCopyAsUserFile(const QString &userFile, int rspAction, const QString &keepBothAt = QString());
    void onSaveFileFinished(const DocSaveRspParam &rsp);
    void onUpdatePreferParam();
    void onAutoSave();
    void onUndoStackIndexChanged(int index);
    // Render requests of the render manager: one page render task each; a cancel does not wait.
    void onAddRenderTask(const RenderTaskParam &param);
    void onCancelTask(int taskId, const RenderTaskParam &param);
    // Looks up on the task thread the annotation under point (page-item coordinates) of the page; answers through
    // ToFindAnnotationFinished. Queues nothing for a page the document does not have.
    void onFindAnnotationTask(QPointF point, int pageIndex, const QRectF &itemRect);
    // Splits a page into paragraphs on the task thread for the edit mode, which gets the answer (with its request
    // number) through parseParagraphFinish.
    void onParseParagraph(int pageIndex, int generation);
    void onParseParagraphFinished(const ParseParagraphRspParam &rsp);

Q_SIGNALS:
    void waitTaskFinish();
    void openFileFinish(const DocOpenRspParam &rsp);
    void openNewFile(const QString &filepath);
    void openNewFileWithFlag(const QString &filepath, int tabTag);
    void toClose();
    void saveFileFinish(const DocSaveRspParam &rsp);
    void toPageChangeFinish(const PageChangeRsqParam &rsp);
    void toExtractFileFinish(const DocExtractRspParam &rsp);
    void addTaskFinish(int taskId, const RenderTaskParam &param);
    void renderFinished(int taskId, const RenderResultParam &result);
    // Accepted selection answers: for the read mode (then the hover display), or for the annotation mode.
    void ToSelectFinishedToRead(const DocSelectRspParam &rsp);
    void ToSelectFinishedToAnnot(const DocSelectRspParam &rsp);
    void ToShowCharsItemHover(const DocSelectRspParam &rsp);
    void ToFindAnnotationFinished(const DocFindAnnotationRspParam &rsp);
    // The sizes of pages first .. last became known; changed when any differed from its estimate (the layouts that
    // used the estimates lay out again).
    void pageSizesRead(int first, int last, bool changed);
    // The document became a file of the cloud store (a fileId), or stopped being one (empty).
    void fileIdChanged(const QString &fileId);

private:
    // The document's file when the document wrote a working copy for it (closing writes it back); else empty.
    QString pathWithWorkingCopy();
    void bindDocView(DocTabPage *tab, const QSharedPointer<DocumentView> &view, IDocPageView *pageView);
    QSharedPointer<DocSelectReqParam> selectRequest(const QHash<int, IPage *> &pageHash,
                                                    const QHash<int, QRectF> &itemViewHash,
                                                    const SelectionParam &selection, int nflag) const;
    void onTaskFinished(int taskId);
    void onOpenFileFinished(const DocOpenRspParam &rsp);
    void recordHistory(const PdfDocInfo &info);
    void onRenderTaskFinished(int taskId, const RenderResultParam &result);
    // Stops the render manager and drops every kept render; before the document goes.
    void releaseRender();
    void initSave();
    // Queues the in-place save; keepHistory: the history stays after success (saveBeforeClose).
    void queueSave(SaveRspAction saveAction, bool keepHistory);
    // stepsAtSave: the history's step count when the save was queued.
    void onSaveTaskFinished(const DocSaveRspParam &rsp, quint64 stepsAtSave, bool keepHistory);
    // Ends a save: on success the history is dropped (the document is as saved) unless it is to be kept.
    void finishSave(const DocSaveRspParam &rsp, bool keepHistory);
    void onSaveAsTaskFinished(const DocSaveRspParam &rsp);
    // Asks where to save as, starting at suggestedPath; a file that another tab shows is refused with a message and
    // the dialog comes back, as it does, at the usual save folder, for the program's copies and for the cloud folder
    // (but for the document's own file). Empty when the user cancels.
    QString chooseSaveAsTarget(const QString &suggestedPath);
    // Shows openInAnotherTabTip's tip when there is one; whether it did.
    static bool tellIfOpenInAnotherTab(const QString &path);
    // Local copies of cloud files live in the application's cloud folder; the cloud lists, not the history, track
    // them.
    static bool isCloudFile(const QString &path);
    // Reloads every page of the view after a save, last to first, and posts the pages-modified message.
    void reloadViewPages();
    // At close: write back the working copy and drop the auto-save copy, each only when this open wrote it (an
    // earlier run's copies stay for the restore at start), and drop a working-copy file opened directly.
    void finishCopiesAtClose(const QString &path, bool wroteWorkingCopy, bool wroteAutoSaveCopy);
    // Where the auto-save copy of the document at path goes: for an opened copy (a restored auto-save or working
    // copy), the auto-save copy of the user's file it stands for, which the next start offers again.
    static QString autoSaveCopyOf(const QString &path);
    // Back at its clean state, the document drops the auto-save copy this open wrote: it holds undone changes,
    // which a start after a crash would bring back.
    void dropUndoneAutoSaveCopy();
    // An undo or redo makes the auto-save copy this open wrote stale: it is written again shortly after, once for
    // a run of steps. A new change waits for the next tick as before.
    void onUndoStepForAutoSave(int index);
    void refreshAutoSaveCopyAfterUndo();
    void initSelect();
    void onSelectTaskFinished(const DocSelectRspParam &rsp);
    // Releases every page text and closes the store for the tasks still holding it; a fresh store follows. Call
    // under the engine lock, before the document is released.
    void closePageTexts();
    void onPageSizeTaskFinished(const PageSizeRspParam &rsp);
    // Applies a read piece, trying the engine lock a while first, and queues the next piece.
    void applyPageSizePiece(const PageSizeRspParam &rsp, int tries);
    // Queues the piece from page `first` on (nothing when it is -1).
    void queuePageSizePiece();

    DocTabPage *m_tab = nullptr;
    std::function<void(int)> m_rightViewShower;
    PDFDocumentPtr m_document;
    QString m_fileId;
    QSharedPointer<RenderManager> m_renderManager;
    QObject *m_renderAnswers = new QObject(this);
    QWeakPointer<DocumentView> m_docView;
    IDocPageView *m_docPageView = nullptr;
    ProgressiveRenderStore m_renderStore;
    // Pages whose image was drawn in part (given up), of which the user was told.
    QSet<int> m_incompletePagesTold;
    int m_firstShownPage = -1;
    // At the last look of checkReloadPage: what the parsed pages held after its reloads (-1 before the first look
    // at this document), and the document's render-parsed count then.
    qint64 m_parsedAtCheck = -1;
    qint64 m_renderParsedAtCheck = 0;
    // The document's render-parsed count at the last drop of its older parsed objects.
    qint64 m_renderParsedAtDrop = 0;
    // The background read of page sizes: a piece is queued; stopped for good at release.
    bool m_sizeReadQueued = false;
    bool m_sizeReadStopped = false;
    // Counts the documents this controller has opened: a read piece waiting for the lock belongs to one of them.
    quint64 m_sizeReadRun = 0;
    QSharedPointer<SignalCenter> m_signalCenter;
    QSharedPointer<MessageCenter> m_messageCenter;
    QList<int> m_taskIds;
    QSharedPointer<QUndoStack> m_undoStack;
    // Counts the moves of the history (push, undo, redo, clear): a save tells by it whether the document changed
    // while it was written.
    quint64 m_historySteps = 0;
    int m_waitTaskId = -1;
    QSharedPointer<CheckPermissionWidget> m_permissionWidget;
    QEventLoop m_promptLoop;
    int m_currentMode = -1;
    CursorMode m_cursorMode = CursorHand;
    QSharedPointer<PDFModeBase> m_currentModePtr;
    QMap<int, QSharedPointer<PDFModeBase>> m_modeMap;
    bool m_noUndoModified = false;
    // The last auto-save copy was written with changes on the undo stack.
    bool m_autoSavedChanges = false;
    bool m_bindCloud = false;
    ChangedTargetAction m_changedTargetAction = ChangedTargetKeepBoth;
    // The running save as stands in for a failed write-back (saveAsInstead).
    bool m_saveAsInstead = false;
    QTimer *m_autoSaveTimer = nullptr;
    QTimer *m_undoAutoSaveTimer = nullptr;
    // The undo stack's index and the command a redo would apply next, as last seen: tell an undo or redo from a
    // new change.
    int m_autoSaveUndoIndex = 0;
    const QUndoCommand *m_autoSaveRedoNext = nullptr;
    QList<int> m_selectTaskIds;
    QSharedPointer<PageTextStore> m_pageTexts;
};
