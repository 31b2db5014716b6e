/*
 * Checks how PDF annotations become the program's records and how records are written back. For
 * reading, a case writes a small PDF, opens it and passes the handle of its first annotation, the
 * page and a view rectangle to AnnotationConvertToApp(). For writing, a record is filled, put into
 * a newly created annotation with AnnotationConvertToPdf() and then read again from the engine.
 * The engine runs from initTestCase() to cleanupTestCase(), and a document lives only within its
 * test function. The files share one temporary folder, so the names in data-driven cases are built
 * from the row's values.
 */
#include "document/pdfbase.h"

#include "annotrecord/annotdata.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/iannot.h>
#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>
#include <pdfengine/vyxengine.h>

#include <QPolygonF>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Lets a unique_ptr own an engine document. A failing QVERIFY or QCOMPARE returns from the test
// function at once, and the document is still released on that way out.
struct DocumentDeleter
{
    void operator()(IDocument *document) const { VYX_ReleaseDocument(document); }
};
using DocumentPtr = std::unique_ptr<IDocument, DocumentDeleter>;

// As large as the upright test page, so the scale is 1 and only the y axis turns over: a page y of
// 720 becomes 792 - 720 = 72 in the view.
const QRectF kView(0, 0, 612, 792);

DocumentPtr open(const QString &path)
{
    DocumentPtr doc(VYX_CreateDocument());
    doc->open(path.toUtf8().constData(), 0);
    return doc;
}

// The engine gives its strings as lists of 32-bit code points. The size is passed along, so no
// terminating zero is needed and an empty list gives an empty string.
QString ucs4(const QList<uint> &text)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(text.constData()), text.size());
}

} // namespace

class tst_PDFBaseAnnot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(VYX_Init());
    }
    void cleanupTestCase() { VYX_UnInit(); }
    void quadPointsToCharRects_data();
    void quadPointsToCharRects();
    void markupRecordIsReused();
    void freeTextWithoutFill();
    void freeTextBorderColour_data();
    void freeTextBorderColour();
    void stampColour_data();
    void stampColour();
    void boxOnTurnedPage_data();
    void boxOnTurnedPage();
    void markupTextOnTurnedPage_data();
    void markupTextOnTurnedPage();
    void writeDefaults_data();
    void writeDefaults();
    void nullArguments();

private:
    // Writes the blank page anew on each call and returns its path.
    QString page() { return PdfFixtures::writePages(m_dir.path(), QStringLiteral("blank.pdf"), {PdfFixtures::PageSpec()}); }
    // One page holding one annotation dictionary, written by hand so that its entries can be anything.
    QString rawAnnot(const QString &name, const QByteArray &annot)
    {
        // Objects are numbered by their place in this list, from 1: catalogue, page tree, page,
        // annotation. References such as "4 0 R" and "/Root 1 0 R" depend on that order, so an
        // object put in between would shift them.
        return PdfFixtures::writeRaw(m_dir.path(), name,
                                     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
                                      annot},
                                     "/Root 1 0 R");
    }
    QTemporaryDir m_dir;
};

void tst_PDFBaseAnnot::quadPointsToCharRects_data()
{
    QTest::addColumn<QByteArray>("quads");
    QTest::addColumn<int>("rects");
    // Two groups of four points, 16 numbers in all. The next row stops after 14 numbers, which
    // leaves one full group and three points over.
    QTest::newRow("eight points") << QByteArray("72 720 172 720 72 700 172 700 72 690 172 690 72 670 172 670") << 2;
    QTest::newRow("seven points") << QByteArray("72 720 172 720 72 700 172 700 72 690 172 690 72 670") << 1;
    QTest::newRow("none") << QByteArray("") << 0;
}

// Quad points in groups of four become character rectangles in view coordinates; a leftover is ignored.
void tst_PDFBaseAnnot::quadPointsToCharRects()
{
    QFETCH(QByteArray, quads);
    QFETCH(int, rects);
    // The expected count goes into the file name, so rows with the same count would write to the
    // same file.
    const QString path = rawAnnot(QStringLiteral("quads-%1.pdf").arg(rects),
                                  "<< /Type /Annot /Subtype /Highlight /Rect [72 670 172 720] /C [1 0.5 0] "
                                  "/QuadPoints [" + quads + "] /T (Someone) /M (D:20240102030405+01'00') >>");
    DocumentPtr doc = open(path);
    IPage *p = doc->pageAt(0);
    void *handle = p->getAnnotList()->getAt(0)->getHandle();
    // With no record given, the converter makes one. The 3 is not looked up in the file, which has
    // a single page; it is simply handed on to the record's pageIndex.
    auto record = PDFBase::AnnotationConvertToApp(handle, p, kView, 3, {});
    QVERIFY(record);
    QCOMPARE(int(record->type), int(vyx::AnnotHighlight));
    // The static cast is unchecked. It is valid because the type was compared just before and a
    // mismatch would have ended the test.
    auto chars = record.staticCast<vyx::AnnotChars>();
    QCOMPARE(chars->charRects.size(), rects);
    // The first group spans x 72 to 172 and y 700 to 720, so in the view it starts at 792 - 720 =
    // 72 and measures 100 by 20. Without groups the list is empty and first() must not be called.
    if (rects > 0)
        QCOMPARE(chars->charRects.first(), QRectF(72, 72, 100, 20));
    // Colour parts run from 0 to 1 in the file: 0.5 * 255 = 127.5 is rounded up to 128.
    QCOMPARE(record->color, QColor(255, 128, 0));
    QCOMPARE(record->pageIndex, 3);
    QCOMPARE(record->handle, handle);
    QCOMPARE(record->author, QStringLiteral("Someone"));
    // 03:04:05 at one hour ahead of UTC is 02:04:05 UTC. Comparing in UTC keeps the result
    // independent of the machine's time zone.
    QCOMPARE(record->modifyTime.toUTC(), QDateTime(QDate(2024, 1, 2), QTime(2, 4, 5), Qt::UTC));
    // This comes from /Rect, not from the quad points: y 670 to 720 gives a height of 50 even in
    // the row with no quads.
    QCOMPARE(record->rect, QRectF(72, 72, 100, 50));
    // No pop-up annotation reads as a closed default window.
    QVERIFY(record->popup);
    QCOMPARE(record->popup->size, QSizeF(280, 200));
    QVERIFY(!record->popup->open);
}

void tst_PDFBaseAnnot::markupRecordIsReused()
{
    DocumentPtr doc = open(rawAnnot(QStringLiteral("underline.pdf"),
                                    "<< /Type /Annot /Subtype /Underline /Rect [72 700 172 720] /BS << /W 2 >> "
                                    "/QuadPoints [72 720 172 720 72 700 172 700] >>"));
    IPage *p = doc->pageAt(0);
    auto given = QSharedPointer<vyx::AnnotChars>::create();
    // Deliberately not the type in the file, which holds an underline. A given record keeps its
    // own type, while values such as the line width are still filled in from the file.
    given->type = vyx::AnnotStrikethrough;
    auto record = PDFBase::AnnotationConvertToApp(p->getAnnotList()->getAt(0)->getHandle(), p, kView, 0, given);
    QCOMPARE(record.data(), static_cast<vyx::AnnotData *>(given.data()));
    QCOMPARE(int(record->type), int(vyx::AnnotStrikethrough));
    QCOMPARE(given->lineWidth, 2.0);
    // A null or unknown handle leaves the given record as the result.
    QCOMPARE(PDFBase::AnnotationConvertToApp(nullptr, p, kView, 0, given).data(),
             static_cast<vyx::AnnotData *>(given.data()));
    int notAnAnnotation = 0;
    // With neither a known handle nor a record to fall back on, the result is null.
    QVERIFY(!PDFBase::AnnotationConvertToApp(&notAnAnnotation, p, kView, 0, {}));
}

void tst_PDFBaseAnnot::freeTextWithoutFill()
{
    DocumentPtr doc = open(rawAnnot(QStringLiteral("freetext.pdf"),
                                    "<< /Type /Annot /Subtype /FreeText /Rect [72 700 272 740] /DA (/Helv 12 Tf 0 g) "
                                    "/BS << /W 3 /S /D >> /C [0 0 1] /Contents (Hello) >>"));
    IPage *p = doc->pageAt(0);
    auto record = PDFBase::AnnotationConvertToApp(p->getAnnotList()->getAt(0)->getHandle(), p, kView, 0, {});
    QVERIFY(record);
    QCOMPARE(int(record->type), int(vyx::AnnotTextbox));
    auto box = record.staticCast<vyx::AnnotTextBoxData>();
    // The dictionary has no fill entry, and that has to read as fully transparent, not as an
    // opaque colour.
    QCOMPARE(box->fillColor, QColor(Qt::transparent));
    QCOMPARE(box->fillColor.alpha(), 0);
    // The style entry /D, dashed in PDF, is stored as 2 in the record.
    QCOMPARE(box->borderStyle, 2);
    QCOMPARE(box->borderWidth, 3.0);
    // The text colour in /DA is black here ("0 g"), so the blue can only come from /C.
    QCOMPARE(box->color, QColor(0, 0, 255));
    QCOMPARE(record->contents, QStringLiteral("Hello"));
}

void tst_PDFBaseAnnot::freeTextBorderColour_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QColor>("border");
    // The rows go down the order of choice: /C first, then the colour operator inside /DA, then a
    // fixed colour when /DA names only a font and a size.
    QTest::newRow("own colour") << QByteArray("/DA (/Helv 12 Tf 0 g) /C [0 0 1]") << QColor(0, 0, 255);
    QTest::newRow("no colour: the text colour") << QByteArray("/DA (/Helv 12 Tf 0 1 0 rg)") << QColor(0, 255, 0);
    QTest::newRow("no colour, no text colour") << QByteArray("/DA (/Helv 12 Tf)") << QColor(0xF0, 0x96, 0x28);
}

// The record's colour is the one the border is drawn in: a box without a colour of its own strokes its border in
// the text colour.
void tst_PDFBaseAnnot::freeTextBorderColour()
{
    QFETCH(QByteArray, entries);
    QFETCH(QColor, border);
    // The row's name becomes part of the file name. Its colon is taken out because some file
    // systems do not allow one.
    DocumentPtr doc = open(rawAnnot(QStringLiteral("freetext-border-%1.pdf").arg(QTest::currentDataTag()).remove(':'),
                                    "<< /Type /Annot /Subtype /FreeText /Rect [72 700 272 740] /BS << /W 2 >> " +
                                        entries + " /Contents (Hello) >>"));
    IPage *p = doc->pageAt(0);
    auto record = PDFBase::AnnotationConvertToApp(p->getAnnotList()->getAt(0)->getHandle(), p, kView, 0, {});
    QVERIFY(record);
    QCOMPARE(record.staticCast<vyx::AnnotTextBoxData>()->color, border);
}

void tst_PDFBaseAnnot::stampColour_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QColor>("given"); // the colour of the record given to be filled; invalid: none given
    QTest::addColumn<QColor>("color");
    // The fractions are byte values divided by 255: .8392157 * 255 = 214, .27058826 * 255 = 69 and
    // .23921569 * 255 = 61.
    QTest::newRow("own colour") << QByteArray("/C [.8392157 .27058826 .23921569]") << QColor() << QColor(214, 69, 61);
    QTest::newRow("own colour over the given one")
        << QByteArray("/C [0 .6901961 .9411765]") << QColor(Qt::green) << QColor(0, 176, 240);
    // With neither a colour in the file nor a record given, the colour stays an invalid QColor,
    // which differs from black. Code that uses it can tell that none was set.
    QTest::newRow("no colour") << QByteArray() << QColor() << QColor();
    QTest::newRow("no colour: the given one stays") << QByteArray() << QColor(Qt::green) << QColor(Qt::green);
}

// A sticker's colour, picked in its note window, tints that window and the line to it when the file is opened
// again; the opacity is read as before.
void tst_PDFBaseAnnot::stampColour()
{
    QFETCH(QByteArray, entries);
    QFETCH(QColor, given);
    QFETCH(QColor, color);
    DocumentPtr doc = open(rawAnnot(QStringLiteral("stamp-%1.pdf").arg(QTest::currentDataTag()).remove(':'),
                                    "<< /Type /Annot /Subtype /Stamp /Rect [72 700 136 732] /CA .5 " + entries +
                                        " /Contents (Note) >>"));
    IPage *p = doc->pageAt(0);
    QSharedPointer<vyx::AnnotSticker> record;
    // An invalid colour marks a row without a given record. The pointer then stays null and the
    // converter has to make the record itself.
    if (given.isValid()) {
        record = QSharedPointer<vyx::AnnotSticker>::create();
        record->color = given;
    }
    auto result = PDFBase::AnnotationConvertToApp(p->getAnnotList()->getAt(0)->getHandle(), p, kView, 0, record);
    QVERIFY(result);
    QCOMPARE(int(result->type), int(vyx::AnnotStickerType));
    // A given record has to be filled in place: the result is the same object, not a copy.
    if (record)
        QCOMPARE(result.data(), static_cast<vyx::AnnotData *>(record.data()));
    QCOMPARE(result->color, color);
    QCOMPARE(result.staticCast<vyx::AnnotSticker>()->imageOpacity, 0.5);
    QCOMPARE(result->contents, QStringLiteral("Note"));
}

void tst_PDFBaseAnnot::boxOnTurnedPage_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QByteArray>("subtype");
    // Each rotation is paired with each subtype, so a failing row names the exact combination.
    for (int rotation : {0, 90, 180, 270}) {
        for (const char *subtype : {"Square", "Circle", "FreeText", "Stamp", "Text"})
            QTest::addRow("%s, turned %d", subtype, rotation) << rotation << QByteArray(subtype);
    }
}

// On a turned page the record's rectangle and its note window's are the boxes the view shows, from their top-left
// corner with a positive size, whichever corner of the page rectangle comes first.
void tst_PDFBaseAnnot::boxOnTurnedPage()
{
    QFETCH(int, rotation);
    QFETCH(QByteArray, subtype);
    // The box and its pop-up refer to each other through /Popup and /Parent. The box stands first
    // in /Annots, so getAt(0) below finds it and not the pop-up.
    const QString path = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("turned-%1-%2.pdf").arg(QString::fromLatin1(subtype)).arg(rotation),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " + QByteArray::number(rotation) +
             " /Annots [4 0 R 5 0 R] >>",
         "<< /Type /Annot /Subtype /" + subtype + " /Rect [100 600 300 650] /Contents (Note) /Popup 5 0 R >>",
         "<< /Type /Annot /Subtype /Popup /Rect [320 500 500 580] /Parent 4 0 R >>"},
        "/Root 1 0 R");
    DocumentPtr doc = open(path);
    IPage *p = doc->pageAt(0);
    QVERIFY(p);
    // The fixed upright view would not do here: a page turned by 90 or 270 degrees is shown 792
    // wide and 612 high.
    const QRectF view(0, 0, p->width(), p->height());
    // The bounding box of a page rectangle's four corners in the view.
    auto shown = [p, &view](float x1, float y1, float x2, float y2) {
        QPolygonF corners;
        for (PDSDK_FloatPoint c : {PDSDK_FloatPoint{x1, y1}, PDSDK_FloatPoint{x2, y1}, PDSDK_FloatPoint{x2, y2},
                                   PDSDK_FloatPoint{x1, y2}}) {
            // The point is changed in place, and false means from page to view. The loop variable
            // is a copy, so the listed corners stay as they were.
            PDFBase::transformPoint(p, c, false, view);
            corners << QPointF(c.x, c.y);
        }
        // The bounding box has a positive size whichever corner the rotation puts first, so it is
        // a fair measure for the converter's result.
        return corners.boundingRect();
    };
    // Page coordinates are floats and the view's are doubles, so the edges are compared with a
    // small tolerance instead of exactly.
    auto near = [](const QRectF &a, const QRectF &b) {
        return qAbs(a.left() - b.left()) < 0.01 && qAbs(a.top() - b.top()) < 0.01 &&
               qAbs(a.width() - b.width()) < 0.01 && qAbs(a.height() - b.height()) < 0.01;
    };
    auto describe = [](const QRectF &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    auto record = PDFBase::AnnotationConvertToApp(p->getAnnotList()->getAt(0)->getHandle(), p, view, 0, {});
    QVERIFY(record && record->popup);
    // Unturned, this is 100,142 with a size of 200 x 50, since 792 - 650 = 142. The note window
    // below is 320,212 with a size of 180 x 80.
    const QRectF box = shown(100, 600, 300, 650);
    QVERIFY2(near(record->rect, box), qPrintable(describe(record->rect) + " instead of " + describe(box)));
    // The pop-up record keeps its position and size apart, so they are joined here for the
    // comparison.
    const QRectF note(record->popup->position, record->popup->size);
    const QRectF window = shown(320, 500, 500, 580);
    QVERIFY2(near(note, window), qPrintable(describe(note) + " instead of " + describe(window)));
}

void tst_PDFBaseAnnot::markupTextOnTurnedPage_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("written"); // the highlight written from the view's rectangles, not taken from the file
    for (int rotation : {0, 90, 180, 270}) {
        QTest::addRow("from the file, turned %d", rotation) << rotation << false;
        QTest::addRow("written here, turned %d", rotation) << rotation << true;
    }
}

// A highlight's rectangles, as read for its copy, cover its words on a turned page too: the text under them is the
// highlighted line.
void tst_PDFBaseAnnot::markupTextOnTurnedPage()
{
    QFETCH(int, rotation);
    QFETCH(bool, written);
    // The second line is there to catch misplaced rectangles. It lies 40 units lower, outside the
    // quad's y range of 697 to 712, so its words must not turn up in the result.
    const QByteArray content = "BT /F1 12 Tf 72 700 Td (Highlighted words here) Tj ET "
                               "BT /F1 12 Tf 72 660 Td (Other text below) Tj ET";
    // The objects are again numbered by place: 4 is the highlight, 5 the page content and 6 the
    // font. /Length is computed from the content, so the text above can be changed freely.
    const QString path = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("marked-%1-%2.pdf").arg(rotation).arg(written),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " + QByteArray::number(rotation) +
             " /Resources << /Font << /F1 6 0 R >> >> /Contents 5 0 R /Annots [4 0 R] >>",
         "<< /Type /Annot /Subtype /Highlight /Rect [70 697 240 712] /QuadPoints [70 712 240 712 70 697 240 697] >>",
         "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        "/Root 1 0 R");
    DocumentPtr doc = open(path);
    IPage *p = doc->pageAt(0);
    QVERIFY(p);
    const QRectF view(0, 0, p->width(), p->height());
    void *handle = p->getAnnotList()->getAt(0)->getHandle();
    if (written) {
        // The record read from the file serves as a template: only its rectangles are replaced
        // before it is written to a new annotation.
        auto record = PDFBase::AnnotationConvertToApp(handle, p, view, 0, {}).staticCast<vyx::AnnotChars>();
        QVERIFY(record);
        // The line's box as the view shows it, whatever corner of it the page turns to the top-left.
        QPolygonF corners;
        // Two opposite corners are enough, because turning by quarter turns keeps the sides
        // parallel to the axes.
        for (PDSDK_FloatPoint c : {PDSDK_FloatPoint{70, 697}, PDSDK_FloatPoint{240, 712}}) {
            PDFBase::transformPoint(p, c, false, view);
            corners << QPointF(c.x, c.y);
        }
        record->charRects = {corners.boundingRect()};
        IAnnotation *fresh = p->getAnnotList()->create(VYX_ANNOT_HIGHLIGHT);
        QVERIFY(fresh);
        QVERIFY(PDFBase::AnnotationConvertToPdf(fresh, record, view));
        // Writing leaves the new annotation's handle in the record. It has to be taken after the
        // conversion, or the check below would read the file's own highlight again.
        handle = record->handle;
    }
    auto record = PDFBase::AnnotationConvertToApp(handle, p, view, 0, {}).staticCast<vyx::AnnotChars>();
    QVERIFY(record);
    QCOMPARE(record->charRects.size(), 1);
    // The text is released through the engine, not deleted. It is declared after the document, so
    // it goes first when the function ends.
    std::unique_ptr<IPageText, void (*)(IPageText *)> text(p->getPageText(), [](IPageText *t) { t->release(); });
    QVERIFY(text);
    // An exact match shows both that no word of the line is lost and that nothing of the other
    // line gets in.
    QCOMPARE(PDFBase::textInRects(text.get(), p, record->charRects, view), QStringLiteral("Highlighted words here"));
}

void tst_PDFBaseAnnot::writeDefaults_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("subtype");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("popup");
    // The type and the subtype come from two separate enumerations, and the default subject need
    // not be the row's name: a squiggly line is "Tilde", a sticker "Sticky".
    QTest::newRow("highlight") << int(vyx::AnnotHighlight) << int(VYX_ANNOT_HIGHLIGHT) << "Highlight" << true;
    QTest::newRow("squiggly") << int(vyx::AnnotTilde) << int(VYX_ANNOT_SQUIGGLY) << "Tilde" << true;
    QTest::newRow("sticker") << int(vyx::AnnotStickerType) << int(VYX_ANNOT_STAMP) << "Sticky" << true;
    QTest::newRow("text box") << int(vyx::AnnotTextbox) << int(VYX_ANNOT_FREETEXT) << "TextBox" << false;
}

// Writing a record: the default subject lands in the engine while the record keeps the subject read before it;
// an empty author becomes "VYX" in both; markup and stickers always get a pop-up, a text box never; the colour
// goes as 0x00BBGGRR and reads back the same.
void tst_PDFBaseAnnot::writeDefaults()
{
    QFETCH(int, type);
    QFETCH(int, subtype);
    QFETCH(QString, subject);
    QFETCH(bool, popup);
    DocumentPtr doc = open(page());
    IPage *p = doc->pageAt(0);
    IAnnotList *list = p->getAnnotList();
    QSharedPointer<vyx::AnnotData> record;
    // The record's class has to suit its type, since the static casts here choose the class by
    // type and do not check it.
    if (type == vyx::AnnotTextbox)
        record = QSharedPointer<vyx::AnnotTextBoxData>::create();
    else if (type == vyx::AnnotStickerType)
        record = QSharedPointer<vyx::AnnotSticker>::create();
    else
        record = QSharedPointer<vyx::AnnotChars>::create();
    record->type = vyx::AnnotationType(type);
    record->page = p;
    record->rect = QRectF(100, 100, 120, 30);
    record->color = QColor(255, 128, 0);
    // Types up to AnnotTilde count as text markup with character rectangles. This rests on the
    // order of the enumeration: another kind placed before it would be cast to the wrong class
    // here.
    if (type <= vyx::AnnotTilde)
        record.staticCast<vyx::AnnotChars>()->charRects = {QRectF(100, 100, 120, 14), QRectF(100, 116, 80, 14)};
    // PDF dates hold whole seconds, so the time stored may lie up to a second before the call. The
    // second taken off allows for that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    IAnnotation *annot = list->create(subtype);
    QVERIFY(annot);
    QVERIFY(PDFBase::AnnotationConvertToPdf(annot, record, kView));
    // The annotation is looked up again by the handle that the conversion left in the record,
    // which proves that the record leads to what was written.
    annot = list->find(record->handle);
    QVERIFY(annot);
    QCOMPARE(ucs4(annot->getSubject()), subject);
    QVERIFY(record->subject.isEmpty());
    QCOMPARE(ucs4(annot->getAuthor()), QStringLiteral("VYX"));
    QCOMPARE(record->author, QStringLiteral("VYX"));
    QVERIFY(record->modifyTime >= before);
    QCOMPARE(annot->getPopup() != nullptr, popup);
    // The whole value is compared, so a further flag set beside the print flag would fail as well.
    QCOMPARE(annot->getFlags(), VYX_ANNOT_FLAG_PRINT);
    if (type <= vyx::AnnotTilde) {
        // Two rectangles of four corner points each.
        QCOMPARE(annot->quadPointCount(), 8);
        unsigned int bgr = 0;
        QVERIFY(annot->getColor(&bgr));
        // Red is in the lowest byte: QColor(255, 128, 0) is written as 0x000080FF.
        QCOMPARE(bgr & 0xFF, 255u);
        QCOMPARE((bgr >> 8) & 0xFF, 128u);
        QCOMPARE((bgr >> 16) & 0xFF, 0u);
        auto back = PDFBase::AnnotationConvertToApp(record->handle, p, kView, 0, {});
        QCOMPARE(back->color, QColor(255, 128, 0));
        // The top byte of the written value is 0. It must not be taken for an alpha of 0, which
        // would make the colour invisible.
        QCOMPARE(back->color.alpha(), 255);
        QCOMPARE(back.staticCast<vyx::AnnotChars>()->charRects.size(), 2);
        // The second line's box goes to page y 662 to 676 and back. A mix-up in the order of the
        // points would show in its position or size.
        QCOMPARE(back.staticCast<vyx::AnnotChars>()->charRects.at(1), QRectF(100, 116, 80, 14));
    } else {
        // Sticker and text box have no quad points, so their place is checked through /Rect: view
        // y 100 to 130 is page y 662 to 692.
        const QRectF back = PDFBase::transformRectToApp(p, annot->getRect(), kView);
        QCOMPARE(back, QRectF(100, 100, 120, 30));
    }
}

void tst_PDFBaseAnnot::nullArguments()
{
    // The expected warning has to be announced before the call that prints it. The test also fails
    // if no such message comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot convert annotation cause: .*false$")));
    QVERIFY(!PDFBase::AnnotationConvertToPdf(nullptr, {}, kView));
    QVERIFY(!PDFBase::AnnotationPopupConvertToApp({}, kView));
    // A newly made record has no note window to write, which is reported as false.
    QVERIFY(!PDFBase::AnnotationPopupConvertToPdf(QSharedPointer<vyx::AnnotData>::create(), kView));
}

VYX_TEST_MAIN(tst_PDFBaseAnnot)
#include "tst_pdfbaseannot.moc"
