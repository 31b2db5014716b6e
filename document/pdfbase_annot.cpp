/*
 * Carries annotations between the engine's objects and the program's records. Reading starts from
 * a handle: the annotation is looked up on its page, its subtype decides which record is made or
 * reused, the kind's own fields are filled, then the common ones and the note window. Writing goes
 * from a record into an annotation the caller supplies: common fields first, then those of the
 * kind, with the note window last for markups and stickers. Records hold view coordinates and the
 * engine page coordinates, so both ways need the same viewRect for a position to survive the round
 * trip.
 */
#include "document/pdfbase.h"

#include "annotrecord/annotdata.h"
#include "app/pdfcommon.h"

#include <pdfengine/iannot.h>
#include <pdfengine/ipage.h>
#include <pdfengine/iparagraph.h>

#include <QDebug>
#include <QHash>
#include <QPolygonF>

namespace {

// Relies on the markup types lying side by side in the enum, from AnnotHighlight to AnnotTilde; a
// type put between them would count as a markup.
bool isMarkupType(int type)
{
    return type >= vyx::AnnotHighlight && type <= vyx::AnnotTilde;
}

// Engine markup subtype to record type, built once.
const QHash<int, int> &markupTypes()
{
    static const QHash<int, int> table = {{VYX_ANNOT_HIGHLIGHT, vyx::AnnotHighlight},
                                          {VYX_ANNOT_UNDERLINE, vyx::AnnotUnderline},
                                          {VYX_ANNOT_SQUIGGLY, vyx::AnnotTilde},
                                          {VYX_ANNOT_STRIKEOUT, vyx::AnnotStrikethrough}};
    return table;
}

// Records keep a handle, not an annotation pointer, so the functions that start from a record or
// handle come through here and must check for null.
IAnnotation *findAnnotation(IPage *page, void *handle)
{
    if (!page || !handle)
        return nullptr;
    IAnnotList *list = page->getAnnotList();
    return list ? list->find(handle) : nullptr;
}

// Created as the concrete Record, which is what makes the later staticCast to that type valid.
template <typename Record> QSharedPointer<vyx::AnnotData> fresh(vyx::AnnotationType type)
{
    QSharedPointer<Record> record = QSharedPointer<Record>::create();
    record->type = type;
    return record;
}

} // namespace

// Keep in step with the switch in AnnotationConvertToApp(): a subtype listed only here would let
// annotationAt() return a handle for which no record is made.
bool PDFBase::hasAnnotationRecord(int subtype)
{
    switch (subtype) {
    case VYX_ANNOT_TEXT:
    case VYX_ANNOT_SQUARE:
    case VYX_ANNOT_CIRCLE:
    case VYX_ANNOT_POLYGON:
    case VYX_ANNOT_POLYLINE:
    case VYX_ANNOT_FREETEXT:
    case VYX_ANNOT_HIGHLIGHT:
    case VYX_ANNOT_UNDERLINE:
    case VYX_ANNOT_SQUIGGLY:
    case VYX_ANNOT_STRIKEOUT:
    case VYX_ANNOT_STAMP:
        return true;
    default:
        return false;
    }
}

void *PDFBase::annotationAt(IPage *page, const PDSDK_FloatPoint &point)
{
    IAnnotList *list = page ? page->getAnnotList() : nullptr;
    const int count = list ? list->count() : 0;
    for (int i = 0; i < count; ++i) {
        IAnnotation *annot = list->getAt(i);
        // A link or a widget under a note must not hide it.
        if (annot && hasAnnotationRecord(annot->getSubtype()) && annot->hitTest(point))
            return annot->getHandle();
    }
    return nullptr;
}

QSharedPointer<vyx::AnnotData> PDFBase::AnnotationConvertToApp(void *handle, IPage *page, const QRectF &viewRect,
                                                               int pageIndex, QSharedPointer<vyx::AnnotData> record)
{
    QSharedPointer<vyx::AnnotData> result = record;
    IAnnotation *annot = findAnnotation(page, handle);
    if (!annot)
        return result;
    unsigned int bgr = 0;
    const int subtype = annot->getSubtype();
    switch (subtype) {
    case VYX_ANNOT_TEXT:
    case VYX_ANNOT_SQUARE:
    case VYX_ANNOT_CIRCLE:
    case VYX_ANNOT_POLYGON:
    case VYX_ANNOT_POLYLINE:
        // These kinds get a new record in each call, so the caller has to go on with the returned
        // pointer and not with the one it passed.
        result = subtype == VYX_ANNOT_TEXT      ? fresh<vyx::AnnotText>(vyx::AnnotTextType)
                 : subtype == VYX_ANNOT_SQUARE  ? fresh<vyx::AnnotRect>(vyx::AnnotRectangle)
                 : subtype == VYX_ANNOT_CIRCLE  ? fresh<vyx::AnnotCircle>(vyx::AnnotOval)
                 : subtype == VYX_ANNOT_POLYGON ? fresh<vyx::AnnotPolygon>(vyx::AnnotPolygonType)
                                                : fresh<vyx::AnnotPolyline>(vyx::AnnotPolylineType);
        if (annot->getColor(&bgr))
            result->color = colorFromBgr(bgr);
        break;
    case VYX_ANNOT_FREETEXT: {
        if (!result || result->type != vyx::AnnotTextbox)
            result = fresh<vyx::AnnotTextBoxData>(vyx::AnnotTextbox);
        auto box = result.staticCast<vyx::AnnotTextBoxData>();
        box->borderWidth = annot->getBorderWidth();
        // bgr is shared by the colour getters below, so its value is used only where the getter
        // just called answered true.
        box->fillColor = annot->getFillColor(&bgr) ? colorFromBgr(bgr) : QColor(Qt::transparent);
        // Without a colour of its own the border is drawn in the text colour: the record shows that one.
        if (annot->getColor(&bgr) || annot->getTextColor(&bgr))
            box->color = colorFromBgr(bgr);
        if (annot->getBorderStyle() == VYX_BORDER_DASHED)
            box->borderStyle = 2;
        box->opacity = annot->getOpacity();
        break;
    }
    case VYX_ANNOT_HIGHLIGHT:
    case VYX_ANNOT_UNDERLINE:
    case VYX_ANNOT_SQUIGGLY:
    case VYX_ANNOT_STRIKEOUT: {
        if (!result || !isMarkupType(result->type))
            result = fresh<vyx::AnnotChars>(vyx::AnnotationType(markupTypes().value(subtype)));
        auto chars = result.staticCast<vyx::AnnotChars>();
        // A highlight has no line; its record's width is left as it is.
        if (chars->type != vyx::AnnotHighlight)
            chars->lineWidth = annot->getBorderWidth();
        QList<PDSDK_FloatPoint> points = annot->getQuadPoints();
        // By reference, since transformPoint() changes the point in place.
        for (PDSDK_FloatPoint &p : points)
            transformPoint(page, p, false, viewRect);
        // A reused record still holds the boxes of its last reading.
        chars->charRects.clear();
        // The box around each quad's four corners: on a turned page its first corner is no longer the top-left one
        // in the view, and two corners taken as opposite ones gave a box of no width.
        for (int i = 0; i + 3 < points.size(); i += 4) {
            // Four points make one quad, and the loop's bound leaves out an incomplete last one:
            // 10 points give boxes from 0 to 3 and 4 to 7.
            QPolygonF quad;
            for (int k = 0; k < 4; ++k)
                quad << QPointF(points[i + k].x, points[i + k].y);
            // The bounding box does not depend on the order of the corners: (10, 60), (10, 20),
            // (30, 60), (30, 20) gives x 10, y 20, 20 wide and 40 high.
            chars->charRects.append(quad.boundingRect());
        }
        if (annot->getColor(&bgr))
            chars->color = colorFromBgr(bgr);
        break;
    }
    case VYX_ANNOT_STAMP: {
        if (!result || result->type != vyx::AnnotStickerType)
            result = fresh<vyx::AnnotSticker>(vyx::AnnotStickerType);
        result.staticCast<vyx::AnnotSticker>()->imageOpacity = annot->getOpacity();
        // The colour picked in its note window tints that window and its line; none written keeps the record's.
        if (annot->getColor(&bgr))
            result->color = colorFromBgr(bgr);
        break;
    }
    default:
        break;
    }
    // Null only when the subtype has no record and the caller passed none.
    if (!result)
        return result;
    result->page = page;
    result->opacity = annot->getOpacity();
    result->rect = transformBoxToApp(page, annot->getRect(), viewRect);
    result->contents = QString::fromUtf8(annot->getContents());
    result->name = QString::fromUtf8(annot->getName());
    result->extraText = QString::fromUtf8(annot->getExtraText());
    result->createTime = PdfCommon::DateTimePdfToApp(annot->getDate(VYX_DATE_CREATION));
    result->modifyTime = PdfCommon::DateTimePdfToApp(annot->getDate(VYX_DATE_MODIFICATION));
    // Author and subject come as lists of UCS-4 codes, unlike the UTF-8 texts above.
    result->author = textFromUcs4(annot->getAuthor());
    result->subject = textFromUcs4(annot->getSubject());
    result->handle = annot->getHandle();
    result->pageIndex = pageIndex;
    // Comes last, as it finds the annotation again through the page and handle set above.
    result->popup = AnnotationPopupConvertToApp(result, viewRect);
    return result;
}

QSharedPointer<vyx::AnnotPopup> PDFBase::AnnotationPopupConvertToApp(QSharedPointer<vyx::AnnotData> record,
                                                                     const QRectF &viewRect)
{
    if (!record || !record->handle)
        return {};
    auto popup = QSharedPointer<vyx::AnnotPopup>::create();
    IAnnotation *annot = findAnnotation(record->page, record->handle);
    IAnnotation *engine = annot ? annot->getPopup() : nullptr;
    // Only the position and size are read; the open state stays at the default of a new
    // AnnotPopup, as does everything when there is no window.
    if (engine) {
        const QRectF r = transformBoxToApp(record->page, engine->getRect(), viewRect);
        popup->position = r.topLeft();
        popup->size = r.size();
    }
    return popup;
}

// The record changes too: its modification time becomes now, and author, subject and handle are
// read back from the engine. The record's page must be set beforehand, as the rectangles and the
// note window are worked out from it.
bool PDFBase::AnnotationConvertToPdf(IAnnotation *annotation, QSharedPointer<vyx::AnnotData> record,
                                     const QRectF &viewRect)
{
    if (!annotation || !record) {
        qWarning().noquote() << "Cannot convert annotation cause: " << static_cast<void *>(annotation)
                             << (record ? "true" : "false");
        return false;
    }
    annotation->setName(record->name.toUtf8().constData());
    annotation->setExtraText(record->extraText.toUtf8().constData());
    annotation->setAuthor(record->author.toUtf8().constData());
    annotation->setSubject(record->subject.toUtf8().constData());
    annotation->setFlags(VYX_ANNOT_FLAG_PRINT);
    annotation->setOpacity(float(record->opacity));
    annotation->setContents(record->contents.toUtf8().constData(), 0);
    annotation->setDate(VYX_DATE_CREATION, PdfCommon::DateTimeAppToPdf(record->createTime).constData());
    // Set in the record first, so that record and engine hold the same time.
    record->modifyTime = QDateTime::currentDateTime();
    annotation->setDate(VYX_DATE_MODIFICATION, PdfCommon::DateTimeAppToPdf(record->modifyTime).constData());
    // An empty author gets a fixed name; the reading back below comes after this so that the
    // record shows it too.
    if (annotation->getAuthor().isEmpty())
        annotation->setAuthor("VYX");
    record->author = textFromUcs4(annotation->getAuthor());
    record->subject = textFromUcs4(annotation->getSubject());
    // Needed before the branches below: AnnotationPopupConvertToPdf() finds the annotation by this
    // handle and gives up without one.
    record->handle = annotation->getHandle();

    IPage *page = record->page;
    const int type = record->type;
    if (isMarkupType(type)) {
        auto chars = record.staticCast<vyx::AnnotChars>();
        annotation->setColor(bgrFromColor(chars->color));
        if (type != vyx::AnnotHighlight) {
            // Cut to a whole number first, then 0 is raised to 1: a width of 0.5 is written as 1.
            const int width = int(chars->lineWidth);
            annotation->setBorderWidth(width == 0 ? 1 : width);
        }
        if (annotation->getSubject().isEmpty()) {
            // Indexed by the distance from AnnotHighlight, so the words must stand in the enum's
            // order; a highlight takes index 0.
            static const char *const subjects[] = {"Highlight", "Underline", "Strikethrough", "Tilde"};
            annotation->setSubject(subjects[type - vyx::AnnotHighlight]);
        }
        QList<PDSDK_FloatPoint> points;
        for (const QRectF &r : chars->charRects) {
            const PDSDK_FloatRect p = transformRectToPdf(page, r, viewRect);
            // The upper edge goes first, each edge from left to right. p runs from left-bottom to
            // right-top, so y2 is the upper one: (100, 700, 200, 712) gives (100, 712), (200,
            // 712), (100, 700), (200, 700).
            PDSDK_FloatPoint tl, tr, bl, br;
            tl.x = bl.x = p.x1;
            tr.x = br.x = p.x2;
            tl.y = tr.y = p.y2;
            bl.y = br.y = p.y1;
            points << tl << tr << bl << br;
        }
        annotation->setQuadPoints(points);
        // Its answer is not passed on: true from this branch, as from the sticker's, says nothing
        // about the note window.
        AnnotationPopupConvertToPdf(record, viewRect);
        return true;
    }
    if (type == vyx::AnnotStickerType) {
        auto sticker = record.staticCast<vyx::AnnotSticker>();
        const PDSDK_FloatRect r = transformRectToPdf(page, record->rect, viewRect);
        // The picture is fitted into the rectangle, so the rectangle goes first.
        annotation->setVertices(rectCorners(r));
        // With an empty path no picture is set, and the rectangle and text fields alone are
        // written.
        if (!sticker->imagePath.isEmpty()) {
            // A named array keeps the bytes alive for the call below, and its size counts UTF-8
            // bytes, not characters.
            const QByteArray path = sticker->imagePath.toUtf8();
            annotation->setStampImage(path.constData(), int(path.size()));
        }
        if (annotation->getSubject().isEmpty())
            annotation->setSubject("Sticky");
        AnnotationPopupConvertToPdf(record, viewRect);
        return true;
    }
    if (type == vyx::AnnotTextbox) {
        auto box = record.staticCast<vyx::AnnotTextBoxData>();
        // The box's own settings stand between beginFreeText() and endFreeText(), and the
        // paragraph is fetched only after the pair; a new setting of the box belongs inside it.
        annotation->beginFreeText(1, 0);
        if (annotation->getSubject().isEmpty())
            annotation->setSubject("TextBox");
        const int width = int(box->borderWidth);
        annotation->setBorderWidth(width == 0 ? 1 : width);
        // Any style but 1 is written as dashed; reading sets 2 for a dashed border, so that value
        // comes back unchanged.
        annotation->setBorderStyle(box->borderStyle == 1 ? VYX_BORDER_SOLID : VYX_BORDER_DASHED);
        annotation->setOpacity(float(box->opacity));
        // The two colour orders differ: 0xBBGGRR here, but QColor's rgba(), 0xAARRGGBB, for the
        // paragraph's format below.
        annotation->setDefaultAppearance(box->font.family().toUtf8().constData(), float(box->font.pointSizeF()),
                                         bgrFromColor(box->color));
        const PDSDK_FloatRect r = transformRectToPdf(page, record->rect, viewRect);
        annotation->setVertices(rectCorners(r));
        annotation->setRect(r);
        annotation->endFreeText();
        // The default appearance carries the border's colour; text typed into the new box is the record's.
        if (IParagraph *paragraph = annotation->getParagraph())
            paragraph->setEmptyFormat(box->font.family().toUtf8().constData(), float(box->font.pointSizeF()),
                                      box->textColor.rgba());
        // Unlike the two branches above, this one writes no note window.
        return true;
    }
    // A kind without a branch above has had no colour or rectangle written.
    return false;
}

bool PDFBase::AnnotationPopupConvertToPdf(QSharedPointer<vyx::AnnotData> record, const QRectF &viewRect)
{
    if (!record || !record->handle)
        return false;
    if (!record->popup) {
        record->popup = QSharedPointer<vyx::AnnotPopup>::create();
        // A new window opens at the page's right edge, level with the top of the annotation: a
        // view rectangle from x 50, 600 wide, and a record at y 120 give (650, 120). The record's
        // rect must be in view coordinates already.
        record->popup->position = QPointF(viewRect.x() + viewRect.width(), record->rect.y());
    }
    qInfo().noquote() << "AnnotPopup ConvertToPdf type:" << int(record->type);
    IAnnotation *annot = findAnnotation(record->page, record->handle);
    if (!annot)
        return false;
    // A window the annotation already has is moved, not replaced.
    IAnnotation *popup = annot->getPopup();
    if (!popup) {
        popup = record->page->getAnnotList()->create(VYX_ANNOT_POPUP);
        // The list may have moved on: find the annotation again before attaching.
        annot = findAnnotation(record->page, record->handle);
        if (!popup || !annot || !annot->setPopup(popup))
            return false;
    }
    const QRectF window(record->popup->position, record->popup->size);
    // setOpen() is reached only when the rectangle was accepted; false means that one of the two
    // was refused.
    return popup->setPopupRect(transformRectToPdf(record->page, window, viewRect)) &&
           popup->setOpen(record->popup->open);
}

QColor PDFBase::colorFromBgr(unsigned int bgr)
{
    // Red is the lowest byte: 0x3264C8 gives red 200, green 100, blue 50. The colour is opaque, as
    // the engine value has no alpha.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

unsigned int PDFBase::bgrFromColor(const QColor &color)
{
    // The alpha is dropped, so Qt::transparent becomes 0, the same as black; callers pass opacity
    // separately.
    return unsigned(color.red()) | (unsigned(color.green()) << 8) | (unsigned(color.blue()) << 16);
}

QString PDFBase::textFromUcs4(const QList<uint> &codes)
{
    // uint and char32_t are both 32 bits wide here. The size is given, so the list needs no
    // closing zero and an empty one gives an empty string.
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codes.constData()), codes.size());
}

QList<PDSDK_FloatPoint> PDFBase::rectCorners(const PDSDK_FloatRect &rect)
{
    // The corner order is kept: a rectangle from transformRectToPdf() gives its left-bottom point
    // first, then the right-top one.
    PDSDK_FloatPoint a;
    a.x = rect.x1;
    a.y = rect.y1;
    PDSDK_FloatPoint b;
    b.x = rect.x2;
    b.y = rect.y2;
    return {a, b};
}
