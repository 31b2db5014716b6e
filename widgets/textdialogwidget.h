#pragma once

#include "widgets/absdialogwidget.h"

class QLabel;

// The content of the standard information and question boxes: an icon for the kind of message, a main text and
// an optional tip line. Hides its frame on any button it reports.
class TextDialogWidget : public AbsDialogWidget
{
    Q_OBJECT
public:
    enum TxtDlgType {
        TXT_DLG_CHECKED = 0,
        TXT_DLG_WARN = 1,
        TXT_DLG_ERROR = 2,
        TXT_DLG_QUESTION = 3,
    };

    explicit TextDialogWidget(QWidget *parent = nullptr);

    void SetText(const QString &text);
    // An empty tip hides the tip line for good, but its height is still reserved.
    void SetTip(const QString &tip);
    // Values other than the four kinds leave the icon unchanged.
    void SetType(const TxtDlgType &type);

    QLabel *iconLabel() const { return m_iconLabel; }
    QLabel *textLabel() const { return m_textLabel; }
    QLabel *tipLabel() const { return m_tipLabel; }

private:
    void fixHeight();

    QLabel *m_iconLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    QLabel *m_tipLabel = nullptr;
};
