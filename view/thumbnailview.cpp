/*
 * Builds the thumbnail pane, with a title row, a zoom slider between two buttons, and the
 * ThumbGraphics below, and keeps slider, buttons and menu actions in agreement. The slider counts
 * in tenths of the zoom: its changes go to setZoomFactor, and zoom steps made in the graphics view
 * come back through signalZoomFactorChange. Filling is put off: fillWhenShown notes that a
 * document is ready, and fillPending makes the thumbnails once the pane is visible.
 */
#include "view/thumbnailview.h"
#include "widgets/lazyicon.h"

#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "services/analytics/gadealer.h"
#include "document/bus/signalcenter.h"
#include "view/documentview.h"
#include "view/thumbgraphics.h"
#include "view/vyslider.h"

#include <QAction>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton *makeButton(const char *name, int size, const QString &icon, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(size, size);
    button->setIconSize(QSize(size, size));
    button->setIcon(lazyIcon(icon));
    return button;
}

} // namespace

// Works whether the document is already open or still to come: in the first case the fill is noted
// at the end of the constructor, in the second openFileFinish brings it about.
ThumbnailView::ThumbnailView(const QSharedPointer<DocBusinessController> &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller.data())
{
    setObjectName(QStringLiteral("ThumbnailArea"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(20, 16, 20, 0);

    auto *titleRow = new QHBoxLayout;
    auto *label = new QLabel(tr("Thumbnail"), this);
    label->setObjectName(QStringLiteral("label"));
    QFont bold = label->font();
    bold.setWeight(QFont::Bold);
    label->setFont(bold);
    titleRow->addWidget(label);
    m_hideBtn = makeButton("hideThumbBtn", 16, QStringLiteral(":/img/thumbnail/thumbnailClose.png"), this);
    titleRow->addWidget(m_hideBtn);
    layout->addLayout(titleRow);

    auto *zoomRow = new QHBoxLayout;
    zoomRow->setSpacing(12);
    m_zoomOutBtn = makeButton("zoomOutBtn", 20, QStringLiteral(":/img/thumbnail/thumbnailZoomout.svg"), this);
    m_slider = new VySlider(this);
    m_slider->setObjectName(QStringLiteral("thumbnailSlider"));
    m_slider->setOrientation(Qt::Horizontal);
    m_zoomInBtn = makeButton("zoomInBtn", 20, QStringLiteral(":/img/thumbnail/thumbnailZoomin.svg"), this);
    zoomRow->addWidget(m_zoomOutBtn);
    zoomRow->addWidget(m_slider);
    zoomRow->addWidget(m_zoomInBtn);
    layout->addLayout(zoomRow);

    m_graphics = new ThumbGraphics(this);
    m_graphics->setObjectName(QStringLiteral("thumbnailView"));
    m_graphics->setScene(new QGraphicsScene(this));
    m_graphics->setDocBc(controller);
    layout->addWidget(m_graphics);

    // The range is the zoom limits 0.5 to 3.5 in tenths, and the two must be changed together. It
    // is set before valueChanged is connected: raising the slider from 0 to its minimum of 5 emits
    // that signal, and the handler would turn the zoom down to 0.5 before the line below reads it.
    m_slider->setRange(5, 35);
    m_slider->setValue(int(m_graphics->getZoomFactor() * 10));

    connect(m_hideBtn, &QPushButton::clicked, this, &ThumbnailView::toHideNaviView);
    connect(m_zoomInBtn, &QPushButton::clicked, this, &ThumbnailView::slotZoominClicked);
    connect(m_zoomOutBtn, &QPushButton::clicked, this, &ThumbnailView::slotZoomoutClicked);
    connect(m_slider, &QSlider::valueChanged, this, &ThumbnailView::onSliderValueChanged);
    // Covers steps made by the menu or the wheel, which do not pass through this widget's slots.
    // Moving the slider also runs onSliderValueChanged, which updates the buttons and actions.
    connect(m_graphics, &ThumbGraphics::signalZoomFactorChange, this, [this](double zoom) {
        if (m_slider->value() / 10.0 != zoom)
            m_slider->setValue(int(zoom * 10));
    });
    if (m_controller) {
        connect(m_controller.data(), &DocBusinessController::openFileFinish, this, &ThumbnailView::onOpenFileFinish);
        // Queued, so the mark moves from the event loop after the code that emitted the signal has
        // returned.
        if (QSharedPointer<SignalCenter> hub = m_controller->signalCenter())
            connect(hub.data(), &SignalCenter::currentPageChanged, this, &ThumbnailView::slotCurrentPageChange,
                    Qt::QueuedConnection);
    }
    // Reports a drag once, on release, rather than for each value passed. Button, menu and wheel
    // steps are reported by the graphics view itself.
    connect(m_slider, &QSlider::sliderReleased, this, [] {
        if (Singleton<GaDealer>::exists())
            Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("NavigationPane"),
                                                        QStringLiteral("Thumbnail"), QStringLiteral("Drag"), false);
    });
    // Made when the pane first shows it, after the open: the open document's thumbnails come at the first show, at
    // the page the view is on.
    fillWhenShown();
    // The flag can be set here only if fillWhenShown found a document, so m_controller is not
    // null. There are no thumbnails yet: the page number is just stored, and the layout at the end
    // of initItem uses it.
    if (m_fillPending) {
        if (QSharedPointer<DocumentView> view = m_controller->getDocView())
            m_graphics->updateCurrentPage(view->currentPage());
    }
}

ThumbnailView::~ThumbnailView() = default;

// Every zoom change that moves the slider ends up here, which keeps the buttons and the menu's
// actions switched together.
void ThumbnailView::onSliderValueChanged(int value)
{
    const bool atMax = value == m_slider->maximum();
    const bool atMin = !atMax && value == m_slider->minimum();
    m_zoomInBtn->setEnabled(!atMax);
    m_graphics->getActionZoomIn()->setEnabled(!atMax);
    m_zoomOutBtn->setEnabled(!atMin);
    m_graphics->getActionZoomOut()->setEnabled(!atMin);
    // Dividing by 10.0 gives the same double as the rounding in zoomStep, 11 becoming 1.1 in both.
    // After a step setZoomFactor therefore sees an unchanged zoom and does not lay the pane out
    // twice.
    m_graphics->setZoomFactor(value / 10.0);
}

void ThumbnailView::slotZoominClicked()
{
    m_graphics->slotZoominClicked();
    // The signal from the step has normally moved the slider already, and setting the same value
    // again emits nothing.
    m_slider->setValue(int(m_graphics->getZoomFactor() * 10));
}

void ThumbnailView::slotZoomoutClicked()
{
    m_graphics->slotZoomoutClicked();
    m_slider->setValue(int(m_graphics->getZoomFactor() * 10));
}

void ThumbnailView::slotCurrentPageChange(int page)
{
    m_graphics->updateCurrentPage(page);
}

void ThumbnailView::onOpenFileFinish(const DocOpenRspParam &rsp)
{
    if (rsp.result == OpenResult::Opened)
        fillWhenShown();
}

// A missing or empty document leaves the flag as it was. Calling this again before the pane is
// shown still leads to a single fill.
void ThumbnailView::fillWhenShown()
{
    PDFDocument *document = m_controller ? m_controller->doc() : nullptr;
    if (!document || document->pageListSize() == 0)
        return;
    // A hidden pane makes its thumbnails when it is first shown: nothing per page before the document's first
    // page is on screen.
    m_fillPending = true;
    if (isVisible())
        fillPending();
}

void ThumbnailView::fillPending()
{
    if (!m_fillPending)
        return;
    // Cleared before filling, so later shows find nothing to do and keep the existing thumbnails.
    m_fillPending = false;
    // The document is looked up again because it may have gone since the fill was noted.
    if (PDFDocument *document = m_controller ? m_controller->doc() : nullptr)
        m_graphics->initItem(document);
}

// Runs at each show, but fills only if a document has been noted since the last fill.
void ThumbnailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fillPending();
}
