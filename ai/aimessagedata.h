#pragma once

#include <QMetaType>
#include <QString>

// One row of the AI conversation. Made on the heap by whoever adds the row; the model owns it from then on.
struct AiMessageData
{
    enum RoleType : qint32 { Tip = 0, Question = 1, Answer = 2 };
    enum MessageStatus : qint32 { Normal = 0, Loaded = 1, Retryable = 2, TimedOut = 3 };

    MessageStatus status = Normal;
    RoleType roleType = Tip;
    QString aiText;
    QString time; // "yyyy/MM/dd hh:mm:ss", local time
    QString questionId = QStringLiteral("0");
    bool selectable = true;
};

Q_DECLARE_METATYPE(AiMessageData::RoleType)
Q_DECLARE_METATYPE(AiMessageData::MessageStatus)

// The time form of the rows.
inline QString aiTimeFormat()
{
    return QStringLiteral("yyyy/MM/dd hh:mm:ss");
}
