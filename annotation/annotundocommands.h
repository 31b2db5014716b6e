#pragma once

#include "annotrecord/annotdata.h"
#include "app/undocommand.h"

#include <pdfengine/pdsdktypes.h>

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSharedPointer>
#include <QWeakPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DocBusinessController;
class DocumentView;
class IAnnotation;
class IParaUndoItem;
class PageItem;

// The undo commands of annotation changes. Each writes its change into the engine annotation named by the record's
// handle on the record's page, keeps the record in step and tells the view and the comment list. The engine calls
// run under the engine lock; the signals, redraws and item updates follow once it is released. The caller writes
// the new value into the record before it builds a command; the command reads the previous value from the engine.
// GUI thread only. Commands never merge.

// One undo step made of several commands; it owns them. Redo runs them first to last, and so does undo unless
// undoLastFirst is set: then each child is undone on the page as it left it (deletions each go back at the index
// they had).
class AnnotGroupCommand : public UndoCommand
{
    Q_OBJECT
public:
    explicit AnnotGroupCommand(QUndoCommand *parent = nullptr, bool undoLastFirst = false);
    ~AnnotGroupCommand() override;

    // Takes ownership; a null command is ignored.
    void AddUndoItem(UndoCommand *command);
    int childCount() const { return int(m_children.size()); }

    void onRedo() override;
    void onUndo() override;

private:
    std::vector<std::unique_ptr<UndoCommand>> m_children;
    bool m_undoLastFirst = false;
};

// Creates (create) or pastes (paste) an annotation in its constructor; undo takes it off its page and redo puts it
// back at the end of the page's list. With neither flag it only binds the record to its page, as the base of the
// other commands.
class AnnotCreateCommand : public UndoCommand
{
    Q_OBJECT
public:
    AnnotCreateCommand(QSharedPointer<vyx::AnnotData> record, PageItem *page, QUndoCommand *parent, bool execOnPush,
                       bool create, bool paste);
    ~AnnotCreateCommand() override;

    // Whether the command names an engine annotation: false for a create or paste that could not make one, which
    // must not be pushed.
    bool isValid() const { return m_valid; }
    // After a paste: a fresh copy of the pasted body, on no page, for the next paste; null otherwise.
    void *nextPasteBody() const { return m_nextPasteBody; }
    QSharedPointer<vyx::AnnotData> record() const { return m_record; }
    QDateTime previousModifyDate() const { return m_oldDate; }

    void onRedo() override;
    void onUndo() override;

protected:
    // The engine annotation of the record on its page; null when it is not there. Call under the engine lock.
    IAnnotation *findAnnot() const;
    // Hands the record's engine annotation to write under the engine lock; false, with nothing written, when the
    // command is not valid or the annotation is gone.
    bool writeAnnot(const std::function<void(IAnnotation *)> &write);
    // Writes the modification date (an invalid one is left out) into the annotation and the record. Under the lock.
    void writeDate(IAnnotation *annot, const QDateTime &date);
    // Asks the view to redraw a rectangle of the record's page.
    void reRender(const QRectF &rect) const;
    void emitCommentAdd() const;
    void emitCommentDelete() const;
    // The note marker follows the record (colour, place, contents).
    void refreshBubble() const;
    // After the annotation left its page: its item, the selected markup item and the hovered annotation go.
    void forgetItems() const;

    QPointer<PageItem> m_page;
    QWeakPointer<DocBusinessController> m_controller;
    QPointer<DocumentView> m_view;
    QSharedPointer<vyx::AnnotData> m_record;
    QRectF m_pageRect;
    QDateTime m_oldDate;
    QDateTime m_newDate;
    bool m_valid = false;

private:
    bool syncCreateAnnot(QSharedPointer<vyx::AnnotData> record);
    bool copyAnnot(QSharedPointer<vyx::AnnotData> record);

    void *m_nextPasteBody = nullptr;
};

class AnnotDeleteCommand : public AnnotCreateCommand
{
    Q_OBJECT
public:
    AnnotDeleteCommand(QSharedPointer<vyx::AnnotData> record, PageItem *page, QUndoCommand *parent = nullptr);
    void onRedo() override;
    void onUndo() override;

private:
    // Where the annotation stood in its page's list when it was taken off: undo puts it back there, under and over
    // the same annotations as before.
    int m_index = -1;
};

// The stroke colour (isColour) or the fill colour; a fill with alpha 0 removes the fill.
class AnnotColorCommand : public AnnotCreateCommand
{
    Q_OBJECT
public:
    AnnotColorCommand(QSharedPointer<vyx::AnnotData> record, PageItem *page, bool isColour,
                      QUndoCommand *parent = nullptr);
    void onRedo() override;
    void onUndo() override;

private:
    void apply(const QColor &color, bool noFill, const QDateTime &date);

    bool m_stroke = true;
    QColor m_oldColor;
    QColor m_newColor;
    bool m_oldNoFill = false;
    bool m_newNoFill = false;
};

// Opacity from the record: a value above 1 is read as 0 to 255.
class AnnotOpacityCommand : public AnnotCreateCommand
{
    Q_OBJECT
public:
    AnnotOpacityCommand(QSharedPointer<vyx::AnnotData> record, PageItem *page, QUndoCommand *parent = nullptr);
    void onRedo() override;
    void onUndo() override;

private:
    void apply(float opacity, const QDateTime &date);

    float m_oldOpacity = 1.0f;
    float m_newOpacity = 1.0f;
};

// The border width of a text box, the line width of a markup, in whole points.
class AnnotWidthCommand : public AnnotCreateCommand
{
    Q_OBJECT
public:
    AnnotWidthCommand(QSharedPointer<vyx::AnnotData> record, PageItem *page, QUndoCommand *parent = nullptr);
    void onRedo() override;
    void onUndo() override;

private:
    void apply(int width, const QDateTime &date);

    int m_oldWidth = 0;
    int m_newWidth = 0;
};

// One text field: the first of contents (0x20), author (0x40), subject (0x80) set in the mask. A text box draws
// its text from its paragraph, so its contents change goes into the paragraph (rich text, contents and appearance
// together); one the paragraph refuses is not valid, and the record's contents go back.
class AnnotWordCommand : public AnnotCreateCommand
{
    Q_OBJECT
public:
    AnnotWordCommand(QSharedPointer<vyx::AnnotData> record, PageItem *page, unsigned char mask,
                     QUndoCommand *parent = nullptr);
    void onRedo() override;
    void onUndo() override;

private:
    void apply(const QString &text, const QDateTime &date, bool redo);
    // Under the engine lock: the whole paragraph's text replaced, recorded into m_paragraphUndo; the characters
    // no font has when it was refused for them.
    bool replaceBoxText(IAnnotation *annot, std::u32string *refused);

    unsigned char m_mask = 0;
    QString m_oldText;
    QString m_newText;
    // Engine-owned (freed with the engine, as the text box commands' items are).
    IParaUndoItem *m_paragraphUndo = nullptr;
};

// The record's rectangle (a text box or sticker) or, with popup, its note window's geometry.
class AnnotResizeCommand : public AnnotCreateCommand
{
    Q_OBJECT
public:
    AnnotResizeCommand(QSharedPointer<vyx::AnnotData> record, PageItem *page, bool popup,
                       QUndoCommand *parent = nullptr);
    void onRedo() override;
    void onUndo() override;

private:
    void apply(const QList<PDSDK_FloatPoint> &points, const QPointF &position, const QSizeF &size,
               const QDateTime &date);

    QList<PDSDK_FloatPoint> m_oldPoints;
    QList<PDSDK_FloatPoint> m_newPoints;
    QPointF m_oldPos = QPointF(0, 0);
    QPointF m_newPos = QPointF(0, 0);
    QSizeF m_oldSize = QSizeF(-1, -1);
    QSizeF m_newSize = QSizeF(-1, -1);
    bool m_popup = false;
};
