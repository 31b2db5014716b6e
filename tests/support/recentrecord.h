#pragma once

#include "app/singleton.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "config/pdfhistoryconfig.h"

#include <QDateTime>
#include <QSharedPointer>
#include <QString>

// Puts path in the recent-files history, opened now, as an open of the file would.
inline QSharedPointer<PdfHistoryConfig> addRecentRecord(const QString &path)
{
    auto record = QSharedPointer<PdfHistoryConfig>::create();
    record->docInfo->filePath = path;
    record->openTime = QDateTime::currentDateTime();
    record->fileFlags = PdfHistoryConfig::RecentFlag;
    record->changeMask = PdfHistoryConfig::DocInfoChanged | PdfHistoryConfig::FlagsChanged;
    Singleton<PDFClientConfig>::instance()->historyConfig()->create(record);
    return record;
}
