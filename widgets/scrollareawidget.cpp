/*
 * Wraps a QScrollArea whose content is a plain column of widgets stacked without gaps. Hover
 * events on the outer widget switch both scroll bars on and off, and addWidget and getWidget work
 * on the content column, not on the outer layout.
 */
#include "widgets/scrollareawidget.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

ScrollAreaWidget::ScrollAreaWidget(QWidget *parent) : QWidget(parent)
{
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content follows the viewport's width; with the horizontal bar always off, wider content
    // could not be reached by a bar.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    m_scrollArea->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);

    auto *content = new QWidget(m_scrollArea);
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setSpacing(0);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_scrollArea->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollArea);

    // Qt sends HoverEnter and HoverLeave only to widgets with this attribute; without it the bars
    // would stay disabled as set below.
    setAttribute(Qt::WA_Hover);
    m_scrollArea->horizontalScrollBar()->setEnabled(false);
    m_scrollArea->verticalScrollBar()->setEnabled(false);
}

void ScrollAreaWidget::addWidget(QWidget *widget)
{
    // The layout makes the content widget the parent, so the added widget is deleted along with
    // the scroll area.
    m_contentLayout->addWidget(widget);
}

QWidget *ScrollAreaWidget::getWidget() const
{
    // itemAt gives null for an empty layout.
    QLayoutItem *item = m_contentLayout->itemAt(0);
    return item ? item->widget() : nullptr;
}

bool ScrollAreaWidget::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        const bool enable = event->type() == QEvent::HoverEnter;
        m_scrollArea->horizontalScrollBar()->setEnabled(enable);
        m_scrollArea->verticalScrollBar()->setEnabled(enable);
    }
    return QWidget::event(event);
}
