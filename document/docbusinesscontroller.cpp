#include "document/docbusinesscontroller.h"

#include "app/abstracttask.h"
#include "app/framework.h"
#include "config/pdfhistoryconfig.h"
#include "app/singleton.h"
#include "app/startphase.h"
#include "app/taskmanager.h"
#include "app/pdfcommon.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "document/getpermissiontask.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/bus/messagecenter.h"
#include "document/bus/pdfmodebase.h"
#include "document/bus/signalcenter.h"
#include "widgets/checkpermissionwidget.h"
#include "widgets/dialogdef.h"
#include "widgets/dialogmgr.h"

#include <pagelayout/rendermanager.h>
#include <pagelayout/renderutil.h>
#include <pdfengine/vyxengine.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTimer>
#include <QUndoStack>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// glibc keeps what a closed document freed (parsed objects, fonts, page images) for the next allocations, so the
// process would stay at its peak for good; trimmed once the pass of the event loop that closed it (and deleted its
// tab's items) is done. Several closes in one pass trim once.
void returnFreedMemory()
{
#ifdef __GLIBC__
    static bool queued = false;
    if (queued || !QCoreApplication::instance())
        return;
    queued = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        queued = false;
        malloc_trim(0);
    });
#endif
}

constexpr int kCancelWaitMs = 5000;

QString appDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString permissionActionWord(PermissionKind kind)
{
    switch (kind) {
    // Printing asks for the plain print right; both print kinds read "print" in the prompt.
    case PermissionKind::Print:
    case PermissionKind::HighQualityPrint:
        return QStringLiteral("print");
    case PermissionKind::Edit:
        return QStringLiteral("edit");
    case PermissionKind::Comment:
        return QStringLiteral("comment");
    default:
        return QString();
    }
}

bool permissionAllows(const PdfDocInfo &info, PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::Print:
        return info.isPrintPermission();
    case PermissionKind::HighQualityPrint:
        return info.isHighPrintPermission();
    case PermissionKind::Assemble:
        return info.isAssemblePermission();
    case PermissionKind::CopyText:
        return info.isCopyTextPermission();
    case PermissionKind::Edit:
        return info.isEditPermission();
    case PermissionKind::Comment:
        return info.isAnnotPermission();
    case PermissionKind::FillForms:
        return info.isFormPermission();
    case PermissionKind::ExtractPages:
        return info.isExtractPagePermission();
    }
    return true;
}

DocBusinessController::ModeMaker g_modeMaker = nullptr;

} // namespace

DocBusinessController::DocBusinessController(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<DocOpenRspParam>("DocOpenRspParam");
    qRegisterMetaType<GetPermissionRspParam>("GetPermissionRspParam");

    m_signalCenter = QSharedPointer<SignalCenter>(new SignalCenter(nullptr));
    m_messageCenter = QSharedPointer<MessageCenter>(new MessageCenter(nullptr));
    // The shared pointer is the stack's only owner: a QObject parent would delete it under the holders' feet.
    m_undoStack = QSharedPointer<QUndoStack>(new QUndoStack(nullptr));

    connect(m_undoStack.data(), &QUndoStack::canUndoChanged, m_signalCenter.data(), &SignalCenter::docModify);
    connect(m_undoStack.data(), &QUndoStack::indexChanged, this, &DocBusinessController::onUndoStackIndexChanged);
    initSave();
    initSelect();
    // The read and annotation managers exist from the start: the selection answers and the synchronisation
    // between the two are wired as they are made.
    getModePtr(PDFModeRead);
    getModePtr(PDFModeAnnot);
}

DocBusinessController::~DocBusinessController()
{
    // Dropped without release(): tasks still queued would reach the document after it went. A running one ends
    // before the document goes, since the document is released under the engine lock.
    if (m_document) {
        clearTask(false);
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        closePageTexts();
    }
}

void DocBusinessController::setDocPage(DocTabPage *tab)
{
    // The render manager is made over the tab's page view once the tab exists.
    m_tab = tab;
}

PdfDocInfo DocBusinessController::docInfo() const
{
    return m_document ? m_document->docInfo() : PdfDocInfo();
}

QSharedPointer<DocumentView> DocBusinessController::getDocView() const
{
    return m_docView.toStrongRef();
}

IDocPageView *DocBusinessController::docPageView() const
{
    // The weak reference says whether the view still lives; the pointer is its face for the controller.
    return m_docView.isNull() ? nullptr : m_docPageView;
}

PDFPage *DocBusinessController::getPage(int index) const
{
    return m_document ? m_document->getPage(index) : nullptr;
}

IPage *DocBusinessController::getPageHandle(int index) const
{
    PDFPage *page = getPage(index);
    return page ? page->handle() : nullptr;
}

QSharedPointer<PDFModeBase> DocBusinessController::getModePtr(PDFMode mode)
{
    if (const auto made = m_modeMap.constFind(int(mode)); made != m_modeMap.constEnd())
        return made.value();
    QSharedPointer<PDFModeBase> manager = g_modeMaker ? g_modeMaker(this, mode) : QSharedPointer<PDFModeBase>();
    if (manager)
        m_modeMap.insert(int(mode), manager);
    return manager;
}

bool DocBusinessController::isCloudFile(const QString &path)
{
    return path.contains(appDataDir() + QStringLiteral("/cloud"));
}

void DocBusinessController::setFileId(const QString &fileId)
{
    if (m_fileId == fileId)
        return;
    m_fileId = fileId;
    Q_EMIT fileIdChanged(m_fileId);
}

void DocBusinessController::setModeMaker(ModeMaker maker)
{
    g_modeMaker = maker;
}

DocBusinessController::ModeMaker DocBusinessController::modeMaker()
{
    return g_modeMaker;
}

void DocBusinessController::setMode(PDFMode mode, int subType)
{
    QSharedPointer<PDFModeBase> manager = getModePtr(mode);
    if (int(mode) != m_currentMode) {
        if (m_currentModePtr)
            m_currentModePtr->endMode();
        m_currentModePtr = manager;
        prepareModeView(mode);
        m_currentMode = int(mode);
        if (m_currentModePtr)
            m_currentModePtr->beginMode();
    }
    if (m_currentModePtr)
        m_currentModePtr->setOperateType(subType);
    Q_EMIT m_signalCenter->modeChanged(int(mode), subType);
}

void DocBusinessController::prepareModeView(PDFMode mode)
{
    // The right-hand panel belongs to the tab; without one there is nothing to arrange.
    if (!m_rightViewShower)
        return;
    if (mode == PDFModeEdit)
        m_rightViewShower(0);
    else if (mode == PDFModeRead || mode == PDFModeAnnot)
        m_rightViewShower(-1);
}

int DocBusinessController::operatorType() const
{
    return m_currentModePtr ? m_currentModePtr->operateType() : 0;
}

int DocBusinessController::addTask(QSharedPointer<AbstractTask> task)
{
    if (!task)
        return -1;
    connect(task.data(), &AbstractTask::finished, this, &DocBusinessController::onTaskFinished);
    const int id = Singleton<TaskManager>::instance()->addTask(task);
    m_taskIds.append(id);
    return id;
}

void DocBusinessController::onTaskFinished(int taskId)
{
    m_taskIds.removeAll(taskId);
    if (m_waitTaskId != -1 && m_waitTaskId == taskId) {
        m_waitTaskId = -1;
        Q_EMIT waitTaskFinish();
    }
}

void DocBusinessController::cancelTask(int taskId, bool wait)
{
    m_taskIds.removeAll(taskId);
    bool running = false;
    Singleton<TaskManager>::instance()->cancelTask(taskId, &running);
    if (!running || !wait)
        return;

    m_waitTaskId = taskId;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(kCancelWaitMs);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &DocBusinessController::waitTaskFinish, &loop, &QEventLoop::quit);
    timer.start();
    loop.exec();
}

void DocBusinessController::clearTask(bool wait)
{
    const QList<int> ids = m_taskIds;
    for (int id : ids)
        cancelTask(id, wait);
}

bool DocBusinessController::hasPermission(PermissionKind kind) const
{
    const PdfDocInfo info = docInfo();
    if (info.fullAccess)
        return true;
    if (int(kind) < int(PermissionKind::Print) || int(kind) > int(PermissionKind::ExtractPages))
        return true;
    return permissionAllows(info, kind);
}

bool DocBusinessController::checkPermission(PermissionKind kind, const QString &password)
{
    if (hasPermission(kind))
        return true;
    if (!m_document)
        return false;

    auto *req = new GetPermissionReqParam;
    req->document = m_document.get();
    req->password = password;
    QSharedPointer<vyx::TaskReqParam> reqPtr(req);
    auto *permissionTask = new GetPermissionTask(reqPtr);
    QSharedPointer<AbstractTask> task(permissionTask);

    QEventLoop loop;
    bool done = false;
    // Connected before the task is queued, so the answer cannot be missed.
    connect(permissionTask, &GetPermissionTask::finishTask, &loop, [&loop, &done](const GetPermissionRspParam &) {
        done = true;
        loop.quit();
    });
    addTask(task);
    if (!done)
        loop.exec();

    if (docInfo().fullAccess) {
        Q_EMIT m_signalCenter->passEditPermission();
        return true;
    }
    return false;
}

bool DocBusinessController::checkPermissionWidthUI(PermissionKind kind, const QString &password)
{
    QString current = password;
    bool result = false;
    for (;;) {
        if (checkPermission(kind, current)) {
            result = true;
            break;
        }
        if (m_permissionWidget) {
            m_permissionWidget->ShowErrorTips();
        } else {
            const QString fileName = PdfCommon::UserFileName(docInfo().filePath);
            m_permissionWidget = QSharedPointer<CheckPermissionWidget>(
                new CheckPermissionWidget(fileName, permissionActionWord(kind), nullptr));
            connect(m_permissionWidget.data(), &AbsDialogWidget::SigButtonClicked, &m_promptLoop, &QEventLoop::exit);
            DialogMgr::DialogShow(m_permissionWidget, DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CANCEL
                                                          | DialogDef::DIALOG_BTN_CLOSE);
        }
        if (m_promptLoop.exec() != DialogDef::DIALOG_BTN_OK)
            break;
        current = m_permissionWidget->GetLineEditText();
        if (m_document) {
            PdfDocInfo info = m_document->docInfo();
            info.permissionPassword = current;
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            m_document->setDocInfo(info);
        }
    }
    if (m_permissionWidget) {
        DialogMgr::DialogHide(m_permissionWidget);
        m_permissionWidget.reset();
    }
    return result;
}

bool DocBusinessController::getPermissionByMode(PDFMode mode)
{
    switch (mode) {
    case PDFModeAnnot:
        return checkPermissionWidthUI(PermissionKind::Comment, QString());
    case PDFModeEdit:
        return checkPermissionWidthUI(PermissionKind::Edit, QString());
    default:
        return true;
    }
}

void DocBusinessController::setModeByPermission(PDFMode mode, int subType)
{
    if (getPermissionByMode(mode))
        setMode(mode, subType);
    else
        setMode(PDFModeRead, ModeNoTool);
}

void DocBusinessController::release()
{
    qInfo().noquote() << "close file:" << docInfo().filePath;
    // Before the tasks end: a piece of the page size read that finishes while they are waited for queues no other.
    m_sizeReadStopped = true;
    m_undoStack->clear();
    clearTask(true);
    releaseRender();
    // While the tasks above ended, a finished render could ask for the next page's (the look-ahead); cancelled
    // by the render manager's quit, it is waited for too, so that its image goes before the document does. Each
    // wait runs the event loop, where more can be queued: no task naming this document may outlive it.
    while (!m_taskIds.isEmpty())
        clearTask(true);
    if (!m_document)
        return;
    QString closedPath;
    bool wroteWorkingCopy = false;
    bool wroteAutoSaveCopy = false;
    PDFDocumentPtr closed;
    {
        // Taken after any save still running has ended, so that what it wrote counts.
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        closedPath = m_document->docInfo().filePath;
        wroteWorkingCopy = m_document->wroteWorkingCopy();
        wroteAutoSaveCopy = m_document->wroteAutoSaveCopy();
        closePageTexts();
        m_document->release();
        // Gone from the controller under the lock, so that a pool thread reading it under the lock never finds a
        // document on its way out.
        closed = std::move(m_document);
    }
    closed.reset();
    returnFreedMemory();
    // The document's file is closed now: its working copy may take its place.
    finishCopiesAtClose(closedPath, wroteWorkingCopy, wroteAutoSaveCopy);
}

void DocBusinessController::onOpenFile(const QString &filePath, const QString &password)
{
    auto *req = new DocOpenReqParam;
    req->filePath = filePath;
    req->password = password;
    QSharedPointer<vyx::TaskReqParam> reqPtr(req);
    QSharedPointer<PagePrepareReqParam> prepare;
    if (m_firstShownPage >= 0) {
        // Filled in by the open: it runs next on the task thread, while the open's answer is on its way here.
        prepare = QSharedPointer<PagePrepareReqParam>::create();
        prepare->pageIndex = m_firstShownPage;
        req->prepare = prepare;
    }
    auto *openTask = new DocOpenTask(reqPtr);
    QSharedPointer<AbstractTask> task(openTask);
    connect(openTask, &DocOpenTask::finishTask, this, &DocBusinessController::onOpenFileFinished);
    addTask(task);
    if (prepare)
        addTask(QSharedPointer<AbstractTask>(new PagePrepareTask(prepare)));
}

void DocBusinessController::onOpenFileFinished(const DocOpenRspParam &rsp)
{
    startPhase("open-answer");
    PDFDocumentPtr document = rsp.document ? rsp.document->take() : PDFDocumentPtr();
    if (rsp.result != OpenResult::Opened || !document) {
        Q_EMIT openFileFinish(rsp);
        return;
    }
    m_document = std::move(document);
    m_sizeReadStopped = false;
    m_sizeReadQueued = false;
    ++m_sizeReadRun;
    m_parsedAtCheck = -1; // the next render's budget check looks at the new document's pages
    m_renderParsedAtDrop = 0;

    const PdfDocInfo info = m_document->docInfo();
    const QString path = info.filePath;
    // Temporary OCR results and cloud copies are not recent files of their own.
    if (!PdfCommon::IsInOcrTempDir(path) && !isCloudFile(path))
        recordHistory(info);
    Q_EMIT openFileFinish(rsp);
}

void DocBusinessController::recordHistory(const PdfDocInfo &info)
{
    HistoryConfig *history = Singleton<PDFClientConfig>::instance()->historyConfig();
    const QString path = info.filePath;
    QSharedPointer<PdfHistoryConfig> record;
    const bool known = history->isExist(path);
    if (known)
        record = history->upDataConfig(path, PdfHistoryConfig::ReadMark);
    if (!record)
        record = QSharedPointer<PdfHistoryConfig>(new PdfHistoryConfig);

    record->docInfo->copyData(info);
    // Passwords never reach the history file.
    record->docInfo->openPassword.clear();
    record->docInfo->permissionPassword.clear();
    record->imagePath = HistoryConfig::getImagePath(RenderUtil::hashFilePath(path));
    record->openTime = QDateTime::currentDateTime();
    constexpr int kOpenChanges =
        PdfHistoryConfig::FlagsChanged | PdfHistoryConfig::DocInfoChanged | PdfHistoryConfig::ImageChanged;
    if (known) {
        record->changeMask |= kOpenChanges;
        record->fileFlags = record->fileFlags < 0 ? int(PdfHistoryConfig::RecentFlag)
                                                  : (record->fileFlags | PdfHistoryConfig::RecentFlag);
    } else {
        record->changeMask = kOpenChanges;
        record->fileFlags = PdfHistoryConfig::RecentFlag;
    }
    if (record->docInfo->lockState.isNull())
        record->docInfo->lockState = kLockStateUnlocked;
    history->create(record);
}

void DocBusinessController::onUndoStackIndexChanged(int index)
{
    ++m_historySteps;
    VYX_LogPrint(QStringLiteral("onUndoStackIndexChanged 1126 Current stack index:%1").arg(index));
}
