#pragma once

#include <QMenu>

// A menu with the program's look: translucent, frameless, without the system's shadow.
class VyxMenu : public QMenu
{
    Q_OBJECT
public:
    explicit VyxMenu(QWidget *parent = nullptr);
};
