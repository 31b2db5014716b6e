/*
 * Turns a message from another instance into a file to open or a plain request to come to the
 * front, and applies it to a main window.
 */
#include "app/shell/instancemessage.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "mainwindow/mainwindow.h"

#include <QStringList>

namespace InstanceMessage {

Parsed parse(const QByteArray &message)
{
    Parsed parsed;
    // Empty parts are kept so that the file stays at index 1 even when nothing precedes the
    // separator: ":;:C:\a.pdf" splits into "" and "C:\a.pdf", giving "C:/a.pdf". Parts after the
    // second are ignored.
    const QStringList parts = QString::fromUtf8(message).split(QStringLiteral(":;:"), Qt::KeepEmptyParts,
                                                               Qt::CaseSensitive);
    if (parts.size() >= 2) {
        parsed.hasFile = true;
        parsed.file = parts.at(1);
        parsed.file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    return parsed;
}

void onReceivedMessage(quint32, const QByteArray &message)
{
    qInfo() << "secondary instance send msg:" << message;
    const Parsed parsed = parse(message);
    MainWindow *window = Singleton<Framework>::instance()->getOneMainWnd();
    if (parsed.hasFile) {
        if (!window) {
            window = new MainWindow(nullptr);
            window->show();
            window->raise();
            window->activateWindow();
        }
        window->OnOpenFile(parsed.file);
    }
    // Still null when no window is registered and the message names no file; nothing is shown
    // then.
    if (window) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

} // namespace InstanceMessage
