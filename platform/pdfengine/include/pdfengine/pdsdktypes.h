#pragma once

#include <QMetaType>
#include <QtGlobal>

// Plain records and callback interfaces shared by every part of the document engine.
// Page space is PDF user space: origin at the bottom left, y growing upwards, units of 1/72 inch.

struct PDSDK_FloatPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

// Two corners: (x1, y1) and (x2, y2). The engine fills left-bottom and right-top.
struct PDSDK_FloatRect
{
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
};

// The geometry of one page as its dictionary and the page tree give it, read without interpreting the page. Every
// field equals what IPage answers for the same page.
struct PDSDK_PageInfo
{
    PDSDK_FloatRect mediaBox; // IPage::getMediaBox: inherited from the page tree where the page has none
    PDSDK_FloatRect cropBox;  // IPage::getCropBox: inherited likewise; all zero when there is none
    qint32 rotation = 0;      // IPage::getRotation: quarter turns clockwise, 0 to 3
    float width = 0.0f;       // IPage::width and height: the visible page in points, rotation and user unit applied
    float height = 0.0f;
    float userUnit = 1.0f;    // the page's /UserUnit in points: positive and finite, 1 when absent or unusable
};

// Four corners in page space, in the order lower left, lower right, upper right, upper left.
struct PDSDK_FloatBox
{
    PDSDK_FloatPoint points[4];
};

// Destination kinds of PDSDK_Dest::kind.
enum PDSDK_DestKind : qint32 {
    PDSDK_DEST_NONE = 0, // page only
    PDSDK_DEST_XYZ = 1,  // point and zoom (zoom 0 keeps the current one)
    PDSDK_DEST_FIT = 2,
    PDSDK_DEST_FITH = 3,
    PDSDK_DEST_FITV = 4,
    PDSDK_DEST_FITR = 5,
    PDSDK_DEST_FITB = 6,
    PDSDK_DEST_FITBH = 7,
    PDSDK_DEST_FITBV = 8,
};

// A destination, 24 bytes: zero-based page (-1 when the page is gone), kind, a point in page space, zoom, and a
// last field written as 0.
struct PDSDK_Dest
{
    qint32 page = 0;
    qint32 kind = 0;
    float x = 0.0f;
    float y = 0.0f;
    float zoom = 0.0f;
    qint32 reserved = 0;
};
static_assert(sizeof(PDSDK_Dest) == 24, "PDSDK_Dest crosses queued signals as a 24-byte record");

Q_DECLARE_METATYPE(PDSDK_Dest)

// Implemented by the caller: asked between units of work (render bands) whether to stop for now.
class IPDF_Pause
{
public:
    virtual bool needToPauseNow() = 0;
    virtual ~IPDF_Pause() = default;
};

// Implemented by the caller: follows a long operation (saving).
class IPDF_Progress
{
public:
    // Non-zero stops the operation; it then fails and leaves nothing behind.
    virtual int checkCancel() = 0;
    virtual void setTotal(int total) = 0;
    virtual void setDone(int done) = 0;
    virtual ~IPDF_Progress() = default;
};
