// The widgets over the page view's top edge: the notice bar and the quick-convert strip.
#include "view/documentview.h"

#include "document/docbusinesscontroller.h"
#include "document/docresult.h"
#include "document/scanchecktask.h"
#include "view/springbar.h"

#include <QPropertyAnimation>

namespace {

constexpr int kSpringBarHeight = 36;
constexpr int kToolMargin = 16;

DocumentView::ConvertToolMaker &convertToolMaker()
{
    static DocumentView::ConvertToolMaker maker;
    return maker;
}

} // namespace

void DocumentView::setConvertToolMaker(ConvertToolMaker maker)
{
    convertToolMaker() = std::move(maker);
}

void DocumentView::makeNoticeWidgets()
{
    QSharedPointer<DocBusinessController> controller = getDocBC();
    if (convertToolMaker())
        m_convertTool = convertToolMaker()(this, controller);
    if (controller) {
        // Judged once the first page is on screen: the pages it looks at are no work of the open.
        connect(controller.data(), &DocBusinessController::openFileFinish, this, [this](const DocOpenRspParam &rsp) {
            if (rsp.result != OpenResult::Opened)
                return;
            if (hasPaintedPageImage()) {
                onCheckSpringbar();
                return;
            }
            // Queued: the signal comes from inside a paint, which would reach the screen only after the check.
            auto *once = new QObject(this);
            connect(
                this, &DocumentView::firstPageImagePainted, once,
                [this, once] {
                    once->deleteLater();
                    onCheckSpringbar();
                },
                Qt::QueuedConnection);
        });
    }
    placeNoticeWidgets();
}

SpringBar *DocumentView::springBar()
{
    if (m_springBar)
        return m_springBar;
    m_springBar = new SpringBar(getDocBC(), this);
    m_springBar->setFixedHeight(kSpringBarHeight);
    // The bar takes its own strip above the pages, so that the top of the first page is not under it.
    connect(m_springBar, &SpringBar::shownChanged, this, [this](bool shown) {
        setViewportMargins(0, shown ? kSpringBarHeight : 0, 0, 0);
        placeNoticeWidgets();
    });
    placeNoticeWidgets();
    return m_springBar;
}

void DocumentView::placeNoticeWidgets()
{
    // Children of the view, not of its viewport, so that scrolling does not move them; the bar in the strip the
    // view's top margin leaves while it shows.
    const QRect area = viewport()->geometry();
    if (m_springBar && m_springBar->animation()->state() != QAbstractAnimation::Running)
        m_springBar->setGeometry(area.x(), area.y() - viewportMargins().top(), area.width(), kSpringBarHeight);
    slotConvertToolMove();
}

void DocumentView::slotConvertToolMove()
{
    if (!m_convertTool)
        return;
    // Below the notice bar while it shows (the pages start below it then), whose close button sits in the same corner.
    const QRect area = viewport()->geometry();
    m_convertTool->move(area.right() + 1 - m_convertTool->width() - kToolMargin, area.y() + kToolMargin);
    m_convertTool->raise();
}

void DocumentView::onCheckSpringbar()
{
    QSharedPointer<DocBusinessController> controller = getDocBC();
    if (!controller || !controller->doc())
        return;
    if (!controller->checkPermission(PermissionKind::Edit, QString())) {
        springBar()->showSpringBar(SpringRestricted);
        return;
    }
    // On the task thread: the pages it looks at are parsed there, and the GUI thread does not wait for the render
    // that holds the engine lock right after the first paint.
    auto request = QSharedPointer<ScanCheckReqParam>::create();
    request->document = controller->doc();
    auto task = QSharedPointer<ScanCheckTask>::create(request);
    connect(task.data(), &ScanCheckTask::judged, this, [this](bool scanned) {
        if (scanned)
            springBar()->showSpringBar(SpringScanned);
    });
    controller->addTask(task);
}
