#pragma once

#include "widgets/floatingwidget.h"

class DocumentView;

// A floating bar over the document view: a tool window that closes on a release outside it, on any wheel turn and
// on a press on a window frame anywhere in the application. Watches every event of the process while it lives.
class ViewFloatingWidget : public FloatingWidget
{
public:
    // The view is not kept; subclasses use the one they are given.
    ViewFloatingWidget(DocumentView *view, QWidget *parent = nullptr);
    ~ViewFloatingWidget() override;

    void setCloseOnOutsideRelease(bool enable) { m_closeOnOutsideRelease = enable; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *) override {}
    void enterEvent(QEnterEvent *) override {}

private:
    bool m_closeOnOutsideRelease = true;
};
