#include "widgets/lazyicon.h"
#include "mainwindow/doctabpage.h"
#include "app/afterfirstpaint.h"

#include "app/framework.h"
#include "app/pdfcommon.h"
#include "config/pdfhistoryconfig.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "cloud/cloudmanager.h"
#include "cloud/cloudpredefine.h"
#include "cloud/serializeconfig.h"
#include "cloud/transportcontroller.h"
#include "config/appconfig.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "convert/convertbusinesscontroller.h"
#include "convert/convertinstance.h"
#include "document/docbusinesscontroller.h"
#include "document/docopentask.h"
#include "document/passworddialogwidget.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "mainwindow/bottomstatusbar.h"
#include "mainwindow/navigationbar.h"
#include "mainwindow/navigationview.h"
#include "mainwindow/rightnavigationbar.h"
#include "mainwindow/rightstackedview.h"
#include "pages/cropmodemanager.h"
#include "pages/croppage.h"
#include "pages/pagemanageitem.h"
#include "pages/pagemanageview.h"
#include "pages/pagemanagewidget.h"
#include "ribbon/docpageribbontabbar.h"
#include "services/analytics/gadealer.h"
#include "view/documentview.h"
#include "view/pageitem.h"
#include "document/bus/signalcenter.h"
#include "widgets/dialogmgr.h"

#include <pagelayout/rendermanager.h>
#include <pagelayout/renderutil.h>

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <ribbon/ribbonpage.h>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// How long the cover waits for the view's first page image before it is asked for anyway.
constexpr int kCoverFallbackMs = 1000;
HistoryConfig *history()
{
    auto config = Singleton<PDFClientConfig>::instance();
    return config ? config->historyConfig() : nullptr;
}

appConfig *preferences()
{
    auto config = Singleton<PDFClientConfig>::instance();
    return config ? config->appCfg() : nullptr;
}

// The file's history entry when the view it records is restored at open; null when the file opens at page 1.
QSharedPointer<PdfHistoryConfig> restoredRecord(const QString &path, const PreferencesParam &prefs)
{
    QSharedPointer<PdfHistoryConfig> record = history() ? history()->getConfig(path) : nullptr;
    return prefs.general.restore && record && !qFuzzyIsNull(record->scale) ? record : nullptr;
}
} // namespace

DocTabPage::DocTabPage(QWidget *parent) : DocTabPage(parent, QString()) {}

DocTabPage::DocTabPage(QWidget *parent, const QString &openPath, const QString &password) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    m_controller = QSharedPointer<DocBusinessController>(new DocBusinessController(nullptr));
    // The answer is queued: it arrives once the page below is built and wired.
    if (!openPath.isEmpty()) {
        const PreferencesParam prefs = preferences() ? preferences()->getPreferences() : PreferencesParam();
        const QSharedPointer<PdfHistoryConfig> record = restoredRecord(openPath, prefs);
        m_controller->setFirstShownPage(record ? record->pageIndex : 0);
        m_controller->onOpenFile(openPath, password);
    }
    build();
    wire();
}

DocTabPage::~DocTabPage()
{
    const QString path = m_controller ? m_controller->docInfo().filePath : QString();
    // release() waits for the running task in a nested loop: an open result arriving then belongs to no tab.
    dropOpenResult();
    if (m_controller) {
        Singleton<ConvertInstance>::instance()->GetConvert()->removeDocBC(m_controller);
        m_controller->release();
    }
    if (!m_savedTempFile.isEmpty() && m_savedTempFile == path) {
        if (!QFile::remove(path) && QFileInfo::exists(path))
            qWarning().noquote() << "cannot remove the saved extraction copy" << path;
        ToolUtil::forgetTempFile(path);
    }
    if (m_isOcrDocTab && !path.isEmpty()) {
        if (QFile::remove(path))
            qInfo() << "Deleting the temporary ocr file succeeded filepath:" << path;
        else
            qInfo() << "Deleting the temporary ocr file fail filepath" << path;
    }
    closePasswordPrompt();
}

void DocTabPage::build()
{
    m_mainLayout = new QVBoxLayout;
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);

    m_ribbon = new DocPageRibbonTabBar(m_controller, this);
    m_mainLayout->addWidget(m_ribbon);

    m_pageStack = new QStackedWidget(this);
    m_pageStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_mainLayout->addWidget(m_pageStack);

    m_docPage = new QWidget(m_pageStack);
    m_docPage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pageStack->addWidget(m_docPage);
    m_rowLayout = new QHBoxLayout(m_docPage);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(1);

    m_naviBar = new NavigationBar(nullptr);
    m_naviBar->setObjectName(QStringLiteral("NavigationBar"));
    m_rowLayout->addWidget(m_naviBar);

    m_splitter = new QSplitter(Qt::Horizontal, nullptr);
    m_splitter->setObjectName(QStringLiteral("MainViewSplitter"));
    m_splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_splitter->setHandleWidth(2);
    m_rowLayout->addWidget(m_splitter);

    m_rightBar = QSharedPointer<RightNavigationBar>(new RightNavigationBar(this));
    m_rowLayout->addWidget(m_rightBar.data());

    m_bottomBar = new BottomStatusBar(m_controller, this);
    // The bar floats or stays docked as the user last left it; the first show lays it out accordingly.
    if (appConfig *config = preferences())
        m_bottomBar->setFloat(config->getSaveParam().bottomBarPin);
    connect(m_bottomBar, &BottomStatusBar::signalBottomFloatBtnClicked, this, [this] {
        m_bottomBar->setFloat(!m_bottomBar->isFloat());
        updateStatusBarPin();
        resizeStatusBarPin();
    });
    m_mainLayout->addWidget(m_bottomBar);
    setLayout(m_mainLayout);

    m_naviView = QSharedPointer<NavigationView>(new NavigationView(m_controller, m_naviBar, m_splitter));
    m_naviView->switchNaviView(0);

    m_view = QSharedPointer<DocumentView>(new DocumentView(m_controller, m_splitter));
    m_view->setObjectName(QStringLiteral("ViewWidget"));

    // Also makes the controller's render manager over the view.
    m_controller->setDocPage(this, m_view);

    setupLeftWidget(m_naviView.data());
    setupViewWidget(m_view.data());
    // The right-hand panels (the find panel) come and go in the third slot; hidden until one is asked for.
    m_rightView = new RightStackedView(m_controller, m_rightBar, m_splitter);
    setupRightWidget(m_rightView);
    m_splitter->setSizes({240, 1000, 200});
    m_rightView->hide();
    m_controller->setRightViewShower([view = QPointer<RightStackedView>(m_rightView)](int type) {
        if (view)
            view->showRightView(RightViewType(type));
    });

    m_pageStack->setCurrentWidget(m_docPage);
    // The document named at start-up draws its page 1 before the ribbon, the status bar and the navigation bars
    // with their icons, which come right after it (the start-up's work for after page 1: the view's first page
    // image ends that wait), or once the open fails or asks for a password. They keep their places in the layout,
    // so nothing moves when they are drawn.
    if (!AfterFirstPaint::isDone()) {
        for (QWidget *widget : chrome())
            widget->setUpdatesEnabled(false);
        AfterFirstPaint::run(this, [this] { drawChrome(); });
    }
    // The page organiser is not needed to show the document: it is made after the first page paint, or when
    // first asked for.
    AfterFirstPaint::run(this, [this] { makePageManage(); });
}

PageManageWidget *DocTabPage::getPageManageWidget() const
{
    const_cast<DocTabPage *>(this)->makePageManage();
    return m_pageManage.data();
}

void DocTabPage::makePageManage()
{
    if (m_pageManage)
        return;
    m_pageManage = QSharedPointer<PageManageWidget>(new PageManageWidget(m_controller, m_pageStack));
    m_pageManage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pageStack->addWidget(m_pageManage.data());
    PageManageView *organiser = m_pageManage->pageView();
    m_ribbon->setPageView(organiser);
    connect(organiser, &PageManageView::sigExtract, m_ribbon, &DocPageRibbonTabBar::slotPageExtractFromRightClk);
    connect(m_ribbon, &DocPageRibbonTabBar::sigExtractPages, organiser, &PageManageView::onExtractPages);
    connect(m_ribbon, &DocPageRibbonTabBar::sigPageLeftRotate, organiser, &PageManageView::onCounterRotatePages);
    connect(m_ribbon, &DocPageRibbonTabBar::sigPageRightRotate, organiser, &PageManageView::onAlongRotatePages);
    connect(organiser, &PageManageView::sigViewChange, this, &DocTabPage::slotViewChange);
    connect(organiser, &PageManageView::sigSelectItemFinshed, m_ribbon, &DocPageRibbonTabBar::slotPageSelectFinished);
    connect(m_ribbon, &DocPageRibbonTabBar::sigPageDelete, organiser, &PageManageView::onDeletePages);
    connect(organiser, &PageManageView::sigBeginCrop, this, &DocTabPage::slotCropPageFromMenu);
}

QList<QWidget *> DocTabPage::chrome() const
{
    QList<QWidget *> widgets;
    for (QWidget *widget : {static_cast<QWidget *>(m_ribbon), static_cast<QWidget *>(m_bottomBar),
                            static_cast<QWidget *>(m_naviBar), static_cast<QWidget *>(m_rightBar.data())}) {
        if (widget)
            widgets.append(widget);
    }
    return widgets;
}

void DocTabPage::drawChrome()
{
    for (QWidget *widget : chrome()) {
        if (!widget->updatesEnabled())
            widget->setUpdatesEnabled(true);
    }
}

void DocTabPage::setupSplitterSlot(int index, QWidget *widget, int minWidth, int maxWidth, int stretch)
{
    if (!widget)
        return;
    if (m_splitter->indexOf(widget) != index)
        m_splitter->insertWidget(index, widget);
    if (minWidth > 0)
        widget->setMinimumWidth(minWidth);
    if (maxWidth > 0)
        widget->setMaximumWidth(maxWidth);
    m_splitter->setCollapsible(m_splitter->indexOf(widget), false);
    m_splitter->setStretchFactor(m_splitter->indexOf(widget), stretch);
}

void DocTabPage::setupLeftWidget(QWidget *widget)
{
    setupSplitterSlot(0, widget, 240, 420, 1);
}

void DocTabPage::setupViewWidget(QWidget *widget)
{
    setupSplitterSlot(1, widget, 0, 0, 9);
}

void DocTabPage::setupRightWidget(QWidget *widget)
{
    setupSplitterSlot(2, widget, 285, 320, 1);
}

namespace {
int &reportInterval()
{
    static int interval = 8 * 60 * 60 * 1000;
    return interval;
}
} // namespace

void DocTabPage::wire()
{
    SignalCenter *center = m_controller->signalCenter().data();
    connect(Singleton<CloudManager>::instance()->transportController(), &TransportController::uploadProgress, this,
            &DocTabPage::onUploadProgress);
    m_reportTimer.setInterval(reportInterval());
    connect(&m_reportTimer, &QTimer::timeout, this, &DocTabPage::onReportTimeout);
    connect(m_ribbon, &DocPageRibbonTabBar::signalFullScreen, this, &DocTabPage::slotFullScreen);
    connect(center, &SignalCenter::fullScreen, this, &DocTabPage::slotFullScreen);
    connect(center, &SignalCenter::aiFrameShow, this, [this] { m_pageStack->setCurrentWidget(m_docPage); });
    connect(center, &SignalCenter::searchBarShow, this, [this] { m_pageStack->setCurrentWidget(m_docPage); });
    connect(this, &DocTabPage::openFile, m_controller.data(), &DocBusinessController::onOpenFile);
    connect(m_controller.data(), &DocBusinessController::openFileFinish, this, &DocTabPage::onOpenFileFinish);
    connect(m_controller.data(), &DocBusinessController::openNewFile, this, &DocTabPage::openNewFile);
    connect(m_controller.data(), &DocBusinessController::openNewFileWithFlag, this, &DocTabPage::openNewFileWithFlag);
    connect(m_controller.data(), &DocBusinessController::toClose, this, &DocTabPage::toClose);
    // Extracted pages wait in the temporary folder until saved; once saved elsewhere their copy there goes with the
    // tab. Connected before the window's own answer, which closes the tab after a save as.
    connect(m_controller.data(), &DocBusinessController::saveFileFinish, this, [this](const DocSaveRspParam &rsp) {
        const QString path = m_controller->docInfo().filePath;
        if (rsp.result == SaveResult::Saved && !rsp.path.isEmpty() && ToolUtil::tempFileOrigin(path)
            && PdfCommon::IsInTempDir(path) && QFileInfo(rsp.path) != QFileInfo(path))
            m_savedTempFile = path;
    });
    connect(m_view.data(), &DocumentView::openFileInTab, this, &DocTabPage::openFileInTab);
    connect(m_ribbon, &vyxribbon::RibbonBar::currentPageChanged, this, &DocTabPage::slotPageChange);
    connect(m_ribbon, &DocPageRibbonTabBar::sigCropButtonClicked, this, &DocTabPage::slotCropPage);
    if (auto crop = qSharedPointerObjectCast<CropModeManager>(m_controller->getModePtr(PDFModeCrop)))
        connect(crop.data(), &CropModeManager::endCropMode, this, &DocTabPage::slotCropPage);
    connect(m_pageStack, &QStackedWidget::currentChanged, this, &DocTabPage::onUpdateBottomBar);
}

void DocTabPage::slotPageChange(vyxribbon::RibbonPage *page)
{
    if (page && page->objectName() == QLatin1String("pagePage")) {
        const bool entering = m_pageStack->currentWidget() != getPageManageWidget();
        m_pageStack->setCurrentWidget(getPageManageWidget());
        m_ribbon->slotPageChange(vyx::TabPage);
        // Each visit starts with the page being read in view.
        if (entering && m_view)
            getPageManageWidget()->pageView()->showPage(m_view->currentPage());
    } else {
        m_pageStack->setCurrentWidget(m_docPage);
    }
}

void DocTabPage::slotViewChange(int pageIndex)
{
    if (m_view)
        m_view->setCurrentPage(pageIndex, false);
    m_pageStack->setCurrentWidget(m_docPage);
    m_ribbon->slotPageChange(vyx::TabHome);
}

void DocTabPage::slotCropPage(bool on)
{
    if (!m_view)
        return;
    auto crop = qSharedPointerObjectCast<CropModeManager>(m_controller->getModePtr(PDFModeCrop));
    QList<int> pages;
    if (on) {
        m_pageStack->setCurrentWidget(m_docPage);
        m_ribbon->slotPageChange(vyx::TabEdit);
        const QList<PageManageItem *> selected = getPageManageWidget()->pageView()->getSelectedPageItems();
        for (PageManageItem *item : selected)
            pages.append(item->getPageIndex());
        if (!pages.isEmpty())
            m_view->setCurrentPage(*std::min_element(pages.cbegin(), pages.cend()), false);
        else
            for (int i = 0; i < m_view->pageCount(); ++i)
                pages.append(i);
        m_view->cropPageItemInsert(pages);
    }
    if (crop)
        crop->setCropEnabled(on);
    // The frame starts over the whole page as it is now: a page turned since an earlier crop has another outline.
    const auto frameWholePage = [](PageItem *item) {
        if (CropPage *frame = CropPage::of(item)) {
            frame->SetPageImageRectF(item->boundingRect());
            frame->SetCropRectF(item->boundingRect(), true);
        }
    };
    PageItem *current = m_view->getPageItem(m_view->currentPage());
    const QList<AbstractPageItem *> items = m_view->pageItemList();
    for (AbstractPageItem *abstract : items) {
        auto *item = qobject_cast<PageItem *>(abstract);
        if (!item || item == current)
            continue;
        item->SetSelected(false);
        if (!on)
            item->ClearCropPage();
        if (pages.contains(item->pageIndex())) {
            frameWholePage(item);
            item->update();
        }
    }
    if (!current)
        return;
    if (pages.contains(current->pageIndex()))
        frameWholePage(current);
    current->SetSelected(on);
    if (!on)
        current->ClearCropPage();
}

void DocTabPage::slotCropPageFromMenu(bool on)
{
    if (on) {
        if (!m_controller->checkPermissionWidthUI(PermissionKind::Edit, QString()))
            return;
        m_controller->setCursorMode(CursorHand);
        m_controller->setModeByPermission(PDFModeCrop, ModeNoTool);
    }
    if (QAction *action = m_ribbon->cropPage())
        action->setChecked(on);
    slotCropPage(on);
}

void DocTabPage::onUpdateBottomBar(int index)
{
    if (!m_bottomBar)
        return;
    m_bottomBar->setVisible(!m_pageManage || m_pageStack->widget(index) != m_pageManage.data());
}

void DocTabPage::onOpenFileFinish(const DocOpenRspParam &rsp)
{
    auto ga = Singleton<GaDealer>::instance();
    OpenFileGaInfo info = ga ? ga->openInfo() : OpenFileGaInfo();
    const QString path = rsp.request.filePath;
    QPointer<DocTabPage> self(this);
    if (rsp.result != OpenResult::Opened)
        drawChrome();
    switch (rsp.result) {
    case OpenResult::Opened:
        info.result = QStringLiteral("Success");
        onOpened(rsp);
        break;
    case OpenResult::Damaged:
    case OpenResult::Unreadable:
        info.result = QStringLiteral("Failed");
        m_openFailed = true;
        // An unreadable file (no permission, a folder) is not a damaged one: saying so sends the user the right way.
        // A damaged auto-save copy is not the user's file, which may well be fine.
        DialogMgr::InforExec(tr("Open Failed!"),
                             rsp.result == OpenResult::Unreadable
                                 ? tr("Open failed. The file cannot be read. Check that it is a file and that you "
                                      "have permission to read it.")
                             : QFileInfo(path).fileName().startsWith(PdfCommon::AutoSavePrefix)
                                 ? tr("The automatically saved copy of \"%1\" is corrupted and cannot be opened.")
                                       .arg(PdfCommon::UserFileName(path))
                                 : tr("The file is corrupted or incorrectly formatted and cannot be opened."),
                             TextDialogWidget::TXT_DLG_WARN, 0x300);
        // The tab may have gone while the box was up.
        if (self)
            Q_EMIT cancelOpenFile(this);
        break;
    case OpenResult::NeedPassword:
        onPasswordNeeded(path);
        break;
    case OpenResult::Certificate:
    case OpenResult::CertificateAlt:
        info.result = QStringLiteral("Failed");
        DialogMgr::InforShow(tr("Open Failed!"),
                             tr("Open failed. The file encrypted with a certificate is not supported to be opened."),
                             TextDialogWidget::TXT_DLG_ERROR, 0x300);
        Q_EMIT cancelOpenFile(this);
        break;
    default:
        // Any other code, negative ones included, ends the open like a failure, so no tab stays half open.
        info.result = QStringLiteral("Failed");
        Q_EMIT cancelOpenFile(this);
        break;
    }
    if (ga) {
        ga->setOpenInfo(info);
        ga->sendGaData(QStringLiteral("OpenFile"), QStringLiteral("Results"),
                       QList<QString>{info.result, info.openFrom, info.docType, info.fileSize, info.location},
                       false);
    }
}

void DocTabPage::onPasswordNeeded(const QString &path)
{
    if (HistoryConfig *records = history()) {
        auto record = QSharedPointer<PdfHistoryConfig>::create();
        record->docInfo->filePath = path;
        record->docInfo->lockState = kLockStateLocked;
        record->changeMask = PdfHistoryConfig::DocInfoChanged;
        records->save(record);
    }
    m_pendingPath = path;
    if (m_passwordPrompt) {
        m_passwordPrompt->ShowErrorTips();
        return;
    }
    // The answer comes back by signal: no nested event loop that a closing tab could be destroyed under.
    m_passwordPrompt = QSharedPointer<PasswordDialogWidget>::create(PdfCommon::UserFileName(path), QString(), nullptr);
    connect(m_passwordPrompt.data(), &AbsDialogWidget::SigButtonClicked, this, &DocTabPage::onPasswordAnswer);
    DialogMgr::DialogShow(m_passwordPrompt, 0x700);
}

void DocTabPage::onPasswordAnswer(int button)
{
    if (!m_passwordPrompt)
        return;
    if (button == 0x200) {
        Q_EMIT openFile(m_pendingPath, m_passwordPrompt->GetLineEditText());
        return;
    }
    closePasswordPrompt();
    if (auto ga = Singleton<GaDealer>::instance()) {
        OpenFileGaInfo info = ga->openInfo();
        info.result = QStringLiteral("Failed");
        ga->setOpenInfo(info);
    }
    Q_EMIT cancelOpenFile(this);
}

void DocTabPage::closePasswordPrompt()
{
    if (!m_passwordPrompt)
        return;
    disconnect(m_passwordPrompt.data(), nullptr, this, nullptr);
    DialogMgr::DialogHide(m_passwordPrompt);
    m_passwordPrompt.reset();
}

void DocTabPage::onOpened(const DocOpenRspParam &rsp)
{
    // A local copy of a cloud file belongs to that file: the tab is bound to it and the lists show it opened.
    const QString openedPath = rsp.request.filePath;
    if (CloudPredefine::isCloudFile(openedPath)) {
        CloudManager *cloud = Singleton<CloudManager>::instance().get();
        m_controller->setFileId(CloudPredefine::getFileIdByPath(openedPath));
        CloudFilePropInfo record;
        if (cloud->checkCloudFileInfoByCache(m_controller->fileId(), &record)) {
            record.openTime = QDateTime::currentDateTime();
            Q_EMIT cloud->toAddCloudItem(record);
        }
        // A copy whose upload has not finished is ahead of the cloud; a failed one is offered to sync again.
        if (m_ribbon) {
            const int upload =
                Singleton<SerializeConfig>::instance()->unfinishedUploadStatus(m_controller->fileId(), openedPath);
            m_ribbon->setCloudActionStyle(upload < 0    ? QStringLiteral("sync-complete")
                                          : upload == 3 ? QStringLiteral("sync-fail")
                                                        : QStringLiteral("wait-sync"));
        }
    }
    closePasswordPrompt();
    PDFDocument *document = m_controller->doc();
    if (!document)
        return;
    // Conversions of this file use the open document.
    Singleton<ConvertInstance>::instance()->GetConvert()->insertDocBC(m_controller);
    const QString path = rsp.request.filePath;
    const PreferencesParam prefs = preferences() ? preferences()->getPreferences() : PreferencesParam();
    const QSharedPointer<PdfHistoryConfig> record = restoredRecord(path, prefs);
    const bool restore = !record.isNull();
    // The page shown first is made ready on the task thread while this thread lays the document out; the open
    // queued that already (then this finds it parsed), unless the history entry changed meanwhile.
    m_controller->preparePage(restore ? qBound(0, record->pageIndex, qMax(0, document->pageListSize() - 1)) : 0);
    m_view->loadDocPage(document);

    int viewType = prefs.view.pageLay;
    int fitType = prefs.view.zoomMod;
    double scale = prefs.view.adjScale / 100.0;
    int page = 0;
    if (restore) {
        page = record->pageIndex;
        viewType = record->viewType;
        fitType = record->fitViewType;
        scale = record->scale;
    }
    // A history entry written for an older version of the file may point past its end.
    const int pageCount = m_view->pageCount();
    const int clampedPage = pageCount > 0 ? qBound(0, page, pageCount - 1) : 0;
    const bool pageClamped = clampedPage != page;
    page = clampedPage;

    SignalCenter *center = m_controller->signalCenter().data();
    Q_EMIT center->sigChangeViewType(viewType);
    // Placed first, so that a fit measures this page; a fit places it again at its scale.
    m_view->setCurrentPage(page, true);
    Q_EMIT center->sigChangeFitViewType(fitType);
    if (fitType == 4) {
        m_view->setScale(scale > 0 ? scale : 1.0, false);
        // A zoom keeps the view's centre, which would leave the page scrolled partway in: placed again.
        m_view->setCurrentPage(page, true);
    }

    int naviPage = prefs.view.navigation;
    if (restore) {
        // The stored area belongs to the stored page; it is no use when that page is gone.
        if (!pageClamped && !record->viewRect.isEmpty())
            m_view->setShowViewRect(record->viewRect);
        naviPage = record->naviView;
    }
    m_naviView->switchNaviView(naviPage);

    updateCoverAfterFirstPaint(rsp);
    m_controller->setModeByPermission(PDFModeRead, ModeNoTool);
    // The ribbon sets the preferred cursor and checks its tool.
    if (prefs.view.selMode != 0)
        m_ribbon->handModeChange(true);
    else
        m_ribbon->selectModeChange(true);
    if (m_bottomBar)
        m_bottomBar->updateRibbonBarUi();
    // The first page's render starts now rather than at the window's next paint.
    m_view->requestShownPageImages();
    if (!m_controller->fileId().isEmpty()) {
        onReportTimeout();
        m_reportTimer.start();
    }
}

void DocTabPage::setReportInterval(int ms)
{
    reportInterval() = ms;
}

void DocTabPage::onUploadProgress(const OssUploadParam &param)
{
    const QString fileId = m_controller ? m_controller->fileId() : QString();
    if (fileId.isEmpty() || fileId != param.fileInfo.fileId || !m_ribbon)
        return;
    switch (param.fileInfo.transportStatus) {
    case 1:
        m_ribbon->setCloudActionStyle(QStringLiteral("syncing"));
        break;
    case 2:
        m_ribbon->setCloudActionStyle(QStringLiteral("sync-complete"));
        break;
    case 3:
        m_ribbon->setCloudActionStyle(QStringLiteral("sync-fail"));
        break;
    default:
        break;
    }
}

void DocTabPage::onReportTimeout()
{
    CloudManager *cloud = Singleton<CloudManager>::instance().get();
    CloudFilePropInfo record;
    if (!m_controller || !m_view || !cloud->checkCloudFileInfoByCache(m_controller->fileId(), &record))
        return;
    record.viewSnapshot = m_view->snapshot();
    cloud->reportRecentRecord(record);
}

void DocTabPage::updateCoverAfterFirstPaint(const DocOpenRspParam &rsp)
{
    if (!m_view->isVisible() || m_view->hasPaintedPageImage()) {
        updateCover(rsp);
        return;
    }
    auto asked = QSharedPointer<bool>::create(false);
    auto ask = [this, rsp, asked] {
        if (*asked)
            return;
        *asked = true;
        updateCover(rsp);
    };
    // Queued: the signal comes from inside a paint.
    connect(m_view.data(), &DocumentView::firstPageImagePainted, this, ask,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(kCoverFallbackMs, this, ask);
}

void DocTabPage::updateCover(const DocOpenRspParam &rsp)
{
    PDFDocument *document = m_controller->doc();
    if (!document)
        return;
    const QString path = document->docInfo().filePath;
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/cover/");
    // The pages of a document that needed a password are for those who know it: no cover image (the lists show
    // the generic file icon), and none left from a time when the file had no password.
    if (!rsp.request.password.isEmpty() || !document->docInfo().openPassword.isEmpty()) {
        QFile::remove(HistoryConfig::getImagePath(RenderUtil::hashFilePath(path)));
        return;
    }
    PDFPage *first = document->getPage(0);
    QSharedPointer<RenderManager> render = m_controller->renderManager();
    if (!first || !render || first->width() <= 0 || first->height() <= 0)
        return;
    PageImageParam param;
    param.pageIndex = 0;
    param.pageSize = QSizeF(first->width(), first->height());
    param.scale = qMin(176.0 / first->width(), 256.0 / first->height());
    const QWeakPointer<char> token = lifeToken();
    param.callback = [token, path, this] {
        LifeCheck::runIfAlive(token, [this, path] {
            if (m_controller)
                Q_EMIT m_controller->signalCenter()->updateCoverFinish(path);
        });
    };
    ToolUtil::mkPrivatePath(folder);
    render->updateCover(param, folder, path);
}

void DocTabPage::slotFullScreen(bool on)
{
    m_naviView->setVisible(!on);
    if (!on)
        m_naviView->onSwitchNaviView(m_naviView->currentView());
    m_naviBar->setVisible(!on);
    m_rightBar->setVisible(!on);
    m_rightView->setVisible(!on);
    if (!on)
        m_rightView->forceShowView(RightViewType(m_rightView->currentType()));
    if (m_ribbon)
        m_ribbon->setVisible(!on);
    if (m_bottomBar)
        m_bottomBar->setVisible(!on);
    Q_EMIT sigFullScreen(on);
    m_view->setFullScreen(on);
    setFocus(Qt::OtherFocusReason);
    if (on) {
        if (auto framework = Singleton<Framework>::instance())
            framework->showTips(tr("Press \"Esc\" to exit the full-screen mode."));
    }
}

void DocTabPage::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
    if ((event->key() == Qt::Key_Escape || event->key() == Qt::Key_F11) && m_view->isFullScreen()) {
        event->accept();
        slotFullScreen(false);
        return;
    }
    // The bar's first and last page keys are shortcuts, which the bar hidden in full screen does not take.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool endKey = event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
    if (!event->isAccepted() && endKey && (mods == Qt::NoModifier || mods == Qt::ControlModifier)
        && m_view->isFullScreen() && m_bottomBar) {
        event->accept();
        if (event->key() == Qt::Key_Home)
            m_bottomBar->slotHomeClicked();
        else
            m_bottomBar->slotLastClicked();
        return;
    }
    if (!event->isAccepted())
        m_view->doPressEvent(event);
}

void DocTabPage::updateStatusBarPin()
{
    if (!m_bottomBar)
        return;
    const bool floating = m_bottomBar->isFloat();
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("BottomStatus"), floating ? QStringLiteral("Pin") : QStringLiteral("UnPin"),
                       QString(), false);
    QPushButton *pin = m_bottomBar->getFloatButton();
    pin->setIcon(lazyIcon(floating ? QStringLiteral(":/pin_svg") : QStringLiteral(":/unpin_svg")));
    pin->setToolTip(floating ? QStringLiteral("pin") : QStringLiteral("unpin"));
    if (floating) {
        m_mainLayout->removeWidget(m_bottomBar);
    } else if (m_mainLayout->indexOf(m_bottomBar) < 0) {
        m_bottomBar->setMinimumWidth(0);
        m_bottomBar->setMaximumWidth(QWIDGETSIZE_MAX);
        m_mainLayout->addWidget(m_bottomBar);
    }
    if (appConfig *config = preferences()) {
        SaveParamStruct state = config->getSaveParam();
        if (state.bottomBarPin != floating) {
            state.bottomBarPin = floating;
            config->setSaveParam(state);
        }
    }
}

void DocTabPage::resizeStatusBarPin()
{
    if (!m_bottomBar)
        return;
    if (!m_bottomBar->isFloat()) {
        m_bottomBar->setFixedWidth(width());
        return;
    }
    m_bottomBar->setFixedWidth(m_floatBarWidth);
    m_bottomBar->move((width() - m_bottomBar->width()) / 2, height() - 2 * m_bottomBar->height());
    m_bottomBar->raise();
    m_bottomBar->show();
}

void DocTabPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateStatusBarPin();
    // A bar that floats from the start was placed while it still sat in the layout.
    resizeStatusBarPin();
}

void DocTabPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    resizeStatusBarPin();
}

void DocTabPage::dropOpenResult()
{
    if (m_controller)
        disconnect(m_controller.data(), &DocBusinessController::openFileFinish, this, &DocTabPage::onOpenFileFinish);
}

void DocTabPage::closeEvent(QCloseEvent *event)
{
    // A tab closed while its file is still opening reports nothing for that open.
    dropOpenResult();
    if (m_controller && m_controller->doc() && history()) {
        const QString path = m_controller->docInfo().filePath;
        QSharedPointer<PdfHistoryConfig> record = history()->getConfig(path);
        record->viewType = m_view->viewType();
        record->fitViewType = m_view->fitViewType();
        record->pageIndex = m_view->currentPage();
        record->scale = m_view->getScale();
        record->viewRect = m_view->getVisibleSceneArea();
        record->naviView = m_naviView->currentView();
        record->changeMask = PdfHistoryConfig::ViewChanged | PdfHistoryConfig::NavigationChanged;
        history()->save(record);
    }
    QWidget::closeEvent(event);
}
