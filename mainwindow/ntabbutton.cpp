/*
 * Turns a tab's title, tag and width into the text it shows, and its mouse events into signals.
 * The full title stays in m_title; a change of tag, width or close button runs SetText on it
 * again, so the shortened text is never a source. The mouse handlers bypass QPushButton's own, so
 * a click by itself does not check the tab.
 */
#include "mainwindow/ntabbutton.h"

#include "app/guiutil.h"
#include "mainwindow/ntabbar.h"
#include "widgets/lazyicon.h"

#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>

namespace {
constexpr int kCloseSize = 16;
constexpr int kTextPadding = 54;
constexpr int kDragOutDistance = 50;
} // namespace

nTabButton::nTabButton(QWidget *parent, nTabBar *bar) : QPushButton(parent), m_bar(bar)
{
    setObjectName(QStringLiteral("TabBarBtn"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QWidget::customContextMenuRequested, this, &nTabButton::onContextMenu);
}

// The tool tip gets the full title because the button may show it shortened; tip is only stored,
// for GetTipStr.
void nTabButton::SetContents(const QString &title, const QString &tip)
{
    m_title = title;
    m_tip = tip;
    SetText(title);
    setToolTip(title);
}

QString nTabButton::mark() const
{
    // Unsaved wins over auto-saved: tag 0x09 & 0x47 gives 0x01, so the star is shown.
    if (m_tag & NTAB::TagUnsavedMask)
        return QStringLiteral(" *");
    if (m_tag & NTAB::EN_TAG_AUTOSAVE)
        return QStringLiteral("(AutoSave)");
    return QString();
}

void nTabButton::SetText(const QString &title)
{
    const int closeWidth = m_closeBtn ? kCloseSize : 0;
    // A closable tab 200 pixels wide leaves 200 - 16 - 54 = 130 pixels for title and mark
    // together.
    const int room = width() - closeWidth - kTextPadding;
    const QString mark = this->mark();
    const QFontMetrics metrics(font());
    if (mark.isEmpty()) {
        setText(GuiUtil::mnemonicSafe(metrics.elidedText(title, Qt::ElideRight, qMax(0, room))));
        return;
    }
    // The mark is measured first and appended after shortening, so a long title cannot push it
    // out.
    const int markWidth = metrics.boundingRect(QRect(), Qt::TextSingleLine, mark).width();
    setText(GuiUtil::mnemonicSafe(metrics.elidedText(title, Qt::ElideRight, qMax(0, room - markWidth))) + mark);
}

void nTabButton::SetClosable(bool closable)
{
    if (closable) {
        if (m_closeBtn)
            return;
        m_closeBtn = new QPushButton(this);
        m_closeBtn->setObjectName(QStringLiteral("TabCloseBtn"));
        m_closeBtn->setFixedSize(kCloseSize, kCloseSize);
        // An icon, not a style-sheet image: the style sheet reads each image's size from its file when the button
        // is styled, through Qt's image plug-ins, before the window's first paint.
        m_closeBtn->setIcon(lazyIcon(QStringLiteral(":/img/title/tabclose.svg")));
        m_closeBtn->setIconSize(QSize(kCloseSize, kCloseSize));
        m_closeBtn->setFocusPolicy(Qt::NoFocus);
        m_closeBtn->setToolTip(tr("Close"));
        m_closeBtn->show();
        placeCloseButton();
        connect(m_closeBtn, &QPushButton::clicked, this, [this] { Q_EMIT ToCloseMe(this); });
        connect(this, &QPushButton::clicked, m_closeBtn, &QWidget::setVisible);
    } else if (m_closeBtn) {
        m_closeBtn->deleteLater();
        // Cleared at once, though the button lives until the event loop runs: SetText below then
        // gives its 16 pixels back to the title.
        m_closeBtn = nullptr;
    }
    SetText(m_title);
}

void nTabButton::SetChecked(bool checked)
{
    setChecked(checked);
    if (m_closeBtn)
        m_closeBtn->setVisible(checked);
}

void nTabButton::SetTabTag(NTAB::EN_TabTag tag)
{
    m_tag = tag;
    SetText(m_title);
}

void nTabButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressY = qRound(event->position().y());
    // Plain widget handling ignores the press: the button never looks pressed and the bar sees the event.
    QWidget::mousePressEvent(event);
}

void nTabButton::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        // Only vertical travel counts: pressed at y 20, a move to y 70 emits nothing, one to y 71
        // does, as does each later move past the limit.
        const QPoint mapped = mapToParent(event->position().toPoint());
        // The press y is in the button, the current y in its parent; the button sits at y 0 of the strip.
        if (qAbs(mapped.y() - m_pressY) > kDragOutDistance)
            Q_EMIT ToDragOut();
    }
    event->ignore();
}

void nTabButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT ToClicked(m_pageIndex);
    event->ignore();
}

void nTabButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    if (m_closeBtn)
        m_closeBtn->show();
}

void nTabButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    if (m_closeBtn && !isChecked())
        m_closeBtn->hide();
}

void nTabButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    placeCloseButton();
    SetText(m_title);
}

void nTabButton::placeCloseButton()
{
    // At width 200 this is x 164, which leaves 20 pixels to the right of the button.
    if (m_closeBtn)
        m_closeBtn->move(width() - kCloseSize - 20, 16);
}

void nTabButton::onContextMenu(const QPoint &pos)
{
    if (!m_bar)
        return;
    QMenu *menu = m_bar->contextMenu();
    // The tabs share the bar's one menu, so it is told which tab it opens for. This comes before
    // popup, which emits aboutToShow before it returns.
    menu->setProperty("CURITEM", QVariant::fromValue(this));
    menu->popup(mapToGlobal(pos));
}
