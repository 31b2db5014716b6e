#pragma once

#include <QToolButton>

#include <array>

namespace vyxribbon {

// How one control is drawn at one size of its group: with a large (1) or a small (0) image, and whether a large
// control may break its caption into two lines.
class RibbonControlSizeDefinition
{
public:
    // The sizes a group takes as the ribbon narrows; a control has one definition per size.
    enum GroupSize { GroupLarge = 1, GroupMedium = 2, GroupSmall = 4, GroupPopup = 8 };

    // 0 small (16 px, caption beside the icon), 1 large (32 px, caption under the icon).
    int imageSize() const { return m_imageSize; }
    void setImageSize(int size) { m_imageSize = size; }
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on) { m_wordWrap = on; }
    // A small control at a reduced group size may drop its caption.
    bool isLabelVisible() const { return m_labelVisible; }
    void setLabelVisible(bool on) { m_labelVisible = on; }

private:
    int m_imageSize = 0;
    bool m_wordWrap = true;
    bool m_labelVisible = true;
};

// One button of a ribbon group, bound to a QAction that several controls may share: checked and enabled state,
// text, icon and shortcut come from the action. Its form follows the size definition of the group's current size.
class RibbonControl : public QToolButton
{
    Q_OBJECT
public:
    RibbonControl(QAction *action, Qt::ToolButtonStyle style, QWidget *parent = nullptr);
    ~RibbonControl() override;

    // size is a GroupSize value; null for any other value.
    RibbonControlSizeDefinition *sizeDefinition(int size);
    int currentSize() const { return m_currentSize; }
    // Takes the form of the definition of size; the group lays itself out again afterwards.
    void adjustCurrentSize(int size);
    bool isLarge() const;
    // The style the control was added with; IconOnly stays icon-only at every size.
    Qt::ToolButtonStyle requestedStyle() const { return m_requestedStyle; }
    // The caption as drawn, with the line break of a wrapped large caption.
    QString displayText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int largeImage = 32;
    static constexpr int smallImage = 16;
    static constexpr int largeHeight = 72;
    static constexpr int smallHeight = 22;

protected:
    void initStyleOption(QStyleOptionToolButton *option) const override;
    void actionEvent(QActionEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    RibbonControlSizeDefinition &definition();
    const RibbonControlSizeDefinition &definition() const;
    void applyForm();
    // Drops the hover look when the pointer is no longer over the control.
    void followPointer();

    std::array<RibbonControlSizeDefinition, 4> m_definitions;
    int m_currentSize = RibbonControlSizeDefinition::GroupLarge;
    Qt::ToolButtonStyle m_requestedStyle;
};

} // namespace vyxribbon
