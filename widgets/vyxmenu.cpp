/*
 * Restyles a menu's window at construction, adding to QMenu's own flags.
 */
#include "widgets/vyxmenu.h"

#include "app/guiutil.h"

VyxMenu::VyxMenu(QWidget *parent) : QMenu(parent)
{
    GuiUtil::setTranslucentWindow(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
}
