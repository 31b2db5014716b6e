#pragma once

#include <QColor>
#include <QMenu>

class PopupColorMenu;
class QButtonGroup;
class QPushButton;

// The colour bar under a markup annotation tool: seven preset colours and an eighth button that opens the colour
// palette. Made for one annotation type (vyx::AnnotationType), it reports every choice as (type, colour) through
// ToColorChange and changes nothing itself. The buttons are made when first needed (shown or asked for): every
// document's ribbon holds several of these menus. GUI thread only.
class AnnotColorMenu : public QMenu
{
    Q_OBJECT
public:
    AnnotColorMenu(QWidget *parent, int annotType);
    ~AnnotColorMenu() override;

    // The preset colour of a button id, 1 to 7; invalid for any other id.
    static QColor presetColor(int buttonId);

    int currentAnnotType() const { return m_annotType; }
    void setCurrentAnnotType(int annotType);
    // Makes all eight buttons non-checkable, which also clears a checked one.
    void clearBtnChecked();
    void hidePopupColorMenu();

    QPushButton *button(int id);
    PopupColorMenu *popupColorMenu();
    // A tool button asks for the size to place its menu before showing it: the buttons are made by then.
    QSize sizeHint() const override;

Q_SIGNALS:
    void ToColorChange(int type, const QColor &color);

public Q_SLOTS:
    // Reports a button's preset colour without hiding the menu.
    void onColorChange(int buttonId);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void makeButtons();
    void onPresetClicked(int buttonId);
    void onPaletteColor(const QColor &color);

    QButtonGroup *m_group = nullptr;
    PopupColorMenu *m_popupColorMenu = nullptr;
    int m_annotType = 0;
};
