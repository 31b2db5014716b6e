/*
 * Shows one side panel at a time and builds each when it is first needed. Requests come from the
 * bar's switchView or from the signal center; both paths store the wanted type with setCurrentType
 * first and then let forceShowView find or build its panel. m_indexes maps a type to its page in
 * the stack, where a panel once built is kept for reuse.
 */
#include "mainwindow/rightstackedview.h"

#include "ai/aiframe.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "editing/editpropview.h"
#include "mainwindow/rightnavigationbar.h"
#include "panels/search/searchbar.h"

#include <QHBoxLayout>
#include <QStackedWidget>

RightStackedView::RightStackedView(const QSharedPointer<DocBusinessController> &controller,
                                   const QSharedPointer<RightNavigationBar> &bar, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_bar(bar.data())
{
    m_stack = new QStackedWidget(this);
    auto *layout = new QHBoxLayout;
    layout->addWidget(m_stack);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);
    if (m_bar)
        connect(m_bar.data(), &RightNavigationBar::switchView, this, &RightStackedView::onSwitchView);
    if (controller && controller->signalCenter()) {
        SignalCenter *center = controller->signalCenter().data();
        auto showType = [this](RightViewType type) {
            if (m_currentType != type) {
                setCurrentType(type);
                forceShowView(type);
            }
        };
        connect(center, &SignalCenter::aiFrameShow, this, [showType] { showType(RightViewAi); });
        connect(center, &SignalCenter::searchBarShow, this, [this, showType] {
            showType(RightViewSearch);
            // Also when the panel was open already. Queued: the tab shows its document page after this.
            if (auto *bar = qobject_cast<SearchBar *>(getWidget(RightViewSearch)))
                QMetaObject::invokeMethod(bar, &SearchBar::focusKeyword, Qt::QueuedConnection);
        });
        // Closes whichever panel is open, not just the search.
        connect(center, &SignalCenter::searchBarHide, this, [this] {
            if (m_currentType != RightViewNone) {
                setCurrentType(RightViewNone);
                hide();
            }
        });
    }
}

RightStackedView::~RightStackedView() = default;

void RightStackedView::onSwitchView(int type)
{
    // setActiveButton emits switchView even for the type already shown; such a repeat ends here.
    if (type == m_currentType)
        return;
    setCurrentType(type);
    if (type == RightViewNone)
        hide();
    else
        forceShowView(RightViewType(type));
}

// The argument only decides about hiding; the panel is picked by m_currentType, which the caller
// must have set before.
void RightStackedView::forceShowView(RightViewType type)
{
    if (type == RightViewNone || m_currentType == RightViewNone) {
        hide();
        return;
    }
    QWidget *panel = m_indexes.contains(m_currentType) ? m_stack->widget(m_indexes.value(m_currentType))
                                                       : lateCreateView(RightViewType(m_currentType));
    // A kind without a panel (yet) shows nothing: an empty stack stays hidden.
    if (panel)
        m_stack->setCurrentWidget(panel);
    // isHidden rather than isVisible: a view inside a hidden parent is not visible either, yet
    // needs no show().
    if (isHidden() && m_stack->count() > 0)
        show();
}

void RightStackedView::setCurrentType(int type)
{
    // Worked out before m_currentType is overwritten. The new type is in place before endSearch
    // runs, so whatever that sets off sees the search as left.
    const bool leavesSearch = m_currentType == RightViewSearch && type != RightViewSearch;
    m_currentType = type;
    if (leavesSearch) {
        if (auto *bar = qobject_cast<SearchBar *>(getWidget(RightViewSearch)))
            bar->endSearch();
    }
}

QWidget *RightStackedView::lateCreateView(RightViewType type)
{
    const QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    QWidget *panel = nullptr;
    if (type == RightViewSearch) {
        panel = new SearchBar(controller, this);
    } else if (type == RightViewEditProp) {
        auto *prop = new EditPropView(controller);
        connect(prop, &EditPropView::closeView, this, [this] {
            // Goes through the bar so that its button is unchecked too; switchView then leads to
            // onSwitchView, which hides the view.
            if (m_bar)
                m_bar->setActiveButton(RightViewNone);
        });
        panel = prop;
    } else if (type == RightViewAi) {
        auto *ai = new AiFrame(controller, this);
        connect(ai, &AiFrame::closeView, this, [this] {
            if (m_bar)
                m_bar->setActiveButton(RightViewNone);
        });
        // Fixes the whole view at the panel's own width, read before the stack's layout can resize
        // the panel.
        setFixedWidth(ai->width());
        panel = ai;
    }
    if (!panel)
        return nullptr;
    // addWidget makes the stack the panel's parent and returns its index. Removing a page would
    // shift the stored indexes after it.
    m_indexes.insert(type, m_stack->addWidget(panel));
    return panel;
}

void RightStackedView::showRightView(RightViewType type)
{
    if (m_bar)
        m_bar->setActiveButton(type);
    else
        onSwitchView(type);
}

// Null until the panel has been built; asking for it does not build it.
QWidget *RightStackedView::getWidget(RightViewType type) const
{
    return m_indexes.contains(type) ? m_stack->widget(m_indexes.value(type)) : nullptr;
}
