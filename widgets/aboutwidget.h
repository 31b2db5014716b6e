#pragma once

#include "widgets/absdialogwidget.h"

#include <QDate>

class QLabel;
class QTextEdit;

// The About page: logo, version and release date, legal notice, web link and rights notice. Made once per main
// window and run with DialogMgr::DialogExec(page, 0x100).
class AboutWidget : public AbsDialogWidget
{
    Q_OBJECT
public:
    explicit AboutWidget(QWidget *parent = nullptr);

    static QDate getBuildDate();
    // "1.1.0.237" for the test services, the part before the last full stop otherwise.
    static QString versionText(bool testEnvironment);

    int DefBottomHeight() override;

    QLabel *versionLabel() const { return m_versionValue; }
    QLabel *linkLabel() const { return m_link; }

private:
    void initUI();

    QLabel *m_versionValue = nullptr;
    QLabel *m_dateValue = nullptr;
    QTextEdit *m_description = nullptr;
    QLabel *m_link = nullptr;
};
