#pragma once

#include "widgets/messagedialog.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>

namespace testsupport {

// The texts of the visible "not set up" service notices, which are then closed.
inline QStringList takeServiceNotices()
{
    QStringList texts;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<MessageDialog *>(widget);
        if (box && box->isVisible() && box->objectName() == QLatin1String("serviceNotice")) {
            texts.append(box->tipLabel()->text());
            box->close();
        }
    }
    return texts;
}

} // namespace testsupport
