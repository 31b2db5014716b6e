#pragma once

#include <QLayout>
#include <QStyle>

// Places its items left to right in rows, starting a new row when the next item would pass the right edge, and
// reports the height it needs for a width, so its widget grows downwards as rows are added.
class FlowLayout : public QLayout
{
public:
    // margin -1 leaves the contents margins to the style; a negative spacing comes from the parent.
    FlowLayout(QWidget *parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    FlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    Qt::Orientations expandingDirections() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    int horizontalSpacing() const;
    int verticalSpacing() const;

private:
    // The height used; places the items unless testOnly.
    int doLayout(const QRect &rect, bool testOnly) const;
    int smartSpacing(QStyle::PixelMetric metric) const;

    QList<QLayoutItem *> m_items;
    int m_hSpace;
    int m_vSpace;
};

// The Tools page's name for the same layout.
using ToolsFlowLayout = FlowLayout;
