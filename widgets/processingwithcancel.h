#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class ProgressWidget;

// A mask laid over a window while work runs: a ring indicator, with percentage progress or turning endlessly,
// and an optional Cancel button.
class ProcessingWithCancel : public QWidget
{
    Q_OBJECT
public:
    explicit ProcessingWithCancel(bool hasProgress, QWidget *parent = nullptr);

    void hideCancel();
    // fraction from 0 to 1.
    void setProgress(double fraction);
    void showCenter();

    ProgressWidget *progressWidget() const { return m_progress; }
    QPushButton *cancelButton() const { return m_cancelBtn; }

Q_SIGNALS:
    void cancelClicked();

private:
    QPushButton *m_cancelBtn = nullptr;
    ProgressWidget *m_progress = nullptr;
    bool m_hasProgress = true;
    QLabel *m_maskLabel = nullptr;
};
