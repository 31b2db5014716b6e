#pragma once

#include "app/pdfdocinfo.h"

#include <QDateTime>
#include <QRectF>
#include <QSharedPointer>
#include <QString>

#include <memory>

// One entry of the recent-file history: the document information plus the view to restore, the cover image,
// the list flags and the mask telling HistoryConfig::save which keys to write. Never copied; it travels as
// QSharedPointer<PdfHistoryConfig>. GUI thread.
class PdfHistoryConfig
{
public:
    // Bits of changeMask: the groups of keys a save writes ("OpenDt" is always written).
    enum ChangeBit {
        ImageChanged = 0x01,      // "ImagePath"
        ViewChanged = 0x02,       // "PageIndex", "Scale", "FitViewType", "ViewType", "ViewRect"
        DocInfoChanged = 0x10,    // "CreateDt", "ModifDt", "Password"
        ReadMark = 0x20,          // set in new and read records; selects nothing
        FlagsChanged = 0x40,      // "fileFlags"
        NavigationChanged = 0x80, // "NaviView"
    };
    // Bits of fileFlags. A record saved with fileFlags 0 is removed from the history.
    enum FileFlag {
        RecentFlag = 0x1,
        StarredFlag = 0x2,
        PinnedFlag = 0x4,
    };

    PdfHistoryConfig();
    ~PdfHistoryConfig();
    PdfHistoryConfig(const PdfHistoryConfig &) = delete;
    PdfHistoryConfig &operator=(const PdfHistoryConfig &) = delete;

    // Owned; never null.
    std::unique_ptr<PdfDocInfo> docInfo;
    QString imagePath;
    int pageIndex = 0;
    double scale = 0.0;
    int viewType = 0;
    int fitViewType = 0;
    QRectF viewRect;
    int naviView = 0;
    // Null means "now" when the record is saved.
    QDateTime openTime;
    int changeMask = ReadMark;
    int fileFlags = -1;
};
