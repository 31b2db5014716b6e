#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// A vertical scroll area whose scroll bars are enabled only while the pointer is over it.
class ScrollAreaWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ScrollAreaWidget(QWidget *parent = nullptr);

    void addWidget(QWidget *widget);
    QScrollArea *scrollArea() const { return m_scrollArea; }
    // The first widget of the content, or null.
    QWidget *getWidget() const;

protected:
    bool event(QEvent *event) override;

private:
    QScrollArea *m_scrollArea = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
};
