#pragma once

#include <QDateTime>
#include <QString>

// The signed-in account's record. One instance for the process, changed in place, so that every holder of the
// shared pointer sees the current values.
struct UserInfo
{
    QString email;
    QString userId; // not empty exactly while an account is signed in
    QString authorization;
    QString accountToken;
    QString avatar;
    qint32 accountUid = 0;
    QDateTime registerTime;
    QDateTime authExpired;
    qint32 category = 1; // 1 and 2: a registered account; other values: a guest
    QDateTime serverUnixTime;
    QString stId;
};

struct CloudInfo
{
    qint64 totalFlow = 0;
    qint64 useFlow = 0;
    qint64 remainingFlow = 0;
    qint64 fileMaxUploadSize = 0;
};

struct AiInfo
{
    qint32 totalScore = 0;
    qint32 useScore = 0;
    qint32 remainingScore = 0;
    qint32 maxAIPageNum = 0;
};

struct UserContext
{
    UserInfo userInfo;
    CloudInfo cloudInfo;
    AiInfo aiInfo;

    // The stored form: each group as compact JSON text inside a compact outer object, as Base64.
    QString toStoredText() const;
    // Fills the groups from a stored text; false (record unchanged) when the text is no Base64 of a JSON object.
    // A group whose text is missing or not a JSON object keeps its values.
    bool fromStoredText(const QString &text);
    void reset() { *this = UserContext(); }

    // An id of the services that names a folder on disk (the user id, a cloud file id): [A-Za-z0-9_-]+ only.
    static bool isSafeId(const QString &id);
};
