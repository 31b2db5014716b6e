#pragma once

#include <QMetaType>
#include <QString>

// An offered version. An offer is shown only when it names an https package address and its signature by the
// update key covers version, size and SHA-256; the MD5 text only names the download for resuming.
struct NewVersionInfo
{
    QString version;
    QString releaseDate;
    QString whatsNew;
    QString downloadUrl;
    int upgradeType = 0; // 101: forced
    bool hasUpdate = false;
    qint64 fileSize = 0;
    QString md5;
    QString sha256;
    QString signature;

    bool isForced() const { return upgradeType == 101; }
};

Q_DECLARE_METATYPE(NewVersionInfo)
