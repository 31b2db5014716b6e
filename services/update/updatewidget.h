#pragma once

#include "newversioninfo.h"
#include "widgets/basemodaldialog.h"

class QLabel;
class QPushButton;

// The new-version dialog: exec() answers 1 for "Update Now", 2 for "Remind me later", 0 when closed otherwise.
class UpdateWidget : public BaseModalDialog
{
    Q_OBJECT
public:
    explicit UpdateWidget(QWidget *parent = nullptr);

    void setVersionInfo(const NewVersionInfo &info);
    void setCancelBtnVisible(bool visible);

    QPushButton *updateButton() const { return m_updateBtn; }
    QPushButton *laterButton() const { return m_laterBtn; }
    QString versionText() const;

Q_SIGNALS:
    void updateNow(const NewVersionInfo &versionInfo);

private:
    NewVersionInfo m_info;
    QLabel *m_versionLabel = nullptr;
    QLabel *m_dateLabel = nullptr;
    QLabel *m_notesLabel = nullptr;
    QPushButton *m_laterBtn = nullptr;
    QPushButton *m_updateBtn = nullptr;
};

// The progress dialog of the download and installation: exec() answers 1 when its owner closes it, 2 for "Cancel",
// 0 when closed otherwise.
class UpdateProgress : public BaseModalDialog
{
    Q_OBJECT
public:
    explicit UpdateProgress(QWidget *parent = nullptr);

    void setProgress(int value);
    void setTipText(const QString &text);
    void setCancelBtnEnable(bool enable);
    int progress() const;
    QString progressText() const;
    QPushButton *cancelButton() const { return m_cancelBtn; }

Q_SIGNALS:
    void cancelDownload();

private:
    class QProgressBar *m_bar = nullptr;
    QLabel *m_tipLabel = nullptr;
    QLabel *m_progressLabel = nullptr;
    QPushButton *m_cancelBtn = nullptr;
};
