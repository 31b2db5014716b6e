#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Messages between instances: UTF-8 text, the process's arguments joined by ":;:", whose parts after the first are
// files to open; each part's '%' and ':' are sent as %25 and %3A, so that no part holds the separator. A second
// start sends one to the running instance and ends (Linux has no file-open event).
namespace InstanceMessage {

struct Parsed
{
    bool hasFile = false; // false: the message only brings a main window to the front
    QStringList files;    // the second part and every later one, backslashes turned into "/"
};

Parsed parse(const QByteArray &message);

// A command-line file as the program opens it: backslashes turned into "/", and a relative path taken from
// startFolder, the folder the process was started in (main changes the working folder before it opens files).
// An empty argument stays empty.
QString resolveArgument(const QString &argument, const QString &startFolder);

// The message a second start sends: arguments[0] and every later argument through resolveArgument, joined by
// ":;:". With no argument after the program's own, the message has no separator and only raises a window.
QByteArray compose(const QStringList &arguments, const QString &startFolder);

// The receiver connected to the application's receivedMessage. Each file goes to the application as a file-open
// event, in order, so that it opens as files from the system do (MacOpenMethod: the active main window, made when
// there is none); a message without a file brings the active main window to the front, made when there is none.
void onReceivedMessage(quint32 instanceId, const QByteArray &message);

} // namespace InstanceMessage
