/*
 * Passes what an annotation item commits on to the document's annotation mode. The constructor
 * walks from the page item over its view and controller to that mode and keeps it weakly; each
 * commit method asks for it again and, when it is gone, logs a warning and drops the change.
 */
#include "annotation/annotbase.h"

#include "annotation/annotmodemanager.h"
#include "document/docbusinesscontroller.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <QDebug>
#include <QUndoStack>

AnnotBase::AnnotBase(PageItem *page) : m_page(page)
{
    DocumentView *view = page ? page->getDocumentView() : nullptr;
    QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
    // A mode of another class casts to null, which leaves m_mode empty as if there were no
    // controller.
    if (controller)
        m_mode = qSharedPointerObjectCast<AnnotModeManager>(controller->getModePtr(PDFModeAnnot));
}

AnnotBase::~AnnotBase() = default;

QSharedPointer<QUndoStack> AnnotBase::undoStack() const
{
    return m_page ? m_page->undoStack() : QSharedPointer<QUndoStack>();
}

void AnnotBase::saveAnnot()
{
    if (QSharedPointer<AnnotModeManager> mode = annotMode())
        mode->saveAnnot(getAnnotData());
    else
        qWarning() << "annotation item without annotation mode: creation not saved";
}

void AnnotBase::saveAnnotPopup()
{
    if (QSharedPointer<AnnotModeManager> mode = annotMode())
        mode->changeAnnotWord(getAnnotData(), vyx::AnnotChangeContents);
    else
        qWarning() << "annotation item without annotation mode: note text not saved";
}

void AnnotBase::changeAnnotSize(bool popup)
{
    if (QSharedPointer<AnnotModeManager> mode = annotMode())
        mode->resizeAnnot(getAnnotData(), popup);
    else
        qWarning() << "annotation item without annotation mode: size not saved";
}
