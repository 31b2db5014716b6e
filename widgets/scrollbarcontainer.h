#pragma once

#include <QPointer>
#include <QWidget>

// Forwards its pointer-enter, pointer-leave and wheel events to a target widget (not owned).
class ScrollBarContainer : public QWidget
{
    Q_OBJECT
public:
    ScrollBarContainer(QWidget *target, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_target;
};
