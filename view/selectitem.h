#pragma once

#include <QDialog>
#include <QMenu>

class QFrame;
class QPushButton;

// The small panel of copy and markup buttons carried by SelectItem.
class SelectWindow : public QDialog
{
    Q_OBJECT
public:
    explicit SelectWindow(QWidget *parent = nullptr);
    ~SelectWindow() override;

protected:
    // A release inside the panel neither closes it nor goes further.
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setupUi();
};

// A menu holding one SelectWindow; the page view keeps one, hidden.
class SelectItem : public QMenu
{
    Q_OBJECT
public:
    explicit SelectItem(QWidget *parent = nullptr);
    ~SelectItem() override;

    SelectWindow *window() const { return m_window; }

private:
    SelectWindow *m_window = nullptr;
};
