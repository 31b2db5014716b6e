/*
 * Finds the document view and the signal centre through the controller at each call; without a
 * controller both getters return empty pointers.
 */
#include "view/pdfmodebase.h"

#include "document/docbusinesscontroller.h"
#include "view/documentview.h"
#include "view/signalcenter.h"

PDFModeBase::PDFModeBase(DocBusinessController *controller, QObject *parent)
    : QObject(parent), m_controller(controller)
{
}

PDFModeBase::~PDFModeBase() = default;

// The type is ignored here: the call only gives the view keyboard focus, and does nothing when
// there is no view.
void PDFModeBase::setOperateType(int)
{
    if (QSharedPointer<DocumentView> view = getDocmentView())
        view->setFocus(Qt::OtherFocusReason);
}

QSharedPointer<DocumentView> PDFModeBase::getDocmentView() const
{
    return m_controller ? m_controller->getDocView() : QSharedPointer<DocumentView>();
}

QSharedPointer<SignalCenter> PDFModeBase::signalCenter() const
{
    return m_controller ? m_controller->signalCenter() : QSharedPointer<SignalCenter>();
}
