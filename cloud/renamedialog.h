#pragma once

#include "widgets/basemodaldialog.h"

class QLineEdit;
class QPushButton;

// Asks for another name when the service refuses an upload because the folder already holds that name. The edit
// shows the name without its extension and drops characters a file name may not hold as they are typed; OK hands
// back the trimmed name with the old extension through getRename. exec() answers 1 after OK.
class RenameDialog : public BaseModalDialog
{
    Q_OBJECT
public:
    explicit RenameDialog(QWidget *parent = nullptr);

    void setText(const QString &name);
    QLineEdit *nameEdit() const { return m_nameEdit; }
    QPushButton *confirmButton() const { return m_confirmBtn; }

    // Removes every character a cloud name may not hold from edit, kind by kind, keeping the cursor where the
    // first one was typed, and says why in a tool tip; also says so when the edit is empty.
    static void filterName(QLineEdit *edit);

Q_SIGNALS:
    void getRename(const QString &newName);

public Q_SLOTS:
    void onConfirmClicked();

private:
    QLineEdit *m_nameEdit = nullptr;
    QPushButton *m_confirmBtn = nullptr;
    QString m_name;
};
