#include "annotation/textboxitem.h"

#include "annotation/annotmodemanager.h"
#include "annotation/annotundocommands.h"
#include "annotation/textboxcommands.h"
#include "annotation/textstylewidget.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "app/undocommand.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfbase.h"
#include "document/pdfdocument.h"
#include "view/documentview.h"
#include "view/pageitem.h"
#include "widgets/iconsizeproxystyle.h"
#include "widgets/texteditmenu.h"

#include <pdfengine/fontmapper.h>
#include <pdfengine/iannot.h>
#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pdfengine/iparagraph.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDebug>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMutexLocker>
#include <QPainter>
#include <QPolygonF>
#include <QStyleFactory>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double kMinSide = 40.0;

EngineMutex &engineMutex()
{
    return Singleton<Framework>::instance()->engineMutex;
}

QStyle *menuStyle()
{
    // A base of its own: a proxy style owns its base, and the application's style is not ours to give.
    static IconSizeProxyStyle *style = new IconSizeProxyStyle(QStyleFactory::create(QApplication::style()->name()), 20);
    return style;
}

bool printable(const QString &text)
{
    return ToolUtil::isWritableText(text, true);
}

} // namespace

TextBoxItem::TextBoxItem(PageItem *page) : AnnotBoxItem(page)
{
    m_styleWidget = new TextStyleWidget(nullptr);
    setFlag(ItemAcceptsInputMethod, true);
    setTransformOriginPoint(boundingRect().center());
    m_proxy = new QGraphicsProxyWidget(this);
    m_proxy->setWidget(m_styleWidget);
    // The panel's controls take the keyboard themselves, and only the one pressed moves the focus: the scene would
    // hand it to the panel before the press, when the box cannot yet tell that its panel is being used.
    m_proxy->setFlag(ItemStopsFocusHandling, true);
    m_blink.setInterval(500);
    connect(&m_blink, &QTimer::timeout, this, &TextBoxItem::onUpdateCaret);
    connect(this, &TextBoxItem::caretMoved, this, &TextBoxItem::onCaretMoved);
    if (QSharedPointer<SignalCenter> hub = page ? page->signalCenter() : nullptr) {
        connect(hub.data(), &SignalCenter::scaleChanged, this, &TextBoxItem::onScaleChanged);
        connect(hub.data(), &SignalCenter::ScrollBarValueChanged, this, &TextBoxItem::onScrollBarValueChanged);
        connect(hub.data(), &SignalCenter::focusOut, this, &TextBoxItem::onFocusOutSignal);
        connect(hub.data(), &SignalCenter::commentAdd, this, &TextBoxItem::onCommentAdd);
    }
    if (QGraphicsScene *owner = scene())
        connect(owner, &QGraphicsScene::focusItemChanged, this, &TextBoxItem::onSceneFocusChanged);
    connect(m_styleWidget, &TextStyleWidget::toBorderWidthChanged, this, &TextBoxItem::onBorderWidthChanged);
    connect(m_styleWidget, &TextStyleWidget::toBorderStyleChanged, this, &TextBoxItem::onBorderStyleChanged);
    connect(m_styleWidget, &TextStyleWidget::toBorderColorChanged, this, &TextBoxItem::onBorderColorChanged);
    connect(m_styleWidget, &TextStyleWidget::toBackColorChanged, this, &TextBoxItem::onBackColorChanged);
    connect(m_styleWidget, &TextStyleWidget::toOpacityChanged, this, &TextBoxItem::onOpacityChanged);
    // The format buttons work on whatever caret or selection the box has, as its keys do: a box of another program
    // gets its first double click as the press that made the item and a plain press, and never enters edit mode
    // through its own handler.
    connectSignalCenter(true);
}

TextBoxItem::~TextBoxItem()
{
    // The proxy owns the panel.
    delete m_proxy;
}

QSharedPointer<vyx::AnnotData> TextBoxItem::getAnnotData()
{
    return m_record;
}

void TextBoxItem::setAnnotData(QSharedPointer<vyx::AnnotData> data)
{
    m_record = data.dynamicCast<vyx::AnnotTextBoxData>();
    if (!m_record) {
        qWarning() << "TextBox Annot type is error!";
        return;
    }
    m_styleWidget->setStyleProperty(m_record);
    setBBoxSize(m_record->rect.size());
    setBBoxPos(m_record->rect.topLeft());
    if (!m_record->handle)
        saveAnnot();
    if (!m_record->handle) {
        // Creation refused or failed: there is no paragraph to ask.
        qWarning() << "text box has no annotation in the document";
        return;
    }
    int caret = -1;
    {
        QMutexLocker locker(&engineMutex());
        if (IParagraph *paragraph = paragraphHandle())
            caret = paragraph->getCaret();
    }
    m_caretLine = getCaretPos(caret);
    updatePosSize();
    m_styleWidget->setProperty(getCaretProperty(0));
}

IAnnotation *TextBoxItem::annotHandle() const
{
    if (!m_record || !m_record->handle)
        return nullptr;
    DocumentView *view = pageItem() ? pageItem()->getDocumentView() : nullptr;
    QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
    IPage *page = controller ? controller->getPageHandle(m_record->pageIndex) : m_record->page;
    IAnnotList *list = page ? page->getAnnotList() : nullptr;
    return list ? list->find(m_record->handle) : nullptr;
}

IParagraph *TextBoxItem::paragraphHandle() const
{
    IAnnotation *annot = annotHandle();
    return annot ? annot->getParagraph() : nullptr;
}

void TextBoxItem::range(int *lower, int *upper) const
{
    if (m_caretStart >= 0 && m_caretEnd >= 0) {
        *lower = qMin(m_caretStart, m_caretEnd);
        *upper = qMax(m_caretStart, m_caretEnd);
    } else {
        *lower = *upper = m_caretStart >= 0 ? m_caretStart : m_caretEnd;
    }
}

int TextBoxItem::hitIndex(const QPointF &pos)
{
    QMutexLocker locker(&engineMutex());
    IParagraph *paragraph = paragraphHandle();
    if (!paragraph || !pageItem())
        return -1;
    PDSDK_FloatPoint point;
    const QPointF onPage = mapToParent(pos);
    point.x = float(onPage.x());
    point.y = float(onPage.y());
    PDFBase::transformPoint(m_record->page, point, true, pageItem()->boundingRect());
    // The paragraph's box ends at its last line while the annotation's reaches further: a point off the text goes
    // to the nearest point of the text's box, else the caret would be none and the typed format empty. The box's
    // corners are on the page, turned as the page and the annotation are.
    PDSDK_FloatBox box;
    if (paragraph->getBox(&box)) {
        const QPointF origin(box.points[0].x, box.points[0].y);
        const QPointF across = QPointF(box.points[1].x, box.points[1].y) - origin;
        const QPointF up = QPointF(box.points[3].x, box.points[3].y) - origin;
        const QPointF offset = QPointF(point.x, point.y) - origin;
        const auto share = [&offset](const QPointF &side) {
            const double length = QPointF::dotProduct(side, side);
            return length > 0 ? std::clamp(QPointF::dotProduct(offset, side) / length, 0.0, 1.0) : 0.0;
        };
        const QPointF inside = origin + across * share(across) + up * share(up);
        point.x = float(inside.x());
        point.y = float(inside.y());
    }
    return paragraph->hitTest(point);
}

QLineF TextBoxItem::getCaretPos(int index)
{
    QMutexLocker locker(&engineMutex());
    IParagraph *paragraph = paragraphHandle();
    if (!paragraph || !pageItem())
        return QLineF();
    PDSDK_FloatPoint top;
    PDSDK_FloatPoint bottom;
    if (!paragraph->getCaretPoints(index < 0 ? 0 : index, &top, &bottom))
        return QLineF();
    if (index < 0)
        top.y = bottom.y + m_styleWidget->getProperty().fontSize;
    const QRectF pageRect = pageItem()->boundingRect();
    PDFBase::transformPoint(m_record->page, top, false, pageRect);
    PDFBase::transformPoint(m_record->page, bottom, false, pageRect);
    return QLineF(mapFromParent(QPointF(top.x, top.y)), mapFromParent(QPointF(bottom.x, bottom.y)));
}

QList<QRectF> TextBoxItem::getSelectBoxRects()
{
    QList<QRectF> rects;
    if (m_caretStart < 0 || m_caretEnd < 0)
        return rects;
    int lower = 0;
    int upper = 0;
    range(&lower, &upper);
    QMutexLocker locker(&engineMutex());
    IParagraph *paragraph = paragraphHandle();
    if (!paragraph || !pageItem())
        return rects;
    const QRectF pageRect = pageItem()->boundingRect();
    const int count = paragraph->selectionBoxCount(lower, upper);
    for (int i = 0; i < count; ++i) {
        PDSDK_FloatBox box;
        if (!paragraph->selectionBox(i, &box))
            continue;
        QPolygonF polygon;
        for (PDSDK_FloatPoint &point : box.points) {
            PDFBase::transformPoint(m_record->page, point, false, pageRect);
            polygon << mapFromParent(QPointF(point.x, point.y));
        }
        rects << polygon.boundingRect();
    }
    return rects;
}

void TextBoxItem::updateCaretIndex(int start, int end)
{
    // A step undone or redone while the box is not being edited leaves it without a caret: a selection kept from
    // it would be painted on the selected box and taken by the next edit.
    m_caretStart = m_editMode ? start : -1;
    m_caretEnd = m_editMode ? end : -1;
    emit caretMoved();
    m_selectRects = getSelectBoxRects();
    update();
}

int TextBoxItem::getCurrentCaret()
{
    IParagraph *paragraph = paragraphHandle();
    return paragraph ? paragraph->getCaret() : -1;
}

void TextBoxItem::getCurrentCaretRange(int *first, int *last)
{
    *first = *last = -1;
    if (IParagraph *paragraph = paragraphHandle())
        paragraph->getCaretRange(first, last);
}

std::optional<QRectF> TextBoxItem::annotRect() const
{
    QMutexLocker locker(&engineMutex());
    IAnnotation *annot = annotHandle();
    if (!annot || !pageItem())
        return std::nullopt;
    return PDFBase::transformBoxToApp(m_record->page, annot->getRect(), pageItem()->boundingRect());
}

void TextBoxItem::updatePosSize()
{
    const std::optional<QRectF> rect = annotRect();
    if (!rect)
        return;
    const QSizeF box = annotBBoxSize();
    setBBoxSize(qMax(rect->width(), box.width()), qMax(rect->height(), box.height()));
    setBBoxPos(rect->topLeft());
    qDebug() << "updatePosSize:" << rect->topLeft();
}

void TextBoxItem::onCommentAdd(QSharedPointer<vyx::AnnotData> annot)
{
    // A move or resize undone or redone puts the annotation elsewhere, and the box goes with it: to the annotation's
    // own rectangle, as the record's does not grow with the text.
    if (!annot || !m_record || annot->handle != m_record->handle)
        return;
    if (!followAnnotRect())
        return;
    if (hasSelection())
        m_selectRects = getSelectBoxRects();
    emit caretMoved();
    update();
}

bool TextBoxItem::followAnnotRect()
{
    const std::optional<QRectF> rect = annotRect();
    if (!rect || !m_record)
        return false;
    const QRectF box(BBoxPos(), annotBBoxSize());
    // The page's transform leaves float noise: no change of its own.
    const auto near = [](double a, double b) { return std::fabs(a - b) < 0.01; };
    if (near(rect->x(), box.x()) && near(rect->y(), box.y()) && near(rect->width(), box.width()) &&
        near(rect->height(), box.height()))
        return false;
    m_record->rect = *rect;
    setBBoxSize(rect->size());
    setBBoxPos(rect->topLeft());
    return true;
}

bool TextBoxItem::UpdateAnnotAppearance()
{
    IAnnotation *annot = annotHandle();
    if (!annot)
        return false;
    annot->generateAppearance();
    return annot->updateFromParagraph();
}

void TextBoxItem::setEditMode(const QPointF &pos, bool enter)
{
    m_caretStart = hitIndex(pos);
    m_caretEnd = -1;
    if (enter) {
        m_caretVisible = true;
        m_blink.start();
        m_moving = false;
        m_editMode = true;
        emit caretMoved();
    }
    update();
}

void TextBoxItem::enterEditMode(const QPointF &pos)
{
    // The press before it has asked for the permission already.
    if (commentAllowed(false))
        setEditMode(pos, true);
}

void TextBoxItem::moveCaret(int direction)
{
    int next = -1;
    {
        QMutexLocker locker(&engineMutex());
        if (IParagraph *paragraph = paragraphHandle())
            next = paragraph->moveCaret(caretIndex(), direction);
    }
    m_caretEnd = next;
    emit caretMoved();
}

void TextBoxItem::selectAllText()
{
    int count = 0;
    {
        QMutexLocker locker(&engineMutex());
        if (IParagraph *paragraph = paragraphHandle())
            count = paragraph->charCount();
    }
    m_caretStart = 0;
    m_caretEnd = count - 1;
    emit caretMoved();
}

bool TextBoxItem::commentAllowed(bool prompt) const
{
    DocumentView *view = pageItem() ? pageItem()->getDocumentView() : nullptr;
    QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
    if (!controller)
        return false;
    return prompt ? controller->checkPermissionWidthUI(PermissionKind::Comment, QString())
                  : controller->checkPermission(PermissionKind::Comment, QString());
}

bool TextBoxItem::copyAllowed() const
{
    DocumentView *view = pageItem() ? pageItem()->getDocumentView() : nullptr;
    QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
    return controller && controller->checkPermissionWidthUI(PermissionKind::CopyText, QString());
}

void TextBoxItem::copyText()
{
    if (!hasSelection() || !copyAllowed())
        return;
    int lower = 0;
    int upper = 0;
    range(&lower, &upper);
    std::u32string text;
    {
        QMutexLocker locker(&engineMutex());
        if (IParagraph *paragraph = paragraphHandle())
            text = paragraph->getText(lower, upper);
    }
    QGuiApplication::clipboard()->setText(QString::fromUcs4(text.data(), qsizetype(text.size())),
                                          QClipboard::Clipboard);
}

void TextBoxItem::cutText()
{
    // Nothing selected is nothing to cut: the removal would take a character that never reached the clipboard.
    if (!hasSelection() || !copyAllowed())
        return;
    copyText();
    removeSelection();
}

void TextBoxItem::pasteText()
{
    pasteText(0);
}

void TextBoxItem::pasteText(int)
{
    // The clipboard first: an empty one leaves the selection alone.
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    if (text.isEmpty())
        return;
    removeSelection();
    push(new TextBox::TextInsertCommand(caretIndex(), text, m_styleWidget->getProperty(), this));
}

void TextBoxItem::push(UndoCommand *command)
{
    QSharedPointer<QUndoStack> stack = undoStack();
    if (!stack) {
        delete command;
        return;
    }
    stack->push(command);
}

void TextBoxItem::removeSelection()
{
    if (!hasSelection())
        return;
    int lower = 0;
    int upper = 0;
    range(&lower, &upper);
    push(new TextBox::TextRemoveCommand(lower, upper, this));
}

void TextBoxItem::insertTyped(const QString &text, const TextProperty &property)
{
    removeSelection();
    push(new TextBox::TextInsertCommand(caretIndex(), text, property, this));
}

void TextBoxItem::onUpdateCaret()
{
    m_caretVisible = !m_caretVisible;
    update(caretRect());
}

QRectF TextBoxItem::caretRect() const
{
    const QRectF line = QRectF(m_caretLine.p1(), m_caretLine.p2()).normalized();
    return QRectF(m_caretLine.p1() - QPointF(1, 1), QSizeF(line.width() + 2, line.height() + 2)).normalized();
}

void TextBoxItem::onCaretMoved()
{
    const int index = caretIndex();
    if (index < 0)
        return;
    const QRectF old = caretRect();
    m_caretLine = getCaretPos(index);
    update(old);
    update(caretRect());
    updateStyleWidget();
}

void TextBoxItem::onScaleChanged(const double &)
{
    m_selectRects.clear();
}

void TextBoxItem::onScrollBarValueChanged()
{
    updateStyleWidget();
}

void TextBoxItem::onFocusOutSignal()
{
    if (!isSelected())
        return;
    hide();
    QFocusEvent event(QEvent::FocusOut, Qt::OtherFocusReason);
    focusOutEvent(&event);
}

bool TextBoxItem::inPanel(const QGraphicsItem *item) const
{
    return item && (item == m_proxy || m_proxy->isAncestorOf(item));
}

void TextBoxItem::onSceneFocusChanged(QGraphicsItem *now, QGraphicsItem *before, Qt::FocusReason reason)
{
    // The panel giving the focus back to the box, or to a list or menu of its own, is still work on the box.
    if (!inPanel(before) || reason == Qt::PopupFocusReason || now == this || inPanel(now))
        return;
    leaveBox();
}

void TextBoxItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // A right click in the selected text keeps the selection for the menu that follows.
    QList<QRectF> kept;
    if (m_editMode && event->button() == Qt::RightButton && hasSelection()) {
        kept = getSelectBoxRects();
        if (std::none_of(kept.cbegin(), kept.cend(), [event](const QRectF &r) { return r.contains(event->pos()); }))
            kept.clear();
    }
    m_selectRects = kept;
    // Moving, resizing and editing all start here.
    if (!commentAllowed(true)) {
        event->accept();
        return;
    }
    if (!kept.isEmpty()) {
        update();
        return;
    }
    if (m_editMode) {
        m_caretStart = hitIndex(event->pos());
        m_caretEnd = -1;
        emit caretMoved();
        return;
    }
    AnnotBoxItem::mousePressEvent(event);
    event->accept();
}

void TextBoxItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    if (event->buttons() & Qt::RightButton)
        return;
    if (m_editMode) {
        m_caretEnd = hitIndex(event->pos());
        emit caretMoved();
        m_selectRects = getSelectBoxRects();
    } else {
        m_moving = true;
        AnnotBoxItem::mouseMoveEvent(event);
    }
    update();
}

void TextBoxItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    AnnotBoxItem::mouseReleaseEvent(event);
    event->accept();
    if (PageItem *page = pageItem()) {
        if (DocumentView *view = page->getDocumentView()) {
            QMouseEvent forwarded(QEvent::MouseButtonRelease, page->childItemPosToViewPos(this, event->pos()),
                                  view->viewport()->mapToGlobal(page->childItemPosToViewPos(this, event->pos())),
                                  event->button(), event->buttons(), event->modifiers(),
                                  QPointingDevice::primaryPointingDevice());
            view->mouseReleaseChildInside(this, false, page, &forwarded);
        }
    }
    if (event->button() == Qt::RightButton)
        return;
    if (m_record) {
        const QSizeF size = annotBBoxSize();
        const QPointF pos = BBoxPos();
        if (!qFuzzyCompare(size.width(), m_record->rect.width()) ||
            !qFuzzyCompare(size.height(), m_record->rect.height()) || !qFuzzyCompare(pos.x(), m_record->rect.x()) ||
            !qFuzzyCompare(pos.y(), m_record->rect.y())) {
            m_record->rect = QRectF(pos, size);
            changeAnnotSize(false);
        }
    }
    m_moving = false;
    update();
    if (m_editMode)
        updateStyleWidget();
}

void TextBoxItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // Asked once: the base handler passes the click on as a press, which would ask again.
    if (event->button() != Qt::RightButton && !commentAllowed(true)) {
        event->accept();
        return;
    }
    QGraphicsItem::mouseDoubleClickEvent(event);
    event->accept();
    if (event->button() == Qt::RightButton)
        return;
    setEditMode(event->pos(), true);
}

void TextBoxItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    AnnotBoxItem::contextMenuEvent(event);
    if (!m_editMode && !m_moving)
        return;
    event->accept();
    QSharedPointer<QMenu> menu(new QMenu(), &QObject::deleteLater);
    menu->setStyle(menuStyle());
    const bool selected = !m_selectRects.isEmpty();
    const TextEditMenuActions entries = addTextEditActions(menu.data());
    connect(entries.cut, &QAction::triggered, this, [this] { cutText(); });
    entries.cut->setEnabled(selected);
    connect(entries.copy, &QAction::triggered, this, [this] { copyText(); });
    entries.copy->setEnabled(selected);
    connect(entries.paste, &QAction::triggered, this, [this] { pasteText(); });
    entries.paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    connect(entries.remove, &QAction::triggered, this, [this] { removeSelection(); });
    entries.remove->setEnabled(selected);
    connect(entries.selectAll, &QAction::triggered, this, [this] {
        selectAllText();
        m_selectRects = getSelectBoxRects();
        update();
    });
    menu->exec(QCursor::pos());
}

void TextBoxItem::keyPressEvent(QKeyEvent *event)
{
    QGraphicsTextItem::keyPressEvent(event);
    event->accept();
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!m_editMode) {
        // Only selected, the box is an object on the page: Delete removes it, and its text has no caret to type at.
        // The other keys are the view's (End goes to the last page).
        if (key != Qt::Key_Delete) {
            event->ignore();
            return;
        }
        if (QSharedPointer<AnnotModeManager> mode = annotMode()) {
            // Deleting the annotation deletes this item: not from inside its own key handling.
            QWeakPointer<AnnotModeManager> weak = mode;
            QSharedPointer<vyx::AnnotData> record = m_record;
            QTimer::singleShot(0, mode.data(), [weak, record] {
                if (QSharedPointer<AnnotModeManager> target = weak.toStrongRef())
                    target->delAnnot(record);
            });
        }
        return;
    }
    if (key == Qt::Key_Escape) {
        // Escape ends the typing; the box stays selected, an object on the page, and the view sees the key too.
        endTyping();
        emit caretMoved();
        update();
        event->ignore();
        return;
    }
    int lower = -1;
    int upper = -1;
    range(&lower, &upper);
    const auto shiftMove = [this](int direction) {
        moveCaret(direction);
        m_selectRects = getSelectBoxRects();
        update();
    };
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        removeSelection();
        push(new TextBox::TextInsertReturnCommand(caretIndex(), this));
        return;
    case Qt::Key_Delete:
        push(new TextBox::TextRemoveCommand(lower, upper, this));
        return;
    case Qt::Key_Backspace:
        if (hasSelection())
            removeSelection();
        else
            push(new TextBox::TextBackspaceCommand(caretIndex(), this));
        return;
    default:
        break;
    }
    const int directions[4] = {-1, -2, 1, 2}; // Left, Up, Right, Down
    const bool lineKey = key == Qt::Key_Home || key == Qt::Key_End;
    if ((key >= Qt::Key_Left && key <= Qt::Key_Down) || (lineKey && (mods & ~Qt::ShiftModifier) == 0)) {
        const int direction = lineKey ? (key == Qt::Key_Home ? -3 : 3) : directions[key - Qt::Key_Left];
        if (mods == Qt::ShiftModifier) {
            shiftMove(direction);
            return;
        }
        int next = -1;
        {
            QMutexLocker locker(&engineMutex());
            if (IParagraph *paragraph = paragraphHandle())
                next = paragraph->moveCaret(caretIndex(), direction);
        }
        m_caretStart = m_caretEnd = next;
        m_selectRects.clear();
        emit caretMoved();
        update();
        return;
    }
    // The box claims the history keys from the window's shortcuts, which are not there at all in full screen. The
    // step may take this item away: nothing of it is touched afterwards.
    if (stepByUndoKey(event, undoStack().data()))
        return;
    if (mods == Qt::ControlModifier && key == Qt::Key_A) {
        selectAllText();
        m_selectRects = getSelectBoxRects();
        update();
        return;
    }
    if (mods & Qt::ControlModifier) {
        if (key == Qt::Key_C) {
            copyText();
            return;
        }
        if (key == Qt::Key_V) {
            pasteText();
            return;
        }
        if (key == Qt::Key_X) {
            cutText();
            return;
        }
    }
    if (typesText(event)) {
        insertTyped(event->text(), m_styleWidget->getProperty());
        return;
    }
    // Any other chord is the window's: the page view takes it on (Ctrl+S saves there when no shortcut did).
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        event->ignore();
}

bool TextBoxItem::sceneEvent(QEvent *event)
{
    // The window's keys (Home and End go to the first and last page) must not take the keys the text is edited with.
    if (event->type() == QEvent::ShortcutOverride && m_editMode && editsWith(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return AnnotBoxItem::sceneEvent(event);
}

bool TextBoxItem::editsWith(const QKeyEvent *event)
{
    if (undoKeyStep(event) != 0)
        return true;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_End:
        // With Ctrl they would turn the page under the text being typed.
        return mods == 0 || mods == Qt::ControlModifier;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return mods == 0;
    default:
        return typesText(event);
    }
}

bool TextBoxItem::typesText(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier | Qt::GroupSwitchModifier);
    // AltGr arrives as Control+Alt, or under X11 as the group switch: its text is typed. Control characters
    // (Escape, shortcuts' codes) are no text.
    return (mods == 0 || mods == (Qt::ControlModifier | Qt::AltModifier)) && printable(event->text());
}

void TextBoxItem::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_editMode && !event->commitString().isEmpty())
        insertTyped(event->commitString(), m_styleWidget->getProperty());
    QGraphicsTextItem::inputMethodEvent(event);
    event->accept();
}

void TextBoxItem::focusInEvent(QFocusEvent *event)
{
    AnnotBoxItem::focusInEvent(event);
    if (m_editMode && !m_blink.isActive()) {
        m_caretVisible = true;
        m_blink.start();
        update(caretRect());
    }
}

void TextBoxItem::focusOutEvent(QFocusEvent *event)
{
    AnnotBoxItem::focusOutEvent(event);
    // A press in the box's own panel holds the mouse while its control takes the focus; a menu or a list opened
    // over the box gives the focus back when it closes. The box stays as it is, without its caret meanwhile.
    QGraphicsItem *grabber = scene() ? scene()->mouseGrabberItem() : nullptr;
    if (inPanel(grabber) || event->reason() == Qt::PopupFocusReason) {
        m_blink.stop();
        m_caretVisible = false;
        update(caretRect());
        return;
    }
    leaveBox();
}

void TextBoxItem::leaveBox()
{
    if (!hasFocus())
        hide();
    setSelected(false);
    m_moving = false;
    endTyping();
}

void TextBoxItem::endTyping()
{
    m_editMode = false;
    m_selectRects.clear();
    m_caretVisible = false;
    m_caretStart = m_caretEnd = -1;
    m_blink.stop();
}

void TextBoxItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsTextItem::hoverEnterEvent(event);
}

void TextBoxItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    update();
    AnnotBoxItem::hoverMoveEvent(event);
    setCursor(m_editMode ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void TextBoxItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsTextItem::hoverLeaveEvent(event);
}

QVariant TextBoxItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Shown again, the scene gives the focus back to what had it inside the box: when that was a control of the
    // panel, the keys would go on to a field the user no longer looks at.
    if (change == ItemVisibleHasChanged && value.toBool() && scene() && inPanel(scene()->focusItem()))
        setFocus(Qt::OtherFocusReason);
    return QGraphicsItem::itemChange(change, value);
}

void TextBoxItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_Multiply);
    for (const QRectF &rect : std::as_const(m_selectRects))
        painter->fillRect(rect, QColor(QStringLiteral("#B8D6FF")));
    if (m_caretVisible) {
        painter->setPen(QColor(0x17, 0x17, 0x17));
        painter->drawLine(QLineF(QPointF(int(m_caretLine.x1()), int(m_caretLine.y1())),
                                 QPointF(int(m_caretLine.x2()), int(m_caretLine.y2()))));
    }
    painter->restore();
    if (!m_editMode)
        AnnotBoxItem::paint(painter, option, widget);
}

void TextBoxItem::checkMiniSize(QSizeF &size, QPointF &pos)
{
    if (size.width() < kMinSide) {
        size.setWidth(kMinSide);
        pos.setX(this->pos().x());
    }
    if (size.height() < kMinSide) {
        size.setHeight(kMinSide);
        pos.setY(this->pos().y());
    }
}

void TextBoxItem::AnnotBoxResizeEvent(const QPointF &, const QSizeF &size)
{
    if (m_proxy)
        m_proxy->setPos(0, size.height() + margin() + margin() / 3.0 + 5);
}
