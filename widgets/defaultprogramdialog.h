#pragma once

#include "widgets/absdialogwidget.h"

class QCheckBox;
class QLabel;

// Offers to make the program the desktop's handler of PDF files, with a "Don't Show me again" box at the left
// of the frame's button row. Any button closes it; OK makes the program the handler.
class DefaultProgramDialog : public AbsDialogWidget
{
    Q_OBJECT
public:
    explicit DefaultProgramDialog(QWidget *parent = nullptr);

    QWidget *DefBottomWidget() override;
    bool isChecked() const;

    // Sets `desktopFile` (a bare desktop-entry name such as "corvandell-pdf.desktop") as the handler of
    // application/pdf in the desktop's MIME database, running `program` (xdg-mime) with a fixed argument list and
    // no shell. False for a name that is not a bare desktop-entry name, or when the tool fails or is missing.
    static bool setDefaultApplication(const QString &desktopFile = QStringLiteral("corvandell-pdf.desktop"),
                                      const QString &program = QStringLiteral("xdg-mime"));

private:
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
    QCheckBox *m_checkBox = nullptr;
};
