#pragma once

#include <QFrame>

class QAbstractButton;
class QButtonGroup;

// The narrow bar at the right edge of a document tab; its button opens and closes the edit properties panel.
class RightNavigationBar : public QFrame
{
    Q_OBJECT
public:
    explicit RightNavigationBar(QWidget *parent = nullptr);

    // Checks exactly the button of type (none for -1) and asks for that panel.
    void setActiveButton(int type);

Q_SIGNALS:
    void switchView(int type);

public Q_SLOTS:
    // On press, before the button toggles: a pressed open panel's button closes it.
    void onButtonClicked(QAbstractButton *button);

private:
    QButtonGroup *m_group = nullptr;
};
