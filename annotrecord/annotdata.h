#pragma once

#include "annotrecord/annotationtype.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSharedPointer>
#include <QSizeF>
#include <QString>

class IPage;

namespace vyx {

// The note window of an annotation: its size, its top-left corner in page-item coordinates ((0, 0): not placed
// yet) and whether it is open.
struct AnnotPopup
{
    QSizeF size = QSizeF(280, 200);
    QPointF position = QPointF(0, 0);
    bool open = false;
};

// The program's description of one annotation of a page. Plain values plus the engine handles the engine bridge
// and the undo commands need; it never calls the engine itself. Always held in a QSharedPointer made for the
// concrete type; code that needs a subclass's fields checks type first and casts statically.
struct AnnotData
{
    AnnotData();
    // Copies every field; the pop-up is copied into a record of its own, so a copy never shares it. The engine
    // handle is copied as is: the copy still names its source's annotation until it gets one of its own.
    AnnotData(const AnnotData &other);
    AnnotData &operator=(const AnnotData &other);
    // Virtual so that a record released through a base pointer is destroyed whole.
    virtual ~AnnotData() = default;

    AnnotationType type = AnnotNone;
    void *handle = nullptr;      // the engine annotation; null until it exists in the document
    QRectF rect;                 // page-item coordinates
    IPage *page = nullptr;       // the engine page that holds it
    void *document = nullptr;    // the engine document whose body a paste copies
    QString extraText;           // an engine text carried unchanged
    QString name;                // a new braced UUID
    QString author;
    QString subject;
    QDateTime createTime;        // now at construction
    QDateTime modifyTime;        // now at construction
    QString contents;            // the note text
    int pageIndex = 0;
    QColor color;                // markup colour; border colour of a text box
    QColor fillColor;            // interior colour; alpha 0 means no fill
    double opacity = 1.0;
    bool lastOfBatch = false;    // last record of one gesture that marks several pages
    QSharedPointer<AnnotPopup> popup;
};

// Highlight, underline, strikethrough and squiggly marks.
struct AnnotChars : AnnotData
{
    AnnotChars();
    QList<QRectF> charRects; // the boxes of the characters covered, page-item coordinates
    double lineWidth = 0;    // of underline, strikethrough and squiggly marks
};

struct AnnotTextBoxData : AnnotData
{
    AnnotTextBoxData();
    double borderWidth = 1.0;
    QColor textColor;
    QFont font;
    int styleValue = 1;  // carried and copied, not interpreted
    int borderStyle = 1; // 1 plain, 2 the engine's other (dashed) style
};

struct AnnotSticker : AnnotData
{
    AnnotSticker();
    double imageOpacity = 1.0; // what the sticker item is drawn with
    QString imagePath;
};

struct AnnotText : AnnotData
{
    AnnotText() { type = AnnotTextType; }
};

struct AnnotRect : AnnotData
{
    AnnotRect() { type = AnnotRectangle; }
};

struct AnnotCircle : AnnotData
{
    AnnotCircle() { type = AnnotOval; }
};

struct AnnotPolygon : AnnotData
{
    AnnotPolygon() { type = AnnotPolygonType; }
};

struct AnnotPolyline : AnnotData
{
    AnnotPolyline() { type = AnnotPolylineType; }
};

} // namespace vyx
