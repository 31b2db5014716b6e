/*
 * Builds a popup menu whose single entry is a fixed-size panel with a copy button and four pairs
 * of markup buttons. SelectItem creates the SelectWindow and wraps it in a widget action; the
 * window lays out its own children once, in its constructor. The buttons get object names but no
 * click handlers here, so those names are the means of finding them from outside.
 */
#include "view/selectitem.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidgetAction>

namespace {
// The parent owns the button. The icon area is as large as the button itself, so an icon can fill
// it to the edges.
QPushButton *makeButton(QWidget *parent, const char *name, int w, bool flat)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(w, 30);
    button->setIconSize(QSize(w, 30));
    button->setFlat(flat);
    return button;
}
} // namespace

SelectWindow::SelectWindow(QWidget *parent) : QDialog(parent)
{
    setupUi();
}

SelectWindow::~SelectWindow() = default;

void SelectWindow::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SelectWindow"));
    resize(265, 50);
    setWindowTitle(QCoreApplication::translate("SelectWindow", "Dialog"));

    QPushButton *copy = makeButton(this, "copy", 30, true);
    copy->move(9, 10);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(45, 17, 1, 16);
    line->setFixedSize(1, 16);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setLineWidth(0);

    // Placed by hand, not by a layout: it runs from x 52 to 254 (52 + 202) in the panel's width of
    // 265.
    auto *right = new QFrame(this);
    right->setObjectName(QStringLiteral("rightFrame"));
    right->setGeometry(52, 10, 202, 30);
    right->setFixedSize(202, 30);
    right->setFrameShape(QFrame::StyledPanel);
    right->setFrameShadow(QFrame::Raised);
    auto *rightLayout = new QHBoxLayout(right);
    rightLayout->setObjectName(QStringLiteral("horizontalLayout_4"));
    rightLayout->setSpacing(2);
    rightLayout->setContentsMargins(0, 0, 0, 0);

    struct Group
    {
        const char *frame, *layout, *left, *right;
    };
    // The row order is the order in which the groups enter the layout.
    const Group groups[] = {
        {"hightLight_frame", "horizontalLayout_3", "hightLight_left", "hightLight_right"},
        {"underLine_frame", "horizontalLayout_6", "underLine_left", "underLine_right"},
        {"removeLine_frame", "horizontalLayout_5", "removeLine_left", "removeLine_right"},
        {"wavyLine_frame", "horizontalLayout_7", "wavyLine_left", "wavyLine_right"},
    };
    for (const Group &g : groups) {
        auto *frame = new QFrame(right);
        frame->setObjectName(QLatin1String(g.frame));
        if (qstrcmp(g.frame, "wavyLine_frame") == 0)
            frame->setMaximumSize(50, 30);
        else
            frame->setFixedSize(50, 30);
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        auto *layout = new QHBoxLayout(frame);
        layout->setObjectName(QLatin1String(g.layout));
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        // With no spacing or margins, the left button's 30 and the right one's 20 fill the group's
        // width of 50 exactly.
        layout->addWidget(makeButton(frame, g.left, 30, true));
        const bool underRight = qstrcmp(g.right, "underLine_right") == 0;
        QPushButton *r = makeButton(frame, g.right, 20, !underRight);
        if (underRight)
            r->setText(QCoreApplication::translate("SelectWindow", "1213123"));
        layout->addWidget(r);
        rightLayout->addWidget(frame);
    }
    // Matches slots to children by object name, so it has to run after the children exist and are
    // named.
    QMetaObject::connectSlotsByName(this);
}

// Qt delivers mouse events already accepted, so an empty body is enough to keep the release from
// passing to the parent menu.
void SelectWindow::mouseReleaseEvent(QMouseEvent *) {}

SelectItem::SelectItem(QWidget *parent) : QMenu(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("QMenu {padding: 0px;}"));
    auto *action = new QWidgetAction(this);
    m_window = new SelectWindow(this);
    m_window->setFocusPolicy(Qt::NoFocus);
    // The action takes ownership of the panel and the menu owns the action, so m_window is valid
    // as long as that action lives and must not be deleted separately.
    action->setDefaultWidget(m_window);
    addAction(action);
    setFixedSize(268, 50);
}

SelectItem::~SelectItem() = default;
