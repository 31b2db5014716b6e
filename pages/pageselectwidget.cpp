/*
 * Shows a frameless pop-up that turns a page range or a ready-made set of pages into calls on the
 * page organiser. The constructor only sets up the window; build makes the contents on the first
 * show or the first accessor call and does nothing after that. The range goes through the
 * pageSelectFinished signal, which the widget itself also listens to, while the set buttons call
 * the organiser directly. Each of the two number boxes goes back to its last accepted value when a
 * new one breaks the range. setPageView has to come before setPageCount, because the upper number
 * is checked against the organiser's page count.
 */
#include "pages/pageselectwidget.h"

#include "app/guiutil.h"
#include "pages/pagemanageview.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

PageSelectWidget::PageSelectWidget(QWidget *parent) : QMenu(parent)
{
    setWindowFlags(windowFlags() | Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    GuiUtil::setTranslucentWindow(this);
    setWindowTitle(tr("Form"));
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PageSelectWidget"));
    // Fixed here because the contents come later: the 320 x 244 frame plus the 10 pixels that
    // build leaves free at the right and bottom.
    setFixedSize(330, 254);
    // Connected first, so that the contents exist for whoever else listens.
    connect(this, &QMenu::aboutToShow, this, &PageSelectWidget::build);
}

void PageSelectWidget::build()
{
    // m_from doubles as the mark that the contents exist; a second run would add a second set of
    // widgets.
    if (m_from)
        return;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 10, 10);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("pageSelectFrame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setFixedSize(320, 244);
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto line = [frame](const char *name) {
        auto *l = new QFrame(frame);
        l->setObjectName(QLatin1String(name));
        l->setFrameShape(QFrame::HLine);
        l->setFrameShadow(QFrame::Sunken);
        l->setFixedHeight(1);
        return l;
    };
    auto *label1 = new QLabel(tr("Add Page Range"), frame);
    label1->setObjectName(QStringLiteral("PageSelectLabel1"));
    column->addWidget(label1);
    auto *range = new QHBoxLayout;
    range->setSpacing(6);
    m_from = new QSpinBox(frame);
    m_from->setObjectName(QStringLiteral("PageSelectSpin1"));
    m_from->setFixedSize(86, 24);
    m_from->setRange(1, 99999);
    m_to = new QSpinBox(frame);
    m_to->setObjectName(QStringLiteral("PageSelectSpin2"));
    m_to->setFixedSize(86, 24);
    // These upper limits are only wide bounds; onToChanged does the check against the real page
    // count.
    m_to->setRange(1, 999999);
    m_ok = new QPushButton(tr("OK"), frame);
    m_ok->setObjectName(QStringLiteral("PageSelectOk"));
    m_ok->setFixedSize(88, 24);
    range->addWidget(m_from);
    range->addWidget(line("PageSelectLine1"));
    range->addWidget(m_to);
    range->addWidget(m_ok);
    column->addLayout(range);
    column->addWidget(line("PageSelectLine2"));
    auto *label2 = new QLabel(tr("Suggestion Page"), frame);
    label2->setObjectName(QStringLiteral("PageSelectLabel2"));
    column->addWidget(label2);
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    const struct
    {
        const char *name;
        const char *text;
        int row;
        int col;
    } buttons[] = {{"PageSelectOdd", QT_TR_NOOP("Odd Pages"), 0, 0},
                   {"PageSelectPortrait", QT_TR_NOOP("Portrait Pages"), 0, 1},
                   {"PageSelectEven", QT_TR_NOOP("Even Pages"), 1, 0},
                   {"PageSelectLand", QT_TR_NOOP("Landscape Pages"), 1, 1},
                   {"PageSelectAll", QT_TR_NOOP("All Pages"), 2, 0}};
    // QT_TR_NOOP only marks the texts for translation, so tr() has to look each of them up here.
    for (const auto &b : buttons) {
        auto *button = new QPushButton(tr(b.text), frame);
        button->setObjectName(QLatin1String(b.name));
        button->setFixedSize(138, 24);
        grid->addWidget(button, b.row, b.col);
    }
    column->addLayout(grid);

    // A value is checked once typing ends: checked at each digit, the first digits of 1500 fall below the from-box
    // and snap back, and the rest of the number lands inside the old one.
    m_from->setKeyboardTracking(false);
    m_to->setKeyboardTracking(false);
    connect(m_from, &QSpinBox::valueChanged, this, &PageSelectWidget::onFromChanged);
    connect(m_to, &QSpinBox::valueChanged, this, &PageSelectWidget::onToChanged);
    connect(m_ok, &QPushButton::clicked, this, [this] { Q_EMIT pageSelectFinished(m_from->value(), m_to->value()); });
    // The choices go to the organiser recorded last, so that a pop-up handed another organiser never selects in
    // the one before.
    connect(this, &PageSelectWidget::pageSelectFinished, this, [this](int from, int to) {
        if (m_viewGuard)
            m_view->onPageSelectFinished(from, to);
    });
    // The names must match the object names given to the buttons above, since findChild looks the
    // buttons up by them.
    const std::pair<const char *, void (PageManageView::*)()> sets[] = {
        {"PageSelectOdd", &PageManageView::onPageOddSelectFinished},
        {"PageSelectEven", &PageManageView::onPageEvenSelectFinished},
        {"PageSelectAll", &PageManageView::onPageAllSelectFinished},
        {"PageSelectPortrait", &PageManageView::onPageVSelectFinished},
        {"PageSelectLand", &PageManageView::onPageHSelectFinished}};
    for (const auto &[name, slot] : sets) {
        // The init-capture copies the slot because before C++20 a lambda cannot capture a
        // structured binding by its name.
        connect(findChild<QPushButton *>(QLatin1String(name)), &QPushButton::clicked, this, [this, slot = slot] {
            if (m_viewGuard)
                (m_view->*slot)();
        });
    }
}

QSpinBox *PageSelectWidget::fromBox()
{
    build();
    return m_from;
}

QSpinBox *PageSelectWidget::toBox()
{
    build();
    return m_to;
}

QPushButton *PageSelectWidget::okButton()
{
    build();
    return m_ok;
}

// Finds a button by object name, such as PageSelectOdd, and gives null for a name that no button
// has.
QPushButton *PageSelectWidget::button(const QString &objectName)
{
    build();
    return findChild<QPushButton *>(objectName);
}

void PageSelectWidget::setPageView(PageManageView *view)
{
    m_view = view;
    // The guard turns null when the organiser is destroyed and m_view does not, so m_view may be
    // used only after the guard has been checked.
    m_viewGuard = view;
}

// Goes through onToChanged like a typed number. With no organiser set the count there is 0, so a
// new value is refused and the box returns to m_lastTo.
void PageSelectWidget::setPageCount(int count)
{
    build();
    m_to->setValue(count);
}

// With 10 in the to-box and 3 accepted before, typing 12 brings back 3. The inner setValue calls
// this handler again, and that call records the 3 once more.
void PageSelectWidget::onFromChanged(int value)
{
    if (m_to->value() < m_from->value())
        m_from->setValue(m_lastFrom);
    else
        m_lastFrom = value;
}

// Accepts a number from the from-box's value up to the page count. With 20 pages and 5 in the
// from-box, 4 and 21 both return to the last accepted number.
void PageSelectWidget::onToChanged(int value)
{
    const int count = m_viewGuard ? m_view->getPageCount() : 0;
    if (m_to->value() >= m_from->value() && m_to->value() <= count)
        m_lastTo = value;
    else
        m_to->setValue(m_lastTo);
}

// The pop-up closes as soon as the pointer leaves it, without a click outside.
void PageSelectWidget::leaveEvent(QEvent *event)
{
    QMenu::leaveEvent(event);
    close();
}

void PageSelectWidget::paintEvent(QPaintEvent *event)
{
    QMenu::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Ten nested outlines make a soft shadow: the innermost lies 10 pixels in with an opacity of
    // 0.1, the outermost 1 pixel in with 0.01. They show beyond the frame in the strip left free
    // at the right and bottom.
    for (int i = 0; i < 10; ++i) {
        const int m = 10 - i;
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(QRectF(m, m, width() - 2 * m, height() - 2 * m), 12, 12);
        QColor color(0, 0, 0);
        color.setAlphaF(0.1 * (1 - i / 10.0));
        painter.setPen(color);
        painter.drawPath(path);
    }
}
