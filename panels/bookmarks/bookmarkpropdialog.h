/*
 * Declares a dialog that keeps the font and colour it was opened with beside the chosen ones, so
 * that the caller can tell what changed.
 */
#pragma once

#include "widgets/absdialogwidget.h"

#include <QColor>
#include <QFont>

class QComboBox;
class QFrame;
class PopupColorMenu;
class QPushButton;

// Picks the text style and colour of a bookmark; the panel reads what changed after Apply. Changes nothing itself.
class BookmarkPropDialog : public AbsDialogWidget
{
    Q_OBJECT
public:
    BookmarkPropDialog(QFont font, QColor color, QWidget *parent);
    ~BookmarkPropDialog() override;

    QFont getFont() const { return m_currentFont; }
    QColor getColor() const { return m_currentColor; }
    // Compares values, not clicks: choosing Bold and then Regular again leaves a font that began
    // upright at normal weight unchanged.
    bool isFontChange() const { return m_currentFont != m_initialFont; }
    bool isColorChange() const { return m_currentColor != m_initialColor; }

    // The dialog owns both widgets, so the pointers are good only while it lives.
    QComboBox *fontSelect() const { return m_fontSelect; }
    QPushButton *colorButton() const { return m_colorButton; }

public Q_SLOTS:
    void slotColorClicked(const QColor &color);
    void slotCurrentIndexChanged(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupUi();
    void paintColorButton(const QColor &color);

    QFont m_initialFont;
    QColor m_initialColor;
    QFont m_currentFont;
    QColor m_currentColor;
    QComboBox *m_fontSelect = nullptr;
    QFrame *m_frame = nullptr;
    QPushButton *m_colorButton = nullptr;
    PopupColorMenu *m_colorMenu = nullptr;
};
