// The Page tab of the document ribbon: the page-organisation commands, which act on the organiser's selection.
#include "ribbon/docpageribbontabbar.h"

#include "app/singleton.h"
#include "services/analytics/gadealer.h"
#include "widgets/lazyicon.h"

#include <ribbon/ribbongroup.h>
#include <ribbon/ribbonpage.h>

#include <QAction>

using vyxribbon::RibbonGroup;
using vyxribbon::RibbonPage;

namespace {

constexpr int kPageGroupSpacing = 12;

} // namespace

void DocPageRibbonTabBar::createPageGroup(RibbonPage *page)
{
    RibbonGroup *cursor = page->addGroup(QString());
    cursor->setSpacing(kPageGroupSpacing);
    cursor->addAction(m_actionHand, Qt::ToolButtonTextUnderIcon);
    setLarge(cursor, m_actionHand, false);
    cursor->addAction(m_actionSelect, Qt::ToolButtonTextUnderIcon);
    setLarge(cursor, m_actionSelect, false);

    RibbonGroup *turn = page->addGroup(QString());
    turn->setSpacing(kPageGroupSpacing);
    auto add = [this, turn](const char *icon, const QString &text) {
        QAction *action = turn->addAction(lazyIcon(QLatin1String(icon)), text, Qt::ToolButtonTextUnderIcon);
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
    turn->setLastGroup();
}

void DocPageRibbonTabBar::sendPageGa(const QString &direction)
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("PageOrganization"), QStringLiteral("RotatePage"),
                       QList<QString>{direction, QStringLiteral("FromOption")}, false);
}

void DocPageRibbonTabBar::slotPageSelectFinished(int count)
{
    for (QAction *action : {m_actionPageLeftRotate, m_actionPageRightRotate, m_actionPageDelete}) {
        if (action)
            action->setEnabled(count != 0);
    }
}
