#pragma once

#include "annotation/annotboxitem.h"
#include "annotrecord/textproperty.h"

#include <QLineF>
#include <QList>
#include <QRectF>
#include <QTimer>

#include <functional>
#include <optional>

class IAnnotation;
class IParagraph;
class IParaUndoItem;
class QGraphicsProxyWidget;
class TextStyleWidget;
class UndoCommand;

// The item laid over a text-box annotation while the user works on it. Selected it moves and resizes the box;
// after a double click it is in edit mode with a blinking caret and a selection, and takes keys, input-method
// text and the clipboard. The text lives in the engine annotation's paragraph, never here: every change is a
// TextBox:: command on the document's undo stack, and the item keeps only the caret, the selection and its
// geometry. Its style panel hangs just below the box. GUI thread only.
//
// The item's own reads of the paragraph take the engine lock; the primitives (insertText .. setAlign) do not, since
// the commands call them with the lock held.
class TextBoxItem : public AnnotBoxItem
{
    Q_OBJECT

public:
    explicit TextBoxItem(PageItem *page);
    ~TextBoxItem() override;

    QSharedPointer<vyx::AnnotData> getAnnotData() override;
    void setAnnotData(QSharedPointer<vyx::AnnotData> data) override;

    // The annotation's paragraph; null without a record, a handle or the annotation on its page. Under the lock.
    IParagraph *paragraphHandle() const;
    // The record's annotation on its page; null when it is gone. Under the lock.
    IAnnotation *annotHandle() const;

    void setEditMode(const QPointF &pos, bool enter);
    bool isEditMode() const { return m_editMode; }
    // The double click that reached the item only as a press: edit mode with the caret at pos, in item
    // coordinates, when comments are allowed.
    void enterEditMode(const QPointF &pos);
    QLineF getCaretPos(int index);
    QList<QRectF> getSelectBoxRects();
    void moveCaret(int direction);
    void selectAllText();
    void copyText();
    void cutText();
    void pasteText();
    void pasteText(int);
    // Sets the caret (end -1: no selection), then announces it and recomputes the selection rectangles. Not under
    // the lock.
    void updateCaretIndex(int start, int end);
    // The engine's caret and range after the last edit. Under the lock.
    int getCurrentCaret();
    void getCurrentCaretRange(int *first, int *last);
    void updatePosSize();
    // Puts the box and the record's rectangle on the annotation's rectangle when the engine has changed that (a
    // format that wraps the text onto more lines grows it); true when the box moved or resized. Takes the lock.
    bool followAnnotRect();
    // Rebuilds the annotation from its paragraph; false without a record, a handle or the annotation. Under the lock.
    bool UpdateAnnotAppearance();

    int caretStart() const { return m_caretStart; }
    int caretEnd() const { return m_caretEnd; }
    // The caret index: the moving end when set, else the anchor; -1 without a caret.
    int caretIndex() const { return m_caretEnd >= 0 ? m_caretEnd : m_caretStart; }
    bool hasSelection() const { return m_caretStart >= 0 && m_caretEnd >= 0 && m_caretStart != m_caretEnd; }
    // The range commands take: the selection's bounds, or the caret twice, or -1 twice.
    void range(int *lower, int *upper) const;
    QLineF caretLine() const { return m_caretLine; }
    QList<QRectF> selectionRects() const { return m_selectRects; }
    TextStyleWidget *styleWidget() const { return m_styleWidget; }
    QGraphicsProxyWidget *styleProxy() const { return m_proxy; }

    // The format of the character at index; an empty record for a bad index. Takes the lock.
    TextProperty getCaretProperty(int index);
    void updateStyleWidget();
    void connectSignalCenter(bool connect);

    // Primitives of the commands: each changes the paragraph, recording into undo. Called under the lock.
    void insertText(int index, const QString &text, const TextProperty &property, IParaUndoItem *undo);
    void deleteText(int start, int end, IParaUndoItem *undo);
    void insertEnter(int index, IParaUndoItem *undo);
    void backspace(int index, IParaUndoItem *undo);
    // True when the annotation's rectangle changed with the text: the caller then gives the item its record again
    // once the lock is released (the record's rectangle is already updated).
    bool setFontSize(int start, int end, float size, IParaUndoItem *undo);
    void SetFontByIndex(int start, int end, int fontIndex, IParaUndoItem *undo);
    void setFontColor(int start, int end, unsigned int color, IParaUndoItem *undo);
    void setBold(int start, int end, IParaUndoItem *undo);
    void setItalic(int start, int end, IParaUndoItem *undo);
    void setUnderline(int start, int end, IParaUndoItem *undo);
    void setStrikeout(int start, int end, IParaUndoItem *undo);
    void setSuperScript(int start, int end, IParaUndoItem *undo);
    void setSubScript(int start, int end, IParaUndoItem *undo);
    void setNoScript(int start, int end, IParaUndoItem *undo);
    void setAlign(int index, int alignment, IParaUndoItem *undo);

Q_SIGNALS:
    void caretMoved();

public Q_SLOTS:
    void onUpdateCaret();
    void onCaretMoved();
    void onScaleChanged(const double &scale);
    void onScrollBarValueChanged();
    void onCommentAdd(QSharedPointer<vyx::AnnotData> annot);

    void onEditFontSizeChange();
    void onEditFontChange();
    void onEditColorChange();
    void onEditTextBoldChange();
    void onEditTextItalicChange();
    void onEditTextUnderlineChange();
    void onEditTextStrikeoutChange();
    void onEditTextSuperScriptChange();
    void onEditTextSubScriptChange();
    void onEditTextAlignChange();

    void onBorderWidthChanged();
    void onBorderStyleChanged();
    void onBorderColorChanged();
    void onBackColorChanged();
    void onOpacityChanged();

protected:
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool sceneEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void checkMiniSize(QSizeF &size, QPointF &pos) override;
    void AnnotBoxResizeEvent(const QPointF &pos, const QSizeF &size) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    // The annotation's rectangle in page-item coordinates; none without the annotation. Takes the lock.
    std::optional<QRectF> annotRect() const;
    // The caret index at a point in item coordinates, the nearest one off the text; negative without the paragraph.
    // Takes the lock.
    int hitIndex(const QPointF &pos);
    QRectF caretRect() const;
    // Pushes a command built by the caller; nothing without a stack.
    void push(UndoCommand *command);
    void removeSelection();
    void insertTyped(const QString &text, const TextProperty &property);
    // Pushes the command make builds for the selection, or with nothing selected for the whole text.
    void pushBoxFormat(const std::function<UndoCommand *(int lower, int upper)> &make);
    // Whether the key is one the box edits its text with, which no shortcut of the window may take meanwhile.
    static bool editsWith(const QKeyEvent *event);
    // Whether the key writes its text into the box.
    static bool typesText(const QKeyEvent *event);
    bool commentAllowed(bool prompt) const;
    bool copyAllowed() const;
    void onFocusOutSignal();
    // Whether item is the style panel or one of its lists and menus.
    bool inPanel(const QGraphicsItem *item) const;
    void onSceneFocusChanged(QGraphicsItem *now, QGraphicsItem *before, Qt::FocusReason reason);
    // The end of work on the box, when the focus has gone elsewhere: hidden, deselected, out of edit mode.
    void leaveBox();
    // Out of edit mode: no caret, no selection.
    void endTyping();

    QSharedPointer<vyx::AnnotTextBoxData> m_record;
    QTimer m_blink;
    bool m_caretVisible = false;
    int m_caretStart = -1;
    int m_caretEnd = -1;
    QLineF m_caretLine;
    QList<QRectF> m_selectRects;
    bool m_moving = false;
    bool m_editMode = false;
    TextStyleWidget *m_styleWidget = nullptr;
    QGraphicsProxyWidget *m_proxy = nullptr;
};
