/*
 * Turns a command line into one message for the running instance, and a received message back into
 * file-open events. compose escapes and joins what parse splits and unescapes, so the two must
 * change together. onReceivedMessage only queues the raw message and posts openPending, which
 * empties the queue from the event loop. When a run ends first, handOnLeftMessages takes the rest
 * of that queue and passes it to new processes. The queue has no lock, so its users must stay on
 * one thread.
 */
#include "shell/instancemessage.h"

#include "mainwindow/mainwindow.h"

#include <singleinstance/singleapplication.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileOpenEvent>
#include <QProcess>

#include <utility>

namespace InstanceMessage {

namespace {
const QString kSeparator = QStringLiteral(":;:");

// A part never holds the separator: its '%' and ':' go as escapes, so that a file named "x:;:y.pdf" is not read as
// two files.
QString escaped(const QString &part)
{
    QString out = part;
    // '%' goes first, or the '%' of a fresh "%3A" would be escaped again: "a:b%" becomes "a:b%25",
    // then "a%3Ab%25".
    out.replace(QLatin1Char('%'), QLatin1String("%25"));
    out.replace(QLatin1Char(':'), QLatin1String("%3A"));
    return out;
}

QString unescaped(const QString &part)
{
    if (!part.contains(QLatin1Char('%')))
        return part;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part.toUtf8()));
}

QList<QByteArray> &pending()
{
    static QList<QByteArray> messages;
    return messages;
}

void openPending()
{
    // Taken one at a time: opening may show a modal report, whose event loop can bring further messages.
    while (!pending().isEmpty()) {
        // Off the list before its files open, so that a nested call from a modal event loop cannot
        // open the same message twice.
        const Parsed parsed = parse(pending().takeFirst());
        for (const QString &file : parsed.files) {
            QFileOpenEvent event(file);
            QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
        }
    }
}
} // namespace

Parsed parse(const QByteArray &message)
{
    Parsed parsed;
    const QStringList parts = QString::fromUtf8(message).split(kSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    // "prog" alone, or an empty message, splits into one part and names no file; "prog:;:a.pdf"
    // gives two.
    parsed.hasFile = parts.size() >= 2;
    for (int i = 1; i < parts.size(); ++i) {
        QString file = unescaped(parts.at(i));
        parsed.files.append(file.replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
    return parsed;
}

QString resolveArgument(const QString &argument, const QString &startFolder)
{
    QString path = argument;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || (startFolder.isEmpty() && !QDir::isAbsolutePath(path)))
        return path;
    // From "/home/u", "..\x.pdf" has become "../x.pdf" and ends as "/home/x.pdf".
    return QDir::cleanPath(QDir(startFolder).absoluteFilePath(path));
}

QStringList fileArguments(const QStringList &arguments, const QString &startFolder)
{
    QStringList files;
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        if (!optionsEnded && arguments.at(i) == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        files.append(resolveArgument(arguments.at(i), startFolder));
    }
    return files;
}

QByteArray compose(const QStringList &arguments, const QString &startFolder)
{
    QStringList parts;
    // The program holds the first place, which parse skips; without it the first file would be
    // lost.
    if (!arguments.isEmpty())
        parts.append(escaped(arguments.first()));
    for (const QString &file : fileArguments(arguments, startFolder))
        parts.append(escaped(file));
    return parts.join(kSeparator).toUtf8();
}

void onReceivedMessage(quint32, const QByteArray &message)
{
    qInfo() << "secondary instance send msg:" << message;
    const Parsed parsed = parse(message);
    if (parsed.hasFile) {
        // Later, not here: opening may show a modal report, which must not run inside the socket's handler.
        pending().append(message);
        // One call is posted for each message, but the first to run may empty the whole list; the
        // later ones then find nothing to do.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &openPending, Qt::QueuedConnection);
        return;
    }
    MainWindow::bringToFront();
}

QList<QByteArray> takePending()
{
    // Leaves the list empty, so an openPending still queued cannot open these files as well.
    return std::exchange(pending(), {});
}

void startInstances(const QString &program, const QList<QByteArray> &messages)
{
    for (const QByteArray &message : messages) {
        const QStringList files = parse(message).files;
        qInfo() << "a start handed over while closing runs anew:" << files;
        // The files go as an argument list without a shell, so spaces need no quoting. A failed
        // start is logged and the next message is still tried.
        if (!QProcess::startDetached(program, files))
            qWarning() << "cannot start" << program;
    }
}

void handOnLeftMessages()
{
    auto *app = qobject_cast<SingleApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    QList<QByteArray> left = takePending();
    left += app->stopListening();
    startInstances(QCoreApplication::applicationFilePath(), left);
}

} // namespace InstanceMessage
