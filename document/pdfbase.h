#pragma once

#include <pdfengine/pdsdktypes.h>

#include <QColor>
#include <QList>
#include <QMutex>
#include <QSharedPointer>
#include <QObject>
#include <QRectF>
#include <QStringList>
#include <QThread>

class IAnnotation;
class IDocument;
class IPage;
class IParaFont;
class IParagraph;
class IPageText;

namespace vyx {
struct AnnotData;
struct AnnotPopup;
} // namespace vyx

// Process-wide bridge between the view and the engine (Singleton<PDFBase>): collects the system font names once on
// a thread of its own, and maps points and rectangles between a page's engine space and its rectangle in the view.
// The static functions take no lock: callers hold the global engine lock.
class PDFBase : public QObject
{
    Q_OBJECT
public:
    // The object never has a parent: it lives on its own thread.
    explicit PDFBase(QObject *parent = nullptr);
    ~PDFBase() override;

    // Stops the font thread, waiting at most 500 ms; false when it is still running (the object must then not be
    // destroyed). Call before the object is destroyed.
    bool quit();
    // Stops the font thread, waiting for the font list it is reading.
    void stop();

    // Runs on the object's thread; takes the engine lock around the engine calls.
    Q_INVOKABLE void loadSystemFont();
    // Empty until loading has finished; then without duplicates or an empty name. Any thread.
    QStringList getSystemFont() const;

    // The engine font of a name at a size (cut to a whole number), made available in the document; a name the font
    // mapper does not know gets its first font. Under the engine lock.
    IParaFont *getPDFFont(IDocument *doc, const QString &fontName, float size);
    // The font mapper's font index for inserting text at index n of the paragraph: the font of the name when it has
    // the text's first character, else one that has it (-1 for a name the mapper does not know: the paragraph's own
    // font at n is tried first). size is not used. Under the engine lock.
    int getPDFFont(IDocument *doc, IParagraph *paragraph, const QString &text, int n, const QString &fontName,
                   float size);

    static bool containsChinese(const QString &text);

    // The path with its file name cut to maxLength bytes in the file system's encoding (a name holds at most 255), its
    // last keep characters kept (-1: the suffix with its dot); the folder is never shortened.
    static QString truncateFilePath(const QString &path, int maxLength, int keep = -1);
    // toPage false maps page to view, true view to page. The point is changed in place and returned.
    static PDSDK_FloatPoint transformPoint(IPage *page, PDSDK_FloatPoint &point, bool toPage, const QRectF &viewRect);
    static PDSDK_FloatRect transformRect(IPage *page, const PDSDK_FloatRect &rect, bool toPage, const QRectF &viewRect);
    // A left-bottom, right-top page rectangle to its view rectangle. The page rectangle's first corner stays the
    // first, so that the way back gives the same corners: on a page turned 90, 180 or 270 degrees the width or
    // height is then negative (a markup's character boxes keep their page orientation so).
    static QRectF transformRectToApp(IPage *page, const PDSDK_FloatRect &rect, const QRectF &viewRect);
    // A page rectangle as the view shows it, however the page is turned: from its top-left corner, with a positive
    // size. The box of an annotation, its frame and its note window.
    static QRectF transformBoxToApp(IPage *page, const PDSDK_FloatRect &rect, const QRectF &viewRect);
    // A view rectangle to its left-bottom, right-top page rectangle.
    static PDSDK_FloatRect transformRectToPdf(IPage *page, const QRectF &rect, const QRectF &viewRect);
    // The text under view rectangles of one page, as copied: one line of text a line (lines end with "\n"
    // between them), the runs of one line apart by a space.
    static QString textInRects(IPageText *text, IPage *page, const QList<QRectF> &rects, const QRectF &viewRect);
    // Appends the boxes covering the characters from..to, in the engine's order; boxes is not cleared first.
    static void fitCharBoxsToLineBox(IPageText *text, int from, int to, QList<PDSDK_FloatRect> &boxes);

    // Engine annotation values: colours are 0xBBGGRR, texts UCS-4 code lists, a sticker's or text box's points its
    // two corners.
    static QColor colorFromBgr(unsigned int bgr);
    static unsigned int bgrFromColor(const QColor &color);
    static QString textFromUcs4(const QList<uint> &codes);
    static QList<PDSDK_FloatPoint> rectCorners(const PDSDK_FloatRect &rect);

    // Annotation records to and from engine annotations; viewRect is the page's rectangle in the view. Records are
    // changed in place.
    // Whether AnnotationConvertToApp makes a record of an engine subtype: the kinds the program lists.
    static bool hasAnnotationRecord(int subtype);
    // The handle of the first annotation, in drawing order, of a kind with a record that the page point hits (a
    // markup inside its quads only); null when none. Call under the engine lock.
    static void *annotationAt(IPage *page, const PDSDK_FloatPoint &point);
    // The record of the annotation with handle on page: record itself when it is of the matching kind (filled in
    // place), a new record of the annotation's kind otherwise; record unchanged (possibly null) when the handle is
    // null, names no annotation of the page, or the kind has no record.
    static QSharedPointer<vyx::AnnotData> AnnotationConvertToApp(void *handle, IPage *page, const QRectF &viewRect,
                                                                 int pageIndex, QSharedPointer<vyx::AnnotData> record);
    // The note window of the record's engine annotation; a closed 280 x 200 window at (0, 0) when it has none. Null
    // for a null record or one without engine handle.
    static QSharedPointer<vyx::AnnotPopup> AnnotationPopupConvertToApp(QSharedPointer<vyx::AnnotData> record,
                                                                       const QRectF &viewRect);
    // Writes the record into annotation and reads its author, subject and handle back into the record. False for a
    // null argument (nothing written) or a record kind outside highlight to sticker (the common fields written).
    static bool AnnotationConvertToPdf(IAnnotation *annotation, QSharedPointer<vyx::AnnotData> record,
                                       const QRectF &viewRect);
    // Writes the record's note window into the engine, creating and attaching the pop-up annotation when missing.
    static bool AnnotationPopupConvertToPdf(QSharedPointer<vyx::AnnotData> record, const QRectF &viewRect);

private:
    QThread m_thread;
    mutable QMutex m_fontMutex;
    QStringList m_systemFonts;
};
