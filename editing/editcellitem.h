#pragma once

#include "annotrecord/textproperty.h"
#include "document/bus/lifecheck.h"
#include "view/pageeditcell.h"

#include <pdfengine/pdsdktypes.h>

#include <QGraphicsObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QRectF>
#include <QSharedPointer>
#include <QTextEdit>
#include <QTimer>

class IParaUndoItem;
class IParagraph;
class PageItem;

class QUndoCommand;
class QUndoStack;
class SignalCenter;

// The editable cell over one text paragraph of a page. It holds no text: the text and its formats are the engine
// paragraph's. Text state: caret and selection, typing. Object state: selected as a whole, with handles, moved,
// resized, arranged or deleted. Engine reads outside a command take the engine lock (EngineLocker); inside one,
// which holds it, they do not take it again. GUI thread only.
class EditCellItem : public QGraphicsObject, public LifeCheck, public PageEditCell
{
    Q_OBJECT
public:
    // Handle codes: bit 1 left, 2 top, 4 right, 8 bottom; 16 the rotate handle; 17 a move strip.
    enum Handle { NoHandle = 0, RotateHandle = 16, MoveStrip = 17 };

    EditCellItem(IParagraph *paragraph, PageItem *pageItem, QGraphicsItem *parent);
    ~EditCellItem() override;

    // The page item's cell maker: a cell over paragraph, sized and placed over its box.
    static QSharedPointer<PageEditCell> makeCell(IParagraph *paragraph, PageItem *page);
    static EditCellItem *fromCell(PageEditCell *cell) { return static_cast<EditCellItem *>(cell); }

    void reset();
    IParagraph *paragraph() const { return m_paragraph; }
    void setParagraph(IParagraph *paragraph) { m_paragraph = paragraph; }
    PageItem *pageItem() const { return m_pageItem; }
    QSharedPointer<QUndoStack> undoStack() const;
    QSharedPointer<SignalCenter> signalCenter() const;

    // Geometry, in item coordinates; r = 5 / scale, L = 24 / scale keep their size on screen.
    void setSize(double width, double height);
    double handleRadius() const;
    double topRotateLength() const;
    void calcHandleRects();
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    QRectF contentRect() const { return m_contentRect; }
    QRectF rotateRect() const { return m_rotateRect; }
    QMap<int, QRectF> handleRects() const { return m_handles; }
    QList<QRectF> moveStrips() const { return m_moveStrips; }
    // The handle code at an item point (the highest of overlapping handles), else 17 on a move strip, else 0.
    int handleAt(const QPointF &pos) const;

    // Follows the paragraph's box.
    void updatePosSize();
    void updateUI(const PDSDK_FloatBox &box);
    // The paragraph's box in page-item coordinates.
    QRectF boxToPageItem() const;

    // States.
    QGraphicsItem *cellItem() override { return this; }
    bool isEditCheck() const override { return m_editCheck; }
    bool isMoveCheck() const override { return m_moveCheck; }
    // In the text or the object state: the edit panel shows this cell's format and acts on it.
    bool holdsPanel() const { return m_editCheck || m_moveCheck; }
    bool isInsertMode() const { return m_insertMode; }
    void setEditCheck(bool on) override;
    void setMoveCheck(bool on) override;
    void setInsertMode(const QPointF &pos, bool insert);
    void setActiveStatus(bool active) override;
    bool checkContentEmpty();

    // The page-item rectangle a change of the cell can touch; refresh after an edit.
    QRectF getUpdateRect() const;
    void editUpdate(QRectF *rect);

    // Caret and selection.
    int anchorIndex() const { return m_anchor; }
    int movingIndex() const { return m_moving; }
    int currentCaretIndex() const { return m_moving >= 0 ? m_moving : m_anchor; }
    bool hasSelection() const { return m_anchor >= 0 && m_moving >= 0 && m_anchor != m_moving; }
    // Where the panel reads the format: a selection's first character; right after text typed here, its last
    // character (so that the next letter goes on in its format); else the caret's.
    int formatIndex() const
    {
        if (hasSelection())
            return startCaret(m_anchor, m_moving);
        return m_typedEnd > 0 && m_moving < 0 && m_anchor == m_typedEnd ? m_typedEnd - 1 : currentCaretIndex();
    }
    QPointF caretTop() const { return m_caretTop; }
    QPointF caretBottom() const { return m_caretBottom; }
    bool isCaretVisible() const { return m_caretVisible; }
    QList<QRectF> selectBoxes() const { return m_selectBoxes; }
    int getCaretIndex(const QPointF &pagePos) const;
    QPair<QPointF, QPointF> getCaretPos(int index) const;
    QList<QRectF> getSelectBoxRects() const;
    void updateCaretIndex(int anchor, int moving);
    void moveCaret(int direction, bool extend);
    void selectAllText();
    void clearSelectText();
    void selectByMouseMove(const QPointF &pagePos);
    int caretMaxValue() const;
    int getCurrentCaret() const;
    void getCurrentCaretRange(int *first, int *last) const;
    void showCaret();
    void stopShowCaret();
    void updateCaretRect();
    TextProperty getCaretProperty(int index) const;
    QTextEdit *inputWidget() const { return m_input; }

    // Text primitives: the only code that changes the paragraph, each recording into undo. Called by the commands,
    // which hold the engine lock.
    void insertText(int index, const QString &text, const TextProperty &property, IParaUndoItem *undo);
    void insertEnter(int index, IParaUndoItem *undo);
    void deleteText(int start, int end, IParaUndoItem *undo);
    void backspace(int index, IParaUndoItem *undo);
    void replaceText(int start, int end, const QString &text, IParaUndoItem *undo);
    void setFontSize(int start, int end, float size, IParaUndoItem *undo);
    void setFontByIndex(int start, int end, int fontIndex, IParaUndoItem *undo);
    void setFontColor(int start, int end, unsigned int color, IParaUndoItem *undo);
    void setAlign(int start, int end, int alignment, IParaUndoItem *undo);
    void setBold(int start, int end, IParaUndoItem *undo);
    void setItalic(int start, int end, IParaUndoItem *undo);
    void setUnderline(int start, int end, IParaUndoItem *undo);
    void setStrikeout(int start, int end, IParaUndoItem *undo);
    void setSuperScript(int start, int end, IParaUndoItem *undo);
    void setSubScript(int start, int end, IParaUndoItem *undo);
    void setNoScript(int start, int end, IParaUndoItem *undo);

    // The panel's format signals reach this cell while it is in the text or object state.
    void connectSignalCenter(bool connect);

    // Clipboard. The application menu's copy, paste and cut reach only a cell in the text state of the
    // document the menu reaches.
    void copyText();
    void cutText();
    void pasteText();
    // Inserts at the caret with the panel's format, or replaces the selection.
    void typeText(const QString &text);

    // Drag previews of the active handle.
    QRectF generateVirtualRect(const QRectF &rect) const;
    QList<QPointF> generateVirtualPoints(const QRectF &rect) const;
    int activeHandle() const { return m_activeHandle; }

    static int startCaret(int a, int b);
    static int endCaret(int a, int b);
    static int currentCaret(int a, int b);

Q_SIGNALS:
    void caretMoved();
    void showItem(bool show);
    void checkContent();

public Q_SLOTS:
    void onUpdateCaret();
    void onScaleChanged(const double &scale);
    void onCaretMoved();
    void onEditFontSizeChange(float size);
    void onEditFontSizeStep(bool up);
    void onEditFontChange(const QString &family);
    void onEditColorChange(unsigned int color);
    void onEditTextBoldChange();
    void onEditTextItalicChange();
    void onEditTextUnderlineChange();
    void onEditTextStrikeoutChange();
    void onEditTextSuperScriptChange();
    void onEditTextSubScriptChange();
    void onEditTextAlignChange(int alignment);
    void focusTextEdit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    // Hands a view-coordinate copy of the event to the view's child handler of the same kind.
    void forwardToView(QGraphicsSceneMouseEvent *event, bool pressOnSelection = false);
    void pressOnCell(QGraphicsSceneMouseEvent *event);
    void onMousePress(QGraphicsSceneMouseEvent *event);
    void refreshSelectBoxes();
    void removeInputWidget();
    // Leaves the editing and selected states, and the edit panel when the cell held it.
    void letGo();
    QPointF toPageSpace(const QPointF &pagePos) const;
    void queueCaretTasks(int index);
    // Pushes a command of the selection range (start, end) when there is a selection.
    template <typename Command, typename... Args> void pushRangeCommand(bool needsSelection, Args... args);
    // A style toggle (has reads it per character, bit its flag in field of the panel's record).
    template <typename Command>
    void pushToggleCommand(bool (IParagraph::*has)(int), int TextProperty::*field, int bit);
    // Shows the format at formatIndex on the panel, while this cell holds it.
    void showFormat();
    // Before a selection is removed by a key: its format, for the letters typed where it was.
    void keepRemovedFormat();
    // The caret is where a removed selection was, no caret move since.
    bool atRemovedSelection() const
    {
        return m_removedAt >= 0 && !hasSelection() && currentCaretIndex() == m_removedAt;
    }
    // Whether the application menu's command is meant for this cell.
    bool menuReachesMe() const;
    bool copySelection();
    void pushCommand(QUndoCommand *command);

    IParagraph *m_paragraph = nullptr;
    PageItem *m_pageItem = nullptr;
    double m_width = 0.0;
    double m_height = 0.0;
    QTimer m_caretTimer;
    bool m_caretVisible = false;
    bool m_pressed = false;
    QPointF m_pressPos;
    QPointF m_dragPos;
    int m_anchor = -1;
    int m_moving = -1;
    // The caret that the last typing here was to leave behind its text; -1 once the user moved the caret.
    int m_typedEnd = -1;
    // Where a selection removed by Backspace or Delete was, and its format, which the next letters typed there take;
    // -1 once the user moved the caret or typed.
    int m_removedAt = -1;
    TextProperty m_removedFormat;
    QPointF m_caretTop;
    QPointF m_caretBottom;
    QList<QRectF> m_selectBoxes;
    QRectF m_contentRect;
    QRectF m_rotateRect;
    QMap<int, QRectF> m_handles;
    QList<QRectF> m_moveStrips;
    int m_activeHandle = NoHandle;
    bool m_moveCheck = false;
    bool m_editCheck = false;
    bool m_insertMode = false;
    QPointer<QTextEdit> m_input;
};

Q_DECLARE_METATYPE(PDSDK_FloatBox)
