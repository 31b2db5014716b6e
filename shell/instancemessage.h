#pragma once

#include <QByteArray>
#include <QList>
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

// The files a command line (arguments[0] the program) names, each through resolveArgument: every argument after
// the program's own but the first "--", which by convention ends the options and names no file; a later "--" is a
// file of that name.
QStringList fileArguments(const QStringList &arguments, const QString &startFolder);

// The message a second start sends: arguments[0] and the fileArguments, joined by ":;:". With no file, the message
// has no separator and only raises a window.
QByteArray compose(const QStringList &arguments, const QString &startFolder);

// The receiver connected to the application's receivedMessage. Each file goes to the application as a file-open
// event, in order, so that it opens as files from the system do (MacOpenMethod: the active main window, made when
// there is none); a message without a file brings the active main window to the front, made when there is none.
// The files open from the event loop, not inside the receiver: a message stays pending until then.
void onReceivedMessage(quint32 instanceId, const QByteArray &message);

// The messages with files that were received and not yet opened (the run ended first); they are no longer pending.
QList<QByteArray> takePending();

// Carries out, each as a start of its own, the messages that this instance took and can no longer act on: one
// detached process of program per message, with the message's files as its arguments (none: a plain start).
void startInstances(const QString &program, const QList<QByteArray> &messages);

// The last step of a run, once its settings are written: stops taking messages and hands the pending and
// unread ones to new starts of this program, which reach the next instance or become it.
void handOnLeftMessages();

} // namespace InstanceMessage
