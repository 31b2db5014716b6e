// The Page tab of the document ribbon: the page-organisation commands, which act on the organiser's selection.
#include "ribbon/docpageribbontabbar.h"

#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "pages/pageextractwidget.h"
#include "pages/pagemanageview.h"
#include "pages/pageselectwidget.h"
#include "widgets/dialogmgr.h"
#include "services/analytics/gadealer.h"
#include "widgets/lazyicon.h"

#include <ribbon/ribbongroup.h>
#include <ribbon/ribbonpage.h>

#include <QAction>
#include <QComboBox>
#include <QRadioButton>
#include <QToolButton>

using vyxribbon::RibbonGroup;
using vyxribbon::RibbonPage;

namespace {

// Fills the Page tab and turns its buttons into signals that carry the rotate, delete and extract
// requests to the page organiser. The organiser's selection comes back as a count through
// slotPageSelectFinished(), which enables or disables the buttons that need selected pages.
// Extraction first runs a dialog in runPageExtract(), and only then does extractRequest() read the
// choices from its widget. The Home and Edit tabs must be built before this one, since their Hand,
// Select and Crop Page actions are reused here.
constexpr int kPageGroupSpacing = 12;

} // namespace

void DocPageRibbonTabBar::createPageGroup(RibbonPage *page)
{
    RibbonGroup *cursor = page->addGroup(QString());
    cursor->setSpacing(kPageGroupSpacing);
    // The same action object as on the Home tab, so its checked state and handlers are shared and
    // nothing is connected again.
    cursor->addAction(m_actionHand, Qt::ToolButtonTextUnderIcon);
    setLarge(cursor, m_actionHand, false);
    cursor->addAction(m_actionSelect, Qt::ToolButtonTextUnderIcon);
    setLarge(cursor, m_actionSelect, false);

    RibbonGroup *select = page->addGroup(QString());
    select->setSpacing(kPageGroupSpacing);
    m_pageSelectMenu = new PageSelectWidget(this);
    // The view and the page count are passed on at each opening, as both can change after the tab
    // is built; without a view the count is 0.
    connect(m_pageSelectMenu, &QMenu::aboutToShow, this, [this] {
        m_pageSelectMenu->setPageView(m_pageView);
        m_pageSelectMenu->setPageCount(m_pageView ? m_pageView->getPageCount() : 0);
    });
    m_actionPageSelect =
        select->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/page/selectPage.svg")), tr("Select Page"),
                          Qt::ToolButtonTextUnderIcon, m_pageSelectMenu, QToolButton::InstantPopup);
    setLarge(select, m_actionPageSelect, true);

    RibbonGroup *turn = page->addGroup(QString());
    turn->setSpacing(kPageGroupSpacing);
    auto add = [this, turn](const char *icon, const QString &text) {
        QAction *action = turn->addAction(lazyIcon(QLatin1String(icon)), text, Qt::ToolButtonTextUnderIcon);
        // Disabled until the selection count is applied at the end of createPageGroup().
        action->setEnabled(false);
        setLarge(turn, action, true);
        return action;
    };
    m_actionPageLeftRotate = add(":/img/ribbonbar/page/leftRotation.svg", tr("Anticlockwise"));
    m_actionPageRightRotate = add(":/img/ribbonbar/page/rightRotation.svg", tr("Clockwise"));
    m_actionPageDelete = add(":/img/ribbonbar/page/delete.svg", tr("Delete"));
    connect(m_actionPageLeftRotate, &QAction::triggered, this, [this] {
        sendPageGa(QStringLiteral("AntiClockwise"));
        Q_EMIT sigPageLeftRotate();
    });
    connect(m_actionPageRightRotate, &QAction::triggered, this, [this] {
        sendPageGa(QStringLiteral("Clockwise"));
        Q_EMIT sigPageRightRotate();
    });
    connect(m_actionPageDelete, &QAction::triggered, this, [this] { Q_EMIT sigPageDelete(true); });

    RibbonGroup *extract = page->addGroup(QString());
    extract->setSpacing(kPageGroupSpacing);
    m_actionPageExtract = extract->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/page/extract.svg")),
                                             tr("Extract"), Qt::ToolButtonTextUnderIcon);
    setLarge(extract, m_actionPageExtract, true);
    connect(m_actionPageExtract, &QAction::triggered, this, &DocPageRibbonTabBar::slotPageExtract);

    // The Edit tab's Crop Page action, shown here too.
    RibbonGroup *crop = page->addGroup(QString());
    crop->addAction(m_actionCropPage, Qt::ToolButtonTextUnderIcon);
    setLarge(crop, m_actionCropPage, true);
    crop->setLastGroup();
    crop->setSpacing(kPageGroupSpacing);
    // Applies a selection reported before this tab existed: if 3 pages were already selected, the
    // stored count enables the three buttons at once.
    slotPageSelectFinished(m_pageSelectCount);
}

// Returns true only when the user confirmed the dialog. A missing controller or view, a refused
// permission and a dismissed dialog all give false, and callers must then not read the widget,
// which may not have been made yet.
bool DocPageRibbonTabBar::runPageExtract()
{
    // Holding a strong reference keeps the controller alive while the modal dialog runs its own
    // event loop.
    const QSharedPointer<DocBusinessController> owner = controller();
    if (!owner || !m_pageView || !owner->checkPermissionWidthUI(PermissionKind::ExtractPages, QString()))
        return false;
    if (!m_pageExtract) {
        // The plain pointer gives typed access, while m_pageExtract owns the widget; the two must
        // be set and cleared together.
        m_pageExtractWidget = new PageExtractWidget(m_pageView, nullptr);
        m_pageExtract = QSharedPointer<QObject>(m_pageExtractWidget);
    }
    m_pageExtractWidget->setParam();
    const QSharedPointer<AbsDialogWidget> content = m_pageExtract.dynamicCast<AbsDialogWidget>();
    // The result 0 stands for the Extract button; any other value counts as cancelled.
    if (DialogMgr::DialogExec(content, 0x500, {tr("Extract")}) != 0)
        return false;
    // Has to run before the callers ask for pageList().
    m_pageExtractWidget->onPushPageIndex();
    return true;
}

// Valid only after runPageExtract() has returned true, because it reads the widget without a
// check. fromOption is true for the ribbon button and false for the context menu.
PageExtractParam DocPageRibbonTabBar::extractRequest(bool fromOption) const
{
    PageExtractParam param;
    param.pages = m_pageExtractWidget->pageList();
    param.separate = m_pageExtractWidget->isSeperate();
    param.deleteAfter = m_pageExtractWidget->isDelete();
    param.rangeText = m_pageExtractWidget->getInputContent();
    param.fromOption = fromOption;
    return param;
}

void DocPageRibbonTabBar::slotPageExtract()
{
    if (!runPageExtract())
        return;
    // "All pages" can still leave an empty list when it is narrowed to one orientation. In a
    // document with only landscape pages, the portrait choice (index 2) gives no pages, so the
    // user is warned and nothing is emitted. An empty list with another choice ends without a
    // message.
    if (m_pageExtractWidget->getAllPageRadio()->isChecked() && m_pageExtractWidget->pageList().isEmpty()) {
        const int choice = m_pageExtractWidget->getAllPageComboBox()->currentIndex();
        if (choice == 2)
            DialogMgr::QuestionExec(QStringLiteral("Corvandell PDF"),
                                    tr("The extracted document has no \"portrait pages\", please reselect the page "
                                       "range."),
                                    TextDialogWidget::TXT_DLG_WARN, 0x1100);
        else if (choice == 1)
            DialogMgr::QuestionExec(QStringLiteral("Corvandell PDF"),
                                    tr("The extracted document has no \"Landscape Pages\", please reselect the page "
                                       "range."),
                                    TextDialogWidget::TXT_DLG_WARN, 0x1100);
        return;
    }
    Q_EMIT sigExtractPages(extractRequest(true));
}

void DocPageRibbonTabBar::slotPageExtractFromRightClk()
{
    if (runPageExtract())
        Q_EMIT sigExtractPages(extractRequest(false));
}

// Used by the two rotate buttons; Clockwise is sent as PageOrganization/RotatePage with the values
// Clockwise and FromOption.
void DocPageRibbonTabBar::sendPageGa(const QString &direction)
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("PageOrganization"), QStringLiteral("RotatePage"),
                       QList<QString>{direction, QStringLiteral("FromOption")}, false);
}

void DocPageRibbonTabBar::slotPageSelectFinished(int count)
{
    // Stored even when the buttons do not exist yet, so that createPageGroup() can apply it later;
    // the null test below allows for such an early call.
    m_pageSelectCount = count;
    for (QAction *action : {m_actionPageLeftRotate, m_actionPageRightRotate, m_actionPageDelete}) {
        if (action)
            action->setEnabled(count != 0);
    }
}
