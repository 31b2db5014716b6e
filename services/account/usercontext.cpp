/*
 * Writes the account record as one line of text and reads it back. toStoredText nests the three
 * groups as JSON text inside an outer object and encodes that as Base64; fromStoredText undoes the
 * steps in reverse and fills the record in place. The key names in the two methods must match,
 * since a key that is not found reads as empty or zero. isSafeId guards the ids that become folder
 * names.
 */
#include "usercontext.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// An unset time is stored as 0. Reading it back gives the valid time 1970-01-01 UTC, not an
// invalid one, so code that asks whether a time is known must also test for more than 0 seconds.
qint64 seconds(const QDateTime &time)
{
    return time.isValid() ? time.toSecsSinceEpoch() : 0;
}

QDateTime fromSeconds(const QJsonValue &value)
{
    return QDateTime::fromSecsSinceEpoch(value.toInteger(), Qt::LocalTime);
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Leaves the target untouched on failure, so the caller must use it only after true.
bool parseObject(const QString &text, QJsonObject *object)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return false;
    *object = document.object();
    return true;
}

} // namespace

// The result carries the authorization and account tokens, so whoever stores it must keep it as a
// secret.
QString UserContext::toStoredText() const
{
    const QJsonObject user{{"email", userInfo.email},
                           {"userId", userInfo.userId},
                           {"authorization", userInfo.authorization},
                           {"accountToken", userInfo.accountToken},
                           {"avatar", userInfo.avatar},
                           {"accountUid", userInfo.accountUid},
                           {"registerTime", seconds(userInfo.registerTime)},
                           {"authExpired", seconds(userInfo.authExpired)},
                           {"category", userInfo.category},
                           {"serverUnixTime", seconds(userInfo.serverUnixTime)},
                           {"stId", userInfo.stId}};
    const QJsonObject cloud{{"totalFlow", cloudInfo.totalFlow},
                            {"useFlow", cloudInfo.useFlow},
                            {"remainingFlow", cloudInfo.remainingFlow},
                            {"fileMaxUploadSize", cloudInfo.fileMaxUploadSize}};
    const QJsonObject ai{{"totalScore", aiInfo.totalScore},
                         {"useScore", aiInfo.useScore},
                         {"remainingScore", aiInfo.remainingScore},
                         {"maxAIPageNum", aiInfo.maxAIPageNum}};
    const QJsonObject outer{{"userInfo", compact(user)}, {"cloudInfo", compact(cloud)}, {"aiInfo", compact(ai)}};
    return QString::fromLatin1(QJsonDocument(outer).toJson(QJsonDocument::Compact).toBase64());
}

bool UserContext::fromStoredText(const QString &text)
{
    // Strict decoding: by default stray characters would be skipped and damaged text might pass
    // for a record.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Empty text decodes without an error, hence the second test.
    if (!decoded || decoded.decoded.isEmpty())
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(decoded.decoded);
    if (!document.isObject())
        return false;
    const QJsonObject outer = document.object();
    QJsonObject group;
    // Once a group parses, every field is overwritten. A missing category becomes 0, not the
    // default 1, and so counts as a guest.
    if (parseObject(outer.value("userInfo").toString(), &group)) {
        userInfo.email = group.value("email").toString();
        userInfo.userId = group.value("userId").toString();
        userInfo.authorization = group.value("authorization").toString();
        userInfo.accountToken = group.value("accountToken").toString();
        userInfo.avatar = group.value("avatar").toString();
        userInfo.accountUid = group.value("accountUid").toInt();
        userInfo.registerTime = fromSeconds(group.value("registerTime"));
        userInfo.authExpired = fromSeconds(group.value("authExpired"));
        userInfo.category = group.value("category").toInt();
        userInfo.serverUnixTime = fromSeconds(group.value("serverUnixTime"));
        userInfo.stId = group.value("stId").toString();
        // The user id names the cloud workspace folder: a record with any other id is no sign-in.
        if (!userInfo.userId.isEmpty() && !isSafeId(userInfo.userId)) {
            qWarning() << "stored account with an unusable user id; signed out";
            // Only the sign-in is dropped; the cloud and AI groups are still read and the call
            // returns true.
            userInfo = UserInfo();
        }
    }
    if (parseObject(outer.value("cloudInfo").toString(), &group)) {
        // Byte counts need 64 bits: 10 GiB is 10737418240, beyond the range of toInt.
        cloudInfo.totalFlow = group.value("totalFlow").toInteger();
        cloudInfo.useFlow = group.value("useFlow").toInteger();
        cloudInfo.remainingFlow = group.value("remainingFlow").toInteger();
        cloudInfo.fileMaxUploadSize = group.value("fileMaxUploadSize").toInteger();
    }
    if (parseObject(outer.value("aiInfo").toString(), &group)) {
        aiInfo.totalScore = group.value("totalScore").toInt();
        aiInfo.useScore = group.value("useScore").toInt();
        aiInfo.remainingScore = group.value("remainingScore").toInt();
        aiInfo.maxAIPageNum = group.value("maxAIPageNum").toInt();
    }
    return true;
}

bool UserContext::isSafeId(const QString &id)
{
    // Dots and slashes do not match, so an id such as "../x" cannot lead out of its parent folder.
    // An empty id fails too, so callers that allow "no id" test for that first.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return pattern.match(id).hasMatch();
}
