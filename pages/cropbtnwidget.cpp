#include "pages/cropbtnwidget.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "document/bus/notifymessage.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "pages/croppage.h"
#include "pages/cropundocommand.h"
#include "pages/selectajustdlg.h"
#include "services/analytics/gadealer.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <pagelayout/renderutil.h>
#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pdfengine/pageorganizer.h>

#include <QGraphicsDropShadowEffect>
#include <QMutexLocker>
#include <QPainter>
#include <QSet>
#include <QStyleOption>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

bool isDegenerate(const PDSDK_FloatRect &box)
{
    return box.x2 - box.x1 == 0.0f || box.y2 - box.y1 == 0.0f;
}

// The box the page shows: its crop box within its media box, the media box when it has none.
PDSDK_FloatRect visibleBox(const PDSDK_FloatRect &media, const PDSDK_FloatRect &crop)
{
    if (isDegenerate(crop))
        return media;
    PDSDK_FloatRect box;
    box.x1 = std::max(std::min(crop.x1, crop.x2), std::min(media.x1, media.x2));
    box.y1 = std::max(std::min(crop.y1, crop.y2), std::min(media.y1, media.y2));
    box.x2 = std::min(std::max(crop.x1, crop.x2), std::max(media.x1, media.x2));
    box.y2 = std::min(std::max(crop.y1, crop.y2), std::max(media.y1, media.y2));
    return box.x2 > box.x1 && box.y2 > box.y1 ? box : media;
}

} // namespace

PDSDK_FloatRect cropBoxFromMargins(const PDSDK_FloatRect &K, int rotation, double L, double T, double R, double B)
{
    double l = K.x1, b = K.y1, r = K.x2, t = K.y2;
    switch (rotation) {
    case 0:
        l += L, b += B, r -= R, t -= T;
        break;
    case 1:
        l += T, b += L, r -= B, t -= R;
        break;
    case 2:
        l += R, b += T, r -= L, t -= B;
        break;
    case 3:
        l += B, b += R, r -= T, t -= L;
        break;
    default:
        break;
    }
    // Within the box the page had.
    PDSDK_FloatRect box;
    box.x1 = float(std::clamp(l, double(K.x1), double(K.x2)));
    box.y1 = float(std::clamp(b, double(K.y1), double(K.y2)));
    box.x2 = float(std::clamp(r, double(K.x1), double(K.x2)));
    box.y2 = float(std::clamp(t, double(K.y1), double(K.y2)));
    return box;
}

CropBtnWidget::CropBtnWidget(QWidget *parent) : QWidget(parent), view(qobject_cast<DocumentView *>(parent))
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(132, 88);
    CreateUi();
    if (view)
        if (QSharedPointer<DocBusinessController> controller = view->getDocBC())
            connect(this, &CropBtnWidget::sigCropFinish, controller->signalCenter().data(), &SignalCenter::cropFinish);
    connect(adjustDlg, &SelectAjustDlg::toClose, this, [this] {
        if (cropSettingBtn->isChecked())
            cropSettingBtn->setChecked(false);
    });
}

CropBtnWidget::~CropBtnWidget()
{
    // Lent to the window, the dialog is no child of the view any more and goes with these buttons.
    if (adjustDlg && adjustDlg->parentWidget() != dialogHome)
        delete adjustDlg.data();
}

void CropBtnWidget::CreateUi()
{
    dialogHome = view ? static_cast<QWidget *>(view) : parentWidget();
    adjustDlg = new SelectAjustDlg(dialogHome);
    auto shadow = [this](QWidget *widget) {
        auto *effect = new QGraphicsDropShadowEffect(widget);
        effect->setOffset(0, 3);
        effect->setColor(QColor(0, 0, 0, 30));
        effect->setBlurRadius(12);
        widget->setGraphicsEffect(effect);
        Q_UNUSED(this)
    };
    cropSettingBtn = new QToolButton(this);
    cropSettingBtn->setIconSize(QSize(20, 20));
    cropSettingBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cropSettingBtn->setFixedSize(112, 30);
    cropSettingBtn->setCheckable(true);
    cropSettingBtn->setObjectName(QStringLiteral("cropSetting"));
    cropSettingBtn->setText(tr("Crop Setting"));
    cropSettingBtn->setToolTip(tr("Manually adjust the cropping area."));
    connect(cropSettingBtn, &QToolButton::clicked, this, &CropBtnWidget::onCropSetting);

    applyBtn = new QToolButton(this);
    applyBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    applyBtn->setIconSize(QSize(20, 20));
    applyBtn->setObjectName(QStringLiteral("applyBtn"));
    applyBtn->setToolTip(tr("Perform cropping and exit."));
    applyBtn->setFixedSize(112, 30);
    applyBtn->setText(tr("Apply"));
    // Acts on press, not on release.
    connect(applyBtn, &QToolButton::pressed, this, &CropBtnWidget::onApply);
    shadow(cropSettingBtn);
    shadow(applyBtn);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addWidget(cropSettingBtn);
    layout->addWidget(applyBtn);
}

PageItem *CropBtnWidget::pageItemOf() const
{
    return pageItem.data();
}

void CropBtnWidget::SetPageItem(PageItem *item)
{
    pageItem = item;
}

void CropBtnWidget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void CropBtnWidget::hideEvent(QHideEvent *event)
{
    adjustDlg->close();
    QWidget::hideEvent(event);
}

void CropBtnWidget::onCropSetting()
{
    if (!cropSettingBtn->isChecked()) {
        adjustDlg->close();
        return;
    }
    adjustDlg->SetPageItem(pageItem);
    adjustDlg->UpdateData();
    MoveToShowDlg(cropSettingBtn, adjustDlg);
}

void CropBtnWidget::MoveToShowDlg(QToolButton *button, QDialog *dialog)
{
    if (!button || !dialog)
        return;
    // The dialog is a child of the view: it is placed within the view, as on a screen of the view's size. A view
    // too small to hold it lends it the window around the view for the while, or its foot (Cancel, Save) would be
    // cut off. It never lies over this button column, or it would hide the Apply button under it: to the right of
    // the column, else below it, else to its left; only an area too small for all three gets an overlap.
    QWidget *home = dialogHome ? dialogHome.data() : window();
    QWidget *area = home;
    if (dialog->width() > home->width() || dialog->height() > home->height())
        area = home->window();
    if (dialog->parentWidget() != area)
        dialog->setParent(area, dialog->windowFlags());
    const QRect column(area->mapFromGlobal(mapToGlobal(QPoint(0, 0))), size());
    const QPoint pressed = area->mapFromGlobal(button->mapToGlobal(QPoint(0, 0)));
    const int dw = dialog->width(), dh = dialog->height();
    const int R = area->width(), M = area->height();
    const int gap = 4;
    auto clampY = [&](int y) { return qMax(0, qMin(y, M - dh)); };
    auto clampX = [&](int x) { return qMax(0, qMin(x, R - dw)); };
    QPoint at;
    if (column.right() + 1 + gap + dw <= R)
        at = QPoint(column.right() + 1 + gap, clampY(pressed.y()));
    else if (column.bottom() + 1 + gap + dh <= M)
        at = QPoint(clampX(column.left()), column.bottom() + 1 + gap);
    else if (column.left() - gap - dw >= 0)
        at = QPoint(column.left() - gap - dw, clampY(pressed.y()));
    else
        at = QPoint(clampX(column.left()), clampY(column.bottom() + 1 + gap));
    dialog->move(at);
    dialog->show();
    dialog->raise();
}

bool CropBtnWidget::CropFinish(CropUndoCommand *command, PageItem *item)
{
    CropPage *frame = CropPage::of(item);
    if (!item || !frame || !view)
        return false;
    if (frame->isCropRectEmpty()) {
        item->ClearCropPage();
        return false;
    }
    QSharedPointer<DocBusinessController> controller = view->getDocBC();
    if (!controller || !controller->doc())
        return false;
    const int i = item->pageIndex();
    const QRectF F = frame->pageImageRectF();
    const QRectF C = frame->cropRectF().normalized();
    const ST_CropCommand before = item->GetCropCommand();
    // Margins in item units.
    double L = C.x() - F.x();
    double T = C.y() - F.y();
    double R = F.x() + F.width() - (C.x() + C.width());
    double B = F.y() + F.height() - (C.y() + C.height());
    PDSDK_FloatRect K;
    bool hadCropBox = true;
    QSizeF size;
    {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        IDocument *doc = controller->doc()->handle();
        IPageOrganizer *organizer = doc ? doc->pageOrganizer() : nullptr;
        IPage *page = controller->getPageHandle(i);
        if (!organizer || !page) {
            if (organizer)
                organizer->release();
            return false;
        }
        organizer->release();
        const PDSDK_FloatRect own = page->getCropBox();
        hadCropBox = own.x1 != 0.0f || own.y1 != 0.0f || own.x2 != 0.0f || own.y2 != 0.0f;
        K = visibleBox(page->getMediaBox(), own);
        // Item units are page points times the display scale; page space counts in the page's own unit.
        const double toPage = double(RenderUtil::winDpiScale()) * page->getUserUnit();
        L = std::abs(L) / toPage, T = std::abs(T) / toPage, R = std::abs(R) / toPage, B = std::abs(B) / toPage;
        const PDSDK_FloatRect N = cropBoxFromMargins(K, page->getRotation(), L, T, R, B);
        // A frame left as it was changes nothing shown: the file is left alone and no undo step is made.
        if (N.x1 == K.x1 && N.y1 == K.y1 && N.x2 == K.x2 && N.y2 == K.y2) {
            locker.unlock();
            item->ClearCropPage();
            return false;
        }
        // A page nothing has parsed yet stays so: its size comes from its dictionary, and a render parses it.
        const bool parsed = page->isParsed();
        if (!page->setCropBox(N))
            return false;
        if (parsed)
            page->reload();
        const double scale = RenderUtil::winDpiScale();
        size = QSizeF(page->width() * scale, page->height() * scale);
    }
    if (command) {
        command->CropCommanList().append(before);
        // A page without a crop box gets none back on undo, not one the size of its media box.
        command->setLastCropRect(i, hadCropBox ? K : PDSDK_FloatRect{});
    }
    frame->SetPageImageRectF(QRectF(QPointF(0, 0), size));
    item->setSize(size.width(), size.height());
    item->update();
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("CropPage"), QStringLiteral("Success"), QString(), false);
    item->ClearCropPage();
    return true;
}

void CropBtnWidget::onApply()
{
    if (!pageItem || !view)
        return;
    QSharedPointer<DocBusinessController> controller = view->getDocBC();
    if (!controller)
        return;
    auto command = std::make_unique<CropUndoCommand>(view);
    QList<int> croppedPages;
    QList<AbstractPageItem *> &list = view->cropPageItemList();
    if (!list.isEmpty()) {
        const QList<AbstractPageItem *> snapshot = list;
        const QList<AbstractPageItem *> items = view->pageItemList();
        const QSet<AbstractPageItem *> pages(items.cbegin(), items.cend());
        for (AbstractPageItem *abstract : snapshot) {
            auto *item = qobject_cast<PageItem *>(abstract);
            if (item && pages.contains(item) && CropFinish(command.get(), item))
                croppedPages.append(item->pageIndex());
        }
        CropUndoCommand::refreshCroppedPages(view, croppedPages);
        if (pageItem)
            pageItem->ClearCropPage();
    } else {
        const int index = pageItem->pageIndex();
        if (CropFinish(command.get(), pageItem))
            croppedPages.append(index);
        CropUndoCommand::refreshCroppedPages(view, croppedPages);
        view->pageModify({index}, vyx::MsgPageModify, {});
    }
    const bool cropped = !croppedPages.isEmpty();
    if (cropped) {
        command->markApplied();
        controller->undoStack()->push(command.release());
    }
    view->calcLayout();
    view->cropPageItemList().clear();
    emit sigCropFinish();
}
