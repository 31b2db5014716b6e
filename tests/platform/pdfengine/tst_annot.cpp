/*
 * Drives the PDF engine's annotation interface through Qt Test and checks that what is written can
 * be found again. The usual path is: build a small PDF, change its annotations through a page's
 * list, save to a second file while the document is open, then reopen that file and compare.
 * Several tests also hand the saved file to qpdf, mutool or pdftoppm, so that the result does not
 * rest on this engine's own reading. The tests share one temporary folder and one engine start-up,
 * and build file names from the test or row name to keep their files apart.
 */
#include "enginetest.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/documentsave.h>
#include <pdfengine/iannot.h>
#include <pdfengine/ipage.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Lets a JpegKind travel through a test table column. The macro specialises a Qt template, so it
// has to stand at global scope and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(PdfFixtures::JpegKind)

using namespace EngineTest;

namespace {

// Red sits in the lowest byte: 255 | (128 << 8) is 0x0080FF, which matches QColor(255, 128, 0).
// The tests compare renders with that QColor, so the two forms must be changed together.
constexpr unsigned int kOrange = 255u | (128u << 8); // RGB 255, 128, 0 as 0x00BBGGRR
// 200 << 16 is 0xC80000, the same colour as QColor(0, 0, 200), which the fidelity table expects
// for the text of the free text box.
constexpr unsigned int kBlue = 200u << 16;
constexpr unsigned int kGreen = 160u << 8;
const char kDate[] = "D:20240102030405+01'00'";
// Two-byte and three-byte UTF-8 characters, so that an author stored in a single-byte encoding
// could not come back unchanged.
const char kAuthor[] = "\xC3\x86r\xC3\xB8 \xE4\xBD\x9C\xE8\x80\x85"; // "Ærø 作者"

// Returns 0 when init refuses the document, otherwise what the saver reports; the tests take 1 as
// success. The saver is released on both paths. The document must still be open, so callers save
// inside the block that holds it.
int save(IDocument *doc, const QString &path, int flags)
{
    IDocumentSave *saver = VYX_CreateDocumentSave();
    const int result = saver->init(doc, flags) ? saver->save(path.toUtf8().constData(), nullptr, nullptr) : 0;
    saver->release();
    return result;
}

// Page space has y pointing up, so (x1, y1) is the bottom-left corner and (x2, y2) the top-right
// one. On an unturned page 792 points high, the top row of a box in a 72 dpi render is 792 - y2.
PDSDK_FloatRect rect(float x1, float y1, float x2, float y2)
{
    PDSDK_FloatRect r;
    r.x1 = x1;
    r.y1 = y1;
    r.x2 = x2;
    r.y2 = y2;
    return r;
}

PDSDK_FloatPoint pt(float x, float y)
{
    PDSDK_FloatPoint p;
    p.x = x;
    p.y = y;
    return p;
}

// The four quad points of a box, left-top first.
QList<PDSDK_FloatPoint> quad(float x1, float y1, float x2, float y2)
{
    // The order is left-top, right-top, left-bottom, right-bottom, not a walk around the outline.
    // quad(100, 600, 260, 640) gives (100, 640), (260, 640), (100, 600), (260, 600), which is why
    // writeSaveReopen looks at entries 0 and 3 for opposite corners.
    return {pt(x1, y2), pt(x2, y2), pt(x1, y1), pt(x2, y1)};
}

QString text(const QList<uint> &ucs4)
{
    // The cast relies on uint and char32_t both being 32 bits wide; the length is passed along, so
    // the list needs no terminating zero.
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs4.constData()), ucs4.size());
}

// An empty result means the tool is not on the PATH. The warning names the Debian package, because
// the test that needs the tool then fails and the log should say what to install.
QString tool(const QString &name, const QString &package)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        qWarning("%s is not installed (Debian package %s)", qPrintable(name), qPrintable(package));
    return path;
}

// Runs a tool; its standard output, or a null array when it failed.
QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    // A tool that cannot be started or takes longer than 60 seconds gives the null array here and
    // leaves *exitCode untouched. Callers that read the code therefore preset it to -1, which
    // can't be mistaken for success.
    if (!p.waitForFinished(60000))
        return {};
    if (exitCode)
        *exitCode = p.exitCode();
    QByteArray out = p.readAllStandardOutput();
    // A tool may succeed and print nothing, as a drawing tool that writes a file can. Turning that
    // null output into an empty but non-null array keeps isNull() as the one sign of failure.
    if (out.isNull())
        out = QByteArray("");
    // With a non-zero exit code the output is dropped, though *exitCode has been filled in by
    // then, so a caller can tell a failed run from one that never finished.
    return p.exitCode() == 0 ? out : QByteArray();
}

// The first page of pdf as MuPDF's and Poppler's command-line readers draw it at 72 dpi: the paths of their PNG
// files, named from base, or none when a reader is missing or failed.
// A colour as the layer takes it, 0x00BBGGRR.
unsigned int bgrOf(const QColor &c)
{
    return unsigned(c.red()) | (unsigned(c.green()) << 8) | (unsigned(c.blue()) << 16);
}

// The result has either two entries, mutool's picture first and pdftoppm's second, or none;
// callers check for a size of 2 before they use at(0) and at(1). At 72 dpi a point is one pixel,
// so page coordinates serve as pixel coordinates once y is flipped.
QStringList drawByOtherReaders(const QString &pdf, const QString &base)
{
    const QString mutool = tool(QStringLiteral("mutool"), QStringLiteral("mupdf-tools"));
    const QString pdftoppm = tool(QStringLiteral("pdftoppm"), QStringLiteral("poppler-utils"));
    if (mutool.isEmpty() || pdftoppm.isEmpty())
        return {};
    const QString mu = base + QStringLiteral("-mupdf.png");
    if (run(mutool, {QStringLiteral("draw"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-o"), mu, pdf,
                     QStringLiteral("1")})
            .isNull())
        return {};
    const QString poppler = base + QStringLiteral("-poppler");
    // With -singlefile pdftoppm adds no page number to the name, only ".png". The name is
    // therefore passed without its extension here, and the extension is added to the returned
    // path.
    if (run(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-singlefile"),
                       pdf, poppler})
            .isNull())
        return {};
    return {mu, poppler + QStringLiteral(".png")};
}

// Fills the stack below the caller with a pattern that is no valid pointer, so that a library reading a local it never
// set (MuPDF 1.21 drops such an annotation pointer when pdf_create_annot fails) crashes every time instead of when
// the leftover happens to be null.
Q_NEVER_INLINE void poisonStack()
{
    // volatile keeps the stores from being dropped as dead, and the function must stay out of line
    // so that the array lies in a frame of its own. That frame is given up on return, and the next
    // call from the same caller runs over the 65,536 bytes of 0xA5 left there.
    volatile unsigned char area[64 * 1024];
    for (size_t i = 0; i < sizeof area; ++i)
        area[i] = 0xA5;
}

// The picture is 40 x 20, twice as wide as high; the rectangles expected of stamps are worked out
// from that ratio. The file name is fixed, so a later call in the same folder replaces the earlier
// picture. An empty path means the file could not be written.
QString writePng(const QString &folder, QColor color)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(color);
    const QString path = folder + QStringLiteral("/sticker.png");
    return image.save(path) ? path : QString();
}

// fill goes into the attribute as it stands, so it must be a colour SVG understands, such as
// "#00a000". The size matches the PNG's 40 x 20, which lets both stamp kinds share the same
// expected rectangles.
QString writeSvg(const QString &folder, const QByteArray &fill)
{
    const QString path = folder + QStringLiteral("/sticker.svg");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
            "<rect x=\"0\" y=\"0\" width=\"40\" height=\"20\" fill=\"" + fill + "\"/></svg>");
    return path;
}

// A 40 x 20 picture, red on its left half and blue on its right one, as a PNG or an SVG file.
QString writeHalves(const QString &folder, bool svg)
{
    const QString path = folder + (svg ? QStringLiteral("/halves.svg") : QStringLiteral("/halves.png"));
    if (!svg) {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // The whole image is blue at first; columns 0 to 19 are then painted red, which leaves
        // columns 20 to 39 blue. The unequal halves reveal a stamp that is mirrored or turned,
        // which a single colour could not.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                image.setPixel(x, y, qRgb(255, 0, 0));
        return image.save(path) ? path : QString();
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
            "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#ff0000\"/>"
            "<rect x=\"20\" y=\"0\" width=\"20\" height=\"20\" fill=\"#0000ff\"/></svg>");
    return path;
}

// Makes one annotation of a kind on page, with its geometry; the kinds of the table rows.
IAnnotation *makeKind(IAnnotList *list, const QByteArray &kind, const QString &folder, PDSDK_FloatRect box)
{
    // The kind strings are those of the test tables, and a string that matches no branch ends in
    // the null return at the bottom. Null also stands for a failed step, so callers check the
    // result before they use it.
    if (kind == "highlight" || kind == "underline" || kind == "strikeout" || kind == "squiggly") {
        const int subtype = kind == "highlight" ? VYX_ANNOT_HIGHLIGHT
                            : kind == "underline" ? VYX_ANNOT_UNDERLINE
                            : kind == "strikeout" ? VYX_ANNOT_STRIKEOUT
                                                  : VYX_ANNOT_SQUIGGLY;
        IAnnotation *a = list->create(subtype);
        if (a && !a->setQuadPoints(quad(box.x1, box.y1, box.x2, box.y2)))
            return nullptr;
        return a;
    }
    if (kind == "free text") {
        IAnnotation *a = list->create(VYX_ANNOT_FREETEXT);
        // The chain stops at the first step that fails. Contents, font and rectangle are set
        // between beginFreeText and endFreeText, so a new property of the box belongs between
        // those two calls. The text colour is kBlue, the colour the fidelity test looks for.
        if (!a || !a->beginFreeText(1, 0) || !a->setContents("Box text", 0)
            || !a->setDefaultAppearance("Helvetica", 12, kBlue) || !a->setRect(box) || !a->endFreeText())
            return nullptr;
        return a;
    }
    if (kind == "png stamp" || kind == "svg stamp") {
        IAnnotation *a = list->create(VYX_ANNOT_STAMP);
        // The two pictures have different colours, 0, 0, 200 for the PNG and 0, 160, 0 for the
        // SVG, and the fidelity and opacity tables repeat these values.
        const QByteArray path = (kind == "png stamp" ? writePng(folder, QColor(0, 0, 200))
                                                     : writeSvg(folder, "#00a000")).toUtf8();
        // The rectangle comes before the picture, because the picture is fitted into the rectangle
        // the stamp has at that time. The path is passed as UTF-8 bytes with its length in bytes,
        // not in characters.
        if (!a || !a->setRect(box) || !a->setStampImage(path.constData(), int(path.size())))
            return nullptr;
        return a;
    }
    return nullptr;
}

// The normal appearance present for every annotation of the file that is no pop-up, by qpdf's JSON (version 2:
// "qpdf" holds the header and then the objects, each "obj:N G R" with its "value").
bool everyAnnotationHasAppearance(const QString &qpdf, const QString &path, int *annotCount)
{
    const QByteArray json = run(qpdf, {QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"), path});
    const QJsonArray parts = QJsonDocument::fromJson(json).object().value(QStringLiteral("qpdf")).toArray();
    // Covers a qpdf that failed as well: run then gives a null array, which parses to an empty
    // document and so to an empty list. *annotCount is left alone on this and the other false
    // return.
    if (parts.size() < 2)
        return false;
    const QJsonObject objects = parts.at(1).toObject();
    int count = 0;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        // A stream object has a "stream" key in place of "value", so it gives an empty object here
        // and is passed over. Appearance streams, which have a /Subtype of their own, are thus not
        // counted as annotations.
        const QJsonObject obj = it.value().toObject().value(QStringLiteral("value")).toObject();
        const QString subtype = obj.value(QStringLiteral("/Subtype")).toString();
        // An annotation is recognised by having both a /Rect and a /Subtype, wherever it is stored
        // as an object of its own. qpdf writes PDF names as strings with their slash, hence the
        // comparison with "/Popup".
        if (!obj.contains(QStringLiteral("/Rect")) || subtype.isEmpty() || subtype == QStringLiteral("/Popup"))
            continue;
        ++count;
        // One annotation without /N under /AP settles the answer. The caller compares the count as
        // well, since a file in which no annotation was found would also end in true.
        if (!obj.value(QStringLiteral("/AP")).toObject().contains(QStringLiteral("/N")))
            return false;
    }
    *annotCount = count;
    return true;
}

struct Pixels
{
    int matching = 0; // pixels within tolerance of the colour
    double meanDiff = 0; // between the two renders
};

// The largest difference of the red, green and blue channels; alpha is left out. For (0, 204, 0)
// against (10, 200, 0) it is 10. Taking the largest rather than the sum means that a tolerance of
// 12 allows up to 12 in all three channels at once.
int channelDiff(QRgb a, QRgb b)
{
    return qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase before and
// cleanupTestCase after them. A slot ending in _data fills the table of the slot with the same
// name, which then runs once per row. The tests keep no state in the object beyond m_dir, so each
// can run alone.
class tst_Annot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void writeSaveReopen_data();
    void writeSaveReopen();
    void fidelityWithOtherReaders();
    void freeTextFillAndBorder_data();
    void freeTextFillAndBorder();
    void hitTestBetweenLines();
    void otherProgramsKindsAreHit_data();
    void otherProgramsKindsAreHit();
    void annotationWithoutRectangleIsNeverHit_data();
    void annotationWithoutRectangleIsNeverHit();
    void othersAppearanceSurvivesEdits_data();
    void othersAppearanceSurvivesEdits();
    void stampOpacityInItsAppearance_data();
    void stampOpacityInItsAppearance();
    void stampUprightOnTurnedPage_data();
    void stampUprightOnTurnedPage();
    void stampJpegKeepsItsColours_data();
    void stampJpegKeepsItsColours();
    void markupLineFollowsItsWidth_data();
    void markupLineFollowsItsWidth();
    void removeThenInsert();
    void removedThenSavedIsGone();
    void copiedBodyGoesOnAnotherPage();
    void handleKeepsItsAnnotationAfterFirstChange();
    void createRefusesOtherKinds();
    void hostilePages_data();
    void hostilePages();
    void sharedListStaysWithTheOtherPage_data();
    void sharedListStaysWithTheOtherPage();

private:
    // Writes a file of plain pages into m_dir and returns its path. A second call with the same
    // name writes the same path, so a document opened from it should be closed first.
    QString blankFile(const QString &name, int pages = 2);
    // Deleted with its files when the test object goes, unless initTestCase turns that off.
    QTemporaryDir m_dir;
};

// Qt Test skips the tests when a check fails here, so none of them runs without a folder or with
// an engine that did not start.
void tst_Annot::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Only the presence of the variable counts, not its value; even an empty one keeps the PDFs
    // and pictures for a look after a failed run.
    if (qEnvironmentVariableIsSet("KEEP_ANNOT_TEST_FILES"))
        m_dir.setAutoRemove(false);
    QVERIFY(VYX_Init());
}

// The documents opened by the tests are locals of those tests, so they are gone before the engine
// is shut down here.
void tst_Annot::cleanupTestCase()
{
    VYX_UnInit();
}

QString tst_Annot::blankFile(const QString &name, int pages)
{
    QList<PdfFixtures::PageSpec> specs;
    for (int i = 0; i < pages; ++i) {
        PdfFixtures::PageSpec spec;
        spec.lines = {QStringLiteral("First line of text"), QStringLiteral("Second line of text")};
        specs.append(spec);
    }
    return PdfFixtures::writePages(m_dir.path(), name, specs);
}

// "kind" picks the branch in makeKind and "subtype" is what the annotation must report. The two
// stamp rows share a subtype and differ only in the picture format.
void tst_Annot::writeSaveReopen_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<int>("subtype");
    QTest::newRow("highlight") << QByteArray("highlight") << int(VYX_ANNOT_HIGHLIGHT);
    QTest::newRow("underline") << QByteArray("underline") << int(VYX_ANNOT_UNDERLINE);
    QTest::newRow("strikeout") << QByteArray("strikeout") << int(VYX_ANNOT_STRIKEOUT);
    QTest::newRow("squiggly") << QByteArray("squiggly") << int(VYX_ANNOT_SQUIGGLY);
    QTest::newRow("free text") << QByteArray("free text") << int(VYX_ANNOT_FREETEXT);
    QTest::newRow("png stamp") << QByteArray("png stamp") << int(VYX_ANNOT_STAMP);
    QTest::newRow("svg stamp") << QByteArray("svg stamp") << int(VYX_ANNOT_STAMP);
}

// Every property written through the layer, saved incrementally, and read back from the reopened file, pop-up
// included.
void tst_Annot::writeSaveReopen()
{
    QFETCH(QByteArray, kind);
    QFETCH(int, subtype);
    const QString source = blankFile(QStringLiteral("props-%1.pdf").arg(QString::fromLatin1(kind).replace(' ', '-')));
    const QString saved = source + QStringLiteral(".saved.pdf");
    const PDSDK_FloatRect box = rect(100, 600, 260, 640);
    {
        // The document lives only in this block. It is closed before the saved file is opened, so
        // the checks below read the file and not objects still in memory.
        DocumentPtr doc = openDocument(source);
        QVERIFY(doc->isOpened());
        IAnnotList *list = doc->pageAt(0)->getAnnotList();
        QVERIFY(list);
        IAnnotation *a = makeKind(list, kind, m_dir.path(), box);
        QVERIFY(a);
        QCOMPARE(a->getSubtype(), subtype);
        QVERIFY(a->setColor(kOrange));
        QVERIFY(a->setFillColor(kGreen));
        QVERIFY(a->setOpacity(0.5f));
        QVERIFY(a->setBorderWidth(3));
        QVERIFY(a->setBorderStyle(VYX_BORDER_DASHED));
        QVERIFY(a->setFlags(VYX_ANNOT_FLAG_PRINT));
        // The date carries a time zone with apostrophes and the modification date below ends in Z;
        // both must come back byte for byte, so the layer may not normalise them.
        QVERIFY(a->setDate(VYX_DATE_CREATION, kDate));
        QVERIFY(a->setDate(VYX_DATE_MODIFICATION, "D:20250607080910Z"));
        QVERIFY(a->setAuthor(kAuthor));
        QVERIFY(a->setSubject("Subject line"));
        // Ends in a euro sign, three bytes in UTF-8, so the note's text is checked beyond ASCII
        // too.
        QVERIFY(a->setContents("Note text \xE2\x82\xAC", 0));
        QVERIFY(a->setName("{6f1c0a4e-0000-4000-8000-000000000001}"));
        QVERIFY(a->setExtraText("Intent"));
        IAnnotation *popup = list->create(VYX_ANNOT_POPUP);
        QVERIFY(popup);
        QVERIFY(a->setPopup(popup));
        // This rectangle covers the point (400, 600) that is hit-tested below, while the
        // annotation's box ends at x 260. A hit there could come only from the pop-up.
        QVERIFY(popup->setPopupRect(rect(300, 500, 500, 650)));
        QVERIFY(popup->setOpen(true));
        QCOMPARE(a->getPopup(), popup);
        // Popups are never hit; the annotation is.
        QCOMPARE(list->hitTest(pt(400, 600)), nullptr);
        QCOMPARE(save(doc.get(), saved, VYX_SAVE_INCREMENTAL), 1);
    }
    DocumentPtr doc = openDocument(saved);
    QVERIFY(doc->isOpened());
    IAnnotList *list = doc->pageAt(0)->getAnnotList();
    // The annotation and its pop-up are separate entries of the list, in the order they were
    // created, so the annotation is at index 0.
    QCOMPARE(list->count(), 2);
    IAnnotation *a = list->getAt(0);
    QCOMPARE(a->getSubtype(), subtype);
    unsigned int color = 0;
    QVERIFY(a->getColor(&color));
    QCOMPARE(color, kOrange);
    // Pins the byte order on its own: the low byte of 0x0080FF is 255, the red channel. With red
    // and blue exchanged it would be 0.
    QCOMPARE(color & 0xFF, 255u);
    QVERIFY(a->getFillColor(&color));
    QCOMPARE(color, kGreen);
    QCOMPARE(a->getOpacity(), 0.5f);
    QCOMPARE(a->getBorderWidth(), 3);
    QCOMPARE(a->getBorderStyle(), int(VYX_BORDER_DASHED));
    QCOMPARE(a->getFlags(), VYX_ANNOT_FLAG_PRINT);
    QCOMPARE(a->getDate(VYX_DATE_CREATION), QByteArray(kDate));
    QCOMPARE(a->getDate(VYX_DATE_MODIFICATION), QByteArray("D:20250607080910Z"));
    QCOMPARE(text(a->getAuthor()), QString::fromUtf8(kAuthor));
    QCOMPARE(text(a->getSubject()), QStringLiteral("Subject line"));
    QCOMPARE(a->getContents(), QByteArray("Note text \xE2\x82\xAC"));
    QCOMPARE(a->getName(), QByteArray("{6f1c0a4e-0000-4000-8000-000000000001}"));
    QCOMPARE(a->getExtraText(), QByteArray("Intent"));
    // Only kinds whose constant lies in this range are made from quads. One quad counts as four
    // points, and the first and last of them are opposite corners of the box.
    if (subtype >= VYX_ANNOT_HIGHLIGHT && subtype <= VYX_ANNOT_STRIKEOUT) {
        QCOMPARE(a->quadPointCount(), 4);
        const QList<PDSDK_FloatPoint> q = a->getQuadPoints();
        QCOMPARE(q[0].x, 100.0f);
        QCOMPARE(q[0].y, 640.0f);
        QCOMPARE(q[3].x, 260.0f);
        QCOMPARE(q[3].y, 600.0f);
    } else {
        // Stickers keep the picture's proportions inside the box given: 40 x 20 in 160 x 40 fills the height.
        const PDSDK_FloatRect r = a->getRect();
        QCOMPARE(r.x1, 100.0f);
        QCOMPARE(r.y2, 640.0f);
        // The scale is the smaller of 160 / 40 = 4 and 40 / 20 = 2, so the picture becomes 80 x
        // 40. It keeps the left and top edges, which puts x2 at 100 + 80 = 180. A free text box
        // takes the full width to 260.
        if (kind.endsWith("stamp"))
            QCOMPARE(r.x2, 180.0f);
        else
            QCOMPARE(r.x2, 260.0f);
    }
    IAnnotation *popup = a->getPopup();
    QVERIFY(popup);
    QCOMPARE(popup->getSubtype(), int(VYX_ANNOT_POPUP));
    QVERIFY(popup->isOpen());
    QCOMPARE(popup->getRect().x1, 300.0f);
    QCOMPARE(popup->getRect().y2, 650.0f);
}

// After an incremental save the file passes qpdf's check, every annotation has a normal appearance, and two other
// renderers show each annotation's colour inside its box and agree there.
void tst_Annot::fidelityWithOtherReaders()
{
    const QString qpdf = tool(QStringLiteral("qpdf"), QStringLiteral("qpdf"));
    const QString mutool = tool(QStringLiteral("mutool"), QStringLiteral("mupdf-tools"));
    const QString pdftoppm = tool(QStringLiteral("pdftoppm"), QStringLiteral("poppler-utils"));
    // Missing tools fail the test at once instead of skipping it, so a machine without them can't
    // report the fidelity as checked.
    if (qpdf.isEmpty())
        QFAIL("qpdf is not installed");
    if (mutool.isEmpty())
        QFAIL("mutool is not installed");
    if (pdftoppm.isEmpty())
        QFAIL("pdftoppm is not installed");

    struct Item
    {
        QByteArray kind;
        PDSDK_FloatRect box;
        QColor color; // what the reader must show inside the box
    };
    // The boxes don't overlap one another, so a colour found in a box comes from the annotation
    // placed there. New items need a free place too, clear of the pop-ups' rectangle at 400 to 580
    // by 100 to 200.
    const QList<Item> items = {
        {"highlight", rect(72, 700, 200, 730), QColor(255, 128, 0)},
        {"underline", rect(250, 700, 380, 730), QColor(255, 128, 0)},
        {"strikeout", rect(420, 700, 550, 730), QColor(255, 128, 0)},
        {"squiggly", rect(72, 600, 200, 630), QColor(255, 128, 0)},
        {"free text", rect(250, 560, 450, 640), QColor(0, 0, 200)},
        {"png stamp", rect(72, 400, 192, 460), QColor(0, 0, 200)},
        {"svg stamp", rect(250, 400, 370, 460), QColor(0, 160, 0)},
    };
    const QString source = blankFile(QStringLiteral("fidelity.pdf"), 1);
    const QString saved = m_dir.path() + QStringLiteral("/fidelity-annotated.pdf");
    {
        DocumentPtr doc = openDocument(source);
        IAnnotList *list = doc->pageAt(0)->getAnnotList();
        for (const Item &item : items) {
            IAnnotation *a = makeKind(list, item.kind, m_dir.path(), item.box);
            QVERIFY2(a, item.kind.constData());
            // Only the line and highlight markup takes its visible colour from setColor. makeKind
            // has already given the text box its text colour, and a stamp shows the colour of its
            // picture.
            if (item.kind != "free text" && !item.kind.endsWith("stamp"))
                QVERIFY(a->setColor(kOrange));
            QVERIFY(a->setAuthor("Tester"));
            // Markup gets its note.
            if (item.kind != "free text") {
                IAnnotation *popup = list->create(VYX_ANNOT_POPUP);
                QVERIFY(popup && a->setPopup(popup) && popup->setPopupRect(rect(400, 100, 580, 200)));
            }
        }
        QCOMPARE(save(doc.get(), saved, VYX_SAVE_INCREMENTAL), 1);
    }
    // Starts at -1 so that a qpdf which never ran fails the check below as well.
    int exitCode = -1;
    const QByteArray check = run(qpdf, {QStringLiteral("--check"), saved}, &exitCode);
    QVERIFY2(exitCode == 0, check.constData());
    int annotCount = 0;
    QVERIFY(everyAnnotationHasAppearance(qpdf, saved, &annotCount));
    // Six of the seven items also have a pop-up, so the page holds 13 annotations. The helper
    // leaves pop-ups out, which makes the count equal to the number of items.
    QCOMPARE(annotCount, int(items.size()));

    const QStringList drawn = drawByOtherReaders(saved, m_dir.path() + QStringLiteral("/fidelity"));
    QCOMPARE(drawn.size(), 2);
    const QImage mu(drawn.at(0));
    const QImage pop(drawn.at(1));
    QCOMPARE(mu.size(), QSize(612, 792));
    QCOMPARE(pop.size(), mu.size());
    // A pixel shows the colour within 40 per channel (anti-aliasing, colour conversion); inside a box the two
    // renders differ by at most 24 per channel on average.
    constexpr int kTolerance = 40;
    constexpr double kMeanTolerance = 24;
    for (const Item &item : items) {
        // Turns the box into pixels with y pointing down. rect(72, 700, 200, 730) becomes left 72,
        // top 792 - 730 = 62, width 128 and height 30. QRect's right() and bottom() are the last
        // column and row inside, 199 and 91 here, so the loops include them.
        const QRect box(int(item.box.x1), int(792 - item.box.y2), int(item.box.x2 - item.box.x1),
                        int(item.box.y2 - item.box.y1));
        int muMatch = 0;
        int popMatch = 0;
        double diff = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QRgb a = mu.pixel(x, y);
                const QRgb b = pop.pixel(x, y);
                // Each comparison adds 1 or 0. The two readers are counted apart, so an annotation
                // that only one of them draws still fails, while diff gathers how far they are
                // from each other.
                muMatch += channelDiff(a, item.color.rgb()) <= kTolerance;
                popMatch += channelDiff(b, item.color.rgb()) <= kTolerance;
                diff += channelDiff(a, b);
            }
        }
        diff /= double(box.width() * box.height());
        // The limit is low because an underline or a line of text colours only a small part of its
        // box; more than 20 pixels still shows that the appearance was drawn in the right colour.
        QVERIFY2(muMatch > 20, qPrintable(QStringLiteral("%1: mutool shows %2 pixels of its colour")
                                              .arg(QString::fromLatin1(item.kind)).arg(muMatch)));
        QVERIFY2(popMatch > 20, qPrintable(QStringLiteral("%1: pdftoppm shows %2 pixels of its colour")
                                               .arg(QString::fromLatin1(item.kind)).arg(popMatch)));
        QVERIFY2(diff <= kMeanTolerance, qPrintable(QStringLiteral("%1: renders differ by %2 on average")
                                                        .arg(QString::fromLatin1(item.kind)).arg(diff)));
    }
}

void tst_Annot::freeTextFillAndBorder_data()
{
    // An invalid QColor serves as "not set" for both colours, and the test asks isValid() before
    // it sets or checks one.
    QTest::addColumn<bool>("rich"); // the text drawn from the box's paragraph
    QTest::addColumn<QColor>("fill"); // invalid: none
    QTest::addColumn<QColor>("border"); // invalid: none set
    const QColor green(0, 160, 0);
    const QColor orange(255, 128, 0);
    QTest::newRow("fill and border") << false << green << orange;
    QTest::newRow("border only") << false << QColor() << orange;
    QTest::newRow("fill only") << false << green << QColor();
    QTest::newRow("paragraph text, fill and border") << true << green << orange;
}

// A text box shows its fill colour (/IC) inside and its border colour (/C) on its border, in every reader.
void tst_Annot::freeTextFillAndBorder()
{
    QFETCH(bool, rich);
    QFETCH(QColor, fill);
    QFETCH(QColor, border);
    // Makes a file name of the row name: "paragraph text, fill and border" becomes
    // "paragraph-text-fill-and-border". The comma must go after the spaces are replaced or before,
    // but not be replaced itself, to avoid a double dash.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(',');
    const QString source = blankFile(QStringLiteral("free-text-style-%1.pdf").arg(tag), 1);
    const QString saved = source + QStringLiteral(".saved.pdf");
    const PDSDK_FloatRect box = rect(100, 500, 300, 600);
    {
        DocumentPtr doc = openDocument(source);
        IAnnotList *list = doc->pageAt(0)->getAnnotList();
        IAnnotation *a = makeKind(list, "free text", m_dir.path(), box);
        QVERIFY(a);
        // The returned paragraph is only checked, not changed. Asking for it is all that sets the
        // rich row apart, and it must happen before the width and colours are set so that they
        // meet a box with a paragraph.
        if (rich)
            QVERIFY(a->getParagraph());
        // Four points are wide enough for a sample that stays clear of both edges of the border,
        // where anti-aliasing would mix the colours.
        QVERIFY(a->setBorderWidth(4));
        if (fill.isValid())
            QVERIFY(a->setFillColor(bgrOf(fill)));
        if (border.isValid())
            QVERIFY(a->setColor(bgrOf(border)));
        QCOMPARE(save(doc.get(), saved, VYX_SAVE_INCREMENTAL), 1);
    }
    QCOMPARE(PdfFixtures::qpdfProblems(saved), QString());
    const QStringList drawn = drawByOtherReaders(saved, m_dir.path() + QStringLiteral("/free-text-style-%1").arg(tag));
    QCOMPARE(drawn.size(), 2);
    // Below the text inside the box, and on the left border.
    const QPoint inside(200, 792 - 520);
    // Two points in from the left edge at x 100, which is the middle of a 4-point border lying
    // inside the box, and halfway up the box so that no corner is near. The pixel is (102, 242).
    const QPoint onBorder(102, 792 - 550);
    // A box without a fill must let the white page show through, so "none" is checked as firmly as
    // a colour is.
    const QColor insideColor = fill.isValid() ? fill : QColor(Qt::white);
    for (const QString &png : drawn) {
        const QImage image(png);
        QVERIFY2(!image.isNull(), qPrintable(png));
        const QRgb shownInside = image.pixel(inside);
        QVERIFY2(channelDiff(shownInside, insideColor.rgb()) <= 12,
                 qPrintable(QStringLiteral("%1 inside: %2 instead of %3")
                                .arg(png, QColor(shownInside).name(), insideColor.name())));
        // Without a border colour of its own the row says nothing about what the border looks
        // like, so only the inside is checked.
        if (!border.isValid())
            continue;
        const QRgb shownBorder = image.pixel(onBorder);
        QVERIFY2(channelDiff(shownBorder, border.rgb()) <= 12,
                 qPrintable(QStringLiteral("%1 border: %2 instead of %3")
                                .arg(png, QColor(shownBorder).name(), border.name())));
    }
}

// A highlight over two lines is two quads; the gap between them is inside its rectangle but not on the highlight.
void tst_Annot::hitTestBetweenLines()
{
    DocumentPtr doc = openDocument(blankFile(QStringLiteral("hit.pdf"), 1));
    IAnnotList *list = doc->pageAt(0)->getAnnotList();
    IAnnotation *a = list->create(VYX_ANNOT_HIGHLIGHT);
    QVERIFY(a);
    // The quads cover y 710 to 725 and 690 to 705, which leaves a gap of 5 points. The point at y
    // 707.5 is in the middle of it, 2.5 points from either quad.
    QList<PDSDK_FloatPoint> points = quad(72, 710, 300, 725);
    points += quad(72, 690, 300, 705);
    QVERIFY(a->setQuadPoints(points));
    const PDSDK_FloatRect r = a->getRect();
    // The rectangle may be larger than the quads but not smaller. This check gives the miss below
    // its meaning: the point in the gap is inside the rectangle, so a test by rectangle alone
    // would hit it.
    QVERIFY(r.y1 <= 690 && r.y2 >= 725);
    QVERIFY(a->hitTest(pt(100, 715)));
    QCOMPARE(list->hitTest(pt(100, 715)), a);
    QCOMPARE(list->hitTest(pt(100, 695)), a);
    QVERIFY(!a->hitTest(pt(100, 707.5f)));
    QCOMPARE(list->hitTest(pt(100, 707.5f)), nullptr);
    QCOMPARE(list->hitTest(pt(400, 715)), nullptr);
    // A quad count that is no whole number of quads is refused.
    QVERIFY(!a->setQuadPoints(points.mid(0, 7)));
}

// Removing takes the annotation and its pop-up off the page; inserting the same handle puts both back at the
// index, and the handle still names the same body.
void tst_Annot::otherProgramsKindsAreHit_data()
{
    QTest::addColumn<QByteArray>("annotation");
    QTest::addColumn<int>("subtype");
    QTest::addColumn<QPointF>("inside");
    QTest::addColumn<QPointF>("outside");
    // Written as another program writes them: no appearance of ours, rectangles given as the file has them.
    QTest::newRow("free text")
        << QByteArray("<< /Type /Annot /Subtype /FreeText /Rect [50 200 200 240] /Contents (Typed elsewhere) "
                      "/DA (0 0 1 rg /Helv 12 Tf) >>")
        << int(VYX_ANNOT_FREETEXT) << QPointF(120, 220) << QPointF(120, 250);
    QTest::newRow("sticky note")
        << QByteArray("<< /Type /Annot /Subtype /Text /Rect [220 250 240 270] /Contents (A note) /Name /Comment "
                      "/C [1 1 0] >>")
        << int(VYX_ANNOT_TEXT) << QPointF(230, 260) << QPointF(230, 240);
    // The corners are given top-right first. Put in order the rectangle is 50 to 200 by 200 to
    // 240, so (60, 205) is inside and (210, 205) is past the right edge. Without ordering them no
    // point could be inside.
    QTest::newRow("free text, corners swapped")
        << QByteArray("<< /Type /Annot /Subtype /FreeText /Rect [200 240 50 200] /Contents (Reversed) "
                      "/DA (0 g /Helv 10 Tf) >>")
        << int(VYX_ANNOT_FREETEXT) << QPointF(60, 205) << QPointF(210, 205);
    // The square has a line colour but no fill, and the point inside is its centre, so the whole
    // rectangle must count and not just the outline.
    QTest::newRow("square") << QByteArray("<< /Type /Annot /Subtype /Square /Rect [20 20 80 60] /C [1 0 0] >>")
                            << int(VYX_ANNOT_SQUARE) << QPointF(50, 40) << QPointF(90, 40);
}

// Annotations of the kinds the program lists, made by another program, are hit at a point inside them and not
// outside, by the annotation and by its list.
void tst_Annot::otherProgramsKindsAreHit()
{
    QFETCH(QByteArray, annotation);
    QFETCH(int, subtype);
    QFETCH(QPointF, inside);
    QFETCH(QPointF, outside);
    const QString name =
        QStringLiteral("others-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(','));
    // The strings become objects numbered from 1 in the order given. The row's annotation is the
    // fourth, which is the object that /Annots names; an object put in before it would shift the
    // references.
    const QString file =
        PdfFixtures::writeRaw(m_dir.path(), name,
                              {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>", annotation},
                              "/Root 1 0 R");
    DocumentPtr doc = openDocument(file);
    QVERIFY(doc->isOpened());
    IAnnotList *list = doc->pageAt(0)->getAnnotList();
    QVERIFY(list);
    QCOMPARE(list->count(), 1);
    IAnnotation *a = list->getAt(0);
    QCOMPARE(a->getSubtype(), subtype);
    QVERIFY(a->hitTest(pt(float(inside.x()), float(inside.y()))));
    QCOMPARE(list->hitTest(pt(float(inside.x()), float(inside.y()))), a);
    QVERIFY(!a->hitTest(pt(float(outside.x()), float(outside.y()))));
    // Checked through the list as well, because the list could pick an annotation by a different
    // rule than the annotation itself.
    QCOMPARE(list->hitTest(pt(float(outside.x()), float(outside.y()))), nullptr);
}

void tst_Annot::annotationWithoutRectangleIsNeverHit_data()
{
    // The rows cover the ways to have no usable rectangle: the key left out, a value of the wrong
    // type, and an explicit null. The highlight also lacks quads, from which a rectangle might
    // have been derived.
    QTest::addColumn<QByteArray>("annotation");
    QTest::newRow("square, no rectangle") << QByteArray("<< /Type /Annot /Subtype /Square /C [1 0 0] /T (norect) >>");
    QTest::newRow("square, rectangle a string")
        << QByteArray("<< /Type /Annot /Subtype /Square /Rect (string) /C [1 0 0] >>");
    QTest::newRow("highlight, no rectangle or quads")
        << QByteArray("<< /Type /Annot /Subtype /Highlight /C [1 1 0] >>");
    QTest::newRow("note, rectangle null") << QByteArray("<< /Type /Annot /Subtype /Text /Rect null /Contents (x) >>");
}

// An annotation whose file gives it no rectangle reads as the empty rectangle and is hit nowhere, so a click on
// blank paper picks nothing and a click on a neighbour picks the neighbour.
void tst_Annot::annotationWithoutRectangleIsNeverHit()
{
    QFETCH(QByteArray, annotation);
    const QString name =
        QStringLiteral("norect-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(','));
    // The second annotation is sound and lies at 200 to 250 in both directions. It shows that the
    // damaged one, which comes first in the list, does not stand in the way of its neighbour.
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), name,
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R] >>", annotation,
         "<< /Type /Annot /Subtype /Square /Rect [200 200 250 250] /C [0 0 1] >>"},
        "/Root 1 0 R");
    DocumentPtr doc = openDocument(file);
    QVERIFY(doc->isOpened());
    IAnnotList *list = doc->pageAt(0)->getAnnotList();
    QVERIFY(list);
    QCOMPARE(list->count(), 2);
    IAnnotation *bad = list->getAt(0);
    IAnnotation *square = list->getAt(1);
    // The points are the middle of blank paper, the corner where an empty rectangle sits, one far
    // off the page, and one on the neighbour. The far one would be hit if a missing rectangle were
    // taken as unbounded.
    for (const PDSDK_FloatPoint &p : {pt(150, 150), pt(0, 0), pt(-1e6f, 1e6f), pt(225, 225)})
        QVERIFY2(!bad->hitTest(p), qPrintable(QStringLiteral("hit at %1, %2").arg(p.x).arg(p.y)));
    QCOMPARE(list->hitTest(pt(150, 150)), nullptr);
    QCOMPARE(list->hitTest(pt(225, 225)), square);
    const PDSDK_FloatRect r = bad->getRect();
    QCOMPARE(QRectF(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2)), QRectF());
}

void tst_Annot::othersAppearanceSurvivesEdits_data()
{
    // The expected rectangle is x, y, width and height with y pointing up: QRectF(60, 40, 100, 50)
    // stands for the corners (60, 40) and (160, 90) passed to setRect.
    QTest::addColumn<QByteArray>("edit");
    QTest::addColumn<QRectF>("expected"); // where the picture shows afterwards, page space
    QTest::newRow("stamp moved") << QByteArray("move") << QRectF(60, 40, 100, 50);
    QTest::newRow("stamp resized") << QByteArray("resize") << QRectF(20, 20, 200, 100);
    QTest::newRow("stamp pasted") << QByteArray("paste") << QRectF(40, 150, 100, 50);
    QTest::newRow("note recoloured twice") << QByteArray("recolour") << QRectF(200, 200, 20, 20);
}

// A stamp made by another program with an appearance of its own (here a green picture under the standard name
// /Draft) shows that appearance after a move, a resize or a paste, scaled into its rectangle, also in the saved
// file; a recoloured note keeps its rectangle.
void tst_Annot::othersAppearanceSurvivesEdits()
{
    QFETCH(QByteArray, edit);
    QFETCH(QRectF, expected);
    // Builds a form object whose /Length is computed from the content, so the content can be
    // changed without the stream becoming inconsistent.
    auto form = [](const QByteArray &bbox, const QByteArray &content) {
        return "<< /Type /XObject /Subtype /Form /BBox " + bbox + " /Length " + QByteArray::number(content.size()) +
               " >>\nstream\n" + content + "\nendstream";
    };
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("own-ap-%1.pdf").arg(tag),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 6 0 R] >>",
         "<< /Type /Annot /Subtype /Stamp /Name /Draft /Rect [20 20 120 70] /AP << /N 5 0 R >> >>",
         form("[0 0 100 50]", "0 0.8 0 rg 0 0 100 50 re f"),
         "<< /Type /Annot /Subtype /Text /Name /Comment /Rect [200 200 220 220] /C [1 1 0] /AP << /N 7 0 R >> >>",
         form("[0 0 20 20]", "0 0 1 rg 0 0 20 20 re f")},
        "/Root 1 0 R");
    const QString saved = file + QStringLiteral(".saved.pdf");
    // The content stream paints with green 0.8, and 0.8 x 255 is 204.
    const QRgb green = qRgb(0, 204, 0);
    // The picture fills the expected rectangle: its corners (just inside) show green; the page is 300 high.
    auto shows = [&](IPage *page) {
        // Gives an empty string when the picture is in place and otherwise a description of the
        // first wrong point, so a failed comparison with QString() prints what was seen and where.
        const QImage image = render(page, 1.0, false);
        if (image.isNull())
            return QStringLiteral("not drawn");
        // Three points in from each side keep the samples off the anti-aliased edges. All four
        // corners and the centre are looked at, so a picture that kept its old size or place
        // inside a new rectangle is noticed.
        const QRectF r = expected.adjusted(3, 3, -3, -3);
        for (const QPointF &p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()}) {
            const QRgb shown = image.pixel(QPoint(int(p.x()), int(300 - p.y())));
            if (channelDiff(shown, green) > 12)
                return QStringLiteral("%1 at %2, %3").arg(QColor(shown).name()).arg(p.x()).arg(p.y());
        }
        return QString();
    };
    {
        DocumentPtr doc = openDocument(file);
        QVERIFY(doc->isOpened());
        IAnnotList *list = doc->pageAt(0)->getAnnotList();
        QCOMPARE(list->count(), 2);
        IAnnotation *stamp = list->getAt(0);
        IAnnotation *note = list->getAt(1);
        IAnnotation *edited = stamp;
        if (edit == "move") {
            QVERIFY(stamp->setRect(rect(60, 40, 160, 90)));
        } else if (edit == "resize") {
            QVERIFY(stamp->setRect(rect(20, 20, 220, 120)));
        } else if (edit == "paste") {
            // The copy is a body that is on no page yet; insert puts it at the end of the list.
            // With the stamp at 0 and the note at 1 it becomes index 2, which is where the
            // reopened file is searched for it.
            void *copy = VYX_CopyAnnotBody(doc.get(), stamp);
            QVERIFY(copy);
            edited = list->insert(list->count(), copy);
            QVERIFY(edited);
            QVERIFY(edited->setRect(rect(40, 150, 140, 200)));
        } else {
            // Two changes in a row, because a rectangle that moved a little with each new
            // appearance might pass after a single one.
            QVERIFY(note->setColor(kOrange));
            QVERIFY(note->setColor(kBlue));
            edited = note;
        }
        const PDSDK_FloatRect r = edited->getRect();
        QCOMPARE(QRectF(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2)), expected);
        // The note's picture is not green, so for it only the rectangle is compared.
        if (edited != note)
            QCOMPARE(shows(doc->pageAt(0)), QString());
        QCOMPARE(save(doc.get(), saved, VYX_SAVE_INCREMENTAL), 1);
    }
    QCOMPARE(PdfFixtures::qpdfProblems(saved), QString());
    DocumentPtr reopened = openDocument(saved);
    QVERIFY(reopened->isOpened() && reopened->pageAt(0)->parse());
    IAnnotList *list = reopened->pageAt(0)->getAnnotList();
    const PDSDK_FloatRect r = list->getAt(edit == "recolour" ? 1 : edit == "paste" ? 2 : 0)->getRect();
    QCOMPARE(QRectF(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2)), expected);
    if (edit != "recolour")
        QCOMPARE(shows(reopened->pageAt(0)), QString());
}

void tst_Annot::stampOpacityInItsAppearance_data()
{
    // The opacityFirst branch writes a PNG itself and does not use "kind", so a row with that flag
    // has to be a PNG one.
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<bool>("opacityFirst"); // the opacity set before the picture
    QTest::addColumn<QColor>("picture");
    QTest::newRow("png stamp") << QByteArray("png stamp") << false << QColor(0, 0, 200);
    QTest::newRow("svg stamp") << QByteArray("svg stamp") << false << QColor(0, 160, 0);
    QTest::newRow("png stamp, opacity before the picture") << QByteArray("png stamp") << true << QColor(0, 0, 200);
}

// A picture stamp's opacity shows in every reader: the appearance stream carries it, set more than once or before
// the picture, and it is read back after a save.
void tst_Annot::stampOpacityInItsAppearance()
{
    QFETCH(QByteArray, kind);
    QFETCH(bool, opacityFirst);
    QFETCH(QColor, picture);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(',');
    const QString source = blankFile(QStringLiteral("stamp-opacity-%1.pdf").arg(tag), 1);
    const QString saved = source + QStringLiteral(".saved.pdf");
    const PDSDK_FloatRect box = rect(300, 100, 420, 160);
    {
        DocumentPtr doc = openDocument(source);
        IAnnotList *list = doc->pageAt(0)->getAnnotList();
        IAnnotation *a = nullptr;
        if (opacityFirst) {
            a = list->create(VYX_ANNOT_STAMP);
            const QByteArray path = writePng(m_dir.path(), picture).toUtf8();
            // At this point the stamp has no picture yet; the opacity must be remembered and
            // worked into the appearance that setStampImage makes.
            QVERIFY(a && a->setRect(box) && a->setOpacity(0.5f));
            QVERIFY(a->setStampImage(path.constData(), int(path.size())));
        } else {
            a = makeKind(list, kind, m_dir.path(), box);
            QVERIFY(a);
            // The second value must replace the first. If each call scaled the existing
            // appearance, 0.2 and 0.5 would give 0.1 and the picture would come out far too pale.
            QVERIFY(a->setOpacity(0.2f));
            QVERIFY(a->setOpacity(0.5f));
            QVERIFY(a->generateAppearance());
        }
        QCOMPARE(a->getOpacity(), 0.5f);
        QCOMPARE(save(doc.get(), saved, VYX_SAVE_INCREMENTAL), 1);
    }
    QCOMPARE(PdfFixtures::qpdfProblems(saved), QString());
    {
        DocumentPtr doc = openDocument(saved);
        QCOMPARE(doc->pageAt(0)->getAnnotList()->getAt(0)->getOpacity(), 0.5f);
    }
    const QStringList drawn =
        drawByOtherReaders(saved, m_dir.path() + QStringLiteral("/stamp-opacity-%1").arg(tag));
    QCOMPARE(drawn.size(), 2);
    // Half of the picture's colour over the white page.
    const QColor half((picture.red() + 255) / 2, (picture.green() + 255) / 2, (picture.blue() + 255) / 2);
    // The box has the picture's own proportions, 120 x 60 for 40 x 20, so the picture fills it and
    // the centre is on the picture: (360, 662) in pixels. For the blue PNG the colour expected
    // there is (127, 127, 227).
    const QPoint centre(int((box.x1 + box.x2) / 2), int(792 - (box.y1 + box.y2) / 2));
    for (const QString &png : drawn) {
        const QImage image(png);
        QVERIFY2(!image.isNull(), qPrintable(png));
        const QRgb shown = image.pixel(centre);
        QVERIFY2(channelDiff(shown, half.rgb()) <= 12,
                 qPrintable(QStringLiteral("%1: %2 instead of %3").arg(png, QColor(shown).name(), half.name())));
    }
}

void tst_Annot::stampUprightOnTurnedPage_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("svg");
    // The row names carry the rotation and the format, and the test builds its file names from
    // them, so each of the eight rows has its own PDF and renders.
    for (int rotation : {0, 90, 180, 270}) {
        QTest::addRow("png, turned %d", rotation) << rotation << false;
        QTest::addRow("svg, turned %d", rotation) << rotation << true;
    }
}

// On a page turned by any quarter, a picture stamp stands upright as the page is shown, in this engine and in
// other readers: its rectangle, seen on the turned page, takes the picture's proportions from the top-left corner
// of the box given, and the picture's left half shows on the left.
void tst_Annot::stampUprightOnTurnedPage()
{
    QFETCH(int, rotation);
    QFETCH(bool, svg);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(',');
    PdfFixtures::PageSpec spec;
    spec.rotation = rotation;
    const QString source = PdfFixtures::writePages(m_dir.path(), QStringLiteral("upright-%1.pdf").arg(tag), {spec});
    const QString saved = source + QStringLiteral(".saved.pdf");
    // A 612 x 792 page as shown (y down from the top-left corner) and its own space, for each quarter turn.
    const double W = 612;
    const double H = 792;
    // Maps a point of the page as shown to the page's own space. Turned by 90, the corner shown
    // top-left is the page's bottom-left one, so x and y trade places; by 180 it is the
    // bottom-right one, by 270 the top-right one.
    auto toPage = [rotation, W, H](QPointF v) {
        switch (rotation) {
        case 90:
            return QPointF(v.y(), v.x());
        case 180:
            return QPointF(W - v.x(), v.y());
        case 270:
            return QPointF(W - v.y(), H - v.x());
        default:
            return QPointF(v.x(), H - v.y());
        }
    };
    const QRectF given(100, 100, 120, 120);
    // Two opposite corners are enough, but which is the lower left depends on the rotation. Turned
    // by 180 they are (512, 100) and (392, 220), so the minima and maxima are taken before they go
    // into setRect.
    const QPointF a = toPage(given.topLeft());
    const QPointF b = toPage(given.bottomRight());
    {
        DocumentPtr doc = openDocument(source);
        IAnnotList *list = doc->pageAt(0)->getAnnotList();
        IAnnotation *stamp = list->create(VYX_ANNOT_STAMP);
        const QByteArray path = writeHalves(m_dir.path(), svg).toUtf8();
        QVERIFY(stamp && !path.isEmpty());
        QVERIFY(stamp->setRect(rect(float(qMin(a.x(), b.x())), float(qMin(a.y(), b.y())), float(qMax(a.x(), b.x())),
                                    float(qMax(a.y(), b.y())))));
        QVERIFY(stamp->setStampImage(path.constData(), int(path.size())));
        QCOMPARE(save(doc.get(), saved, VYX_SAVE_INCREMENTAL), 1);
    }
    QCOMPARE(PdfFixtures::qpdfProblems(saved), QString());
    // The picture is 40 x 20: the box given keeps its width and gets half of it as its height.
    const QRectF expected(100, 100, 120, 60);
    {
        DocumentPtr doc = openDocument(saved);
        const PDSDK_FloatRect r = doc->pageAt(0)->getAnnotList()->getAt(0)->getRect();
        const QPointF c = toPage(expected.topLeft());
        const QPointF d = toPage(expected.bottomRight());
        // Turned by 90, the shown 120 x 60 picture has corners (100, 100) and (160, 220) in page
        // space, a rectangle 60 wide and 120 high. Normalising both rectangles makes the
        // comparison independent of which corner came first.
        const QRectF want = QRectF(c, d).normalized();
        const QRectF have = QRectF(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2)).normalized();
        QVERIFY2(qAbs(have.left() - want.left()) < 0.1 && qAbs(have.top() - want.top()) < 0.1 &&
                     qAbs(have.width() - want.width()) < 0.1 && qAbs(have.height() - want.height()) < 0.1,
                 qPrintable(QStringLiteral("/Rect %1 %2 %3 %4, not %5 %6 %7 %8")
                                .arg(have.left()).arg(have.top()).arg(have.right()).arg(have.bottom())
                                .arg(want.left()).arg(want.top()).arg(want.right()).arg(want.bottom())));
    }
    const QStringList drawn =
        drawByOtherReaders(saved, m_dir.path() + QStringLiteral("/upright-%1").arg(tag));
    QCOMPARE(drawn.size(), 2);
    // The positions are on the page as shown, so they hold for every rotation. (130, 130) is in
    // the left half and (190, 130) in the right one; (130, 190) is below the picture but inside
    // the box given, and must have stayed white.
    const struct
    {
        QPointF at;
        QColor color;
    } samples[] = {{expected.topLeft() + QPointF(30, 30), Qt::red},
                   {expected.topLeft() + QPointF(90, 30), Qt::blue},
                   {expected.topLeft() + QPointF(30, 90), Qt::white}};
    for (const QString &png : drawn) {
        const QImage image(png);
        QVERIFY2(!image.isNull(), qPrintable(png));
        // The readers apply the page's rotation, so a quarter turn either way gives a landscape
        // picture; rotation % 180 is 90 for both 90 and 270.
        QCOMPARE(image.size(), rotation % 180 ? QSize(792, 612) : QSize(612, 792));
        for (const auto &sample : samples) {
            const QRgb shown = image.pixel(sample.at.toPoint());
            QVERIFY2(channelDiff(shown, sample.color.rgb()) <= 40,
                     qPrintable(QStringLiteral("%1 at %2,%3: %4 instead of %5")
                                    .arg(png)
                                    .arg(sample.at.x())
                                    .arg(sample.at.y())
                                    .arg(QColor(shown).name(), sample.color.name())));
        }
    }
}

void tst_Annot::stampJpegKeepsItsColours_data()
{
    using PdfFixtures::JpegKind;
    // "pixel" holds the samples as the writer takes them, three for RGB and four for CMYK, and
    // "shown" is the colour a reader should make of them.
    QTest::addColumn<JpegKind>("kind");
    QTest::addColumn<QList<int>>("pixel");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("rgb") << JpegKind::Rgb << QList<int>{30, 60, 200} << QColor(30, 60, 200);
    // Magenta and yellow ink: red.
    QTest::newRow("cmyk, inverted behind the Adobe marker")
        << JpegKind::AdobeCmyk << QList<int>{0, 255, 255, 0} << QColor(255, 0, 0);
    QTest::newRow("cmyk, as it is") << JpegKind::PlainCmyk << QList<int>{0, 255, 255, 0} << QColor(255, 0, 0);
}

// A JPEG stamp shows the picture's colours, in this engine and in other readers: a CMYK one stored inverted (as most
// programs write them) is not shown black.
void tst_Annot::stampJpegKeepsItsColours()
{
    QFETCH(PdfFixtures::JpegKind, kind);
    QFETCH(QList<int>, pixel);
    QFETCH(QColor, shown);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(',');
    const QString source = blankFile(QStringLiteral("stamp-jpeg-%1.pdf").arg(tag), 1);
    const QString saved = source + QStringLiteral(".saved.pdf");
    // The picture is one flat colour, 16 x 16, and goes into a 64 x 64 box of the same
    // proportions. A pixel in the middle is therefore far from any edge and from JPEG effects
    // along one.
    const QByteArray path =
        PdfFixtures::writeJpeg(m_dir.path(), QStringLiteral("stamp-%1.jpg").arg(tag), kind, pixel, QSize(16, 16))
            .toUtf8();
    QVERIFY(!path.isEmpty());
    const PDSDK_FloatRect box = rect(300, 100, 364, 164);
    {
        DocumentPtr doc = openDocument(source);
        IAnnotation *stamp = doc->pageAt(0)->getAnnotList()->create(VYX_ANNOT_STAMP);
        QVERIFY(stamp && stamp->setRect(box));
        QVERIFY(stamp->setStampImage(path.constData(), int(path.size())));
        QCOMPARE(save(doc.get(), saved, VYX_SAVE_INCREMENTAL), 1);
    }
    QCOMPARE(PdfFixtures::qpdfProblems(saved), QString());
    // The centre of the box, (332, 132) in page space, as a pixel of an unturned page 792 high.
    const QPoint centre(332, 792 - 132);
    {
        DocumentPtr doc = openDocument(saved);
        const QRgb here = render(doc->pageAt(0), 1.0, false).pixel(centre);
        // This engine is held to 16 per channel, tighter than the 40 allowed to the other readers
        // below. Either limit tells red from black, which differ by 255.
        QVERIFY2(channelDiff(here, shown.rgb()) <= 16,
                 qPrintable(QStringLiteral("engine: %1 instead of %2").arg(QColor(here).name(), shown.name())));
    }
    const QStringList drawn = drawByOtherReaders(saved, m_dir.path() + QStringLiteral("/stamp-jpeg-%1").arg(tag));
    QCOMPARE(drawn.size(), 2);
    for (const QString &png : drawn) {
        const QImage image(png);
        QVERIFY2(!image.isNull(), qPrintable(png));
        // Other readers turn inks into red, green and blue each their own way.
        const QRgb there = image.pixel(centre);
        QVERIFY2(channelDiff(there, shown.rgb()) <= 40,
                 qPrintable(QStringLiteral("%1: %2 instead of %3").arg(png, QColor(there).name(), shown.name())));
    }
}

void tst_Annot::markupLineFollowsItsWidth_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("underline") << QByteArray("underline");
    QTest::newRow("strike-out") << QByteArray("strikeout");
    QTest::newRow("squiggly") << QByteArray("squiggly");
}

// A wider border makes the line thicker, on screen and in the saved file.
void tst_Annot::markupLineFollowsItsWidth()
{
    QFETCH(QByteArray, kind);
    // Counts pixels that are clearly kBlue. White paper drops out by its red of 255 and dark text
    // by its low blue, so the page's own lines of text don't add to the ink.
    auto inkOf = [](const QImage &image) {
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qBlue(image.pixel(x, y)) > 150 && qRed(image.pixel(x, y)) < 100;
        return ink;
    };
    int ink[2] = {0, 0};
    const int widths[2] = {1, 4};
    for (int i = 0; i < 2; ++i) {
        const QString saved = m_dir.filePath(QStringLiteral("line-%1-%2.pdf").arg(QString::fromLatin1(kind)).arg(i));
        {
            // Both rounds write the same source path. The document of the first round is closed at
            // the end of this block, so the file is not in use when the second round writes it
            // again.
            DocumentPtr doc = openDocument(blankFile(QStringLiteral("line-%1.pdf").arg(QString::fromLatin1(kind)), 1));
            IPage *page = doc->pageAt(0);
            IAnnotation *a = makeKind(page->getAnnotList(), kind, m_dir.path(), {72, 700, 200, 720});
            QVERIFY(a && a->setColor(kBlue) && a->setBorderWidth(widths[i]));
            QCOMPARE(a->getBorderWidth(), widths[i]);
            ink[i] = inkOf(render(page, 2.0, false));
            QCOMPARE(save(doc.get(), saved, VYX_SAVE_INCREMENTAL), 1);
        }
        DocumentPtr reopened = openDocument(saved);
        QVERIFY(reopened->pageAt(0)->parse());
        // The count must be exactly the same after reopening: the same engine draws the same
        // appearance at the same scale, so a difference means that the file did not get what was
        // on screen.
        QCOMPARE(inkOf(render(reopened->pageAt(0), 2.0, false)), ink[i]);
    }
    // A line four times as wide gives about four times the ink; asking for three leaves room for
    // anti-aliasing. The first condition is needed because with no ink at all 0 >= 3 x 0 would
    // pass.
    QVERIFY2(ink[0] > 0 && ink[1] >= 3 * ink[0], qPrintable(QStringLiteral("%1 %2").arg(ink[0]).arg(ink[1])));
}

// Follows one annotation with a pop-up through removal and return. The handle names the
// annotation's body, which outlives its place on the page, and this is what makes it possible to
// undo a removal.
void tst_Annot::removeThenInsert()
{
    DocumentPtr doc = openDocument(blankFile(QStringLiteral("remove.pdf"), 1));
    IPage *page = doc->pageAt(0);
    IAnnotList *list = page->getAnnotList();
    QList<void *> handles;
    for (int i = 0; i < 3; ++i) {
        IAnnotation *a = list->create(VYX_ANNOT_HIGHLIGHT);
        // The boxes start at y 700, 660 and 620, and each annotation's text is its number, so a
        // mix-up of handles shows in the contents.
        QVERIFY(a && a->setQuadPoints(quad(72, 700 - 40 * i, 200, 720 - 40 * i)));
        QVERIFY(a->setContents(QByteArray::number(i).constData(), 0));
        handles.append(a->getHandle());
    }
    IAnnotation *middle = list->find(handles[1]);
    IAnnotation *popup = list->create(VYX_ANNOT_POPUP);
    QVERIFY(middle->setPopup(popup));
    void *popupHandle = popup->getHandle();
    QCOMPARE(list->count(), 4);

    // One call takes the count from 4 to 2, since the pop-up goes with its annotation.
    QVERIFY(list->remove(handles[1]));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->find(handles[1]), nullptr);
    QCOMPARE(list->find(popupHandle), nullptr);
    // A second removal of the same handle reports failure and changes nothing.
    QVERIFY(!list->remove(handles[1]));
    // The objects handed out before the change are still valid.
    QCOMPARE(list->find(handles[0])->getContents(), QByteArray("0"));

    IAnnotation *back = list->insert(1, handles[1]);
    QVERIFY(back);
    QCOMPARE(back->getHandle(), handles[1]);
    QCOMPARE(list->getAt(1), back);
    // The pop-up comes back right after its annotation, not at the end where it was before, so the
    // last highlight moves on to index 3.
    QCOMPARE(list->getAt(2)->getHandle(), popupHandle);
    QCOMPARE(list->getAt(3)->getHandle(), handles[2]);
    QCOMPARE(back->getContents(), QByteArray("1"));
    QCOMPARE(back->getPopup()->getHandle(), popupHandle);
    // Inserting what is on the page already, or what no body of the document is, does nothing.
    QCOMPARE(list->insert(0, handles[0]), nullptr);
    // The address of a local variable is a valid pointer that belongs to no document, so insert
    // has to look the handle up before it uses it.
    int notABody = 0;
    QCOMPARE(list->insert(0, &notABody), nullptr);
    QCOMPARE(list->count(), 4);

    // Handles survive a reload of the page.
    QVERIFY(page->reload());
    // The list is asked for again after the reload instead of using the earlier pointer; the
    // handle is what may be kept across it.
    QCOMPARE(page->getAnnotList()->getAt(1)->getHandle(), handles[1]);
}

// Makes three entries and removes the second one, whose pop-up has to go too. The saved file must
// then list just the underline; a pop-up left behind would make the count 2.
void tst_Annot::removedThenSavedIsGone()
{
    const QString source = blankFile(QStringLiteral("gone.pdf"), 1);
    const QString saved = source + QStringLiteral(".saved.pdf");
    {
        DocumentPtr doc = openDocument(source);
        IAnnotList *list = doc->pageAt(0)->getAnnotList();
        IAnnotation *keep = list->create(VYX_ANNOT_UNDERLINE);
        IAnnotation *drop = list->create(VYX_ANNOT_STRIKEOUT);
        QVERIFY(keep && drop);
        IAnnotation *popup = list->create(VYX_ANNOT_POPUP);
        QVERIFY(drop->setPopup(popup));
        QVERIFY(list->remove(drop->getHandle()));
        QCOMPARE(save(doc.get(), saved, VYX_SAVE_INCREMENTAL), 1);
    }
    DocumentPtr doc = openDocument(saved);
    IAnnotList *list = doc->pageAt(0)->getAnnotList();
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->getAt(0)->getSubtype(), int(VYX_ANNOT_UNDERLINE));
}

// A copied body, appearance included, goes onto another page; changing the copy leaves the source alone.
void tst_Annot::copiedBodyGoesOnAnotherPage()
{
    const QString source = blankFile(QStringLiteral("copy.pdf"), 2);
    const QString saved = source + QStringLiteral(".saved.pdf");
    {
        DocumentPtr doc = openDocument(source);
        IAnnotList *first = doc->pageAt(0)->getAnnotList();
        IAnnotation *stamp = makeKind(first, "png stamp", m_dir.path(), rect(100, 500, 180, 540));
        QVERIFY(stamp);
        QVERIFY(stamp->setContents("copied", 0));
        IAnnotation *text = makeKind(first, "free text", m_dir.path(), rect(100, 300, 300, 340));
        QVERIFY(text);
        IAnnotList *second = doc->pageAt(1)->getAnnotList();
        for (IAnnotation *src : {stamp, text}) {
            // Gives a new body in the same document, with a handle of its own, that is on no page
            // until insert is called.
            void *body = VYX_CopyAnnotBody(doc.get(), src);
            QVERIFY(body);
            QVERIFY(body != src->getHandle());
            IAnnotation *copy = second->insert(second->count(), body);
            QVERIFY(copy);
            // Two opposite corners set the copy's rectangle, 300 to 380 by 100 to 140. The stamp
            // keeps its size of 80 x 40 and the text box becomes narrower; the sources stay where
            // they were, which the x1 comparisons on the stamps confirm.
            QVERIFY(copy->setVertices({pt(300, 100), pt(380, 140)}));
        }
        QCOMPARE(second->count(), 2);
        // Changes the copied text box only, which gives it a new appearance. If the copy still
        // shared parts with its source, this is the step that would disturb the first page.
        QVERIFY(second->getAt(1)->setDefaultAppearance("Courier", 20, kOrange));
        QCOMPARE(save(doc.get(), saved, VYX_SAVE_INCREMENTAL), 1);
    }
    DocumentPtr doc = openDocument(saved);
    IAnnotList *first = doc->pageAt(0)->getAnnotList();
    IAnnotList *second = doc->pageAt(1)->getAnnotList();
    QCOMPARE(first->count(), 2);
    QCOMPARE(second->count(), 2);
    QCOMPARE(second->getAt(0)->getSubtype(), int(VYX_ANNOT_STAMP));
    QCOMPARE(second->getAt(0)->getContents(), QByteArray("copied"));
    QCOMPARE(second->getAt(0)->getRect().x1, 300.0f);
    QCOMPARE(first->getAt(0)->getRect().x1, 100.0f);
    // Only the copy's appearance changed to the new text colour.
    const QString qpdf = tool(QStringLiteral("qpdf"), QStringLiteral("qpdf"));
    if (qpdf.isEmpty())
        QFAIL("qpdf is not installed");
    int exitCode = -1;
    run(qpdf, {QStringLiteral("--check"), saved}, &exitCode);
    QCOMPARE(exitCode, 0);
    QCOMPARE(first->getAt(1)->getSubtype(), int(VYX_ANNOT_FREETEXT));
    QVERIFY(first->getAt(1)->getPopup() == nullptr);
}

// An annotation without appearance, read before the document's first change elsewhere, is still the one its handle
// names after that change: what is written through it is what the file gets.
void tst_Annot::handleKeepsItsAnnotationAfterFirstChange()
{
    // Without appearances: MuPDF draws one for display only, and after the document's first change draws them
    // again, which leaves the document holding another dictionary for each.
    const QString source = PdfFixtures::writeWithAnnotations(
        m_dir.path(), QStringLiteral("first-change.pdf"), PdfFixtures::numberedPages(2),
        {{0, "Square", QRectF(100, 100, 200, 150), {0, 0.5, 0}, {}, QStringLiteral("Square"), {}, {}},
         {0, "Circle", QRectF(100, 200, 200, 250), {0, 0, 1}, {}, QStringLiteral("Circle"), {}, {}},
         {1, "Highlight", QRectF(100, 600, 300, 620), {0, 1, 0}, {}, QStringLiteral("Old"), {}, {}}});
    QVERIFY(!source.isEmpty());
    const QString saved = source + QStringLiteral(".saved.pdf");
    {
        DocumentPtr doc = openDocument(source);
        IPage *second = doc->pageAt(1);
        // The handle is taken before anything in the document has changed. The removal on the
        // first page is that first change, and the same handle is used again after it.
        void *handle = second->getAnnotList()->getAt(0)->getHandle();
        IAnnotList *first = doc->pageAt(0)->getAnnotList();
        QVERIFY(first->remove(first->getAt(0)->getHandle()));
        IAnnotList *list = second->getAnnotList();
        // Looked up anew by handle instead of through the object from before the change, as a
        // program that stores handles would do.
        IAnnotation *annot = list->find(handle);
        QVERIFY(annot);
        QVERIFY(annot->setContents("New", 0));
        // Still one annotation under the same handle once the page is read again.
        QVERIFY(second->reload());
        list = second->getAnnotList();
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->getAt(0)->getHandle(), handle);
        QCOMPARE(list->getAt(0)->getContents(), QByteArray("New"));
        QCOMPARE(save(doc.get(), saved, VYX_SAVE_INCREMENTAL), 1);
    }
    DocumentPtr doc = openDocument(saved);
    // The first page began with two annotations and lost its first one.
    QCOMPARE(doc->pageAt(0)->getAnnotList()->count(), 1);
    IAnnotList *list = doc->pageAt(1)->getAnnotList();
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->getAt(0)->getContents(), QByteArray("New"));
}

// Links, form fields, the unknown kind and a number outside the known kinds all give null, and the
// refused calls must leave no half-made entry in the list.
void tst_Annot::createRefusesOtherKinds()
{
    DocumentPtr doc = openDocument(blankFile(QStringLiteral("kinds.pdf"), 1));
    IAnnotList *list = doc->pageAt(0)->getAnnotList();
    for (int subtype : {int(VYX_ANNOT_LINK), int(VYX_ANNOT_WIDGET), int(VYX_ANNOT_UNKNOWN), 99})
        QCOMPARE(list->create(subtype), nullptr);
    QCOMPARE(list->count(), 0);
}

void tst_Annot::hostilePages_data()
{
    // Object 4 is a sound second page in all rows, so the objects in "more" start at 5. "editable"
    // tells whether the first page can be used at all; damage limited to /Annots leaves it usable.
    QTest::addColumn<QByteArray>("pageObject");  // object 3, the first page; empty: the page tree names no object
    QTest::addColumn<QList<QByteArray>>("more"); // objects 5 and on
    QTest::addColumn<bool>("editable");
    // The dictionary is left open on purpose; each row adds its own /Annots and the closing
    // brackets.
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] ";
    QTest::newRow("annotation list an integer") << page + "/Annots 7 >>" << QList<QByteArray>() << true;
    QTest::newRow("annotation list a string") << page + "/Annots (none) >>" << QList<QByteArray>() << true;
    QTest::newRow("annotation list a dictionary")
        << page + "/Annots << /Type /Annot /Subtype /Square /Rect [0 0 9 9] >> >>" << QList<QByteArray>() << true;
    // Object 40 is not in the file. PDF treats a reference to a missing object as null, so this
    // should act like a page without a list.
    QTest::newRow("annotation list a reference to nothing")
        << page + "/Annots 40 0 R >>" << QList<QByteArray>() << true;
    QTest::newRow("annotation list an integer object") << page + "/Annots 5 0 R >>" << QList<QByteArray>{"12"} << true;
    QTest::newRow("annotation list of no annotations")
        << page + "/Annots [1 (x) null 40 0 R [3]] >>" << QList<QByteArray>() << true;
    QTest::newRow("page object missing") << QByteArray() << QList<QByteArray>() << false;
    QTest::newRow("page object an array") << QByteArray("[/Type /Page /Annots []]") << QList<QByteArray>() << false;
    QTest::newRow("page object an integer") << QByteArray("42") << QList<QByteArray>() << false;
    QTest::newRow("page object unparsable") << page + "/Annots [ >>" << QList<QByteArray>() << false;
}

// Pages whose annotation list, or whose page object itself, is not what MuPDF expects: adding, listing, inserting
// and removing either works through a fresh annotation list, or fails, and never crashes.
void tst_Annot::hostilePages()
{
    QFETCH(QByteArray, pageObject);
    QFETCH(QList<QByteArray>, more);
    QFETCH(bool, editable);
    const QString name =
        QStringLiteral("hostile-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    // For an empty pageObject the page tree names object 40, which does not exist, while /Count
    // still says 2. Object 3 is then written as null to keep the numbers of the objects after it.
    const QByteArray kids = pageObject.isEmpty() ? "[40 0 R 4 0 R]" : "[3 0 R 4 0 R]";
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), name,
        QList<QByteArray>{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids " + kids + " /Count 2 >>",
                          pageObject.isEmpty() ? QByteArray("null") : pageObject,
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"} +
            more,
        "/Root 1 0 R");
    const QString saved = file + QStringLiteral(".saved.pdf");
    {
        int code = -1;
        DocumentPtr doc = openDocument(file, {}, &code);
        QCOMPARE(code, int(VYX_OPEN_OK));
        QCOMPARE(doc->getPageCount(), 2);
        IPage *page = doc->pageAt(0);
        QVERIFY(page);
        // A page object that is no dictionary: the page cannot be parsed and offers no annotation list.
        IAnnotList *list = page->getAnnotList();
        // The same flag decides both calls: a page that can't be parsed has no list either, and
        // the steps that need a list are left out below.
        QCOMPARE(list != nullptr, editable);
        QCOMPARE(page->parse(), editable);
        QList<void *> made;
        if (list)
            QCOMPARE(list->count(), 0);
        for (int subtype :
             {int(VYX_ANNOT_HIGHLIGHT), int(VYX_ANNOT_FREETEXT), int(VYX_ANNOT_STAMP), int(VYX_ANNOT_POPUP)}) {
            if (!list)
                break;
            // Called again before each create, because the calls in between write over the same
            // stretch of stack.
            poisonStack();
            IAnnotation *a = list->create(subtype);
            QCOMPARE(a != nullptr, editable);
            if (a) {
                QVERIFY(a->setRect(rect(20, 20, 120, 60)));
                made.append(a->getHandle());
            }
        }
        // The second page must work in the rows with a damaged first page as well. Its highlight
        // also supplies the body that is inserted into the first page's list.
        IAnnotList *sound = doc->pageAt(1)->getAnnotList();
        QVERIFY(sound);
        IAnnotation *source = sound->create(VYX_ANNOT_HIGHLIGHT);
        QVERIFY(source && source->setQuadPoints(quad(72, 200, 200, 220)));
        void *body = VYX_CopyAnnotBody(doc.get(), source);
        QVERIFY(body);
        if (list) {
            // Four created annotations and this one make 5. Removing the first created highlight
            // leaves 4, in the order copy, free text, stamp, pop-up.
            QVERIFY(list->insert(0, body));
            QCOMPARE(list->count(), 5);
            QVERIFY(list->remove(made.first()));
            QCOMPARE(list->count(), 4);
            QCOMPARE(list->getAt(0)->getHandle(), body);
        }
        // The sound page is untouched by what failed on the other.
        QCOMPARE(sound->count(), 1);
        // Saving must succeed in the rows that are not editable too, since the second page has
        // been changed there.
        QCOMPARE(save(doc.get(), saved, VYX_SAVE_INCREMENTAL), 1);
    }
    int code = -1;
    DocumentPtr doc = openDocument(saved, {}, &code);
    QCOMPARE(code, int(VYX_OPEN_OK));
    IAnnotList *list = doc->pageAt(0)->getAnnotList();
    QCOMPARE(list != nullptr, editable);
    QCOMPARE(doc->pageAt(1)->getAnnotList()->count(), 1);
    if (editable) {
        QCOMPARE(list->count(), 4);
        // This highlight is the inserted copy; the one created on this page was removed before the
        // save.
        QCOMPARE(list->getAt(0)->getSubtype(), int(VYX_ANNOT_HIGHLIGHT));
        QCOMPARE(list->getAt(1)->getSubtype(), int(VYX_ANNOT_FREETEXT));
        QCOMPARE(list->getAt(3)->getSubtype(), int(VYX_ANNOT_POPUP));
    }
}

void tst_Annot::sharedListStaysWithTheOtherPage_data()
{
    // "firstCount" is the first page's expected number after the change, starting from one shared
    // annotation: 2 after an add or insert, 0 after a removal. The second page is expected to stay
    // at 1 in all rows.
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("firstCount");
    QTest::newRow("add, incremental") << QByteArray("add") << int(VYX_SAVE_INCREMENTAL) << 2;
    // Flags of 0 write the whole file anew instead of appending the changes, which takes a
    // different path for objects used by two pages.
    QTest::newRow("add, whole file") << QByteArray("add") << 0 << 2;
    QTest::newRow("insert") << QByteArray("insert") << int(VYX_SAVE_INCREMENTAL) << 2;
    QTest::newRow("remove") << QByteArray("remove") << int(VYX_SAVE_INCREMENTAL) << 0;
}

// Two pages naming one /Annots object: a change to the first page's list leaves the second page's as it was.
void tst_Annot::sharedListStaysWithTheOtherPage()
{
    QFETCH(QByteArray, change);
    QFETCH(int, flags);
    QFETCH(int, firstCount);
    // The same text is used for both pages, so both name object 5, the array whose only entry is
    // the annotation in object 6.
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots 5 0 R >>";
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("shared-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", page, page,
         "[6 0 R]", "<< /Type /Annot /Subtype /Square /Rect [20 20 80 80] /C [1 0 0] /Contents (shared) >>"},
        "/Root 1 0 R");
    const QString saved = file + QStringLiteral(".saved.pdf");
    {
        DocumentPtr doc = openDocument(file);
        IAnnotList *first = doc->pageAt(0)->getAnnotList();
        // Both lists are fetched before the change, so the second page has already read the shared
        // array when the first page's list is altered.
        IAnnotList *second = doc->pageAt(1)->getAnnotList();
        QCOMPARE(first->count(), 1);
        QCOMPARE(second->count(), 1);
        if (change == "add") {
            IAnnotation *a = first->create(VYX_ANNOT_HIGHLIGHT);
            QVERIFY(a && a->setQuadPoints(quad(72, 200, 200, 220)));
        } else if (change == "insert") {
            void *body = VYX_CopyAnnotBody(doc.get(), first->getAt(0));
            QVERIFY(body);
            QVERIFY(first->insert(1, body));
        } else {
            QVERIFY(first->remove(first->getAt(0)->getHandle()));
        }
        QCOMPARE(first->count(), firstCount);
        // Reloading makes the second page read its annotations from the document again; without it
        // the count could come from the list built before the change.
        QVERIFY(doc->pageAt(1)->reload());
        QCOMPARE(doc->pageAt(1)->getAnnotList()->count(), 1);
        QCOMPARE(save(doc.get(), saved, flags), 1);
    }
    QCOMPARE(PdfFixtures::qpdfProblems(saved), QString());
    DocumentPtr doc = openDocument(saved);
    QCOMPARE(doc->pageAt(0)->getAnnotList()->count(), firstCount);
    IAnnotList *second = doc->pageAt(1)->getAnnotList();
    QCOMPARE(second->count(), 1);
    QCOMPARE(second->getAt(0)->getContents(), QByteArray("shared"));
    // Another reader sees the second page's list as it was.
    const QString mutool = tool(QStringLiteral("mutool"), QStringLiteral("mupdf-tools"));
    if (mutool.isEmpty())
        QFAIL("mutool is not installed");
    // mutool's paths count array entries from 1.
    const QByteArray shown =
        run(mutool, {QStringLiteral("show"), saved, QStringLiteral("trailer/Root/Pages/Kids/2/Annots")});
    // mutool prints an indirect reference in the form "6 0 R", so the number of " R" in the output
    // is the number of entries in the array.
    QCOMPARE(shown.count(" R"), 1);
}

// The class with Q_OBJECT is defined in this source file, so the code moc generates for it is
// included here at the end, where the full class is known.
VYX_TEST_MAIN(tst_Annot)
#include "tst_annot.moc"
