/*
 * Opens the folder that contains a path in the desktop's file manager and returns whether that
 * worked. A failure ends in a message box or, when askedFor is false, in the log.
 */
#include "widgets/openfolder.h"

#include "widgets/messagedialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

bool openContainingFolder(const QString &path, bool askedFor)
{
    // Works on the path's text alone, so the file itself may be gone. A relative path is resolved
    // against the current directory.
    const QString folder = QFileInfo(path).absolutePath();
    const QString shown = QDir::toNativeSeparators(folder);
    QString failure;
    if (!QFileInfo(folder).isDir())
        failure = QCoreApplication::translate("OpenFolder", "The folder \"%1\" could not be opened: it no longer exists.")
                      .arg(shown);
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        failure = QCoreApplication::translate("OpenFolder",
                                              "The folder \"%1\" could not be opened: no file manager could be started.")
                      .arg(shown);
    if (failure.isEmpty())
        return true;
    if (!askedFor) {
        // noquote() prints the message without outer quotes or escaped characters.
        qWarning().noquote() << failure;
        return false;
    }
    MessageDialog box;
    box.setTipMessage(failure, MessageDialog::MSG_TYPE_ERROR);
    box.hideCancelButton();
    // Blocks until the user dismisses the box.
    box.exec();
    return false;
}
