/*
 * Sets up a read-only text box that wraps text to its width; text past its height gets no scroll
 * bar.
 */
#include "annotation/autoresizetextedit.h"

AutoResizeTextEdit::AutoResizeTextEdit(QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setContentsMargins(2, 2, 2, 2);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}
