#pragma once

#include <QIcon>
#include <QToolButton>

// A wide navigation tile of the start page: icon at the left, text to its right; a second icon and green text when
// pressed or checked. Paints itself; all button behaviour is QToolButton's.
class ToolButtonIconLeft : public QToolButton
{
    Q_OBJECT
public:
    using QToolButton::QToolButton;

    // The checked icon is the normal one when checkedPath is empty.
    void setIconsPath(const QString &normalPath, const QString &checkedPath, const QSize &iconSize);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_normalIcon;
    QIcon m_checkedIcon;
    QSize m_iconSize{-1, -1};
};

// A square rail tile of the start page: icon above the text.
class ToolButtonIconUnder : public QToolButton
{
    Q_OBJECT
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};
