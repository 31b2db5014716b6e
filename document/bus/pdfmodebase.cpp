/*
 * Gives the mode managers their document's view and signals by asking the controller on each call,
 * so nothing is cached here.
 */
#include "document/bus/pdfmodebase.h"

#include "document/docbusinesscontroller.h"
#include "document/idocpageview.h"
#include "document/bus/signalcenter.h"

PDFModeBase::PDFModeBase(DocBusinessController *controller, QObject *parent)
    : QObject(parent), m_controller(controller)
{
}

PDFModeBase::~PDFModeBase() = default;

void PDFModeBase::setOperateType(int)
{
    // Without a controller or a page view the focus stays where it is.
    if (IDocPageView *view = m_controller ? m_controller->docPageView() : nullptr)
        view->focusPageView();
}

QSharedPointer<DocumentView> PDFModeBase::getDocmentView() const
{
    // Null once the controller is gone, so callers must test the result.
    return m_controller ? m_controller->getDocView() : QSharedPointer<DocumentView>();
}

QSharedPointer<SignalCenter> PDFModeBase::signalCenter() const
{
    return m_controller ? m_controller->signalCenter() : QSharedPointer<SignalCenter>();
}
