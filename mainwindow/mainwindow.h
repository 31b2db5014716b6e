#pragma once

#include <QWidget>

class QLabel;

// A top-level main window of the program. Registered with the Framework for its whole life.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens a file in this window; a missing or too large file is reported and opens nothing.
    void OnOpenFile(const QString &path);
    void onAddStartGa(bool startedWithFile);

Q_SIGNALS:
    void winShow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_placeholder = nullptr;
};
