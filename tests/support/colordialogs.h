#pragma once

// Answers the colour dialog in tests that open it modally.

#include <QApplication>
#include <QColorDialog>
#include <QTimer>

namespace testsupport {

// Rejects the colour dialog as soon as it is up.
inline void cancelColorDialogWhenShown()
{
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
        else
            cancelColorDialogWhenShown();
    });
}

} // namespace testsupport
