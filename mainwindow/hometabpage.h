#pragma once

#include <QWidget>

class HomePage;

// The home tab of a main window: the start page, shown while no document tab is. Files it asks to open leave as
// ToOpenFile with their tab tag.
class HomeTabPage : public QWidget
{
    Q_OBJECT
public:
    explicit HomeTabPage(QWidget *parent = nullptr);

    HomePage *homePage() const { return m_homePage; }

Q_SIGNALS:
    // A file chosen on the home page; tag 8 for a restored auto-save copy, else 0.
    void ToOpenFile(const QString &path, int tag);

private:
    HomePage *m_homePage = nullptr;
};
