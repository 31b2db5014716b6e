#pragma once

#include <QByteArray>
#include <QString>

// Messages from other instances: UTF-8 text split at ":;:", whose second part is a file to open.
namespace InstanceMessage {

struct Parsed
{
    bool hasFile = false; // false: the message only brings the first main window to the front
    QString file;         // the second part, backslashes turned into "/"
};

Parsed parse(const QByteArray &message);

// The receiver connected to the application's receivedMessage: opens the file in the first registered main
// window (making one when none is registered) and brings that window to the front.
void onReceivedMessage(quint32 instanceId, const QByteArray &message);

} // namespace InstanceMessage
