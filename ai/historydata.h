#pragma once

#include "ai/aimessagedata.h"

#include <QList>
#include <QMetaType>

// One page of a document's dialogue history, as the AI client built it. Copies share the records, which pass to the
// model when the panel inserts them; a page nobody inserts must be freed with deleteMessages.
struct HistoryData
{
    QList<AiMessageData *> messages;
    bool isEnd = false; // fewer than 5 questions: no older page

    void deleteMessages()
    {
        qDeleteAll(messages);
        messages.clear();
    }
};

Q_DECLARE_METATYPE(HistoryData)
