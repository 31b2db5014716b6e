#pragma once

#include "cloud/cloudfilepropinfo.h"

#include <QList>
#include <QString>

// The folder picker and the transfer-records dialog are list widgets of the home layer, above this one. The
// cloud manager drives them through these faces; the home layer registers how they are made
// (CloudManager::setDialogMakers). Both run modally on the GUI thread.
class CloudFolderPicker
{
public:
    virtual ~CloudFolderPicker() = default;
    virtual void setFileList(const QList<QString> &paths) = 0;
    // Shows a folder; a default record is the root.
    virtual void setCloudDir(const CloudFilePropInfo &dir) = 0;
    virtual int exec() = 0;
};

class CloudRecordsDialog
{
public:
    virtual ~CloudRecordsDialog() = default;
    // Refills the list from the transfer records.
    virtual void loadTranslateRecord() = 0;
    virtual int exec() = 0;
};
