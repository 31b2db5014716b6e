#pragma once

#include <QLabel>

class QPushButton;

// The home page of a main window, shown while no document tab is. Until the start page with its file lists joins
// it, it shows the program's name and an Open button.
class HomeTabPage : public QLabel
{
    Q_OBJECT
public:
    explicit HomeTabPage(QWidget *parent = nullptr);

    QPushButton *openButton() const { return m_openBtn; }

Q_SIGNALS:
    // A file chosen on the home page; tag 8 for a restored auto-save copy, else 0.
    void ToOpenFile(const QString &path, int tag);
    // The user asks to choose files to open.
    void ToOpenFiles();

private:
    QPushButton *m_openBtn = nullptr;
};
