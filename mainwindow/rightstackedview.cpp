#include "mainwindow/rightstackedview.h"

#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "panels/search/searchbar.h"

#include <QHBoxLayout>
#include <QStackedWidget>

RightStackedView::RightStackedView(const QSharedPointer<DocBusinessController> &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    if (controller && controller->signalCenter()) {
        SignalCenter *center = controller->signalCenter().data();
        connect(center, &SignalCenter::searchBarShow, this, [this] {
            if (m_currentType != RightViewSearch) {
                m_currentType = RightViewSearch;
                forceShowView(RightViewSearch);
            }
        });
        connect(center, &SignalCenter::searchBarHide, this, [this] {
            if (m_currentType != RightViewNone) {
                m_currentType = RightViewNone;
                hide();
            }
        });
    }
}

RightStackedView::~RightStackedView() = default;

void RightStackedView::onSwitchView(int type)
{
    if (type == m_currentType)
        return;
    m_currentType = type;
    if (type == RightViewNone)
        hide();
    else
        forceShowView(RightViewType(type));
}

void RightStackedView::forceShowView(RightViewType type)
{
    if (type == RightViewNone) {
        hide();
        return;
    }
    QWidget *panel = m_indexes.contains(m_currentType) ? m_stack->widget(m_indexes.value(m_currentType))
                                                       : lateCreateView(RightViewType(m_currentType));
    if (panel)
        m_stack->setCurrentWidget(panel);
    if (isHidden())
        show();
}

QWidget *RightStackedView::lateCreateView(RightViewType type)
{
    QWidget *panel = nullptr;
    if (type == RightViewSearch)
        panel = new SearchBar(m_controller.toStrongRef(), this);
    if (!panel)
        return nullptr;
    m_indexes.insert(type, m_stack->addWidget(panel));
    return panel;
}

QWidget *RightStackedView::getWidget(RightViewType type) const
{
    if (m_indexes.contains(type))
        return m_stack->widget(m_indexes.value(type));
    return m_stack->count() ? m_stack->widget(0) : nullptr;
}
