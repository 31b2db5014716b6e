#pragma once

#include <QTextEdit>

// The read-only text of the hover tip: wrapped at words (inside a word too long for a line), no scroll bars. Its
// owner gives it a fixed size.
class AutoResizeTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit AutoResizeTextEdit(QWidget *parent = nullptr);
};
