#include "pages/pagemanagewidget.h"

#include "document/docbusinesscontroller.h"
#include "pages/pagechangeundocommand.h"
#include "pages/pagemanageview.h"
#include "view/documentview.h"

#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Makes the cells anyway when the page view paints no image this soon.
constexpr int kItemsFallbackMs = 1000;
// Changes that end sooner show nothing: a flash of the busy bar would only distract.
constexpr int kBusyDelayMs = 500;

} // namespace

PageManageWidget::PageManageWidget(const QSharedPointer<DocBusinessController> &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_view = new PageManageView(controller, this);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_view->setStyleSheet(QStringLiteral("QGraphicsView{background-color: rgb(242, 243, 245);}"));
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *scene = new QGraphicsScene(this);
    scene->setSceneRect(0, 0, width(), height());
    m_view->setScene(scene);
    layout->addWidget(m_view);

    m_bottomBar = new QWidget(this);
    m_bottomBar->setObjectName(QStringLiteral("pageBottomBar"));
    m_bottomBar->setFixedHeight(32);
    auto *bar = new QHBoxLayout(m_bottomBar);
    bar->setContentsMargins(0, 6, 16, 6);
    bar->setSpacing(8);
    m_busy = new QProgressBar(m_bottomBar);
    m_busy->setObjectName(QStringLiteral("pageBusyBar"));
    // No count of steps comes back from a page change: the bar runs without a percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(160, 6);
    m_busy->setToolTip(tr("Changing pages..."));
    m_busy->hide();
    bar->addSpacing(16);
    bar->addWidget(m_busy);
    bar->addItem(new QSpacerItem(20, 32, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_reduceBtn = new QPushButton(m_bottomBar);
    m_reduceBtn->setObjectName(QStringLiteral("pageReduceBtn"));
    m_reduceBtn->setFixedSize(20, 20);
    bar->addWidget(m_reduceBtn);
    bar->addSpacing(12);
    m_slider = new QSlider(Qt::Horizontal, m_bottomBar);
    m_slider->setObjectName(QStringLiteral("pageManageSlider"));
    m_slider->setRange(10, 65);
    m_slider->setFixedSize(144, 16);
    bar->addWidget(m_slider);
    bar->addSpacing(12);
    m_enlargeBtn = new QPushButton(m_bottomBar);
    m_enlargeBtn->setObjectName(QStringLiteral("pageEnlargeBtn"));
    m_enlargeBtn->setFixedSize(20, 20);
    bar->addWidget(m_enlargeBtn);
    layout->addWidget(m_bottomBar);

    m_busyTimer = new QTimer(this);
    m_busyTimer->setSingleShot(true);
    m_busyTimer->setInterval(kBusyDelayMs);
    connect(m_busyTimer, &QTimer::timeout, this, &PageManageWidget::showBusy);
    if (controller) {
        connect(controller.data(), &DocBusinessController::openFileFinish, this, &PageManageWidget::onOpenFileFinish);
        const QObject *own = controller.data();
        connect(PageChangeNotifier::instance(), &PageChangeNotifier::changeQueued, this,
                [this, own](const QObject *changed) {
                    if (changed == own)
                        onPageChangeStart();
                });
        // After the grid's own handler (connected when the grid was made): busy ends when the grid shows the change.
        connect(controller.data(), &DocBusinessController::toPageChangeFinish, this,
                &PageManageWidget::onPageChangeFinish);
    }
    connect(m_enlargeBtn, &QPushButton::clicked, m_view, &PageManageView::slotZoominClicked);
    connect(m_reduceBtn, &QPushButton::clicked, m_view, &PageManageView::slotZoomoutClicked);
    connect(m_slider, &QSlider::valueChanged, m_view, [this](int v) { m_view->setZoomFactor(v / 10.0); });
    connect(m_view, &PageManageView::sigZoom, this, [this](double z) {
        m_slider->setValue(qRound(10 * z));
        m_enlargeBtn->setEnabled(z < 6.5);
        m_reduceBtn->setEnabled(z > 1.0);
    });
    // Made after its document opened: the cells come from it now.
    if (controller && controller->doc())
        showDocument();
}

PageManageWidget::~PageManageWidget() = default;

void PageManageWidget::onOpenFileFinish(const DocOpenRspParam &rsp)
{
    if (rsp.result == OpenResult::Opened)
        showDocument();
}

void PageManageWidget::showDocument()
{
    // One cell per page is not needed to paint the first page: while the page view on screen waits for its first
    // image, the cells wait for it too (or for the organiser to be shown).
    const QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    const QSharedPointer<DocumentView> view = controller ? controller->getDocView() : nullptr;
    if (isVisible() || !view || !view->isVisible() || view->hasPaintedPageImage()) {
        m_view->itemInit();
        return;
    }
    m_itemsPending = true;
    // Queued: the signal comes from inside a paint.
    connect(view.data(), &DocumentView::firstPageImagePainted, this, &PageManageWidget::makePendingItems,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(kItemsFallbackMs, this, &PageManageWidget::makePendingItems);
}

void PageManageWidget::makePendingItems()
{
    if (!m_itemsPending)
        return;
    m_itemsPending = false;
    m_view->itemInit();
}

bool PageManageWidget::isBusy() const
{
    return !m_busy->isHidden();
}

void PageManageWidget::setBusyDelay(int ms)
{
    m_busyTimer->setInterval(ms);
}

void PageManageWidget::onPageChangeStart()
{
    if (m_pendingChanges++ == 0)
        m_busyTimer->start();
}

void PageManageWidget::onPageChangeFinish()
{
    if (m_pendingChanges == 0 || --m_pendingChanges > 0)
        return;
    m_busyTimer->stop();
    if (!isBusy())
        return;
    m_busy->hide();
    m_view->viewport()->unsetCursor();
    unsetCursor();
}

void PageManageWidget::showBusy()
{
    if (m_pendingChanges == 0)
        return;
    m_busy->show();
    setCursor(Qt::BusyCursor);
    // The grid's viewport sets its own cursor, which would hide the window's.
    m_view->viewport()->setCursor(Qt::BusyCursor);
}

void PageManageWidget::showEvent(QShowEvent *event)
{
    makePendingItems();
    QWidget::showEvent(event);
}
