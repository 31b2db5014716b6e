#pragma once

#include <QWidget>

class HomePage;

// The home tab of a main window: the start page, shown while no document tab is. Files it asks to open leave as
// ToOpenFile with their tab tag.
// The working copies of the history's files are put back when the tab is made, before any file of this window
// opens. The start page is made with the tab, except while a document opened at start waits for its first page
// (setBuildAfterFirstPaint): then it is made when first needed, at its first show, once that page is painted (so
// that its sign-in work and its offer of auto-saved copies still happen while the home tab stays hidden), or for
// File > Open.
class HomeTabPage : public QWidget
{
    Q_OBJECT
public:
    explicit HomeTabPage(QWidget *parent = nullptr);

    // Home tabs made from now on, until the first page of a document is painted, wait for that paint to make their
    // start page. Set at start when a file opens.
    static void setBuildAfterFirstPaint(bool later);

    // The start page, built now if it was not yet.
    HomePage *homePage();
    bool isHomePageBuilt() const { return m_homePage != nullptr; }

Q_SIGNALS:
    // A file chosen on the home page; tag 8 for a restored auto-save copy, else 0.
    void ToOpenFile(const QString &path, int tag);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildHomePage();

    HomePage *m_homePage = nullptr;
};
