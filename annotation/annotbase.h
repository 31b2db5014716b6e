#pragma once

#include "annotrecord/annotdata.h"

#include <QSharedPointer>
#include <QWeakPointer>

class AnnotModeManager;
class PageItem;
class QUndoStack;

// Base of everything that shows one annotation and edits it (markup, text box and sticker items, the note window):
// ties the item to its page item and to the document's annotation mode, through which the changes an item commits
// by itself (creation, size, note text) become undo commands. GUI thread only.
class AnnotBase
{
public:
    explicit AnnotBase(PageItem *page);
    virtual ~AnnotBase();

    // The record the item shows.
    virtual QSharedPointer<vyx::AnnotData> getAnnotData() = 0;
    virtual void setAnnotData(QSharedPointer<vyx::AnnotData> data) = 0;

    PageItem *pageItem() const { return m_page; }
    // The document's undo stack; null once the document is gone.
    QSharedPointer<QUndoStack> undoStack() const;

    // The creation command for a record that is not in the document yet.
    void saveAnnot();
    // The command for the record's contents (the note text).
    void saveAnnotPopup();
    // The command for the record's rectangle, or with popup its note window's geometry.
    void changeAnnotSize(bool popup);

protected:
    // Null when the document has no annotation mode, or it is gone: the item is not part of an editable document
    // and commits nothing.
    QSharedPointer<AnnotModeManager> annotMode() const { return m_mode.toStrongRef(); }

private:
    PageItem *m_page = nullptr;
    // Weak: the controller owns the mode, and an item may outlive it while its scene is torn down.
    QWeakPointer<AnnotModeManager> m_mode;
};
