/*
 * Reads and closes the dialogs on show for the tests, by walking the application's top-level
 * widgets and keeping the visible BaseDialog frames.
 */
#pragma once

#include "widgets/basedialog.h"
#include "widgets/dialogmgr.h"
#include "widgets/textdialogwidget.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>

// Texts of the message boxes on show, and closing them.
inline QStringList shownMessages()
{
    QStringList texts;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *frame = qobject_cast<BaseDialog *>(widget);
        if (!frame || !frame->isVisible())
            continue;
        // Dialogs whose content is not a TextDialogWidget are passed over.
        if (auto content = frame->GetDialogWidget().dynamicCast<TextDialogWidget>())
            texts.append(content->textLabel()->text());
    }
    return texts;
}

// Hides every visible BaseDialog, including those that shownMessages() passes over for their
// content.
inline void closeMessages()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *frame = qobject_cast<BaseDialog *>(widget); frame && frame->isVisible())
            DialogMgr::DialogHide(frame->GetDialogWidget());
    }
}
