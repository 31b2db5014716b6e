/*
 * Builds the note window inside a host window, shows one annotation record in it and turns the
 * user's edits into changes of the document. setAnnotData takes the record, gives it a popup if it
 * has none, fills the labels and text and places the window; after that, typing, colour picks and
 * drags write into that same shared record before a change is passed on. In the other direction,
 * the signal hub reports scrolling, page changes and comment changes, upon which the window moves,
 * or rereads the annotation from the document. Editing depends on the comment permission, asked
 * silently for display and with a prompt when the user acts.
 */
#include "annotation/annotnotewidget.h"

#include "annotation/annotmodemanager.h"
#include "app/framework.h"
#include "app/guiutil.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfbase.h"
#include "view/documentview.h"
#include "view/pageitem.h"
#include "widgets/popupcolormenu.h"
#include "widgets/windowwidthshadow.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The smallest note size, used twice: as the host's minimum while the user resizes it, and in
// setAnnotData to raise a smaller stored popup size.
constexpr int kMinWidth = 200;
constexpr int kMinHeight = 180;

// The swatch rim: the colour darkened by the shade's alpha, opaque.
QColor rimOf(const QColor &color, const QColor &shade)
{
    // With the button's shade of alpha 25, keep is about 0.902, so a channel of 200 becomes 180
    // after int cuts the fraction.
    const double keep = 1.0 - shade.alphaF();
    return QColor(int(color.red() * keep), int(color.green() * keep), int(color.blue() * keep));
}

} // namespace

AnnotNoteBtn::AnnotNoteBtn(QWidget *parent) : QPushButton(parent)
{
    // A flat button has no raised panel of its own around the circle that paintEvent draws.
    setFlat(true);
    m_mark = QPixmap(QStringLiteral("://img/comment/Vector.svg"));
}

// The base class paints first, so the circle and the mark lie on top of whatever the style draws.
void AnnotNoteBtn::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(rimOf(m_secondColor, m_shadeColor));
    painter.setBrush(m_secondColor);
    // The circle is 20 pixels wide and centred: in a 30 by 30 button it starts at 5, which leaves
    // a margin of 5 for the rim's pen.
    painter.drawEllipse(QRect(width() / 2 - 10, height() / 2 - 10, 20, 20));
    if (m_current && !m_mark.isNull())
        painter.drawPixmap((width() - 1) / 2 - m_mark.width() / 2 + 1, (height() - 1) / 2 - m_mark.height() / 2 + 1,
                           m_mark);
}

// ---------------------------------------------------------------------------------------------------------------

AnnotNoteWidget::AnnotNoteWidget(PageItem *page, QWidget *hostParent) : QWidget(nullptr), AnnotBase(page), m_page(page)
{
    init(hostParent);
}

// The record is shared, so clearing its open flag tells its other holders that the note is shut.
// The page is held by a guarded pointer and tested, because the page item may be gone before its
// note.
AnnotNoteWidget::~AnnotNoteWidget()
{
    if (m_record && m_record->popup)
        m_record->popup->open = false;
    if (m_page)
        m_page->removeNote(this);
    if (m_page)
        m_page->annotNoteSubline(false, QPoint(), m_record);
    // Destroyed from outside (its page went): the empty host would stay on the view and take its clicks.
    if (m_host && parentWidget() && parentWidget()->window() == m_host.data())
        m_host->deleteLater();
}

// Wraps this widget in its host, builds the controls and connects them last, so that no handler
// runs while the window is half built. Adding this widget to the host's layout makes it a child of
// the host, and the host deletes itself on close, so the host's life decides this widget's.
void AnnotNoteWidget::init(QWidget *hostParent)
{
    m_host = new WindowWidthShadow(hostParent);
    m_host->setObjectName(QStringLiteral("AnnotNoteBack"));
    GuiUtil::setTranslucentWindow(m_host);
    m_host->setFocusPolicy(Qt::NoFocus);
    m_host->setAttribute(Qt::WA_DeleteOnClose);
    auto *hostLayout = new QHBoxLayout(m_host->centralWidget());
    hostLayout->setSpacing(0);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->addWidget(this);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(16, 2, 16, 16);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("AnnotNoteClose"));
    m_close->setFixedSize(20, 20);
    column->addWidget(m_close, 0, Qt::AlignRight);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("AnnotNoteFrame"));
    auto *frameColumn = new QVBoxLayout(frame);
    frameColumn->setSpacing(0);
    frameColumn->setContentsMargins(12, 12, 12, 12);
    m_name = new QLabel(frame);
    m_name->setObjectName(QStringLiteral("AnnotNoteName"));
    m_name->setFixedHeight(20);
    m_date = new QLabel(frame);
    m_date->setObjectName(QStringLiteral("AnnotNoteDate"));
    m_date->setFixedHeight(18);
    m_text = new QTextEdit(frame);
    m_text->setObjectName(QStringLiteral("AnnotNoteTEdit"));
    // The note is stored as plain text: a paste takes only the text, so the window shows what is saved.
    m_text->setAcceptRichText(false);
    m_text->verticalScrollBar()->setObjectName(QStringLiteral("AnnotTEditVScroll"));
    frameColumn->addWidget(m_name);
    frameColumn->addWidget(m_date);
    frameColumn->addWidget(m_text);
    column->addWidget(frame);

    auto *row = new QHBoxLayout();
    row->setSpacing(18);
    row->setContentsMargins(5, 12, 5, 5);
    m_clean = new QToolButton(this);
    m_clean->setObjectName(QStringLiteral("AnnotNoteClean"));
    m_clean->setFixedSize(24, 24);
    row->addWidget(m_clean);
    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    const char *colors[3] = {"#FFA53D", "#FFE928", "#F76964"};
    for (int i = 0; i < 3; ++i) {
        m_colors[i] = new AnnotNoteBtn(this);
        m_colors[i]->setObjectName(QStringLiteral("AnnotNoteColor%1").arg(i + 1));
        m_colors[i]->setFixedSize(30, 30);
        m_colors[i]->setSecondColor(QColor(QLatin1String(colors[i])));
        // A button starts out as current, so without this the three presets would all carry the
        // mark.
        m_colors[i]->setIsCurrentBtn(false);
        row->addWidget(m_colors[i]);
    }
    m_more = new QPushButton(this);
    m_more->setObjectName(QStringLiteral("AnnotNoteColorMore"));
    m_more->setFixedSize(30, 30);
    m_colorMenu = new PopupColorMenu(m_more);
    m_more->setMenu(m_colorMenu);
    row->addWidget(m_more);
    column->addLayout(row);

    m_host->setShadowEnable(false);
    m_host->dragWidgets = {this};
    // This has to run after the controls are made. The cast drops the layout, which is among the
    // children too. Only direct children are listed: the labels and the text edit belong to the
    // frame and are not added here.
    for (QObject *child : children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            m_host->dragWidgets << widget;
    }
    m_host->resizeable = true;
    m_host->maximizeOnDoubleClick = false;
    WindowWidthShadow::enableMouseTracking(m_host->centralWidget());
    m_host->setMinimumSize(kMinWidth, kMinHeight);
    m_host->resize(280, 246);
    m_host->show();

    if (QSharedPointer<SignalCenter> hub = pageItem() ? pageItem()->signalCenter() : nullptr) {
        connect(hub.data(), &SignalCenter::ScrollBarValueChanged, this, &AnnotNoteWidget::OnScrollBarValueChanged);
        // The window is placed 200 ms after the page change, not at once. Giving this widget as
        // the timer's receiver cancels the call if the note is closed in the meantime.
        connect(hub.data(), &SignalCenter::currentPageChanged, this,
                [this] { QTimer::singleShot(200, this, &AnnotNoteWidget::OnScrollBarValueChanged); });
        connect(hub.data(), &SignalCenter::commentAdd, this, &AnnotNoteWidget::onCommentChanged);
    }
    // Clearing the text with the button also ends up here, so that handler needs no save of its
    // own. Code that only displays a text must block this signal, as showRecord does.
    connect(m_text, &QTextEdit::textChanged, this, [this] { saveAnnotPopup(); });
    connect(m_close, &QToolButton::clicked, this, &AnnotNoteWidget::OnClose);
    connect(m_clean, &QToolButton::clicked, this, [this] {
        if (commentAllowed(true))
            m_text->clear();
    });
    for (AnnotNoteBtn *button : m_colors) {
        connect(button, &QPushButton::clicked, this, [this, button] {
            if (commentAllowed(true))
                applyColor(button->getSecondColor());
        });
    }
    connect(m_colorMenu, &PopupColorMenu::colorChange, this, [this](const QColor &color) {
        if (commentAllowed(true) && color.isValid())
            applyColor(color);
    });
}

// Brings the record up to the text on screen before handing it out. The caller gets the shared
// record itself, not a copy, or null if none was set.
QSharedPointer<vyx::AnnotData> AnnotNoteWidget::getAnnotData()
{
    if (m_record)
        m_record->contents = m_text->toPlainText();
    return m_record;
}

// The popup must exist before OnScrollBarValueChanged is called, since that uses it without a
// test. A null record is stored and nothing else happens; the other handlers then return early or
// skip their work.
void AnnotNoteWidget::setAnnotData(QSharedPointer<vyx::AnnotData> data)
{
    m_record = std::move(data);
    if (!m_record)
        return;
    if (!m_record->popup)
        m_record->popup = QSharedPointer<vyx::AnnotPopup>::create();
    vyx::AnnotPopup &popup = *m_record->popup;
    // The size is rounded to whole pixels and raised to the minimum: 150.4 by 300.6 becomes 200 by
    // 301.
    popup.size = QSizeF(qMax<double>(kMinWidth, std::round(popup.size.width())),
                        qMax<double>(kMinHeight, std::round(popup.size.height())));
    m_host->resize(popup.size.toSize());
    showRecord();
    popup.open = true;
    OnScrollBarValueChanged();
    // A silent check, so opening a note on a protected document shows it read-only without a
    // prompt. enterEvent enables the controls again once the permission is there.
    if (!commentAllowed(false))
        setControlsEnabled(false);
}

// Needs a record; the callers test for it. A name too long for the label's present width is cut
// with an ellipsis on screen only, and the record keeps it whole.
void AnnotNoteWidget::showRecord()
{
    const QFontMetrics metrics(m_name->font());
    m_name->setText(metrics.horizontalAdvance(m_record->author) > m_name->width()
                        ? metrics.elidedText(m_record->author, Qt::ElideRight, m_name->width())
                        : m_record->author);
    m_date->setText(m_record->modifyTime.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    // The window's own typing already shows: setting it again would move the caret to the start.
    if (m_text->toPlainText() != m_record->contents) {
        // Showing the note is no change: nothing may be saved (a protected document would be changed too).
        const QSignalBlocker blocker(m_text);
        m_text->setPlainText(m_record->contents);
        m_text->moveCursor(QTextCursor::End);
    }
    update();
}

// Matches by the annotation's handle and not by record pointer, because several records can
// describe one annotation. A null handle matches nothing.
void AnnotNoteWidget::onCommentChanged(QSharedPointer<vyx::AnnotData> annot)
{
    if (!annot || !m_record || !annot->handle || annot->handle != m_record->handle || !m_page)
        return;
    DocumentView *view = m_page->getDocumentView();
    QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
    if (!controller)
        return;
    // Read from the document: the announced record may be another one (the comment list's, the selection's) whose
    // other fields are older than this window's.
    QSharedPointer<vyx::AnnotData> now;
    {
        // The engine is read under the shared mutex, and the block ends before any widget is
        // touched, so the lock is not held while the window updates.
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        IPage *page = controller->doc() ? controller->getPageHandle(m_record->pageIndex) : nullptr;
        if (page)
            now = PDFBase::AnnotationConvertToApp(m_record->handle, page, m_page->boundingRect(), m_record->pageIndex,
                                                  {});
    }
    // With no document, page or converted record there is nothing newer to show, and the window
    // keeps its present content.
    if (!now)
        return;
    // Only these fields are copied into the shared record; its handle, page and popup place stay
    // as they are. After the user's own typing the text is already equal, so showRecord leaves the
    // caret alone.
    m_record->contents = now->contents;
    m_record->author = now->author;
    m_record->modifyTime = now->modifyTime;
    // A sticker is read without a colour: the one a colour command just wrote is in the announced record, and the
    // comment list and the note line show the record this window shares with them.
    m_record->color = now->color.isValid() ? now->color : annot->color;
    showRecord();
}

// The close button is left out on purpose of use: a note that may not be edited can still be shut.
void AnnotNoteWidget::setControlsEnabled(bool enabled)
{
    for (AnnotNoteBtn *button : m_colors)
        button->setEnabled(enabled);
    m_more->setEnabled(enabled);
    m_text->setEnabled(enabled);
    m_clean->setEnabled(enabled);
}

bool AnnotNoteWidget::commentAllowed(bool prompt) const
{
    DocumentView *view = m_page ? m_page->getDocumentView() : nullptr;
    QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
    if (!controller)
        return false;
    // Asking the engine or the user runs events, in which this window may be closed: a look only reads what is
    // known, and an answer for a window that went is no.
    if (!prompt)
        return controller->hasPermission(PermissionKind::Comment);
    // The guard is read after the prompt returns, since && evaluates left to right. The controller
    // is a local shared pointer and so outlives this window during the prompt. Callers may touch
    // members only after a true answer.
    const QPointer<const AnnotNoteWidget> alive(this);
    return controller->checkPermissionWidthUI(PermissionKind::Comment, QString()) && alive;
}

// The colour goes into the record first, because the record is what carries it to
// changeAnnotColor. The line is then shown again with the changed record.
void AnnotNoteWidget::applyColor(const QColor &color)
{
    if (!m_record)
        return;
    m_record->color = color;
    if (QSharedPointer<AnnotModeManager> mode = annotMode())
        mode->changeAnnotColor(m_record, true);
    showNotaSubline(true);
}

QPoint AnnotNoteWidget::hostViewPos() const
{
    return m_host ? m_host->pos() : QPoint();
}

void AnnotNoteWidget::showNotaSubline(bool show)
{
    if (m_page)
        m_page->annotNoteSubline(show, hostViewPos(), m_record);
}

// A popup position of exactly (0, 0) stands for no place of its own, which makes the following
// call fall back to the page's edge. No change is passed on to the document here.
void AnnotNoteWidget::reset()
{
    if (m_record && m_record->popup) {
        m_record->popup->position = QPointF(0, 0);
    }
    OnScrollBarValueChanged();
}

// Puts the host where the record says, converting from page coordinates on each call, so the note
// follows its page while the view scrolls. It also sets the recorded size again, so a new size
// lasts only once mouseReleaseEvent has stored it.
void AnnotNoteWidget::OnScrollBarValueChanged()
{
    DocumentView *view = m_page ? m_page->getDocumentView() : nullptr;
    if (!m_record || !m_host || !view)
        return;
    const IDocumentView::ViewType type = view->viewType();
    // In these two view types the note is shown only while its page is the current one; in others
    // it moves along with the page.
    if ((type == IDocumentView::SinglePage || type == IDocumentView::TwoPage) &&
        m_page->pageIndex() != view->currentPage()) {
        // The host too: an invisible host would still take the clicks on its area.
        m_host->hide();
        return;
    }
    show();
    m_host->show();
    const vyx::AnnotPopup &popup = *m_record->popup;
    m_host->resize(popup.size.toSize());
    QPointF anchor = popup.position;
    if (popup.position.x() == 0 && popup.position.y() == 0) {
        const QRectF bounds = m_page->boundingRect();
        // The default place is the page's right edge at the height of the annotation's top: for a
        // page from 0 to 595 and a top of 100, the anchor is (595, 100).
        anchor = QPointF(bounds.left() + bounds.width(), m_record->rect.top());
    }
    const QPoint onViewport = view->mapFromScene(m_page->mapToScene(anchor));
    QWidget *host = m_host->parentWidget();
    // The host is a child of another widget than the viewport, whose origin may differ, so the
    // point goes through global coordinates.
    QPoint at = host ? host->mapFromGlobal(view->viewport()->mapToGlobal(onViewport)) : onViewport;
    const int viewWidth = host ? host->width() : view->width();
    // Keeps the right edge in view: at x 900 in a width of 1000, a host 280 wide moves to 720. The
    // other edges are not limited, so the note can scroll out with its page.
    if (at.x() + m_host->width() > viewWidth)
        at.setX(viewWidth - m_host->width());
    m_host->move(at);
}

// Closes the host and not this widget, which would leave the empty host on the view.
void AnnotNoteWidget::OnClose()
{
    if (m_host)
        m_host->close();
}

void AnnotNoteWidget::mousePressEvent(QMouseEvent *event)
{
    // Accepting the event keeps it from the host, so without the permission no drag begins.
    // Nothing of this object is used after a refusal, as the window may have gone during the
    // prompt.
    if (!commentAllowed(true)) {
        event->accept();
        return;
    }
    showNotaSubline(false);
    // On to the host, which starts a drag.
    event->ignore();
}

// Stores the place and size that a drag or resize left behind. The conversion is the reverse of
// OnScrollBarValueChanged: from the host's corner through global, viewport and scene to page
// coordinates, so the stored place does not depend on scrolling.
void AnnotNoteWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // The host received the press, so it must get the release as well to end its drag.
    event->ignore();
    DocumentView *view = m_page ? m_page->getDocumentView() : nullptr;
    if (event->button() != Qt::LeftButton || !m_record || !m_host || !view)
        return;
    showNotaSubline(true);
    QWidget *host = m_host->parentWidget();
    const QPoint global = host ? host->mapToGlobal(m_host->pos()) : m_host->pos();
    const QPointF onPage = m_page->mapFromScene(view->mapToScene(view->viewport()->mapFromGlobal(global)));
    vyx::AnnotPopup &popup = *m_record->popup;
    // If size and place equal the recorded ones, there is nothing to save and no change is made.
    if (popup.size.toSize() == m_host->size() && qFuzzyCompare(onPage.x(), popup.position.x()) &&
        qFuzzyCompare(onPage.y(), popup.position.y()))
        return;
    // The record must hold the new place and size before changeAnnotSize is called, which gets no
    // values but the flag.
    popup.position = onPage;
    popup.size = m_host->size();
    changeAnnotSize(true);
}

// The permission is looked up again on each entry, since it can change while the note is open. If
// it is missing, the forbidden cursor shows that before a click does.
void AnnotNoteWidget::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (commentAllowed(false)) {
        setControlsEnabled(true);
        unsetCursor();
    } else {
        setCursor(Qt::ForbiddenCursor);
    }
    showNotaSubline(true);
}

// Moving onto one of the window's own controls sends no leave event here, so the line stays while
// they are used.
void AnnotNoteWidget::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    showNotaSubline(false);
}

void AnnotNoteWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = m_record ? m_record->color : QColor(Qt::white);
    // The background takes a tenth of the annotation's colour over white, and the border a tenth
    // of a dark tone over that background, so both follow the note's colour.
    tint.setAlphaF(0.1f);
    const QColor fill = PdfCommon::GetNewColor(Qt::white, tint);
    QColor line(QStringLiteral("#1B1F30"));
    line.setAlphaF(0.1f);
    painter.setPen(QPen(PdfCommon::GetNewColor(fill, line), 1));
    painter.setBrush(fill);
    // One pixel less in width and height keeps the right and bottom border inside the widget.
    painter.drawRoundedRect(QRect(0, 0, width() - 1, height() - 1), 4, 4, Qt::AbsoluteSize);
    // The painter is ended first because a widget may have only one active painter at a time, and
    // the base class may open its own.
    painter.end();
    QWidget::paintEvent(event);
}
