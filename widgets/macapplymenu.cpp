#include "widgets/macapplymenu.h"

macApplyMenu::macApplyMenu() : QWidget(nullptr) {}

void macApplyMenu::relayTo(QWidget *target, const std::function<void()> &emitter)
{
    m_target = target;
    m_targeted = true;
    emitter();
    m_target = nullptr;
    m_targeted = false;
}

bool macApplyMenu::reaches(const QWidget *receiver) const
{
    if (!m_targeted)
        return true;
    // A command for a window without a document (or whose document went away meanwhile) reaches nobody.
    if (!m_target || !receiver)
        return false;
    return receiver == m_target || m_target->isAncestorOf(receiver);
}
