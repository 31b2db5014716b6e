#include "enginetest.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/documentsave.h>
#include <pdfengine/fontmapper.h>
#include <pdfengine/iannot.h>
#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>
#include <pdfengine/iparagraph.h>
#include <pdfengine/irender.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace EngineTest;

namespace {

QString text(IParagraph *para, int first = -1, int last = -1)
{
    return QString::fromStdU32String(para->getText(first, last));
}

// The first paragraph of the layout whose text is taken, or null.
template <typename Taken>
IParagraph *paragraphWhere(IParaLayout *layout, Taken taken)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (taken(text(layout->paragraph(i))))
            return layout->paragraph(i);
    }
    return nullptr;
}

// A one-page file of content for the running data row, opened and read into paragraphs.
struct RowPage
{
    QString name; // the file's name without ".pdf": prefix and the row's tag
    DocumentPtr doc;
    IPage *page = nullptr;
    IParaLayout *layout = nullptr;
};

bool openRowPage(const QString &folder, const QString &prefix, const QByteArray &content, RowPage *out)
{
    out->name = prefix + QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString source = PdfFixtures::writeContents(folder, out->name + QStringLiteral(".pdf"), {content});
    if (source.isEmpty())
        return false;
    out->doc = openDocument(source);
    out->page = out->doc ? out->doc->pageAt(0) : nullptr;
    if (!out->page)
        return false;
    out->layout = VYX_CreateLayout(out->page);
    return out->layout->analyse(out->page);
}

// Whitespace runs (line breaks included) become one space.
QString normalised(const QString &s)
{
    return s.simplified();
}

// The box as a pixel rectangle of an unrotated page rendered at 100 %, grown by a margin for anti-aliasing.
QRect pixelRect(const PDSDK_FloatBox &box, float pageHeight)
{
    const QRectF r(QPointF(box.points[0].x, pageHeight - box.points[2].y),
                   QPointF(box.points[2].x, pageHeight - box.points[0].y));
    return r.toAlignedRect().adjusted(-3, -3, 3, 3);
}

int defaultFont()
{
    IFontMapper *mapper = VYX_GetFontMapper();
    mapper->prepare();
    return mapper->findFont("DejaVu Sans", -1);
}

QString boxText(const PDSDK_FloatBox &box)
{
    QString s;
    for (const PDSDK_FloatPoint &p : box.points)
        s += QStringLiteral("(%1 %2)").arg(double(p.x), 0, 'f', 2).arg(double(p.y), 0, 'f', 2);
    return s;
}

// Everything a user sees of a paragraph and its place in the layout: text, box, carets and every character's format.
QString describe(IParaLayout *layout, IParagraph *para)
{
    QString s;
    for (int i = 0; i < layout->count(); ++i)
        s += layout->paragraph(i) == para ? QStringLiteral("[*]") : QStringLiteral("[ ]");
    PDSDK_FloatBox box;
    para->getBox(&box);
    s += text(para) + boxText(box);
    for (int i = 0; i + 1 < para->charCount(); ++i) {
        PDSDK_FloatPoint top, bottom;
        para->getCaretPoints(i, &top, &bottom);
        s += QStringLiteral("|%1%2%3%4%5%6 %7 %8 %9 %10 %11 %12")
                 .arg(para->isBold(i))
                 .arg(para->isItalic(i))
                 .arg(para->isUnderline(i))
                 .arg(para->isStrikeout(i))
                 .arg(para->isSuperScript(i))
                 .arg(para->isSubScript(i))
                 .arg(double(para->getFontSize(i)))
                 .arg(para->getFontColor(i), 0, 16)
                 .arg(para->getAlign(i))
                 .arg(QString::fromStdU32String(para->getFont(i)->getName()))
                 .arg(double(top.x), 0, 'f', 2)
                 .arg(double(top.y), 0, 'f', 2);
    }
    return s;
}

// The page as another reader draws it at 72 dpi.
QImage popplerRender(const QString &file, const QString &prefix)
{
    int code = -1;
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-singlefile"), file,
             prefix},
            &code);
    return code == 0 ? QImage(prefix + QStringLiteral(".png")) : QImage();
}

// Pixels of two renders of the same size where a colour channel differs by more than tolerance; -1 for other sizes.
int differingBy(const QImage &a, const QImage &b, int tolerance)
{
    if (a.size() != b.size())
        return -1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) > tolerance || qAbs(qGreen(p) - qGreen(q)) > tolerance ||
                qAbs(qBlue(p) - qBlue(q)) > tolerance)
                ++differing;
        }
    }
    return differing;
}

// Calls glyph(font, attributes) for each glyph MuPDF draws of the file, in drawing order.
template <typename Glyph> void forEachTracedGlyph(const QString &file, Glyph glyph)
{
    QXmlStreamReader xml(
        runTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                           QStringLiteral("trace"), QStringLiteral("-o"), QStringLiteral("-"), file}));
    QString font;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("span"))
            font = attributes.value(QLatin1String("font")).toString();
        else if (xml.name() == QLatin1String("g"))
            glyph(font, attributes);
    }
}

// Each glyph's font as MuPDF draws the file, subset tag included: "H=ABCDEF+DejaVuSerif e=..." (spaces left out).
// The fixtures tag their subsets ABCDEF; the tag of a subset an edit embedded, made from its glyphs, reads "*".
QString charFonts(const QString &file)
{
    QStringList out;
    forEachTracedGlyph(file, [&out](const QString &font, const QXmlStreamAttributes &a) {
        if (a.value(QLatin1String("unicode")) != QLatin1String(" "))
            out << a.value(QLatin1String("unicode")).toString() + QLatin1Char('=') + font;
    });
    static const QRegularExpression editTag(QStringLiteral("=(?!ABCDEF\\+)[A-Z]{6}\\+"));
    return out.join(QLatin1Char(' ')).replace(editTag, QStringLiteral("=*+"));
}

// Each glyph as MuPDF draws the file: "unicode glyph font x", its glyph by id or name, spaces included.
QStringList traceGlyphs(const QString &file)
{
    QStringList out;
    forEachTracedGlyph(file, [&out](const QString &font, const QXmlStreamAttributes &a) {
        out << QStringList{a.value(QLatin1String("unicode")).toString(), a.value(QLatin1String("glyph")).toString(),
                           font, a.value(QLatin1String("x")).toString()}
                   .join(QLatin1Char(' '));
    });
    return out;
}

// The rightmost column with ink (not white) between rows top and bottom; -1 when there is none.
int inkRight(const QImage &image, int top, int bottom)
{
    int right = -1;
    for (int y = qMax(0, top); y < qMin(image.height(), bottom); ++y) {
        for (int x = image.width() - 1; x > right; --x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                right = x;
                break;
            }
        }
    }
    return right;
}

// One line of the first page as MuPDF reads a file: its text, each glyph's origin and font (spaces left out).
struct TextLine
{
    QString text;
    QList<QPointF> origins;
    QStringList fonts;
    QPointF dir; // the direction the line runs in on the page as shown
};

QList<TextLine> textLines(const QString &file)
{
    QXmlStreamReader xml(runTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"),
                                                            QStringLiteral("-F"), QStringLiteral("stext"),
                                                            QStringLiteral("-o"), QStringLiteral("-"), file,
                                                            QStringLiteral("1")}));
    QList<TextLine> lines;
    QString font;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("line")) {
            lines.append(TextLine());
            const QStringList dir = a.value(QLatin1String("dir")).toString().split(QLatin1Char(' '));
            if (dir.size() == 2)
                lines.last().dir = QPointF(dir.at(0).toDouble(), dir.at(1).toDouble());
        } else if (xml.name() == QLatin1String("font")) {
            font = a.value(QLatin1String("name")).toString();
        } else if (xml.name() == QLatin1String("char") && !lines.isEmpty()) {
            const QString c = a.value(QLatin1String("c")).toString();
            lines.last().text += c;
            if (c == QLatin1String(" "))
                continue;
            lines.last().origins.append(
                QPointF(a.value(QLatin1String("x")).toDouble(), a.value(QLatin1String("y")).toDouble()));
            lines.last().fonts.append(font);
        }
    }
    // In reading order: a line written again comes last in the content.
    std::stable_sort(lines.begin(), lines.end(), [](const TextLine &a, const TextLine &b) {
        const double ya = a.origins.isEmpty() ? 0.0 : a.origins.first().y();
        const double yb = b.origins.isEmpty() ? 0.0 : b.origins.first().y();
        return ya < yb - 0.5;
    });
    return lines;
}

bool sameOrigins(const QList<QPointF> &a, const QList<QPointF> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (qAbs(a[i].x() - b[i].x()) > 0.02 || qAbs(a[i].y() - b[i].y()) > 0.02)
            return false;
    }
    return true;
}

// Types text as the edit cell does: the family the panel shows (the paragraph's font name), through the mapper.
bool typeAsPanel(IDocument *doc, IParagraph *para, int index, const QString &typed, IParaUndoItem *undo = nullptr)
{
    IFontMapper *mapper = VYX_GetFontMapper();
    mapper->prepare();
    IParaFont *font = para->getFont(index);
    const QByteArray shown = font ? QString::fromStdU32String(font->getName()).toUtf8() : QByteArray();
    int f = mapper->findFont(shown.constData(), -1);
    f = mapper->fontForChar(char16_t(typed.at(0).unicode()), doc, para, index, f);
    return para->insertText(index, f, 0xFF000000u, typed.toUtf8().constData(), 0, para->getFontSize(index), 0, 0,
                            undo);
}

QString pageText(IPage *page)
{
    IPageText *text = page->getPageText();
    if (!text)
        return {};
    QString s;
    if (text->parse() && text->countChars() > 0)
        s = QString::fromUtf8(text->getText(0, text->countChars() - 1));
    text->release();
    return normalised(s);
}

// Pixels that differ between two renders of the same size, outside the area left out.
int differingOutside(const QImage &a, const QImage &b, const QRect &leftOut = QRect())
{
    if (a.size() != b.size())
        return -1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!leftOut.contains(x, y) && a.pixel(x, y) != b.pixel(x, y))
                ++differing;
        }
    }
    return differing;
}

QString savedText(const QString &file)
{
    return normalised(runTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}));
}

void saveIncremental(IDocument *doc, const QString &file)
{
    IDocumentSave *save = VYX_CreateDocumentSave();
    QVERIFY(save->init(doc, VYX_SAVE_INCREMENTAL));
    QCOMPARE(save->save(file.toUtf8().constData(), nullptr, nullptr), 1);
    save->release();
}

// qpdf finds nothing wrong with file.
void qpdfClean(const QString &file)
{
    int code = -1;
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}, &code);
    QCOMPARE(code, 0);
}

bool sameBytes(const QString &one, const QString &other)
{
    QFile a(one), b(other);
    return a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
}

// Page 1 of source read and written again with nothing changed, saved as file: what a refused edit must leave.
void saveUnchanged(const QString &source, const QString &file)
{
    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    QVERIFY(VYX_CreateLayout(page)->analyse(page));
    QVERIFY(page->generateContent());
    saveIncremental(doc.get(), file);
}

// A glyph of page 1 as the engine reads it: the character and its box.
struct EngineGlyph
{
    QChar c;
    QRectF box;
};

// Every glyph of page 1 but spaces, read through the engine; lastLine receives the glyphs of the page text's last
// line (the last text object of the content).
QList<EngineGlyph> engineGlyphs(const QString &file, QList<EngineGlyph> *lastLine = nullptr)
{
    QList<EngineGlyph> out;
    DocumentPtr doc = openDocument(file);
    if (!doc)
        return out;
    IPageText *text = doc->pageAt(0)->getPageText();
    if (!text || !text->parse()) {
        if (text)
            text->release();
        return out;
    }
    const int count = text->countChars();
    int lineFirst = count, lineLast = -1;
    if (count > 0)
        text->getLineRange(count - 1, &lineFirst, &lineLast);
    for (int i = 0; i < count; ++i) {
        const QString c = QString::fromUtf8(text->getText(i, i));
        PDSDK_FloatRect r;
        if (c.trimmed().isEmpty() || text->countRects(i, i) < 1 || !text->getRect(0, &r))
            continue;
        const EngineGlyph g{c.at(0), QRectF(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2)).normalized()};
        out.append(g);
        if (lastLine && i >= lineFirst)
            lastLine->append(g);
    }
    text->release();
    return out;
}

// The page's content streams, uncompressed.
QByteArray pageContent(const QString &file, const QString &scratch)
{
    runTool(QStringLiteral("qpdf"),
            {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), file, scratch});
    QFile f(scratch);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The families of the two faces of the font collection the test makes known to fontconfig.
const QString kCollectionSans = QStringLiteral("Vyx Collection Sans");
const QString kCollectionSerif = QStringLiteral("Vyx Collection Serif");

} // namespace

class tst_Paragraph : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void analyse();
    void readSide();
    void hitBesideOnBaseline_data();
    void hitBesideOnBaseline();
    void hitLineUnderTallBox_data();
    void hitLineUnderTallBox();
    void editSaveReopen_data();
    void editSaveReopen();
    void editShowsBeforeSave_data();
    void editShowsBeforeSave();
    void fittedWordsWriteAsShown_data();
    void fittedWordsWriteAsShown();
    void textDrawnOtherwiseKeepsItsLook_data();
    void textDrawnOtherwiseKeepsItsLook();
    void ownFontKeepsItsCharacters_data();
    void ownFontKeepsItsCharacters();
    void ligaturesDrawAsWritten_data();
    void ligaturesDrawAsWritten();
    void badIndices_data();
    void badIndices();
    void hostilePages_data();
    void hostilePages();
    void undoKinds_data();
    void undoKinds();
    void styleToggles();
    void enterThenType_data();
    void enterThenType();
    void foreignLineEnds_data();
    void foreignLineEnds();
    void geometry_data();
    void geometry();
    void formatsSaveReopen();
    void decorationFollowsAfterReopen_data();
    void decorationFollowsAfterReopen();
    void twoLineAlignmentRead_data();
    void twoLineAlignmentRead();
    void largerSizeNeedsRoom_data();
    void largerSizeNeedsRoom();
    void newAndDeletedParagraphs();
    void typedTextUprightOnTurnedPage_data();
    void typedTextUprightOnTurnedPage();
    void typedTextWrapsAtPageEdge_data();
    void typedTextWrapsAtPageEdge();
    void typedRightToLeftShowsFromTheRight_data();
    void typedRightToLeftShowsFromTheRight();
    void rightToLeftStaysShapedWhenEditedAgain_data();
    void rightToLeftStaysShapedWhenEditedAgain();
    void undoAfterSave();
    void undoAfterWriteTakesWrittenLines_data();
    void undoAfterWriteTakesWrittenLines();
    void savesKeepOneTypedFont();
    void fontMapper();
    void freeTextParagraph();
    void freeTextUprightOnTurnedPage_data();
    void freeTextUprightOnTurnedPage();
    void rewriteTakesOnlyOwnBars();
    void invisibleTextStaysInvisible();
    void partlyInvisibleParagraph();
    void invisibleTextKeepsScanPlaces();
    void sharedFormChangesOnePage();
    void typedTextKeepsPageFont_data();
    void typedTextKeepsPageFont();
    void typedTextKeepsType3Glyphs_data();
    void typedTextKeepsType3Glyphs();
    void glyphsWithoutUnicodeKeptWhenTyping_data();
    void glyphsWithoutUnicodeKeptWhenTyping();
    void newBoxTakesPageFontStandIn_data();
    void newBoxTakesPageFontStandIn();
    void boldStandInKeepsTheFamily_data();
    void boldStandInKeepsTheFamily();
    void editKeepsOtherLines_data();
    void editKeepsOtherLines();
    void flowsAfterEdit_data();
    void flowsAfterEdit();
    void lineEditReadsBackWhole_data();
    void lineEditReadsBackWhole();
    void partEditReadsBackWhole_data();
    void partEditReadsBackWhole();
    void editedLinesAsWritten_data();
    void editedLinesAsWritten();
    void reflowKeepsKerning_data();
    void reflowKeepsKerning();
    void kernedAwaySpaceJoinsWord();
    void grownLineKeepsOffText_data();
    void grownLineKeepsOffText();
    void grownLineKeepsMargins_data();
    void typedLineKeepsOffBelow_data();
    void typedLineKeepsOffBelow();
    void enterUnderHeadingKeepsOffBelow_data();
    void enterUnderHeadingKeepsOffBelow();
    void enterAtLineEndOpensLine_data();
    void enterAtLineEndOpensLine();
    void grownLineKeepsMargins();
    void typedLineGrowsRightFirst_data();
    void typedLineGrowsRightFirst();
    void listLabelKeepsItsGap_data();
    void listLabelKeepsItsGap();
    void retitledHeadingKeepsItsGap_data();
    void retitledHeadingKeepsItsGap();
    void headingReadApart_data();
    void headingReadApart();
    void typedTextStaysInItsColumn_data();
    void typedTextStaysInItsColumn();
    void resetKeepsLinesAbove_data();
    void resetKeepsLinesAbove();
    void enterThenBackspaceKeepsLine_data();
    void enterThenBackspaceKeepsLine();
    void deletedLinesStayGone_data();
    void deletedLinesStayGone();
    void collectionFacesWrite_data();
    void collectionFacesWrite();
    void typedTextDrawsInEveryReader_data();
    void typedTextDrawsInEveryReader();
    void editedTextKeepsItsPlace_data();
    void editedTextKeepsItsPlace();
    void editedTextKeepsItsLayer_data();
    void editedTextKeepsItsLayer();
    void editAtUserUnitSize_data();
    void editAtUserUnitSize();
    void unwritableTextRefused_data();
    void unwritableTextRefused();
    void brokenWordsJoin_data();
    void brokenWordsJoin();
    void writtenTextFindsItsGraphicState_data();
    void writtenTextFindsItsGraphicState();

private:
    QString writeFixture(const QString &name);
    QTemporaryDir m_dir;
    const QStringList m_lines = {QStringLiteral("Hello brave new world"), QStringLiteral("the quick brown fox"),
                                 QString(), QString(), QStringLiteral("Second paragraph here")};
};

void tst_Paragraph::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(VYX_Init());
    // Two faces the system has only inside a font collection, as most CJK fonts come; known before the font
    // mapper first lists the system's fonts, in a folder of their own that nothing changes later.
    const QString fonts = m_dir.filePath(QStringLiteral("fonts"));
    QVERIFY(QDir().mkpath(fonts));
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
    const QString collection =
        PdfFixtures::writeFontCollection(fonts, QStringLiteral("pair.ttc"),
                                         {{dejavu + QStringLiteral("DejaVuSans.ttf"), kCollectionSans},
                                          {dejavu + QStringLiteral("DejaVuSerif.ttf"), kCollectionSerif}});
    QVERIFY(!collection.isEmpty());
    QVERIFY(PdfFixtures::addSystemFont(collection));
    QVERIFY2(defaultFont() >= 0, "fontconfig knows no DejaVu Sans");
}

void tst_Paragraph::cleanupTestCase()
{
    VYX_UnInit();
}

QString tst_Paragraph::writeFixture(const QString &name)
{
    PdfFixtures::PageSpec page;
    page.lines = m_lines;
    return PdfFixtures::writePages(m_dir.path(), name, {page});
}

void tst_Paragraph::analyse()
{
    DocumentPtr doc = openDocument(writeFixture(QStringLiteral("analyse.pdf")));
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout);
    QCOMPARE(VYX_CreateLayout(page), layout);
    QVERIFY(layout->analyse(page));
    // Lines 20 points apart at 12 points are paragraphs of their own.
    QCOMPARE(layout->count(), 3);
    QCOMPARE(text(layout->paragraph(0)), QStringLiteral("Hello brave new world"));
    QCOMPARE(text(layout->paragraph(1)), QStringLiteral("the quick brown fox"));
    QCOMPARE(text(layout->paragraph(2)), QStringLiteral("Second paragraph here"));
    QVERIFY(!layout->paragraph(3));
    QVERIFY(!layout->paragraph(-1));
    // The layout stays with the page: a reload keeps it and the paragraphs.
    IParagraph *first = layout->paragraph(0);
    QVERIFY(page->reload());
    QVERIFY(layout->analyse(page));
    QCOMPARE(layout->paragraph(0), first);
    // The first line's baseline is 72 points below the top edge.
    QCOMPARE(layout->paragraphAt({80.0f, 792.0f - 70.0f}), first);
    QVERIFY(!layout->paragraphAt({500.0f, 100.0f}));
}

void tst_Paragraph::readSide()
{
    DocumentPtr doc = openDocument(writeFixture(QStringLiteral("read.pdf")));
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(2);
    const int n = para->charCount();
    QCOMPARE(n, int(QStringLiteral("Second paragraph here").size()) + 1);
    QCOMPARE(text(para, 7, 16), QStringLiteral("paragraph"));
    QCOMPARE(para->getFontSize(0), 12.0f);
    QCOMPARE(para->getFontColor(0), 0xFF000000u);
    QVERIFY(!para->isBold(0));
    QCOMPARE(QString::fromStdU32String(para->getFont(0)->getName()), QStringLiteral("Helvetica"));

    PDSDK_FloatBox box;
    QVERIFY(para->getBox(&box));
    QVERIFY(box.points[0].x < box.points[1].x && box.points[1].y < box.points[2].y); // LL, LR, UR, UL
    QCOMPARE(box.points[3].x, box.points[0].x);

    // Carets: a hit in the middle of a character rounds to its nearer side; the end is after the last character.
    PDSDK_FloatPoint top, bottom, top1, bottom1;
    QVERIFY(para->getCaretPoints(7, &top, &bottom));
    QVERIFY(para->getCaretPoints(8, &top1, &bottom1));
    QCOMPARE(para->hitTest({(top.x + top1.x) / 2 - 0.5f, (top.y + bottom.y) / 2}), 7);
    QCOMPARE(para->hitTest({(top.x + top1.x) / 2 + 0.5f, (top.y + bottom.y) / 2}), 8);
    QCOMPARE(para->hitTest({box.points[1].x, (top.y + bottom.y) / 2}), n - 1);
    QCOMPARE(para->hitTest({10.0f, 10.0f}), -1);
    QCOMPARE(para->moveCaret(0, -1), 0);
    QCOMPARE(para->moveCaret(n - 1, 1), n - 1);
    QCOMPARE(para->moveCaret(3, 1), 4);
    QCOMPARE(para->moveCaret(3, 7), -1);

    // One selection box per line; down from the first line reaches the second. The last paragraph has room below
    // for the line its text wraps into.
    IParagraph *twoLines = layout->paragraph(layout->count() - 1);
    QVERIFY(twoLines->insertText(twoLines->charCount() - 1, defaultFont(), 0xFF000000u,
                                 " with more words than its box holds on one line, or than the page holds", 0,
                                 12.0f, 0, 0));
    QVERIFY(twoLines->selectionBoxCount(6, twoLines->charCount() - 2) >= 2);
    QCOMPARE(twoLines->selectionBoxCount(0, 5), 1);
    QVERIFY(twoLines->selectionBox(0, &box));
    QVERIFY(!twoLines->selectionBox(1, &box));
    PDSDK_FloatPoint below, belowBottom;
    QVERIFY(twoLines->getCaretPoints(twoLines->moveCaret(2, 2), &below, &belowBottom));
    QVERIFY(twoLines->getCaretPoints(2, &top, &bottom));
    QVERIFY(below.y < bottom.y);
    QCOMPARE(twoLines->moveCaret(twoLines->moveCaret(2, 2), -2), 2);
    // Home and End of a line: the first line ends before the space it wraps at, the second starts after it.
    const int firstEnd = twoLines->moveCaret(2, 3);
    QVERIFY(firstEnd > 2 && firstEnd < twoLines->charCount() - 1);
    QCOMPARE(twoLines->moveCaret(firstEnd, -3), 0);
    QCOMPARE(twoLines->moveCaret(firstEnd, 3), firstEnd);
    const int secondStart = twoLines->moveCaret(twoLines->moveCaret(2, 2), -3);
    QVERIFY(secondStart > firstEnd);
    QCOMPARE(QString::fromStdU32String(twoLines->getText(firstEnd, firstEnd + 1)), QStringLiteral(" "));
    QCOMPARE(twoLines->moveCaret(secondStart, -3), secondStart);
    const int last = twoLines->charCount() - 1;
    QCOMPARE(twoLines->moveCaret(last, 3), last);
    const int lastStart = twoLines->moveCaret(last, -3);
    QVERIFY(lastStart >= secondStart && lastStart < last);
    QCOMPARE(QString::fromStdU32String(twoLines->getText(lastStart - 1, lastStart)), QStringLiteral(" "));
}

void tst_Paragraph::hitBesideOnBaseline_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("in the number") << 2;
    QTest::newRow("in the code") << 15;
}

// A listing's small line number and its code share a baseline and make one paragraph of two lines side by side: a
// click goes to the line under it, not to the first line of that height; Home and End go to the ends of both.
void tst_Paragraph::hitBesideOnBaseline()
{
    QFETCH(int, index);
    const QByteArray content = "BT /F1 5 Tf 72 700 Td (15745) Tj ET BT /F1 9 Tf 110 700 Td ({ F2 } { 03C2 }) Tj ET";
    DocumentPtr doc = openDocument(PdfFixtures::writeContents(m_dir.path(), QStringLiteral("listing.pdf"), {content}));
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    QCOMPARE(layout->count(), 1);
    IParagraph *para = layout->paragraph(0);
    QCOMPARE(text(para), QStringLiteral("15745 { F2 } { 03C2 }"));
    PDSDK_FloatPoint top, bottom;
    QVERIFY(para->getCaretPoints(index, &top, &bottom));
    // Just right of the character's left side, on its baseline's height band, where both lines reach.
    QCOMPARE(para->hitTest({top.x + 0.5f, 702.0f}), index);
    QCOMPARE(para->moveCaret(index, -3), 0);
    QCOMPARE(para->moveCaret(index, 3), int(text(para).size()));
}

void tst_Paragraph::hitLineUnderTallBox_data()
{
    QTest::addColumn<QByteArray>("fontBox"); // of the Type 3 font of a letter on the first and the last line
    QTest::newRow("box reaching down into the next line") << QByteArray("0 -1000 600 800");
    QTest::newRow("box reaching up into the line above") << QByteArray("0 -200 600 1800");
}

// A letter whose font's box reaches far above or below its line (a TeX symbol font, a Type 3 font) makes its line's
// box overlap the next one: a click on the middle of a line's letters still goes to that line.
void tst_Paragraph::hitLineUnderTallBox()
{
    QFETCH(QByteArray, fontBox);
    const QByteArray content = "BT /F1 10 Tf 12 TL 72 700 Td (first line of ) Tj /F3 10 Tf (a) Tj /F1 10 Tf "
                               "( paragraph) Tj T* (second line of it) Tj T* (third line) Tj /F3 10 Tf ( a) Tj ET";
    const QByteArray glyph = "600 0 0 -200 600 800 d1 0 0 600 700 re f";
    auto stream = [](const QByteArray &data) {
        return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString source = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("tallbox-%1.pdf").arg(name),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F3 5 0 R >> >> "
         "/Contents 6 0 R >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /Font /Subtype /Type3 /FontBBox [" + fontBox +
             "] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 7 0 R /space 8 0 R >> /Encoding << /Type "
             "/Encoding /Differences [32 /space 97 /a] >> /FirstChar 32 /LastChar 97 /Widths [278 " +
             QByteArray(" 0").repeated(64) + " 600] /Resources << >> >>",
         stream(content), stream(glyph), stream("278 0 0 0 0 0 d1")},
        "/Root 1 0 R");
    QVERIFY(!source.isEmpty());
    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    QCOMPARE(layout->count(), 1);
    IParagraph *para = layout->paragraph(0);
    const QString all = text(para);
    QVERIFY2(all.startsWith(QStringLiteral("first line of a paragraph second line of it third line")), qPrintable(all));
    // Halfway up the x-height of the 10 pt letters, just right of the caret before each line's second letter.
    const float baselines[] = {700.0f, 688.0f, 676.0f};
    const int starts[] = {0, int(all.indexOf(QStringLiteral("second"))), int(all.indexOf(QStringLiteral("third")))};
    for (int l = 0; l < 3; ++l) {
        const int index = starts[l] + 1;
        PDSDK_FloatPoint top, bottom;
        QVERIFY(para->getCaretPoints(index, &top, &bottom));
        QCOMPARE(para->hitTest({top.x + 0.5f, baselines[l] + 2.6f}), index);
    }
}

void tst_Paragraph::editSaveReopen_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("cidFont"); // text written with a face of the system; else only with the page's font
    QTest::newRow("insert a word") << "insert"
                                   << "Second new paragraph here" << true;
    QTest::newRow("delete a word") << "delete"
                                   << "Second here" << false;
    QTest::newRow("replace everything, not Latin-1") << "replace" << QStringLiteral("Ζωή and жизнь") << true;
    QTest::newRow("an arrow is in none of the simple encodings")
        << "replace" << QStringLiteral("left \u2192 right") << true;
    QTest::newRow("long text wraps in the box") << "wrap"
                                                << "Second paragraph here and more words that go on well "
                                                   "past the width of the old box"
                                                << true;
    QTest::newRow("backspace") << "backspace"
                               << "Second paragraph her" << false;
}

void tst_Paragraph::editSaveReopen()
{
    QFETCH(QString, edit);
    QFETCH(QString, expected);
    QFETCH(bool, cidFont);
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString source = writeFixture(QStringLiteral("edit-%1.pdf").arg(row));
    const QString saved = m_dir.filePath(QStringLiteral("edited-%1.pdf").arg(row));
    const QString untouched = QStringLiteral("Hello brave new world the quick brown fox");
    const int edited = 2;

    QImage before;
    PDSDK_FloatBox oldBox, newBox;
    {
        DocumentPtr doc = openDocument(source);
        IPage *page = doc->pageAt(0);
        before = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *para = layout->paragraph(edited);
        para->getBox(&oldBox);
        const int font = defaultFont();
        if (edit == QLatin1String("insert"))
            QVERIFY(para->insertText(7, font, 0xFF000000u, "new ", 0, 12.0f, 0, 0));
        else if (edit == QLatin1String("delete"))
            QVERIFY(para->deleteText(7, 17));
        else if (edit == QLatin1String("replace"))
            QVERIFY(para->replaceText(0, para->charCount() - 1, expected.toStdU32String().c_str(), nullptr));
        else if (edit == QLatin1String("wrap"))
            QVERIFY(para->insertText(para->charCount() - 1, font, 0xFF000000u,
                                     " and more words that go on well past the width of the old box", 0, 12.0f, 0, 0));
        else
            QVERIFY(para->backspace(para->charCount() - 1));
        QCOMPARE(text(para), expected);
        QVERIFY(para->isModified());
        para->getBox(&newBox);
        if (edit == QLatin1String("wrap")) {
            PDSDK_FloatPoint top, bottom, endTop, endBottom;
            para->getCaretPoints(0, &top, &bottom);
            para->getCaretPoints(para->charCount() - 1, &endTop, &endBottom);
            QVERIFY2(endTop.y < bottom.y, "the long text did not wrap");
            QVERIFY(newBox.points[0].y < oldBox.points[0].y);
        }
        QVERIFY(page->generateContent());
        QVERIFY(!para->isModified());
        // A second write with nothing pending changes nothing.
        QVERIFY(page->generateContent());

        IDocumentSave *save = VYX_CreateDocumentSave();
        QVERIFY(save->init(doc.get(), VYX_SAVE_INCREMENTAL));
        QCOMPARE(save->save(saved.toUtf8().constData(), nullptr, nullptr), 1);
        save->release();
    }
    // Incremental: the original bytes come first.
    QFile original(source), written(saved);
    QVERIFY(original.open(QIODevice::ReadOnly) && written.open(QIODevice::ReadOnly));
    QCOMPARE(written.read(original.size()), original.readAll());

    qpdfClean(saved);
    // The written text's fonts: the page's Helvetica where it has the glyphs, else a subset of the typed face,
    // embedded as a CID font with its characters mapped.
    const QStringList fonts =
        runTool(QStringLiteral("pdffonts"), {saved}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    const QStringList subsets = fonts.filter(
        QRegularExpression(QStringLiteral("^[A-Z]{6}\\+\\S+\\s+CID .*\\syes\\s+yes\\s+yes\\s+\\d+\\s+\\d+\\s*$")));
    QVERIFY2(fonts.size() - subsets.size() == fonts.filter(QRegularExpression(QStringLiteral("^Helvetica\\s"))).size(),
             qPrintable(fonts.join(QLatin1Char('\n'))));
    QVERIFY2(subsets.isEmpty() != cidFont, qPrintable(fonts.join(QLatin1Char('\n'))));
    for (const QStringList &tool :
         {QStringList{QStringLiteral("mutool"), QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                      QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"), saved},
          QStringList{QStringLiteral("pdftotext"), saved, QStringLiteral("-")}}) {
        const QString out = normalised(runTool(tool.first(), tool.mid(1)));
        QVERIFY2(out.contains(normalised(expected)), qPrintable(tool.first() + ": " + out));
        QVERIFY2(out.contains(untouched), qPrintable(tool.first() + ": " + out));
        if (edit != QLatin1String("insert") && edit != QLatin1String("wrap") && edit != QLatin1String("backspace"))
            QVERIFY2(!out.contains(QStringLiteral("paragraph here")), qPrintable(tool.first() + ": " + out));
    }

    DocumentPtr reopened = openDocument(saved);
    IPage *page = reopened->pageAt(0);
    const QImage after = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
    QCOMPARE(after.size(), before.size());
    const QRect changed = pixelRect(oldBox, page->height()).united(pixelRect(newBox, page->height()));
    int differing = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (!changed.contains(x, y) && after.pixel(x, y) != before.pixel(x, y))
                ++differing;
        }
    }
    QCOMPARE(differing, 0);
    // Something was drawn inside the new box.
    QVERIFY(after.copy(changed) != before.copy(changed));

    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    QString all;
    for (int i = 0; i < layout->count(); ++i)
        all += text(layout->paragraph(i)) + QLatin1Char(' ');
    QCOMPARE(normalised(all), normalised(untouched + QLatin1Char(' ') + expected));
}

void tst_Paragraph::editShowsBeforeSave_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("gone");
    QTest::newRow("insert") << "insert"
                            << "Second new paragraph here" << QString();
    QTest::newRow("delete") << "delete"
                            << "Second here"
                            << "paragraph";
    QTest::newRow("move") << "move"
                          << "Second paragraph here" << QString();
    QTest::newRow("format") << "format"
                            << "Second paragraph here" << QString();
    QTest::newRow("paragraph deleted") << "remove" << QString() << "Second";
    QTest::newRow("all text of a one-line paragraph deleted") << "clear" << QString() << "Second";
    QTest::newRow("all text of a one-line paragraph replaced by none") << "blank" << QString() << "Second";
}

// An edit shows in renders and in the page text before the page is written: outside the paragraph's old and new
// boxes nothing changes, inside it looks as it does once saved; undo and redo show at once too.
void tst_Paragraph::editShowsBeforeSave()
{
    QFETCH(QString, edit);
    QFETCH(QString, shown);
    QFETCH(QString, gone);
    const QString untouched = QStringLiteral("Hello brave new world the quick brown fox");
    const QString saved = m_dir.filePath(QStringLiteral("shown-%1.pdf").arg(edit));
    DocumentPtr doc = openDocument(writeFixture(QStringLiteral("shown-%1.pdf").arg(edit)));
    IPage *page = doc->pageAt(0);
    const QImage before = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(2);
    PDSDK_FloatBox oldBox, newBox;
    para->getBox(&oldBox);
    IParaUndoItem *undo = VYX_CreateParaUndoItem(edit == QLatin1String("remove") ? 0 : 1);
    const int font = defaultFont();
    bool done = false;
    // The edit comes while a render is paused half-way: the render starts over and shows it.
    const QImage edited = render(page, 1.0, true, nullptr, VYX_BITMAP_BGRX, 0xFFFFFFFF, [&] {
        if (edit == QLatin1String("insert"))
            done = para->insertText(7, font, 0xFF000000u, "new ", 0, 12.0f, 0, 0, undo);
        else if (edit == QLatin1String("delete"))
            done = para->deleteText(7, 17, undo);
        else if (edit == QLatin1String("clear"))
            done = para->deleteText(0, para->charCount() - 1, undo);
        else if (edit == QLatin1String("blank"))
            done = para->replaceText(0, para->charCount() - 1, U"", nullptr, undo);
        else if (edit == QLatin1String("move"))
            done = para->move(60.0f, -200.0f, undo);
        else if (edit == QLatin1String("format"))
            done = para->setBold(0, 6, undo) && para->setFontColor(7, 16, 0xFFCC0000u, undo) &&
                   para->setUnderline(17, 21, undo);
        else
            done = layout->deleteParagraph(para, undo);
    });
    QVERIFY(done);
    para->getBox(&newBox);
    QCOMPARE(render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX), edited);
    const QRect changed = pixelRect(oldBox, page->height()).united(pixelRect(newBox, page->height()));
    QCOMPARE(differingOutside(edited, before, changed), 0);
    QVERIFY(edited.copy(changed) != before.copy(changed));
    const QString text = pageText(page);
    QVERIFY2(text.contains(untouched), qPrintable(text));
    QVERIFY2(shown.isEmpty() || text.contains(shown), qPrintable(text));
    QVERIFY2(gone.isEmpty() || !text.contains(gone), qPrintable(text));

    QVERIFY(undo->undo(layout));
    QCOMPARE(render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX), before);
    QVERIFY(pageText(page).contains(QStringLiteral("Second paragraph here")));
    QVERIFY(undo->redo(layout));
    QCOMPARE(render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX), edited);
    undo->release();

    QVERIFY(page->generateContent());
    saveIncremental(doc.get(), saved);
    DocumentPtr reopened = openDocument(saved);
    const QImage written = render(reopened->pageAt(0), 1.0, false, nullptr, VYX_BITMAP_BGRX);
    // Written, the same glyphs are drawn from the embedded font: anti-aliasing may differ by a shade.
    const int off = differingBy(edited, written, 48);
    QVERIFY2(off >= 0 && off <= 20, qPrintable(QString::number(off)));
    QCOMPARE(pageText(reopened->pageAt(0)), text);
}

void tst_Paragraph::fittedWordsWriteAsShown_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // Each word set on its own to fit a recognised box, as OCR writes a page: its own size, a horizontal scale,
    // letters placed one by one.
    QTest::newRow("stretched word, letters placed one by one")
        << QByteArray("BT /F1 9 Tf 1 0 0 1 72 700 Tm 95 Tz (is) Tj 1 0 0 1 84 700 Tm 105 Tz (in) Tj ET\n"
                      "q 1.23 0 0 1 96 700 cm BT /F1 8 Tf 0 0 Td (i) Tj 1.78 0 Td (n) Tj 4.45 0 Td (t) Tj "
                      "2.22 0 Td (erface) Tj 22.7 0 Td (3) Tj 4.45 0 Td (.) Tj ET Q\n")
        << " ABC def"
        << "is in interface3. ABC def";
    QTest::newRow("squeezed last word keeps the typed space")
        << QByteArray("BT /F1 10 Tf 1 0 0 1 72 700 Tm 110 Tz (which) Tj 1 0 0 1 105 700 Tm 96 Tz (this) Tj "
                      "1 0 0 1 125 700 Tm 80 Tz (is) Tj 1 0 0 1 134 700 Tm 75 Tz (needed.) Tj ET\n")
        << " ZZZ"
        << "which this is needed. ZZZ";
}

// Words kept on an edited line land where the edit showed them once written, the typed text after them too.
void tst_Paragraph::fittedWordsWriteAsShown()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    RowPage row;
    QVERIFY(openRowPage(m_dir.path(), QStringLiteral("fitted"), content, &row));
    QCOMPARE(row.layout->count(), 1);
    IParagraph *para = row.layout->paragraph(0);
    const int end = int(text(para).size());
    QVERIFY(typeAsPanel(row.doc.get(), para, end, typed));
    const QImage shown = render(row.page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
    QVERIFY2(pageText(row.page).contains(expected), qPrintable(pageText(row.page)));

    QVERIFY(row.page->generateContent());
    const QString saved = m_dir.filePath(row.name + QStringLiteral("-saved.pdf"));
    saveIncremental(row.doc.get(), saved);
    DocumentPtr reopened = openDocument(saved);
    const QImage written = render(reopened->pageAt(0), 1.0, false, nullptr, VYX_BITMAP_BGRX);
    const int off = differingBy(shown, written, 48);
    QVERIFY2(off >= 0 && off <= 20, qPrintable(QString::number(off)));
    QVERIFY2(pageText(reopened->pageAt(0)).contains(expected), qPrintable(pageText(reopened->pageAt(0))));
    QVERIFY2(savedText(saved).contains(expected), qPrintable(savedText(saved)));
}

void tst_Paragraph::textDrawnOtherwiseKeepsItsLook_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("vertical"); // the line in a Type0 font of vertical codes instead
    QTest::addColumn<bool>("editable");
    const QByteArray line = " (Second line here) Tj ET\n";
    QTest::newRow("turned 45 degrees") << "BT /F1 16 Tf 0.7071 0.7071 -0.7071 0.7071 80 560 Tm" + line << false
                                       << false;
    QTest::newRow("mirrored") << "BT /F1 16 Tf -1 0 0 1 560 650 Tm" + line << false << false;
    QTest::newRow("slanted") << "BT /F1 16 Tf 1 0 0.5 1 330 520 Tm" + line << false << false;
    QTest::newRow("upside down") << "BT /F1 16 Tf 1 0 0 -1 50 360 Tm" + line << false << false;
    QTest::newRow("negative font size") << "BT /F1 -14 Tf 300 560 Td" + line << false << false;
    QTest::newRow("turned by the transformation") << "q 0 1 -1 0 300 300 cm BT /F1 16 Tf 0 0 Td" + line + "Q\n"
                                                  << false << false;
    QTest::newRow("cut by its clip") << "q 50 640 120 40 re W n BT /F1 20 Tf 50 650 Td" + line + "Q\n"
                                     << false << false;
    QTest::newRow("running past its clip") << "q 438 540 80 30 re W n BT /F1 12 Tf 450 550 Td" + line + "Q\n"
                                           << false << false;
    QTest::newRow("in a round clip") << "q 50 640 m 50 700 250 700 250 640 c W n BT /F1 20 Tf 60 650 Td" + line + "Q\n"
                                     << false << false;
    QTest::newRow("clipping itself") << "BT /F1 20 Tf 7 Tr 50 650 Td" + line << false << false;
    QTest::newRow("vertical") << QByteArray() << true << false;
    QTest::newRow("upright") << "BT /F1 16 Tf 1 0 0 1 50 560 Tm" + line << false << true;
    QTest::newRow("upright inside a clip") << "q 40 540 400 40 re W n BT /F1 16 Tf 50 560 Td" + line + "Q\n"
                                           << false << true;
    QTest::newRow("flipped twice") << "q 1 0 0 -1 0 792 cm BT /F1 16 Tf 1 0 0 -1 50 232 Tm" + line + "Q\n"
                                   << false << true;
    QTest::newRow("scaled to half") << "BT /F1 16 Tf 50 Tz 50 560 Td" + line << false << true;
    QTest::newRow("scaled to double") << "BT /F1 16 Tf 200 Tz 50 560 Td" + line << false << true;
    QTest::newRow("squeezed by the transformation") << "q 0.6 0 0 1 0 0 cm BT /F1 16 Tf 100 560 Td" + line + "Q\n"
                                                    << false << true;
}

// Text drawn as a paragraph cannot write again (turned, mirrored, slanted, upside down, vertical, cut by a clip) is
// left out of the paragraphs: edits elsewhere leave it as it was drawn. Upright text stays editable, in a clip too,
// and text scaled across keeps its scaling and its size: the glyphs before the typed ones look as they did.
void tst_Paragraph::textDrawnOtherwiseKeepsItsLook()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, vertical);
    QFETCH(bool, editable);
    const QString name = QStringLiteral("look-") +
                         QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    QString source;
    if (vertical) {
        // The fixture's Type0 font with its codes read as vertical ones: the same bytes, the same offsets.
        const QString horizontal =
            PdfFixtures::writeWithFont(m_dir.path(), name + QStringLiteral("-h.pdf"),
                                       QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                                       {QStringLiteral("Second line here")}, true);
        QFile in(horizontal);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        QVERIFY(bytes.contains("/Identity-H"));
        bytes.replace("/Identity-H", "/Identity-V");
        source = m_dir.filePath(name + QStringLiteral(".pdf"));
        QFile out(source);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    } else {
        source = PdfFixtures::writeContents(m_dir.path(), name + QStringLiteral(".pdf"),
                                            {"BT /F1 16 Tf 50 740 Td (First line) Tj ET\n" + content});
    }
    QVERIFY(!source.isEmpty());
    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    const QImage before = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
    IParagraph *second = paragraphWhere(layout, [](const QString &t) { return t.contains(QLatin1String("Second")); });
    QCOMPARE(second != nullptr, editable);
    QCOMPARE(layout->count(), (vertical ? 0 : 1) + (editable ? 1 : 0));
    if (!layout->count())
        return;
    // The last paragraph is edited: the line under test when it is one, else the first line.
    IParagraph *edited = editable ? second : layout->paragraph(0);
    const QString was = text(edited);
    const float size = edited->getFontSize(0);
    QCOMPARE(size, 16.0f);
    PDSDK_FloatPoint top, bottom, end, endBottom;
    edited->getCaretPoints(0, &top, &bottom);
    edited->getCaretPoints(3, &end, &endBottom);
    const float height = float(before.height());
    const QRect kept = QRectF(QPointF(top.x, height - top.y), QPointF(end.x - 1.0f, height - bottom.y)).toAlignedRect();
    QVERIFY(kept.width() > 10 && kept.height() > 10);
    QVERIFY(typeAsPanel(doc.get(), edited, 3, QStringLiteral("ZZ")));
    QCOMPARE(edited->getFontSize(3), size);
    const QString now = text(edited);
    QCOMPARE(now, was.left(3) + QStringLiteral("ZZ") + was.mid(3));
    PDSDK_FloatBox box;
    edited->getBox(&box);
    const QRect area = pixelRect(box, float(before.height()));

    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(name + QStringLiteral("-saved.pdf"));
    saveIncremental(doc.get(), saved);
    qpdfClean(saved);
    QVERIFY2(savedText(saved).contains(now), qPrintable(savedText(saved)));
    DocumentPtr reopened = openDocument(saved);
    const QImage after = render(reopened->pageAt(0), 1.0, false, nullptr, VYX_BITMAP_BGRX);
    const int off = differingOutside(before, after, area);
    QVERIFY2(off == 0, qPrintable(QString::number(off)));
    const int keptOff = differingBy(before.copy(kept), after.copy(kept), 48);
    QVERIFY2(keptOff >= 0 && keptOff <= 4, qPrintable(QString::number(keptOff)));
}

void tst_Paragraph::ownFontKeepsItsCharacters_data()
{
    QTest::addColumn<bool>("cidFont");
    QTest::newRow("Type0 font with a ToUnicode map") << true;
    QTest::newRow("simple font in the Latin encoding") << false;
}

// Text written again keeps the run's embedded subset font for every character it has a code and a glyph for; the
// characters it lacks come from a system face of the family.
void tst_Paragraph::ownFontKeepsItsCharacters()
{
    QFETCH(bool, cidFont);
    const QString row = cidFont ? QStringLiteral("cid") : QStringLiteral("simple");
    const QString subset = m_dir.filePath(QStringLiteral("subset-%1.ttf").arg(row));
    int code = -1;
    runTool(QStringLiteral("pyftsubset"),
            {QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"), QStringLiteral("--text=Hello world"),
             QStringLiteral("--output-file=") + subset},
            &code);
    QCOMPARE(code, 0);
    const QString source = PdfFixtures::writeWithFont(m_dir.path(), QStringLiteral("subset-%1.pdf").arg(row), subset,
                                                      {QStringLiteral("Hello world")}, cidFont);
    QVERIFY(!source.isEmpty());
    const QString saved = m_dir.filePath(QStringLiteral("subset-%1-saved.pdf").arg(row));
    const QString expected = QStringLiteral("Hello Zero world");
    const QString tagged = QStringLiteral("ABCDEF+DejaVuSerif");

    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(0);
    QCOMPARE(text(para), QStringLiteral("Hello world"));
    // Typed in the run's family: "Z" is not in the subset.
    IFontMapper *mapper = VYX_GetFontMapper();
    mapper->prepare();
    const int serif = mapper->findFont("DejaVu Serif", -1);
    QVERIFY(serif >= 0);
    QVERIFY(para->insertText(5, serif, 0xFF000000u, " Zero", 0, 12.0f, 0, 0));
    QCOMPARE(text(para), expected);
    const QImage edited = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
    QVERIFY2(pageText(page).contains(expected), qPrintable(pageText(page)));

    QVERIFY(page->generateContent());
    saveIncremental(doc.get(), saved);
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), saved}, &code);
    QCOMPARE(code, 0);
    QString fonts;
    for (const QChar c : QStringLiteral("HelloZeroworld"))
        fonts += QStringLiteral("%1=%2 ").arg(c, c == QLatin1Char('Z') ? QStringLiteral("*+DejaVuSerif") : tagged);
    QCOMPARE(charFonts(saved), fonts.trimmed());
    QCOMPARE(savedText(saved), expected);
    DocumentPtr reopened = openDocument(saved);
    const int off = differingBy(edited, render(reopened->pageAt(0), 1.0, false, nullptr, VYX_BITMAP_BGRX), 48);
    QVERIFY2(off >= 0 && off <= 20, qPrintable(QString::number(off)));
}

void tst_Paragraph::ligaturesDrawAsWritten_data()
{
    QTest::addColumn<bool>("cidFont");
    QTest::addColumn<bool>("mapped");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Type0 font, typed after the ligatures") << true << true << "type"
                                                           << "We define the fine prints";
    QTest::newRow("simple font, typed after the ligatures") << false << true << "type"
                                                            << "We define the fine prints";
    QTest::newRow("simple font, ligature known by its glyph name") << false << false << "type"
                                                                   << "We define the fine prints";
    QTest::newRow("a ligature's word made bold") << true << true << "bold"
                                                 << "We define the fine print";
    QTest::newRow("Type0 font, typed between a ligature's letters") << true << true << "split"
                                                                    << "We define the fXine print";
    QTest::newRow("simple font, typed between a ligature's letters") << false << true << "split"
                                                                     << "We define the fXine print";
    QTest::newRow("a ligature's first letter deleted") << true << true << "cut"
                                                       << "We define the ine print";
}

// A ligature's glyph reads as its letters, the first with the glyph's width and the others with none. An edit of
// its line shows it as the write does (before the write the page draws the paragraph's own drawing): the ligatures
// left as they were keep their glyphs, in their places; those the edit splits or formats are drawn letter by letter.
// So does a second edit of the line once it is written.
void tst_Paragraph::ligaturesDrawAsWritten()
{
    QFETCH(bool, cidFont);
    QFETCH(bool, mapped);
    QFETCH(QString, edit);
    QFETCH(QString, expected);
    const QString row = QString::fromLatin1(QTest::currentDataTag())
                            .replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"));
    const QString read = QStringLiteral("We define the fine print");
    const QString below = QStringLiteral("and the small print of the file");
    const QString source =
        PdfFixtures::writeWithFont(m_dir.path(), QStringLiteral("ligature-%1.pdf").arg(row),
                                   QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"), {read, below},
                                   cidFont, {QStringLiteral("fi")}, mapped);
    QVERIFY(!source.isEmpty());
    // A glyph known by its name alone reads as its presentation form ("\uFB01") outside the engine.
    const auto savedLetters = [](const QString &file) {
        return savedText(file).normalized(QString::NormalizationForm_KC);
    };
    QCOMPARE(savedLetters(source), read + QLatin1Char(' ') + below);
    // The page's words, in whichever order its content has the paragraphs.
    const auto words = [](const QString &s) {
        QStringList w = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        w.sort();
        return w;
    };

    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    const QImage before = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(0);
    QCOMPARE(text(para), read);
    const int fine = int(read.indexOf(QStringLiteral(" fine"))) + 1;
    // The line as read up to the edited word: it must look the same after each write.
    PDSDK_FloatPoint top, bottom;
    QVERIFY(para->getCaretPoints(fine, &top, &bottom));
    const QRect kept(0, 0, int(top.x) - 1, before.height());
    for (int round = 1; round <= 2; ++round) {
        if (round == 2) {
            QVERIFY(typeAsPanel(doc.get(), para, para->charCount() - 1, QStringLiteral("!")));
            expected += QLatin1Char('!');
        } else if (edit == QLatin1String("type")) {
            QVERIFY(typeAsPanel(doc.get(), para, para->charCount() - 1, QStringLiteral("s")));
        } else if (edit == QLatin1String("bold")) {
            QVERIFY(para->setBold(fine, fine + 4, nullptr));
        } else if (edit == QLatin1String("split")) {
            QVERIFY(typeAsPanel(doc.get(), para, fine + 1, QStringLiteral("X")));
        } else {
            QVERIFY(para->deleteText(fine, fine + 1));
        }
        QCOMPARE(text(para), expected);
        const QImage edited = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
        const QStringList shown = words(pageText(page));
        QCOMPARE(shown, words(expected + QLatin1Char(' ') + below));

        const QString saved = m_dir.filePath(QStringLiteral("ligature-%1-saved%2.pdf").arg(row).arg(round));
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), saved);
        qpdfClean(saved);
        QCOMPARE(savedLetters(saved), expected + QLatin1Char(' ') + below);
        DocumentPtr reopened = openDocument(saved);
        const QImage written = render(reopened->pageAt(0), 1.0, false, nullptr, VYX_BITMAP_BGRX);
        QCOMPARE(words(pageText(reopened->pageAt(0))), shown);
        const int off = differingBy(edited, written, 48);
        QVERIFY2(off >= 0 && off <= 20, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(off)));
        QCOMPARE(differingBy(written.copy(kept), before.copy(kept), 48), 0);
        QCOMPARE(differingBy(edited.copy(kept), before.copy(kept), 48), 0);
    }
}

void tst_Paragraph::badIndices_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("insert before the start") << "insert -1";
    QTest::newRow("insert past the end") << "insert end+1";
    QTest::newRow("insert with a font index below -1") << "font -2";
    QTest::newRow("delete past the end") << "delete end";
    QTest::newRow("delete a reversed range") << "delete reversed";
    QTest::newRow("backspace at the start") << "backspace 0";
    QTest::newRow("replace past the end") << "replace end+1";
    QTest::newRow("bold over an empty range") << "bold empty";
    QTest::newRow("size zero") << "size 0";
    QTest::newRow("size past the end") << "size end+1";
    QTest::newRow("colour over a reversed range") << "colour reversed";
    QTest::newRow("font -1 over a range") << "setFont -1";
    QTest::newRow("script 3") << "script 3";
    QTest::newRow("align 4") << "align 4";
    QTest::newRow("resize side 2") << "resize 2";
    QTest::newRow("transform that is not invertible") << "transform 0";
    QTest::newRow("move by infinity") << "move inf";
}

void tst_Paragraph::badIndices()
{
    QFETCH(QString, call);
    DocumentPtr doc = openDocument(writeFixture(QStringLiteral("bad.pdf")));
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(2);
    const QString before = text(para);
    const QString describeBefore = describe(layout, para);
    const int end = para->charCount() - 1;
    const int font = defaultFont();
    bool result = true;
    if (call == QLatin1String("insert -1"))
        result = para->insertText(-1, font, 0xFF000000u, "x", 0, 12.0f, 0, 0);
    else if (call == QLatin1String("insert end+1"))
        result = para->insertText(end + 1, font, 0xFF000000u, "x", 0, 12.0f, 0, 0);
    else if (call == QLatin1String("font -2"))
        result = para->insertText(0, -2, 0xFF000000u, "x", 0, 12.0f, 0, 0);
    else if (call == QLatin1String("delete end"))
        result = para->deleteText(end, end);
    else if (call == QLatin1String("delete reversed"))
        result = para->deleteText(5, 2);
    else if (call == QLatin1String("backspace 0"))
        result = para->backspace(0);
    else if (call == QLatin1String("replace end+1"))
        result = para->replaceText(0, end + 1, U"x", nullptr);
    else if (call == QLatin1String("bold empty"))
        result = para->setBold(3, 3);
    else if (call == QLatin1String("size 0"))
        result = para->setFontSize(0, 3, 0.0f);
    else if (call == QLatin1String("size end+1"))
        result = para->setFontSize(0, end + 1, 14.0f);
    else if (call == QLatin1String("colour reversed"))
        result = para->setFontColor(4, 2, 0xFFFF0000u);
    else if (call == QLatin1String("setFont -1"))
        result = para->setFont(0, 3, -1);
    else if (call == QLatin1String("script 3"))
        result = para->setScript(0, 3, 3);
    else if (call == QLatin1String("align 4"))
        result = para->setAlign(0, end, 4);
    else if (call == QLatin1String("resize 2"))
        result = para->resize(2, 10.0f);
    else if (call == QLatin1String("transform 0"))
        result = para->transform(1.0f, 2.0f, 2.0f, 4.0f);
    else
        result = para->move(INFINITY, 0.0f);
    QVERIFY(!result);
    QCOMPARE(text(para), before);
    QCOMPARE(describe(layout, para), describeBefore);
    QVERIFY(!para->isModified());
    QVERIFY(!para->getFont(end + 1));
    QCOMPARE(para->getFontSize(-1), 0.0f);
}

void tst_Paragraph::hostilePages_data()
{
    QTest::addColumn<QList<QByteArray>>("objects");
    const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const QByteArray pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    QTest::newRow("content that is not a stream") << QList<QByteArray>{
        catalog, pages, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>", "(not a stream)"};
    QTest::newRow("text with a missing font")
        << QList<QByteArray>{catalog, pages, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                             "<< /Length 40 >>\nstream\nBT /Nope 12 Tf 10 10 Td (broken) Tj ET\nendstream"};
    QTest::newRow("font whose file is garbage")
        << QList<QByteArray>{catalog,
                             pages,
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                             "/Resources << /Font << /F1 5 0 R >> >> >>",
                             "<< /Length 38 >>\nstream\nBT /F1 12 Tf 10 10 Td (abc) Tj ET\nendstream",
                             "<< /Type /Font /Subtype /TrueType /BaseFont /X /FontDescriptor 6 0 R >>",
                             "<< /Type /FontDescriptor /FontName /X /Flags 32 /FontFile2 7 0 R >>",
                             "<< /Length 8 >>\nstream\ngarbage!\nendstream"};
    QTest::newRow("unbalanced operators")
        << QList<QByteArray>{catalog, pages, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                             "<< /Length 20 >>\nstream\nQ Q BT ET ET Tj ]]\nendstream"};
}

void tst_Paragraph::hostilePages()
{
    QFETCH(QList<QByteArray>, objects);
    const QString file = PdfFixtures::writeRaw(m_dir.path(), QStringLiteral("hostile.pdf"), objects, "/Root 1 0 R");
    DocumentPtr doc = openDocument(file);
    QVERIFY(doc->isOpened());
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    layout->analyse(page);
    for (int i = 0; i < layout->count(); ++i) {
        IParagraph *para = layout->paragraph(i);
        para->insertText(0, defaultFont(), 0xFF000000u, "x", 0, 12.0f, 0, 0);
        QVERIFY(text(para).startsWith(QLatin1Char('x')));
    }
    page->generateContent();
}

void tst_Paragraph::undoKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("change");
    QTest::newRow("delete the paragraph") << 0 << "delete";
    QTest::newRow("insert") << 1 << "insert";
    QTest::newRow("remove") << 2 << "remove";
    QTest::newRow("backspace") << 2 << "backspace";
    QTest::newRow("font") << 3 << "font";
    QTest::newRow("size") << 4 << "size";
    QTest::newRow("colour") << 5 << "colour";
    QTest::newRow("bold") << 6 << "bold";
    QTest::newRow("italic") << 7 << "italic";
    QTest::newRow("underline") << 8 << "underline";
    QTest::newRow("strikeout") << 9 << "strikeout";
    QTest::newRow("superscript") << 10 << "super";
    QTest::newRow("subscript") << 11 << "sub";
    QTest::newRow("normal script") << 12 << "noscript";
    QTest::newRow("centre") << 16 << "align";
    QTest::newRow("replace") << 19 << "replace";
    QTest::newRow("resize") << 20 << "resize";
}

// Each kind of change: undo gives the state before, redo the state after, the same over several cycles.
void tst_Paragraph::undoKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, change);
    DocumentPtr doc = openDocument(writeFixture(QStringLiteral("undo.pdf")));
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(2);
    const int end = para->charCount() - 1;
    if (change == QLatin1String("noscript"))
        QVERIFY(para->setScript(0, 6, 1));
    const QString before = describe(layout, para);
    const bool modifiedBefore = para->isModified();

    IParaUndoItem *item = VYX_CreateParaUndoItem(kind);
    QVERIFY(item);
    QCOMPARE(item->kind(), kind);
    QVERIFY(item->isEmpty());
    QVERIFY(!item->undo(layout));
    bool done = false;
    if (change == QLatin1String("delete"))
        done = layout->deleteParagraph(para, item);
    else if (change == QLatin1String("insert"))
        done = para->insertText(7, defaultFont(), 0xFF102030u, "new ", 1, 14.0f, 1, 0, item);
    else if (change == QLatin1String("remove"))
        done = para->deleteText(7, 17, item);
    else if (change == QLatin1String("backspace"))
        done = para->backspace(end, item);
    else if (change == QLatin1String("font"))
        done = para->setFont(0, 6, VYX_GetFontMapper()->findFont("DejaVu Serif", -1), item);
    else if (change == QLatin1String("size"))
        done = para->setFontSize(0, 6, 20.0f, item);
    else if (change == QLatin1String("colour"))
        done = para->setFontColor(0, 6, 0x80FF0000u, item);
    else if (change == QLatin1String("bold"))
        done = para->setBold(0, 6, item);
    else if (change == QLatin1String("italic"))
        done = para->setItalic(0, 6, item);
    else if (change == QLatin1String("underline"))
        done = para->setUnderline(0, 6, item);
    else if (change == QLatin1String("strikeout"))
        done = para->setStrikeout(0, 6, item);
    else if (change == QLatin1String("super"))
        done = para->setScript(0, 6, 1, item);
    else if (change == QLatin1String("sub"))
        done = para->setScript(0, 6, 2, item);
    else if (change == QLatin1String("noscript"))
        done = para->setScript(0, 6, 0, item);
    else if (change == QLatin1String("align"))
        done = para->setAlign(0, para->getAlignRangeEnd(0), 1, item);
    else if (change == QLatin1String("replace"))
        done = para->replaceText(0, 6, U"First", nullptr, item);
    else
        done = para->resize(1, 60.0f, item);
    QVERIFY(done);
    QVERIFY(!item->isEmpty());
    const QString after = describe(layout, para);
    QVERIFY(after != before);

    for (int cycle = 0; cycle < 3; ++cycle) {
        QVERIFY(item->undo(layout));
        QCOMPARE(describe(layout, para), before);
        QCOMPARE(para->isModified(), modifiedBefore);
        QVERIFY(item->redo(layout));
        QCOMPARE(describe(layout, para), after);
        QVERIFY(para->isModified());
    }
    // A deleted paragraph comes back as the same object, in its place.
    if (kind == 0) {
        QCOMPARE(layout->count(), 2);
        QVERIFY(item->undo(layout));
        QCOMPARE(layout->paragraph(2), para);
    }
    // Another page's layout is not the item's.
    DocumentPtr other = openDocument(writeFixture(QStringLiteral("undo-other.pdf")));
    IParaLayout *otherLayout = VYX_CreateLayout(other->pageAt(0));
    QVERIFY(otherLayout->analyse(other->pageAt(0)));
    QVERIFY(!item->undo(otherLayout));
    item->release();
}

void tst_Paragraph::styleToggles()
{
    DocumentPtr doc = openDocument(writeFixture(QStringLiteral("toggle.pdf")));
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(2); // "Second paragraph here"
    auto bolds = [para](int first, int last) {
        QString s;
        for (int i = first; i < last; ++i)
            s += para->isBold(i) ? QLatin1Char('B') : QLatin1Char('.');
        return s;
    };
    QVERIFY(para->setBold(0, 6));
    QCOMPARE(bolds(0, 10), QStringLiteral("BBBBBB...."));
    // Half bold: the whole range becomes bold; all bold: the range is cleared.
    QVERIFY(para->setBold(3, 10));
    QCOMPARE(bolds(0, 12), QStringLiteral("BBBBBBBBBB.."));
    QVERIFY(para->setBold(3, 10));
    QCOMPARE(bolds(0, 12), QStringLiteral("BBB........."));
    // The same rule for the decorations, bit by bit.
    QVERIFY(para->setUnderline(0, 4));
    QVERIFY(para->setStrikeout(2, 6));
    QVERIFY(para->isUnderline(1) && !para->isStrikeout(1));
    QVERIFY(para->isUnderline(3) && para->isStrikeout(3));
    QVERIFY(para->setUnderline(2, 6));
    QVERIFY(para->isUnderline(5) && para->isStrikeout(3));
    QVERIFY(para->setUnderline(0, 6));
    QVERIFY(!para->isUnderline(0) && !para->isUnderline(5) && para->isStrikeout(4));
    // Alignment covers the line between line feeds: a line feed splits the text into two aligned ranges.
    QVERIFY(para->insertText(6, -1, 0, "\n", 0, 0.0f, 0, 0));
    QCOMPARE(text(para), QStringLiteral("Second\n paragraph here"));
    QCOMPARE(para->getAlignRangeEnd(2), 6);
    QCOMPARE(para->getAlignRangeEnd(8), para->charCount() - 1);
    QVERIFY(para->setAlign(8, para->getAlignRangeEnd(8), 2));
    QCOMPARE(para->getAlign(2), 0);
    QCOMPARE(para->getAlign(8), 2);
    // Right aligned: the second line ends at the box's right edge.
    PDSDK_FloatBox box;
    para->getBox(&box);
    PDSDK_FloatPoint top, bottom;
    QVERIFY(para->getCaretPoints(para->charCount() - 1, &top, &bottom));
    QVERIFY2(qAbs(top.x - box.points[1].x) < 0.5f, qPrintable(QString::number(top.x - box.points[1].x)));
    QCOMPARE(para->getFormatValueA(0), 0.0f);
    QCOMPARE(para->getFormatValueB(0), 0.0f);
}

void tst_Paragraph::enterThenType_data()
{
    QTest::addColumn<QString>("keys"); // typed one by one at the caret the engine gives back
    QTest::addColumn<bool>("fromEnd"); // the caret starts where End puts it on the last line, else before "here"
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("enter at the end, then type") << QStringLiteral("\nRRR") << true
                                                 << QStringList{QStringLiteral("Second paragraph here"),
                                                                QStringLiteral("RRR")};
    QTest::newRow("two enters at the end, then type")
        << QStringLiteral("\n\nRRR") << true
        << QStringList{QStringLiteral("Second paragraph here"), QString(), QStringLiteral("RRR")};
    QTest::newRow("enter, type, two enters, type at the end")
        << QStringLiteral("\nZ\n\nK") << true
        << QStringList{QStringLiteral("Second paragraph here"), QStringLiteral("Z"), QString(), QStringLiteral("K")};
    QTest::newRow("enter in the middle, then type")
        << QStringLiteral("\nRRR") << false
        << QStringList{QStringLiteral("Second paragraph "), QStringLiteral("RRRhere")};
}

// Enter breaks the line at the caret and what is typed next starts the new line, at a paragraph's end as well as
// inside it: laid out so, and written so.
void tst_Paragraph::enterThenType()
{
    QFETCH(QString, keys);
    QFETCH(bool, fromEnd);
    QFETCH(QStringList, lines);
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString saved = m_dir.filePath(QStringLiteral("enter-%1.pdf").arg(row));
    QList<float> tops; // the laid-out lines' tops, page space
    {
        DocumentPtr doc = openDocument(writeFixture(QStringLiteral("enter-%1-source.pdf").arg(row)));
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *para = layout->paragraph(2);
        QCOMPARE(text(para), QStringLiteral("Second paragraph here"));
        int caret = fromEnd ? para->moveCaret(0, 3) : 17;
        for (const QChar c : keys) {
            if (c == QLatin1Char('\n'))
                QVERIFY(para->insertText(caret, -1, 0, "\n", 0, 0.0f, 0, 0));
            else
                QVERIFY(para->insertText(caret, -1, 0xFF000000u, QString(c).toUtf8().constData(), 0, 12.0f, 0, 0));
            caret = para->getCaret();
        }
        QCOMPARE(text(para), lines.join(QLatin1Char('\n')));
        // Each line of the text on a line of its own, one under the other; the caret stays after the last typed.
        QStringList laidOut;
        float lastTop = INFINITY;
        for (int i = 0; i < para->charCount(); ++i) {
            PDSDK_FloatPoint top, bottom;
            QVERIFY(para->getCaretPoints(i, &top, &bottom));
            if (top.y < lastTop - 0.5f) {
                laidOut.append(QString());
                tops.append(top.y);
                lastTop = top.y;
            }
            const QString c = text(para, i, i + 1);
            if (c != QLatin1String("\n"))
                laidOut.last() += c;
        }
        QCOMPARE(laidOut.join(QLatin1Char('|')), lines.join(QLatin1Char('|')));
        PDSDK_FloatPoint top, bottom;
        QVERIFY(para->getCaretPoints(caret, &top, &bottom));
        QCOMPARE(top.y, tops.last());
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), saved);
    }
    // Written: every line that has text at the height it was laid out at.
    QStringList read;
    QList<double> baselines;
    for (const TextLine &line : textLines(saved)) {
        if (!line.text.startsWith(QLatin1String("Hello")) && !line.text.startsWith(QLatin1String("the quick"))) {
            read.append(line.text.trimmed());
            baselines.append(line.origins.value(0).y());
        }
    }
    QStringList written;
    for (const QString &line : lines) {
        if (!line.isEmpty())
            written.append(line.trimmed());
    }
    QCOMPARE(read, written);
    QVERIFY2(qAbs(baselines.last() - baselines.first() - (tops.first() - tops.last())) < 1.0,
             qPrintable(QStringLiteral("%1 %2").arg(baselines.last() - baselines.first()).arg(tops.first() - tops.last())));
    DocumentPtr reopened = openDocument(saved);
    IParaLayout *layout = VYX_CreateLayout(reopened->pageAt(0));
    QVERIFY(layout->analyse(reopened->pageAt(0)));
    QString all;
    for (int i = 0; i < layout->count(); ++i)
        all += text(layout->paragraph(i)) + QLatin1Char('\n');
    for (const QString &line : written)
        QVERIFY2(all.contains(line), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("hereR")) && !all.contains(QStringLiteral("hereZ")), qPrintable(all));
}

void tst_Paragraph::foreignLineEnds_data()
{
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    for (bool replace : {false, true}) {
        const char *how = replace ? "replace" : "insert";
        QTest::addRow("%s CR LF", how) << replace << QStringLiteral("A\r\nB") << QStringLiteral("A\nB");
        QTest::addRow("%s CR alone", how) << replace << QStringLiteral("A\rB") << QStringLiteral("A\nB");
        QTest::addRow("%s empty line between CR LFs", how)
            << replace << QStringLiteral("A\r\n\r\nB\r\n") << QStringLiteral("A\n\nB\n");
        QTest::addRow("%s LF CR", how) << replace << QStringLiteral("A\n\rB") << QStringLiteral("A\n\nB");
        QTest::addRow("%s only CR LF", how) << replace << QStringLiteral("\r\n") << QStringLiteral("\n");
    }
}

// Pasted text with the line ends of other systems: one line feed per line end, the caret after the text.
void tst_Paragraph::foreignLineEnds()
{
    QFETCH(bool, replace);
    QFETCH(QString, given);
    QFETCH(QString, expected);
    DocumentPtr doc = openDocument(writeFixture(QStringLiteral("lineends.pdf")));
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(2); // "Second paragraph here"
    const std::u32string wide = given.toStdU32String();
    int caret = -1;
    if (replace)
        QVERIFY(para->replaceText(0, 6, wide.c_str(), &caret));
    else
        QVERIFY(para->insertText(6, defaultFont(), 0xFF000000u, given.toUtf8().constData(), 0, 12.0f, 0, 0));
    const QString prefix = replace ? QString() : QStringLiteral("Second");
    QCOMPARE(text(para), prefix + expected + QStringLiteral(" paragraph here"));
    if (replace)
        QCOMPARE(caret, int(expected.size()));
}

void tst_Paragraph::geometry_data()
{
    QTest::addColumn<QString>("change");
    // How each corner (LL, LR, UR, UL) of a box x0..x1, y0..y1 with centre cx, cy moves, as offsets written in
    // terms of w (width) and h (height): the expected box, corner by corner.
    QTest::addColumn<QString>("expected");
    QTest::newRow("move") << "move"
                          << "(x0+10 y0-5)(x1+10 y0-5)(x1+10 y1-5)(x0+10 y1-5)";
    QTest::newRow("right edge out") << "resize 1"
                                    << "(x0 *)(x1+40 *)(x1+40 y1)(x0 y1)";
    QTest::newRow("left edge in") << "resize 0"
                                  << "(x0+40 *)(x1 *)(x1 y1)(x0+40 y1)";
    QTest::newRow("flip horizontally") << "flip"
                                       << "(x1 y0)(x0 y0)(x0 y1)(x1 y1)";
    QTest::newRow("quarter turn") << "turn"
                                  << "(cx+h/2 cy-w/2)(cx+h/2 cy+w/2)(cx-h/2 cy+w/2)(cx-h/2 cy-w/2)";
}

void tst_Paragraph::geometry()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);
    DocumentPtr doc = openDocument(writeFixture(QStringLiteral("geometry.pdf")));
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(2);
    QVERIFY(para->move(0.0f, 0.0f)); // laid out: the box as written from here on
    PDSDK_FloatBox box;
    para->getBox(&box);
    const float x0 = box.points[0].x, x1 = box.points[2].x, y0 = box.points[0].y, y1 = box.points[2].y;
    const float w = x1 - x0, h = y1 - y0, cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const QString before = text(para);
    if (change == QLatin1String("move"))
        QVERIFY(para->move(10.0f, -5.0f));
    else if (change == QLatin1String("resize 1"))
        QVERIFY(para->resize(1, 40.0f));
    else if (change == QLatin1String("resize 0"))
        QVERIFY(para->resize(0, 40.0f));
    else if (change == QLatin1String("flip"))
        QVERIFY(para->transform(-1.0f, 0.0f, 0.0f, 1.0f));
    else
        QVERIFY(para->transform(0.0f, 1.0f, -1.0f, 0.0f));
    QCOMPARE(text(para), before);
    PDSDK_FloatBox now;
    para->getBox(&now);
    const QHash<QString, float> values = {
        {QStringLiteral("x0"), x0},     {QStringLiteral("x1"), x1},     {QStringLiteral("y0"), y0},
        {QStringLiteral("y1"), y1},     {QStringLiteral("cx"), cx},     {QStringLiteral("cy"), cy},
        {QStringLiteral("h/2"), h / 2}, {QStringLiteral("w/2"), w / 2}, {QStringLiteral("10"), 10.0f},
        {QStringLiteral("5"), 5.0f},    {QStringLiteral("40"), 40.0f}};
    auto evaluate = [&](const QString &term) {
        // "a", "a+b" or "a-b"
        const qsizetype op = term.indexOf(QRegularExpression(QStringLiteral("[+-]")));
        if (op < 0)
            return values.value(term);
        const float a = values.value(term.left(op)), b = values.value(term.mid(op + 1));
        return term.at(op) == QLatin1Char('+') ? a + b : a - b;
    };
    const QRegularExpression corner(QStringLiteral("\\(([^ ]+) ([^)]+)\\)"));
    auto it = corner.globalMatch(expected);
    for (int i = 0; i < 4; ++i) {
        const QRegularExpressionMatch m = it.next();
        QVERIFY2(qAbs(now.points[i].x - evaluate(m.captured(1))) < 0.01f, qPrintable(boxText(now)));
        if (m.captured(2) != QLatin1String("*"))
            QVERIFY2(qAbs(now.points[i].y - evaluate(m.captured(2))) < 0.01f, qPrintable(boxText(now)));
    }
    // The paragraph is found where it is now, and carets follow it.
    const PDSDK_FloatPoint centre = {(now.points[0].x + now.points[2].x) / 2, (now.points[0].y + now.points[2].y) / 2};
    QCOMPARE(layout->paragraphAt(centre), para);
    PDSDK_FloatPoint top, bottom;
    QVERIFY(para->getCaretPoints(3, &top, &bottom));
    QCOMPARE(para->hitTest({(top.x + bottom.x) / 2, (top.y + bottom.y) / 2}), 3);
}

void tst_Paragraph::largerSizeNeedsRoom_data()
{
    QTest::addColumn<QString>("from"); // the size goes on the text from here to the end of that line, or the end
    QTest::addColumn<bool>("toLineEnd");
    QTest::addColumn<float>("size");
    QTest::addColumn<bool>("applied");
    QTest::newRow("every line a little larger") << "1." << false << 12.0f << true;
    QTest::newRow("every line smaller") << "1." << false << 8.0f << true;
    QTest::newRow("every line far taller than the line pitch") << "1." << false << 40.0f << false;
    QTest::newRow("a word of the middle line far taller") << "totals" << true << 40.0f << false;
    QTest::newRow("the first line taller, room above") << "1." << true << 24.0f << true;
    QTest::newRow("the first line taller, into the heading above") << "1." << true << 36.0f << false;
}

// Lines read from the page keep their pitch when their text is made larger: a size whose glyphs would overprint
// the lines above or below, or other text of the page, is refused (nothing changes, no undo step); one that fits
// is applied.
void tst_Paragraph::largerSizeNeedsRoom()
{
    QFETCH(QString, from);
    QFETCH(bool, toLineEnd);
    QFETCH(float, size);
    QFETCH(bool, applied);
    const QByteArray content = "BT /F1 14 Tf 72 725 Td (Numbered steps) Tj ET "
                               "BT /F1 11 Tf 12.8 TL 72 700 Td (1. Open the ledger.) Tj T* (2. Check the totals.) "
                               "Tj T* (3. Close it.) Tj ET BT /F1 11 Tf 72 660 Td (Below the list) Tj ET";
    RowPage row;
    QVERIFY(openRowPage(m_dir.path(), QStringLiteral("sized"), content, &row));
    IParagraph *para =
        paragraphWhere(row.layout, [](const QString &t) { return t.startsWith(QLatin1String("1. Open")); });
    QVERIFY(para);
    const QString was = text(para);
    QVERIFY2(was.contains(QStringLiteral("3. Close it.")), qPrintable(was));
    const int first = int(was.indexOf(from));
    const int last = toLineEnd ? para->moveCaret(first, 3) : para->charCount() - 1;
    QVERIFY(first >= 0 && last > first);
    IParaUndoItem *undo = VYX_CreateParaUndoItem(1);
    QCOMPARE(para->setFontSize(first, last, size, undo), applied);
    QCOMPARE(para->refusedForSpace(), !applied);
    QCOMPARE(undo->isEmpty(), !applied);
    QCOMPARE(para->getFontSize(first), applied ? size : 11.0f);
    QCOMPARE(text(para), was);
    undo->release();
}

// Formats, a move and a flip written into the page come back when the saved file is read again.
void tst_Paragraph::formatsSaveReopen()
{
    const QString saved = m_dir.filePath(QStringLiteral("formats-saved.pdf"));
    PDSDK_FloatBox movedBox;
    {
        DocumentPtr doc = openDocument(writeFixture(QStringLiteral("formats.pdf")));
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *para = layout->paragraph(2); // "Second paragraph here"
        QVERIFY(para->setBold(0, 6));
        QVERIFY(para->setFontSize(7, 16, 20.0f));
        QVERIFY(para->setFontColor(17, 21, 0xFFFF0000u));
        QVERIFY(para->setUnderline(17, 21));
        IParagraph *moved = layout->paragraph(1); // "the quick brown fox"
        QVERIFY(moved->move(0.0f, -300.0f));
        moved->getBox(&movedBox);
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), saved);
    }
    qpdfClean(saved);
    QVERIFY(savedText(saved).contains(QStringLiteral("Second paragraph here")));

    DocumentPtr reopened = openDocument(saved);
    IPage *page = reopened->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *second = nullptr;
    IParagraph *fox = nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        IParagraph *p = layout->paragraph(i);
        if (text(p).startsWith(QStringLiteral("Second")))
            second = p;
        if (text(p) == QStringLiteral("the quick brown fox"))
            fox = p;
    }
    QVERIFY(second && fox);
    QVERIFY(second->isBold(0) && second->isBold(5) && !second->isBold(7));
    QCOMPARE(second->getFontSize(8), 20.0f);
    QCOMPARE(second->getFontSize(0), 12.0f);
    QCOMPARE(second->getFontColor(18), 0xFFFF0000u);
    QCOMPARE(second->getFontColor(8), 0xFF000000u);
    PDSDK_FloatBox box;
    fox->getBox(&box);
    // Where it was moved to (the written face is not the original one: its box differs a little in size).
    const float centre = (box.points[0].y + box.points[2].y) / 2,
                movedCentre = (movedBox.points[0].y + movedBox.points[2].y) / 2;
    QVERIFY2(qAbs(centre - movedCentre) < 4.0f && qAbs(box.points[0].x - movedBox.points[0].x) < 2.0f,
             qPrintable(boxText(box) + " / " + boxText(movedBox)));
}

// The decoration bars a written page draws, page space: "w 0 0 h x y cm /VyxBar Do".
static QList<QRectF> writtenBars(const QByteArray &content)
{
    QList<QRectF> bars;
    static const QRegularExpression bar(
        QStringLiteral("([-\\d.]+) 0 0 ([-\\d.]+) ([-\\d.]+) ([-\\d.]+) cm /VyxBar Do"));
    for (auto it = bar.globalMatch(QString::fromLatin1(content)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bars.append(QRectF(m.captured(3).toDouble(), m.captured(4).toDouble(), m.captured(1).toDouble(),
                           m.captured(2).toDouble()));
    }
    std::sort(bars.begin(), bars.end(), [](const QRectF &a, const QRectF &b) { return a.y() < b.y(); });
    return bars;
}

// Underline and strike-out written once are read back as the run's own when the file is opened again: text typed
// before the run moves the bars with it, and the old bars go.
void tst_Paragraph::decorationFollowsAfterReopen_data()
{
    QTest::addColumn<int>("decoration");
    QTest::newRow("underline") << 1;
    QTest::newRow("strike-out") << 2;
    QTest::newRow("both") << 3;
}

void tst_Paragraph::decorationFollowsAfterReopen()
{
    QFETCH(int, decoration);
    const QString name = QStringLiteral("bars-") + QString::number(decoration);
    const QString first = m_dir.filePath(name + QStringLiteral("-1.pdf"));
    const QString second = m_dir.filePath(name + QStringLiteral("-2.pdf"));
    {
        DocumentPtr doc = openDocument(writeFixture(name + QStringLiteral(".pdf")));
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *para = layout->paragraph(2); // "Second paragraph here"
        QVERIFY(!(decoration & 1) || para->setUnderline(7, 16));
        QVERIFY(!(decoration & 2) || para->setStrikeout(7, 16));
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), first);
    }
    const QList<QRectF> before = writtenBars(pageContent(first, m_dir.filePath(name + QStringLiteral("-1.qdf"))));
    QCOMPARE(before.size(), decoration == 3 ? 2 : 1);

    float wordX = 0.0f;
    {
        DocumentPtr doc = openDocument(first);
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *para = paragraphWhere(layout, [](const QString &t) { return t.startsWith(QStringLiteral("Second")); });
        QVERIFY(para);
        QCOMPARE(para->isUnderline(8), bool(decoration & 1));
        QCOMPARE(para->isStrikeout(8), bool(decoration & 2));
        QVERIFY(!para->isUnderline(3) && !para->isStrikeout(3) && !para->isUnderline(18) && !para->isStrikeout(18));
        QVERIFY(para->insertText(0, defaultFont(), 0xFF000000u, "QQQ ", 0, 12.0f, 0, 0));
        PDSDK_FloatPoint top, bottom;
        para->getCaretPoints(11, &top, &bottom); // the "p" of "paragraph"
        wordX = top.x;
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), second);
    }
    qpdfClean(second);
    const QList<QRectF> after = writtenBars(pageContent(second, m_dir.filePath(name + QStringLiteral("-2.qdf"))));
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        const QString seen = QStringLiteral("bar at %1..%2, was %3..%4, word at %5")
                                 .arg(after[i].left())
                                 .arg(after[i].right())
                                 .arg(before[i].left())
                                 .arg(before[i].right())
                                 .arg(double(wordX));
        QVERIFY2(after[i].left() > before[i].left() + 10.0 && qAbs(after[i].left() - wordX) < 1.0, qPrintable(seen));
        QVERIFY2(qAbs(after[i].width() - before[i].width()) < 1.0 && qAbs(after[i].y() - before[i].y()) < 0.5,
                 qPrintable(seen));
    }
}

// A box of two underlined lines typed with an alignment reads back with both where its lines show them.
void tst_Paragraph::twoLineAlignmentRead_data()
{
    QTest::addColumn<int>("align");
    QTest::newRow("left") << 0;
    QTest::newRow("right") << 2;
}

void tst_Paragraph::twoLineAlignmentRead()
{
    QFETCH(int, align);
    const QString saved = m_dir.filePath(QStringLiteral("aligned-%1.pdf").arg(align));
    {
        DocumentPtr doc = openDocument(writeFixture(QStringLiteral("align-%1.pdf").arg(align)));
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *box = layout->newParagraph({300.0f, 300.0f}, 6.0f, 8.0f);
        QVERIFY(box);
        QVERIFY(box->insertText(0, defaultFont(), 0xFF000000u, "Right aligned", 0, 12.0f, 0, 0));
        QVERIFY(box->insertText(box->charCount() - 1, -1, 0, "\n", 0, 0.0f, 0, 0));
        QVERIFY(box->insertText(box->charCount() - 1, defaultFont(), 0xFF000000u, "box two longer line", 0, 12.0f, 0, 0));
        QVERIFY(box->setAlign(0, box->charCount() - 1, align));
        QVERIFY(box->setUnderline(0, box->charCount() - 1));
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), saved);
    }
    DocumentPtr doc = openDocument(saved);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *box = paragraphWhere(layout, [](const QString &t) { return t.startsWith(QStringLiteral("Right")); });
    QVERIFY(box);
    QVERIFY2(text(box).contains(QStringLiteral("line")), qPrintable(text(box)));
    QCOMPARE(box->getAlign(0), align);
    QCOMPARE(box->getAlign(box->charCount() - 2), align);
    // Underlined on both lines and across the break between them: text typed at the first line's end takes it.
    for (int i : {0, 12, 13, 14, box->charCount() - 2})
        QVERIFY2(box->isUnderline(i), qPrintable(QString::number(i)));
}

void tst_Paragraph::newAndDeletedParagraphs()
{
    const QString saved = m_dir.filePath(QStringLiteral("new-saved.pdf"));
    {
        DocumentPtr doc = openDocument(writeFixture(QStringLiteral("new.pdf")));
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *added = layout->newParagraph({100.0f, 300.0f}, 6.0f, 8.0f);
        QVERIFY(added);
        QCOMPARE(layout->count(), 4);
        QCOMPARE(layout->paragraph(3), added);
        QCOMPARE(added->charCount(), 1);
        PDSDK_FloatBox box;
        added->getBox(&box);
        QCOMPARE(boxText(box), boxText({{{100, 292}, {106, 292}, {106, 300}, {100, 300}}}));
        QCOMPARE(layout->paragraphAt({103.0f, 296.0f}), added);
        QVERIFY(added->insertText(0, defaultFont(), 0xFF000000u, "Added text", 0, 12.0f, 0, 0));
        added->getBox(&box);
        QVERIFY(box.points[1].x > 150.0f); // grown with its text, on one line
        PDSDK_FloatPoint top, bottom, endTop, endBottom;
        added->getCaretPoints(0, &top, &bottom);
        added->getCaretPoints(added->charCount() - 1, &endTop, &endBottom);
        QCOMPARE(endTop.y, top.y);
        QCOMPARE(top.y, 300.0f);

        QVERIFY(layout->deleteParagraph(layout->paragraph(0), nullptr));
        QVERIFY(!layout->deleteParagraph(nullptr, nullptr));
        QCOMPARE(layout->count(), 3);
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), saved);
    }
    const QString out = savedText(saved);
    QVERIFY2(out.contains(QStringLiteral("Added text")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("Hello brave")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("the quick brown fox")), qPrintable(out));
}

// Text typed anew on a turned page reads upright as the page is shown, from where it was placed.
void tst_Paragraph::typedTextUprightOnTurnedPage_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QPointF>("shown"); // page point (200, 300) on the page as shown, at 72 dpi
    QTest::newRow("0") << 0 << QPointF(200, 492);
    QTest::newRow("90") << 90 << QPointF(300, 200);
    QTest::newRow("180") << 180 << QPointF(412, 300);
    QTest::newRow("270") << 270 << QPointF(492, 412);
}

void tst_Paragraph::typedTextUprightOnTurnedPage()
{
    QFETCH(int, rotation);
    QFETCH(QPointF, shown);
    const QString saved = m_dir.filePath(QStringLiteral("upright-%1.pdf").arg(rotation));
    {
        PdfFixtures::PageSpec spec;
        spec.lines = QStringList{QStringLiteral("Page text")};
        spec.rotation = rotation;
        DocumentPtr doc = openDocument(
            PdfFixtures::writePages(m_dir.path(), QStringLiteral("upright-%1-source.pdf").arg(rotation), {spec}));
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *added = layout->newParagraph({200.0f, 300.0f}, 6.0f, 8.0f);
        QVERIFY(added);
        QVERIFY(added->insertText(0, defaultFont(), 0xFF000000u, "Added note", 0, 12.0f, 0, 0));
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), saved);
    }
    const QList<TextLine> lines = textLines(saved);
    auto typed = std::find_if(lines.begin(), lines.end(),
                              [](const TextLine &l) { return l.text.contains(QStringLiteral("Added note")); });
    QVERIFY(typed != lines.end());
    QVERIFY2(typed->text.trimmed() == QStringLiteral("Added note"), qPrintable(typed->text));
    QCOMPARE(typed->dir, QPointF(1, 0));
    // Its first glyph starts at the point, its baseline a little below it.
    const QPointF first = typed->origins.first();
    QVERIFY2(qAbs(first.x() - shown.x()) < 1.0 && first.y() > shown.y() && first.y() < shown.y() + 14.0,
             qPrintable(QStringLiteral("%1,%2").arg(first.x()).arg(first.y())));
}

// A new box typed past the room it has wraps onto further lines: every letter stays on the page, in order.
void tst_Paragraph::typedTextWrapsAtPageEdge_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QPointF>("point"); // page space
    QTest::newRow("middle") << 0 << QPointF(200, 400);
    QTest::newRow("near the right edge") << 0 << QPointF(560, 400);
    QTest::newRow("turned, middle") << 90 << QPointF(300, 450); // shown at (450, 300) of 792 x 612
    QTest::newRow("turned, near the right edge") << 90 << QPointF(300, 740);
    QTest::newRow("near the bottom edge") << 0 << QPointF(200, 10);
    QTest::newRow("5 pt left of the right edge") << 0 << QPointF(607, 400);
    QTest::newRow("turned, near the bottom edge") << 90 << QPointF(602, 450); // shown 10 above the bottom
}

void tst_Paragraph::typedTextWrapsAtPageEdge()
{
    QFETCH(int, rotation);
    QFETCH(QPointF, point);
    const QString typed = QStringLiteral("This is a long added sentence that should not fit on a single line of the page");
    const QString saved = m_dir.filePath(QStringLiteral("wraps-%1.pdf").arg(QTest::currentDataTag()));
    const QSizeF shownSize = rotation % 180 ? QSizeF(792, 612) : QSizeF(612, 792);
    {
        PdfFixtures::PageSpec spec;
        spec.lines = QStringList{QStringLiteral("Page text")};
        spec.rotation = rotation;
        DocumentPtr doc = openDocument(PdfFixtures::writePages(
            m_dir.path(), QStringLiteral("wraps-%1-source.pdf").arg(QTest::currentDataTag()), {spec}));
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *added = layout->newParagraph({float(point.x()), float(point.y())}, 6.0f, 8.0f);
        QVERIFY(added);
        for (const QChar c : typed)
            QVERIFY(added->insertText(added->charCount() - 1, defaultFont(), 0xFF000000u,
                                      QString(c).toUtf8().constData(), 0, 12.0f, 0, 0));
        PDSDK_FloatBox box;
        added->getBox(&box);
        for (const PDSDK_FloatPoint &p : box.points)
            QVERIFY2(p.x >= 0.0f && p.x <= 612.0f && p.y >= 0.0f && p.y <= 792.0f, qPrintable(boxText(box)));
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), saved);
    }
    QString read;
    int typedLines = 0;
    for (const TextLine &line : textLines(saved)) {
        if (line.text.contains(QStringLiteral("Page text")))
            continue;
        ++typedLines;
        read += line.text;
        QCOMPARE(line.dir, QPointF(1, 0));
        for (const QPointF &o : line.origins)
            QVERIFY2(o.x() >= 0 && o.x() < shownSize.width() && o.y() >= 0 && o.y() <= shownSize.height(),
                     qPrintable(QStringLiteral("%1: %2,%3").arg(line.text).arg(o.x()).arg(o.y())));
    }
    QVERIFY(typedLines > 1);
    QCOMPARE(read.remove(QLatin1Char(' ')), QString(typed).remove(QLatin1Char(' ')));
}

void tst_Paragraph::typedRightToLeftShowsFromTheRight_data()
{
    QTest::addColumn<QString>("typed");
    // The typed text's pieces as they stand on the page from the left, each read left to right when it is a
    // number or a Latin word, right to left when it is Arabic or Hebrew; a ligature's glyph reads as its letters.
    QTest::addColumn<QStringList>("shown");
    // Letters of it that take another glyph (an initial, medial or final form) than they have standing alone.
    QTest::addColumn<QString>("joined");
    QTest::newRow("Arabic word and a number")
        << QStringLiteral("\u0643\u062a\u0627\u0628 42") << QStringList{QStringLiteral("42"), QStringLiteral("\u0643\u062a\u0627\u0628")}
        << QStringLiteral("\u0643\u062a\u0627");
    QTest::newRow("Arabic, a number and a Latin word")
        << QStringLiteral("\u0645\u0631\u062d\u0628\u0627 2024 \u0639\u0627\u0644\u0645 PDF")
        << QStringList{QStringLiteral("PDF"), QStringLiteral("\u0639\u0627\u0644\u0645"), QStringLiteral("2024"),
                       QStringLiteral("\u0645\u0631\u062d\u0628\u0627")}
        << QStringLiteral("\u0645\u062d\u0639");
    QTest::newRow("lam and alef make one glyph")
        << QStringLiteral("\u0633\u0644\u0627\u0645")
        << QStringList{QStringLiteral("\u0645"), QStringLiteral("\u0644\u0627"), QStringLiteral("\u0633")}
        << QStringLiteral("\u0633");
    QTest::newRow("Hebrew and a number")
        << QStringLiteral("\u05e9\u05dc\u05d5\u05dd 123") << QStringList{QStringLiteral("123"), QStringLiteral("\u05e9\u05dc\u05d5\u05dd")}
        << QString();
    QTest::newRow("Latin stays as it is")
        << QStringLiteral("Page 42 of it") << QStringList{QStringLiteral("Page 42 of it")} << QString();
}

// Typed right-to-left text stands on the page as any reader shows it: from the right, its Arabic letters joined,
// the numbers and Latin words in it left to right; and it reads back as typed.
void tst_Paragraph::typedRightToLeftShowsFromTheRight()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    QFETCH(QString, joined);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString saved = m_dir.filePath(QStringLiteral("rtl-%1.pdf").arg(tag));
    // The joining letters also typed each standing alone, in a box of its own lower down.
    QString alone;
    for (const QChar c : joined)
        alone += QString(c) + QLatin1Char(' ');
    QString live;
    {
        PdfFixtures::PageSpec spec;
        spec.lines = QStringList{QStringLiteral("Page text")};
        DocumentPtr doc = openDocument(
            PdfFixtures::writePages(m_dir.path(), QStringLiteral("rtl-%1-source.pdf").arg(tag), {spec}));
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IFontMapper *mapper = VYX_GetFontMapper();
        mapper->prepare();
        for (const auto &[where, what] : {std::pair<float, QString>(400.0f, typed), {300.0f, alone.trimmed()}}) {
            if (what.isEmpty())
                continue;
            IParagraph *added = layout->newParagraph({200.0f, where}, 6.0f, 8.0f);
            QVERIFY(added);
            for (const QChar c : what) {
                const int font = mapper->fontForChar(char16_t(c.unicode()), doc.get(), added,
                                                     added->charCount() - 1, defaultFont());
                QVERIFY(added->insertText(added->charCount() - 1, font, 0xFF000000u,
                                          QString(c).toUtf8().constData(), 0, 12.0f, 0, 0));
            }
            QCOMPARE(text(added).trimmed(), what);
            // The caret before the first letter stands at the line's right end when the text reads from the right.
            PDSDK_FloatBox box;
            added->getBox(&box);
            PDSDK_FloatPoint top, bottom;
            QVERIFY(added->getCaretPoints(0, &top, &bottom));
            const bool fromRight = what.at(0).direction() == QChar::DirAL || what.at(0).direction() == QChar::DirR;
            QVERIFY2(std::fabs(top.x - (fromRight ? box.points[2].x : box.points[0].x)) < 0.5f,
                     qPrintable(QStringLiteral("%1 in %2").arg(double(top.x)).arg(boxText(box))));
        }
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), saved);
        live = pageText(page);
    }
    qpdfClean(saved);
    // Copy and search read it as typed, before and after a reopen.
    QVERIFY2(live.contains(typed), qPrintable(live));
    DocumentPtr reopened = openDocument(saved);
    QVERIFY2(pageText(reopened->pageAt(0)).contains(typed), qPrintable(pageText(reopened->pageAt(0))));
    // The glyphs as the page draws them (page space): the typed box's from the left, the glyph each letter
    // standing alone has.
    QList<QPair<double, QString>> glyphs;
    QHash<QString, QString> inWord, single;
    QXmlStreamReader trace(runTool(QStringLiteral("mutool"), {QStringLiteral("trace"), saved, QStringLiteral("1")}));
    while (!trace.atEnd()) {
        if (trace.readNext() != QXmlStreamReader::StartElement || trace.name() != QLatin1String("g"))
            continue;
        const QXmlStreamAttributes a = trace.attributes();
        const double y = a.value(QLatin1String("y")).toDouble();
        const QString c = a.value(QLatin1String("unicode")).toString();
        const QString glyph = a.value(QLatin1String("glyph")).toString();
        if (y > 360 && y < 400) {
            glyphs.append({a.value(QLatin1String("x")).toDouble(), c});
            inWord.insert(c, glyph);
        } else if (y > 260 && y < 300) {
            single.insert(c, glyph);
        }
    }
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const auto &a, const auto &b) { return a.first < b.first - 0.01; });
    QString fromLeft;
    for (const auto &glyph : std::as_const(glyphs))
        fromLeft += glyph.second;
    QString expected;
    for (const QString &piece : std::as_const(shown)) {
        const bool rightToLeft = piece.at(0).direction() == QChar::DirAL || piece.at(0).direction() == QChar::DirR;
        QString drawn = piece;
        if (rightToLeft && piece.size() > 1 && !(piece.at(0) == QChar(0x0644) && piece.at(1) == QChar(0x0627)))
            std::reverse(drawn.begin(), drawn.end());
        expected += drawn;
    }
    expected.remove(QLatin1Char(' '));
    fromLeft.remove(QLatin1Char(' '));
    QCOMPARE(fromLeft, expected);
    for (const QChar c : joined) {
        QVERIFY2(single.contains(c) && inWord.contains(c), qPrintable(QString(c)));
        QVERIFY2(inWord.value(c) != single.value(c), qPrintable(QString(c) + QLatin1Char(' ') + inWord.value(c)));
    }
}

namespace {

// Types text into a new box at the point, a character at a time as the edit cell does.
IParagraph *typeNewBox(IDocument *doc, IParaLayout *layout, const PDSDK_FloatPoint &at, const QString &typed)
{
    IParagraph *added = layout->newParagraph(at, 6.0f, 8.0f);
    IFontMapper *mapper = VYX_GetFontMapper();
    mapper->prepare();
    for (const QChar c : typed) {
        const int font =
            mapper->fontForChar(char16_t(c.unicode()), doc, added, added->charCount() - 1, defaultFont());
        if (!added || !added->insertText(added->charCount() - 1, font, 0xFF000000u, QString(c).toUtf8().constData(), 0,
                                         12.0f, 0, 0))
            return nullptr;
    }
    return added;
}

// The glyph ids page 1 of file draws between the two heights (page space), from the left.
QStringList glyphsFromLeft(const QString &file, double low, double high)
{
    QList<QPair<double, QString>> glyphs;
    QXmlStreamReader trace(runTool(QStringLiteral("mutool"), {QStringLiteral("trace"), file, QStringLiteral("1")}));
    while (!trace.atEnd()) {
        if (trace.readNext() != QXmlStreamReader::StartElement || trace.name() != QLatin1String("g"))
            continue;
        const QXmlStreamAttributes a = trace.attributes();
        const double y = a.value(QLatin1String("y")).toDouble();
        if (y > low && y < high && a.value(QLatin1String("unicode")) != QLatin1String(" "))
            glyphs.append({a.value(QLatin1String("x")).toDouble(), a.value(QLatin1String("glyph")).toString()});
    }
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const auto &a, const auto &b) { return a.first < b.first - 0.01; });
    QStringList ids;
    for (const auto &glyph : std::as_const(glyphs))
        ids.append(glyph.second);
    return ids;
}

} // namespace

void tst_Paragraph::rightToLeftStaysShapedWhenEditedAgain_data()
{
    QTest::addColumn<QString>("typed");
    // Where the letter goes: after this much of the typed text.
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("letter");
    // Written first as a layout program writes it, from the left in the order it shows (letters as the font's
    // character map gives them), in place of a typed box.
    QTest::addColumn<bool>("drawn");
    QTest::newRow("letter inside a word with lam and alef")
        << QStringLiteral("\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645") << 1 << QStringLiteral("\u0628")
        << false;
    QTest::newRow("letter at the end") << QStringLiteral("\u0645\u0631\u062d\u0628") << 4 << QStringLiteral("\u0627")
                                       << false;
    QTest::newRow("word before a number")
        << QStringLiteral("\u0643\u062a\u0627\u0628 42") << 2 << QStringLiteral("\u0628") << false;
    QTest::newRow("line a layout program drew")
        << QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645") << 3
        << QStringLiteral("\u0647") << true;
}

// A right-to-left line written once and read back from the page is edited as a new box is typed: after the edit it
// shows the glyphs a box typed with the edited text shows (its Arabic letters joined, from the right), and it reads
// back as it was typed.
void tst_Paragraph::rightToLeftStaysShapedWhenEditedAgain()
{
    QFETCH(QString, typed);
    QFETCH(int, at);
    QFETCH(QString, letter);
    QFETCH(bool, drawn);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    QString first = m_dir.filePath(QStringLiteral("rtl-again-%1-first.pdf").arg(tag));
    const QString edited = m_dir.filePath(QStringLiteral("rtl-again-%1.pdf").arg(tag));
    QString wanted = typed;
    wanted.insert(at, letter);
    if (drawn) {
        PdfFixtures::FontRun run;
        run.text = typed;
        run.x = 260;
        run.y = 390;
        run.leftwards = true;
        first = PdfFixtures::writeWithFontRuns(m_dir.path(), QStringLiteral("rtl-again-%1-first.pdf").arg(tag),
                                               QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), {run});
        QVERIFY(!first.isEmpty());
    } else {
        PdfFixtures::PageSpec spec;
        spec.lines = QStringList{QStringLiteral("Page text")};
        DocumentPtr doc = openDocument(
            PdfFixtures::writePages(m_dir.path(), QStringLiteral("rtl-again-%1-source.pdf").arg(tag), {spec}));
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        QVERIFY(typeNewBox(doc.get(), layout, {200.0f, 400.0f}, typed));
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), first);
    }
    {
        DocumentPtr doc = openDocument(first);
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *para = paragraphWhere(layout, [&](const QString &t) { return t.contains(typed.at(0)); });
        QVERIFY(para);
        QCOMPARE(text(para).trimmed(), typed);
        QVERIFY(typeAsPanel(doc.get(), para, at, letter));
        QCOMPARE(text(para).trimmed(), wanted);
        // The same text typed into a box of its own, lower down, for the glyphs it should show.
        QVERIFY(typeNewBox(doc.get(), layout, {200.0f, 300.0f}, wanted));
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), edited);
    }
    qpdfClean(edited);
    // Read back in typed order, by the page's own reading and from outside.
    const QString read = normalised(runTool(
        QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"), edited, QStringLiteral("1")}));
    QVERIFY2(read.count(wanted) == 2, qPrintable(read));
    DocumentPtr reopened = openDocument(edited);
    QVERIFY2(pageText(reopened->pageAt(0)).count(wanted) == 2, qPrintable(pageText(reopened->pageAt(0))));
    const QStringList shown = glyphsFromLeft(edited, 360, 400);
    const QStringList shaped = glyphsFromLeft(edited, 260, 300);
    QVERIFY(!shaped.isEmpty());
    QCOMPARE(shown, shaped);
}

// The layout outlives a write and a reload of its page: a deletion undone after both brings the text back, once.
void tst_Paragraph::undoAfterSave()
{
    const QString first = m_dir.filePath(QStringLiteral("after-save-1.pdf"));
    const QString second = m_dir.filePath(QStringLiteral("after-save-2.pdf"));
    DocumentPtr doc = openDocument(writeFixture(QStringLiteral("after-save.pdf")));
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(2);
    IParaUndoItem *deletion = VYX_CreateParaUndoItem(0);
    IParaUndoItem *insertion = VYX_CreateParaUndoItem(1);
    QVERIFY(para->insertText(0, defaultFont(), 0xFF000000u, "The ", 0, 12.0f, 0, 0, insertion));
    QVERIFY(layout->deleteParagraph(para, deletion));
    QVERIFY(page->generateContent());
    saveIncremental(doc.get(), first);
    QVERIFY(!savedText(first).contains(QStringLiteral("paragraph here")));
    QVERIFY(page->reload());
    QCOMPARE(VYX_CreateLayout(page), layout);

    QVERIFY(deletion->undo(layout));
    QCOMPARE(layout->paragraph(2), para);
    QVERIFY(para->isModified());
    QVERIFY(insertion->undo(layout));
    QCOMPARE(text(para), QStringLiteral("Second paragraph here"));
    QVERIFY(page->generateContent());
    saveIncremental(doc.get(), second);
    const QString out = savedText(second);
    QCOMPARE(out.count(QStringLiteral("Second paragraph here")), 1);
    QVERIFY2(!out.contains(QStringLiteral("The Second")), qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("Hello brave new world")));
    deletion->release();
    insertion->release();
}

void tst_Paragraph::undoAfterWriteTakesWrittenLines_data()
{
    QTest::addColumn<QString>("command"); // resize, enter
    QTest::newRow("resize narrower, wrapped to three lines") << "resize";
    QTest::newRow("line feed typed") << "enter";
}

// A change that gives a paragraph more lines is written into the page (an auto-save), then undone and redone:
// each time the page shows and saves the paragraph once, the lines it had when written gone with it.
void tst_Paragraph::undoAfterWriteTakesWrittenLines()
{
    QFETCH(QString, command);
    const QByteArray content = "BT /F1 12 Tf 72 700 Td (Middle paragraph between the two pictures.) Tj ET "
                               "BT /F1 12 Tf 72 300 Td (Last paragraph after pictures.) Tj ET";
    const QString name = QStringLiteral("undo-after-write-%1").arg(command);
    const QString source = PdfFixtures::writeContents(m_dir.path(), name + QStringLiteral(".pdf"), {content});
    QVERIFY(!source.isEmpty());
    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    // Rewritten, a paragraph is drawn after the page's other text: the words are compared, not their order.
    const auto words = [](const QString &t) {
        QStringList w = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        w.sort();
        return w;
    };
    const QStringList original = words(pageText(page));
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = paragraphWhere(layout, [](const QString &t) { return t.startsWith(QLatin1String("Middle")); });
    QVERIFY(para);
    const QString was = text(para);
    IParaUndoItem *undo = VYX_CreateParaUndoItem(command == QLatin1String("resize") ? 20 : 1);
    PDSDK_FloatBox box;
    para->getBox(&box);
    if (command == QLatin1String("resize"))
        QVERIFY(para->resize(1, 100.0f - (box.points[1].x - box.points[0].x), undo));
    else
        QVERIFY(para->insertText(int(was.indexOf(QLatin1String("between"))), -1, 0xFF000000u, "\n", 0, 12.0f, 0, 0,
                                 undo));
    QVERIFY(para->selectionBoxCount(0, para->charCount() - 1) > 1);
    const QStringList changed = words(pageText(page));
    QVERIFY(page->generateContent());

    for (int round = 0; round < 2; ++round) {
        QVERIFY(undo->undo(layout));
        QCOMPARE(para->selectionBoxCount(0, para->charCount() - 1), 1);
        QCOMPARE(words(pageText(page)), original);
        QVERIFY(undo->redo(layout));
        QCOMPARE(words(pageText(page)), changed);
    }
    QVERIFY(undo->undo(layout));
    undo->release();
    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(name + QStringLiteral("-saved.pdf"));
    saveIncremental(doc.get(), saved);
    qpdfClean(saved);
    QCOMPARE(words(savedText(saved)), words(savedText(source)));
    QCOMPARE(engineGlyphs(saved).size(), engineGlyphs(source).size());
}

// Text typed into a line, saved, then more typed into it and saved again: the page keeps one subset of the typed
// face, holding the glyphs of both edits, and no font name that nothing draws with; the file carries that one
// subset only, and draws and reads as the same text typed in one go.
void tst_Paragraph::savesKeepOneTypedFont()
{
    const QString first = m_dir.filePath(QStringLiteral("typed-font-1.pdf"));
    const QString second = m_dir.filePath(QStringLiteral("typed-font-2.pdf"));
    const QString once = m_dir.filePath(QStringLiteral("typed-font-once.pdf"));
    const QString expected = QStringLiteral("Second paragraph here \u03b1\u03b2 \u03b3\u03b4");
    // A font the page has and does not draw with (F9) is the file's business: it stays.
    auto source = [this](const QString &name) {
        const QByteArray content = "BT /F1 12 Tf 72 720 Td (Hello brave new world) Tj ET "
                                   "BT /F1 12 Tf 72 680 Td (Second paragraph here) Tj ET";
        return PdfFixtures::writeRaw(
            m_dir.path(), name,
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F9 5 0 R >> >> "
             "/Contents 6 0 R >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
             "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream"},
            "/Root 1 0 R");
    };
    auto isSecond = [](const QString &t) { return t.startsWith(QStringLiteral("Second")); };
    QImage live;
    {
        DocumentPtr doc = openDocument(source(QStringLiteral("typed-font.pdf")));
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *para = paragraphWhere(layout, isSecond);
        QVERIFY(para);
        QVERIFY(para->insertText(para->charCount() - 1, defaultFont(), 0xFF000000u, " \u03b1\u03b2", 0, 12.0f, 0, 0));
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), first);
        QVERIFY(page->reload());
        QVERIFY(layout->analyse(page));
        para = paragraphWhere(layout, isSecond);
        QVERIFY(para);
        QVERIFY(para->insertText(para->charCount() - 1, defaultFont(), 0xFF000000u, " \u03b3\u03b4", 0, 12.0f, 0, 0));
        QCOMPARE(text(para), expected);
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), second);
        // The open document draws the larger font where the smaller one was.
        QVERIFY(page->reload());
        live = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
    }
    {
        DocumentPtr doc = openDocument(source(QStringLiteral("typed-font-once-source.pdf")));
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *para = paragraphWhere(layout, isSecond);
        QVERIFY(para);
        QVERIFY(para->insertText(para->charCount() - 1, defaultFont(), 0xFF000000u, " \u03b1\u03b2 \u03b3\u03b4", 0,
                                 12.0f, 0, 0));
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), once);
    }
    qpdfClean(second);
    QVERIFY2(savedText(second).contains(expected), qPrintable(savedText(second)));

    const QStringList fonts = runTool(QStringLiteral("pdffonts"), {second}).split(QLatin1Char('\n')).mid(2);
    const QStringList subsets = fonts.filter(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+DejaVuSans\\s")));
    QVERIFY2(subsets.size() == 1, qPrintable(fonts.join(QLatin1Char('\n'))));
    // Nor does the file hold the first subset unreferenced.
    QFile raw(second);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    static const QRegularExpression descriptor(QStringLiteral("/FontName\\s*/[A-Z]{6}\\+DejaVuSans\\b"));
    QCOMPARE(int(QString::fromLatin1(raw.readAll()).count(descriptor)), 1);

    // Each font name of ours on the page is drawn with; the page's own fonts are all there.
    const QString resources =
        runTool(QStringLiteral("mutool"), {QStringLiteral("show"), second, QStringLiteral("pages/1/Resources/Font")});
    const QString content = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("-b"), second,
                                                               QStringLiteral("pages/1/Contents")});
    static const QRegularExpression entry(QStringLiteral("/(\\S+)\\s+\\d+\\s+0\\s+R"));
    QStringList names;
    for (auto it = entry.globalMatch(resources); it.hasNext();)
        names << it.next().captured(1);
    QVERIFY2(names.contains(QStringLiteral("F1")) && names.contains(QStringLiteral("F9")), qPrintable(resources));
    for (const QString &name : std::as_const(names)) {
        if (name == QLatin1String("F1") || name == QLatin1String("F9"))
            continue;
        const QRegularExpression used(QStringLiteral("/%1\\s+[\\d.]+\\s+Tf").arg(QRegularExpression::escape(name)));
        QVERIFY2(content.contains(used), qPrintable(name + QStringLiteral(" unused in\n") + content));
    }

    const QImage shown = popplerRender(second, m_dir.filePath(QStringLiteral("typed-font-2")));
    QVERIFY(!shown.isNull());
    QCOMPARE(differingBy(shown, popplerRender(once, m_dir.filePath(QStringLiteral("typed-font-once"))), 0), 0);
    DocumentPtr reopened = openDocument(second);
    QCOMPARE(live, render(reopened->pageAt(0), 1.0, false, nullptr, VYX_BITMAP_BGRX));
}

void tst_Paragraph::fontMapper()
{
    IFontMapper *mapper = VYX_GetFontMapper();
    const int sans = defaultFont();
    const int serif = mapper->findFont("dejavu serif", -1);
    QVERIFY(serif >= 0 && serif != sans);
    QCOMPARE(mapper->findFont("No Such Family", -1), -1);
    DocumentPtr doc = openDocument(writeFixture(QStringLiteral("mapper.pdf")));
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(0);
    QVERIFY(para->insertText(0, serif, 0xFF000000u, "Serif ", 0, 12.0f, 0, 0));

    // The given family when it has the glyph; without one, the paragraph's own font at the index (-1).
    QCOMPARE(mapper->fontForChar(u'A', doc.get(), para, 2, sans), sans);
    QCOMPARE(mapper->fontForChar(u'A', doc.get(), para, 2, -1), -1);
    // A character the family lacks comes from one that has it.
    const int cjk = mapper->fontForChar(u'\u4E2D', doc.get(), para, 2, sans);
    if (cjk == sans)
        QSKIP("no installed font has U+4E2D (fonts-droid-fallback)");
    QVERIFY(cjk >= 0);
    QCOMPARE(mapper->fontForChar(u'\u4E2D', doc.get(), para, 2, cjk), cjk);
    QVERIFY(para->insertText(0, cjk, 0xFF000000u, "\xE4\xB8\xAD", 0, 12.0f, 0, 0));
    QCOMPARE(text(para, 0, 1), QStringLiteral("\u4E2D"));

    IParaFont *font = mapper->getFont(doc.get(), sans, 12.7f, 0, 0.0f);
    QVERIFY(font);
    QCOMPARE(QString::fromStdU32String(font->getName()), QStringLiteral("DejaVu Sans"));
    QCOMPARE(mapper->getFont(doc.get(), sans, 20.0f, 0, 0.0f), font);
    QVERIFY(!mapper->getFont(doc.get(), -1, 12.0f, 0, 0.0f));
    QVERIFY(!mapper->getFont(doc.get(), mapper->countFonts(), 12.0f, 0, 0.0f));
    QVERIFY(!mapper->getFont(nullptr, sans, 12.0f, 0, 0.0f));
}

// A free text's paragraph: read from contents and default appearance, edited, written back (contents, rich text,
// a grown rectangle, the appearance), undone and redone, and read again from the saved file's rich text.
void tst_Paragraph::freeTextParagraph()
{
    const QString saved = m_dir.filePath(QStringLiteral("freetext-saved.pdf"));
    const QString added = QStringLiteral(" and more words that need a second and a third line in this box");
    PDSDK_FloatRect grown;
    void *handle = nullptr;
    {
        DocumentPtr doc = openDocument(writeFixture(QStringLiteral("freetext.pdf")));
        IPage *page = doc->pageAt(0);
        QVERIFY(page->parse());
        IAnnotList *list = page->getAnnotList();
        IAnnotation *box = list->create(VYX_ANNOT_FREETEXT);
        QVERIFY(box);
        handle = box->getHandle();
        const PDSDK_FloatRect rect{100.0f, 500.0f, 300.0f, 530.0f};
        QVERIFY(box->beginFreeText(1, 0) && box->setContents("Box text", 0) &&
                box->setDefaultAppearance("Helvetica", 12, 0x0000FFu) && box->setRect(rect) && box->endFreeText());
        unsigned int textColour = 0;
        QVERIFY(box->getTextColor(&textColour));
        QCOMPARE(textColour, 0x0000FFu);
        IAnnotation *highlight = list->create(VYX_ANNOT_HIGHLIGHT);
        QVERIFY(!highlight->getParagraph());
        QVERIFY(!highlight->getTextColor(&textColour));

        IParagraph *para = box->getParagraph();
        QVERIFY(para);
        QCOMPARE(box->getParagraph(), para);
        QCOMPARE(text(para), QStringLiteral("Box text"));
        QCOMPARE(para->getFontSize(0), 12.0f);
        QCOMPARE(para->getFontColor(0), 0xFFFF0000u);

        QVERIFY(para->setUnderline(0, 3));
        IParaUndoItem *insertion = VYX_CreateParaUndoItem(1);
        QVERIFY(para->insertText(para->charCount() - 1, defaultFont(), 0xFF0000FFu, added.toUtf8().constData(), 1,
                                 12.0f, 0, 0, insertion));
        QVERIFY(box->generateAppearance());
        QVERIFY(box->updateFromParagraph());
        QCOMPARE(QString::fromUtf8(box->getContents()), QStringLiteral("Box text") + added);
        grown = box->getRect();
        QCOMPARE(grown.y2, rect.y2);
        QVERIFY2(grown.y1 < rect.y1 - 5.0f, qPrintable(QString::number(grown.y1)));

        QVERIFY(insertion->undoAnnot(box));
        QCOMPARE(QString::fromUtf8(box->getContents()), QStringLiteral("Box text"));
        QVERIFY(insertion->redoAnnot(box));
        QCOMPARE(QString::fromUtf8(box->getContents()), QStringLiteral("Box text") + added);
        // Another annotation's paragraph is not the item's.
        IAnnotation *other = list->create(VYX_ANNOT_FREETEXT);
        QVERIFY(other->setRect(rect) && other->getParagraph());
        QVERIFY(!insertion->undoAnnot(other));
        insertion->release();
        list->remove(other->getHandle());

        // The paragraph stays with the engine page across a reload.
        QVERIFY(page->reload());
        QCOMPARE(page->getAnnotList()->find(handle)->getParagraph(), para);
        saveIncremental(doc.get(), saved);
    }
    qpdfClean(saved);

    DocumentPtr reopened = openDocument(saved);
    IPage *page = reopened->pageAt(0);
    QVERIFY(page->parse());
    IAnnotList *list = page->getAnnotList();
    IAnnotation *box = nullptr;
    for (int i = 0; i < list->count(); ++i) {
        if (list->getAt(i)->getSubtype() == VYX_ANNOT_FREETEXT)
            box = list->getAt(i);
    }
    QVERIFY(box);
    IParagraph *para = box->getParagraph();
    QCOMPARE(text(para), QStringLiteral("Box text") + added);
    QVERIFY(para->isUnderline(0) && !para->isUnderline(4));
    QVERIFY(!para->isBold(2) && para->isBold(12));
    QCOMPARE(para->getFontColor(12), 0xFF0000FFu);
    QCOMPARE(para->getFontColor(2), 0xFFFF0000u);

    // Another reader draws the text: red and blue ink inside the rectangle, at 72 dpi (page height 792).
    auto inkIn = [this](const QString &file, const PDSDK_FloatRect &box, const QString &name) {
        const QString prefix = m_dir.filePath(name);
        int code = -1;
        runTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                 file, prefix},
                &code);
        const QImage image(prefix + QStringLiteral(".png"));
        int red = 0, blue = 0;
        const QRect area = QRectF(QPointF(box.x1, 792 - box.y2), QPointF(box.x2, 792 - box.y1)).toRect();
        for (int y = area.top(); code == 0 && y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
                blue += c.blue() > 150 && c.red() < 100 && c.green() < 100;
            }
        }
        return red > 20 && blue > 50 ? QString() : QStringLiteral("red %1 blue %2").arg(red).arg(blue);
    };
    QString ink = inkIn(saved, grown, QStringLiteral("freetext-render"));
    QVERIFY2(ink.isEmpty(), qPrintable(ink));

    // Moved in another open of the saved file, where nothing took its paragraph, and given another border colour:
    // the box keeps its two colours of text (the engine alone would draw all of it in the default appearance's red).
    DocumentPtr again = openDocument(saved);
    QVERIFY(again->pageAt(0)->parse());
    IAnnotList *movedList = again->pageAt(0)->getAnnotList();
    IAnnotation *moved = nullptr;
    for (int i = 0; i < movedList->count(); ++i) {
        if (movedList->getAt(i)->getSubtype() == VYX_ANNOT_FREETEXT)
            moved = movedList->getAt(i);
    }
    QVERIFY(moved);
    PDSDK_FloatRect shifted = moved->getRect();
    shifted.y1 -= 300.0f;
    shifted.y2 -= 300.0f;
    QVERIFY(moved->setRect(shifted));
    QVERIFY(moved->setColor(0x00FF00u));
    const QString movedFile = m_dir.filePath(QStringLiteral("freetext-moved.pdf"));
    saveIncremental(again.get(), movedFile);
    qpdfClean(movedFile);
    ink = inkIn(movedFile, shifted, QStringLiteral("freetext-moved"));
    QVERIFY2(ink.isEmpty(), qPrintable(ink));
}

void tst_Paragraph::freeTextUprightOnTurnedPage_data()
{
    QTest::addColumn<int>("rotation");
    for (int rotation : {0, 90, 180, 270})
        QTest::addRow("turned %d", rotation) << rotation;
}

// A text box made on a turned page is laid out upright in the box as it is shown, as wide as it is shown: written
// back, undone, redone and moved, its rectangle keeps its size and every line stays whole.
void tst_Paragraph::freeTextUprightOnTurnedPage()
{
    QFETCH(int, rotation);
    const QString saved = m_dir.filePath(QStringLiteral("freetext-turned-%1.pdf").arg(rotation));
    // Shown 220 wide and 60 high.
    const PDSDK_FloatRect rect =
        rotation % 180 ? PDSDK_FloatRect{100, 100, 160, 320} : PDSDK_FloatRect{100, 100, 320, 160};
    auto same = [](const PDSDK_FloatRect &a, const PDSDK_FloatRect &b) {
        return qAbs(a.x1 - b.x1) < 0.01f && qAbs(a.y1 - b.y1) < 0.01f && qAbs(a.x2 - b.x2) < 0.01f &&
               qAbs(a.y2 - b.y2) < 0.01f;
    };
    auto shown = [](const PDSDK_FloatRect &r) {
        return QStringLiteral("%1 %2 %3 %4").arg(r.x1).arg(r.y1).arg(r.x2).arg(r.y2);
    };
    {
        PdfFixtures::PageSpec spec;
        spec.rotation = rotation;
        DocumentPtr doc = openDocument(PdfFixtures::writePages(
            m_dir.path(), QStringLiteral("freetext-turned-%1-source.pdf").arg(rotation), {spec}));
        IPage *page = doc->pageAt(0);
        QVERIFY(page->parse());
        IAnnotation *box = page->getAnnotList()->create(VYX_ANNOT_FREETEXT);
        QVERIFY(box);
        QVERIFY(box->beginFreeText(1, 0) && box->setContents("Box line one\nBox line", 0) &&
                box->setDefaultAppearance("Helvetica", 12, 0x0000FFu) && box->setRect(rect) && box->endFreeText());
        IParagraph *para = box->getParagraph();
        QVERIFY(para);
        IParaUndoItem *insertion = VYX_CreateParaUndoItem(1);
        QVERIFY(para->insertText(para->charCount() - 1, defaultFont(), 0xFF0000FFu, " two", 1, 12.0f, 0, 0,
                                 insertion));
        QVERIFY(box->updateFromParagraph());
        QVERIFY2(same(box->getRect(), rect), qPrintable(shown(box->getRect())));
        QVERIFY(insertion->undoAnnot(box));
        QVERIFY(insertion->redoAnnot(box));
        QVERIFY2(same(box->getRect(), rect), qPrintable(shown(box->getRect())));
        insertion->release();

        const PDSDK_FloatRect moved{rect.x1 + 50, rect.y1 + 80, rect.x2 + 50, rect.y2 + 80};
        QVERIFY(box->setRect(moved));
        QCOMPARE(box->getParagraph(), para);
        QVERIFY(box->updateFromParagraph());
        QVERIFY2(same(box->getRect(), moved), qPrintable(shown(box->getRect())));
        saveIncremental(doc.get(), saved);
    }
    qpdfClean(saved);
    QStringList read;
    for (const TextLine &line : textLines(saved)) {
        read.append(line.text.trimmed());
        QCOMPARE(line.dir, QPointF(1, 0));
    }
    QCOMPARE(read, (QStringList{QStringLiteral("Box line one"), QStringLiteral("Box line two")}));
}

// A second write takes out the underline the first one drew, and leaves the page's own image alone.
void tst_Paragraph::rewriteTakesOnlyOwnBars()
{
    const QByteArray content = "q 100 0 0 100 300 300 cm /Im Do Q BT /F1 12 Tf 72 700 Td (Underlined words here) Tj ET";
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> /XObject << /Im 6 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        "/Length 3 >>\nstream\n\xff\x00\x00\nendstream"};
    const QString file = PdfFixtures::writeRaw(m_dir.path(), QStringLiteral("bars.pdf"), objects, "/Root 1 0 R");
    QImage images[2];
    for (int variant = 0; variant < 2; ++variant) {
        DocumentPtr doc = openDocument(file);
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        QCOMPARE(layout->count(), 1);
        IParagraph *para = layout->paragraph(0);
        if (variant == 0) {
            QVERIFY(para->setUnderline(0, 10));
            QVERIFY(page->generateContent());
            QVERIFY(para->setUnderline(0, 10));
        } else {
            QVERIFY(para->setFontColor(0, 10, 0xFF000000u));
        }
        QVERIFY(page->generateContent());
        images[variant] = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
        // The image is still drawn: red at its centre (page y 350 is 442 from the top), not the white page.
        const QRgb centre = images[variant].pixel(350, 442);
        QVERIFY2(qRed(centre) > 200 && qGreen(centre) < 100, qPrintable(QString::number(centre, 16)));
    }
    QCOMPARE(images[0], images[1]);
}

// OCR text over a scan, drawn invisibly: edited, its words stay invisible, while the words typed into it show,
// as does text typed beside it.
void tst_Paragraph::invisibleTextStaysInvisible()
{
    const QByteArray content = "q 300 0 0 150 72 560 cm /Im1 Do Q\n"
                               "BT 3 Tr /F1 12 Tf 80 650 Td (Scanned words here) Tj ET\n";
    const QString source = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("ocr.pdf"), {content});
    QVERIFY(!source.isEmpty());
    const QString saved = m_dir.filePath(QStringLiteral("ocr-saved.pdf"));
    QImage before;
    PDSDK_FloatBox typedBox;
    QRect insertedArea; // the letters typed into the OCR text, on their line
    {
        DocumentPtr doc = openDocument(source);
        IPage *page = doc->pageAt(0);
        before = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        QCOMPARE(layout->count(), 1);
        IParagraph *ocr = layout->paragraph(0);
        QCOMPARE(text(ocr), QStringLiteral("Scanned words here"));
        // Typed as the edit cell does: in the family the panel shows, the OCR text's own.
        QVERIFY(typeAsPanel(doc.get(), ocr, 8, QStringLiteral("and edited ")));
        // Not in the OCR text's own font, which may have no ink to give (a glyphless font).
        QVERIFY(ocr->getFont(10) && ocr->getFont(10)->getName() != ocr->getFont(2)->getName());
        QVERIFY(ocr->setUnderline(0, 7));
        PDSDK_FloatPoint from, to, bottom;
        QVERIFY(ocr->getCaretPoints(8, &from, &bottom));
        QVERIFY(ocr->getCaretPoints(18, &to, &bottom));
        insertedArea = QRect(QPoint(int(from.x), int(page->height() - from.y) - 1),
                             QPoint(int(to.x) + 1, int(page->height() - bottom.y) + 1));
        IParagraph *typed = layout->newParagraph({72.0f, 300.0f}, 6.0f, 8.0f);
        QVERIFY(typed->insertText(0, defaultFont(), 0xFF000000u, "Typed below", 0, 12.0f, 0, 0));
        typed->getBox(&typedBox);
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), saved);
    }
    for (const QStringList &tool :
         {QStringList{QStringLiteral("mutool"), QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                      QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"), saved},
          QStringList{QStringLiteral("pdftotext"), saved, QStringLiteral("-")}}) {
        const QString out = normalised(runTool(tool.first(), tool.mid(1)));
        QVERIFY2(out.contains(QStringLiteral("Scanned and edited words here")) &&
                     out.contains(QStringLiteral("Typed below")),
                 qPrintable(tool.first() + ": " + out));
    }

    // Nothing changed but where the typed text went, by this engine and by another reader.
    DocumentPtr reopened = openDocument(saved);
    IPage *page = reopened->pageAt(0);
    const QImage after = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
    const QRect typedArea = pixelRect(typedBox, page->height());
    const QImage popplerBefore = popplerRender(source, m_dir.filePath(QStringLiteral("ocr-before")));
    const QImage popplerAfter = popplerRender(saved, m_dir.filePath(QStringLiteral("ocr-after")));
    QVERIFY(!popplerBefore.isNull() && !popplerAfter.isNull());
    for (const auto &[was, is] : {std::pair(before, after), std::pair(popplerBefore, popplerAfter)}) {
        QCOMPARE(differingOutside(was, is, typedArea.united(insertedArea)), 0);
        QVERIFY(is.copy(typedArea) != was.copy(typedArea));
        QVERIFY(is.copy(insertedArea) != was.copy(insertedArea));
    }

    // Read again, the OCR words are still invisible: taking them out takes no ink away.
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *ocr = layout->paragraphAt({82.0f, 652.0f});
    QVERIFY(ocr);
    const QString now = text(ocr);
    QVERIFY2(now.endsWith(QStringLiteral("words here")), qPrintable(now));
    QVERIFY(ocr->deleteText(int(now.size()) - 4, int(now.size())));
    QVERIFY(page->generateContent());
    QCOMPARE(differingOutside(after, render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX)), 0);
}

// OCR text set to its scanned words (narrower than the font's own widths): typing into one line leaves every other
// line and the words before the edit where they were read; the words after it follow on, on the same line.
void tst_Paragraph::invisibleTextKeepsScanPlaces()
{
    const QByteArray content = "q 400 0 0 150 72 560 cm /Im1 Do Q\n"
                               "BT 3 Tr 70 Tz /F1 12 Tf 80 680 Td\n"
                               "(Given as this denotes a required delimited word,) Tj\n"
                               "0 -14 Td (where the opening delimiter of the token is missing,) Tj\n"
                               "0 -14 Td (the parser stops and reports it at this line.) Tj ET\n";
    const QString source = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("scanplaces.pdf"), {content});
    QVERIFY(!source.isEmpty());
    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    QCOMPARE(layout->count(), 1);
    IParagraph *ocr = layout->paragraph(0);
    const QString read = text(ocr);
    const int at = int(read.indexOf(QStringLiteral("delimited"))) + 6;
    const int lineEnd = int(read.indexOf(QStringLiteral("where")));
    QVERIFY(at > 6 && lineEnd > at);
    std::vector<PDSDK_FloatPoint> before(size_t(ocr->charCount()));
    PDSDK_FloatPoint bottom;
    for (int i = 0; i < ocr->charCount(); ++i)
        QVERIFY(ocr->getCaretPoints(i, &before[size_t(i)], &bottom));
    QVERIFY(ocr->insertText(at, defaultFont(), 0xFF000000u, "KK", 0, 12.0f, 0, 0));
    QCOMPARE(text(ocr), QString(read).insert(at, QStringLiteral("KK")));
    for (int i = 0; i < int(before.size()); ++i) {
        if (i == lineEnd)
            continue; // between the lines: either end
        PDSDK_FloatPoint now;
        QVERIFY(ocr->getCaretPoints(i < at ? i : i + 2, &now, &bottom));
        const PDSDK_FloatPoint &was = before[size_t(i)];
        const QString where = QStringLiteral("%1: %2,%3 now %4,%5").arg(i).arg(was.x).arg(was.y).arg(now.x).arg(now.y);
        QVERIFY2(std::fabs(now.y - was.y) < 0.01f, qPrintable(where));
        if (i < at || i > lineEnd)
            QVERIFY2(std::fabs(now.x - was.x) < 0.01f, qPrintable(where));
        else
            QVERIFY2(now.x > was.x + 1.0f, qPrintable(where));
    }
}

// A form drawn on two pages holds the text: writing a paragraph of the first changes the first page only.
// Visible text followed by invisible text in one paragraph: rewritten, the invisible part stays without ink (bars
// included), before and after the save, and still reads as text.
void tst_Paragraph::partlyInvisibleParagraph()
{
    const QByteArray content = "BT /F1 12 Tf 72 700 Td (Visible words ) Tj 3 Tr (hidden words) Tj ET\n";
    const QString source = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("partly.pdf"), {content});
    QVERIFY(!source.isEmpty());
    const QString saved = m_dir.filePath(QStringLiteral("partly-saved.pdf"));
    const QString expected = QStringLiteral("new Visible words hidden words");
    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    QCOMPARE(layout->count(), 1);
    IParagraph *para = layout->paragraph(0);
    QCOMPARE(text(para), QStringLiteral("Visible words hidden words"));
    QVERIFY(para->insertText(0, defaultFont(), 0xFF000000u, "new ", 0, 12.0f, 0, 0));
    QVERIFY(para->setUnderline(0, para->charCount() - 1));
    QCOMPARE(text(para), expected);
    PDSDK_FloatPoint top, bottom;
    QVERIFY(para->getCaretPoints(int(expected.indexOf(QStringLiteral("hidden"))), &top, &bottom));
    const int hiddenFrom = int(top.x) + 2; // the visible space before it may be underlined up to its caret
    // Rows of the line: baseline 92 below the top edge, underline included.
    const int lineTop = int(page->height() - top.y) - 2;
    const int lineBottom = int(page->height() - bottom.y) + 4;

    const QImage edited = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
    const int right = inkRight(edited, lineTop, lineBottom);
    QVERIFY2(right > 100 && right < hiddenFrom, qPrintable(QStringLiteral("%1 %2").arg(right).arg(hiddenFrom)));
    QVERIFY2(pageText(page).contains(expected), qPrintable(pageText(page)));

    QVERIFY(page->generateContent());
    saveIncremental(doc.get(), saved);
    QVERIFY2(savedText(saved).contains(expected), qPrintable(savedText(saved)));
    const QImage written = popplerRender(saved, m_dir.filePath(QStringLiteral("partly")));
    const int writtenRight = inkRight(written, lineTop, lineBottom);
    QVERIFY2(writtenRight > 100 && writtenRight < hiddenFrom,
             qPrintable(QStringLiteral("%1 %2").arg(writtenRight).arg(hiddenFrom)));
}

void tst_Paragraph::sharedFormChangesOnePage()
{
    const QByteArray form = "BT /F1 12 Tf 72 700 Td (Shared form text) Tj ET\n"
                            "BT /F1 12 Tf 72 600 Td (Second shared line) Tj ET\n";
    // The first page draws the form 50 points lower.
    const QList<QByteArray> contents = {"q 1 0 0 1 0 -50 cm /Fm1 Do Q\n", "q /Fm1 Do Q\n"};
    const QString source = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("form.pdf"), contents, form);
    QVERIFY(!source.isEmpty());
    const QString saved = m_dir.filePath(QStringLiteral("form-saved.pdf"));
    QImage before[2];
    QRect changed;
    {
        DocumentPtr doc = openDocument(source);
        for (int i = 0; i < 2; ++i)
            before[i] = render(doc->pageAt(i), 1.0, false, nullptr, VYX_BITMAP_BGRX);
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        QCOMPARE(layout->count(), 2);
        // One paragraph at a time, each written: the second write filters the page's copy of the form.
        const char32_t *const replacements[] = {U"Changed here only", U"Second line changed"};
        for (int i = 0; i < 2; ++i) {
            IParagraph *para = layout->paragraph(i);
            PDSDK_FloatBox oldBox, newBox;
            para->getBox(&oldBox);
            QVERIFY(para->replaceText(0, para->charCount() - 1, replacements[i], nullptr));
            para->getBox(&newBox);
            changed |= pixelRect(oldBox, page->height()).united(pixelRect(newBox, page->height()));
            QVERIFY(page->generateContent());
        }
        saveIncremental(doc.get(), saved);
    }
    qpdfClean(saved);
    for (int i = 0; i < 2; ++i) {
        const QString number = QString::number(i + 1);
        for (const QStringList &tool :
             {QStringList{QStringLiteral("mutool"), QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                          QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"), saved, number},
              QStringList{QStringLiteral("pdftotext"), QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                          saved, QStringLiteral("-")}}) {
            const QString out = normalised(runTool(tool.first(), tool.mid(1)));
            const QString message = tool.first() + QLatin1Char(' ') + number + QStringLiteral(": ") + out;
            for (const QString &line : {QStringLiteral("Changed here only"), QStringLiteral("Second line changed")})
                QVERIFY2(out.contains(line) == (i == 0), qPrintable(message));
            for (const QString &line : {QStringLiteral("Shared form text"), QStringLiteral("Second shared line")})
                QVERIFY2(out.contains(line) == (i == 1), qPrintable(message));
        }
    }
    DocumentPtr reopened = openDocument(saved);
    const QImage after[2] = {render(reopened->pageAt(0), 1.0, false, nullptr, VYX_BITMAP_BGRX),
                             render(reopened->pageAt(1), 1.0, false, nullptr, VYX_BITMAP_BGRX)};
    QCOMPARE(differingOutside(before[0], after[0], changed), 0);
    QVERIFY(after[0].copy(changed) != before[0].copy(changed));
    QCOMPARE(differingOutside(before[1], after[1]), 0);
}

void tst_Paragraph::typedTextKeepsPageFont_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("substitute"); // the font standing in for the page's, as MuPDF names it; empty for none
    QTest::newRow("Helvetica the page only names") << "helvetica" << " old" << QString();
    QTest::newRow("Helvetica of resources the page inherits") << "inherited" << " old" << QString();
    QTest::newRow("embedded subset with the glyphs") << "subset" << " low" << QString();
    QTest::newRow("embedded subset lacking a glyph: the same font from the system")
        << "subset" << " Zero" << QStringLiteral("DejaVuSerif");
    // As TeX embeds them: each word placed on its own, no space glyph. Spaces need none.
    QTest::newRow("embedded subset without a space glyph") << "subset without space" << "lo" << QString();
}

void tst_Paragraph::newBoxTakesPageFontStandIn_data()
{
    QTest::addColumn<QByteArray>("baseFont");
    QTest::newRow("Times") << QByteArray("Times-Roman");
    QTest::newRow("Helvetica") << QByteArray("Helvetica");
    QTest::newRow("Courier") << QByteArray("Courier");
}

// A new box given the name of a page's base-14 font (the last edited paragraph's format) is written in the family
// that stands in for that font when text typed into its paragraph needs another face.
void tst_Paragraph::newBoxTakesPageFontStandIn()
{
    QFETCH(QByteArray, baseFont);
    const QByteArray hello("BT /F1 12 Tf 72 700 Td (Hello world) Tj ET");
    const QString source = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("standin-%1.pdf").arg(QString::fromLatin1(baseFont)),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
         "<< /Length " + QByteArray::number(hello.size()) + " >>\nstream\n" + hello + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont + " /Encoding /WinAnsiEncoding >>"},
        "/Root 1 0 R");
    QVERIFY(!source.isEmpty());
    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(0);
    const QByteArray pageFont = QString::fromStdU32String(para->getFont(0)->getName()).toLatin1();
    // Typed in place: bold text the page's font cannot write comes in the stand-in's bold face.
    QVERIFY(para->setBold(0, 5));
    const QString inPlace = QString::fromStdU32String(para->getSubstituteName(0, 5)).remove(QLatin1Char(' '));
    QVERIFY(!inPlace.isEmpty());
    // The new box, as the edit cell types into it.
    PDSDK_FloatPoint at{72.0f, 500.0f};
    IParagraph *box = layout->newParagraph(at, 6.0f, 8.0f);
    QVERIFY(box);
    IFontMapper *mapper = VYX_GetFontMapper();
    mapper->prepare();
    QCOMPARE(mapper->findFont(pageFont.constData(), -1), -1);
    int font = mapper->findStandIn(pageFont.constData());
    font = mapper->fontForChar(u'B', nullptr, box, 0, font);
    QVERIFY(box->insertText(0, font, 0xFF000000u, "Box", 0, 12.0f, 0, 0));
    const QString family = QString::fromStdU32String(box->getFont(0)->getName()).remove(QLatin1Char(' '));
    QVERIFY2(!family.isEmpty() && inPlace.startsWith(family, Qt::CaseInsensitive),
             qPrintable(family + QStringLiteral(" / ") + inPlace));
}

void tst_Paragraph::boldStandInKeepsTheFamily_data()
{
    QTest::addColumn<QString>("postScriptName");
    QTest::newRow("style after a hyphen") << "DejaVuSerif-Book";
    // As LibreOffice names the faces it embeds ("NimbusRomanRegular").
    QTest::newRow("style glued to the family") << "DejaVuSerifBook";
}

// Text of an embedded font made bold is written in the bold face of the font's own family from the system.
void tst_Paragraph::boldStandInKeepsTheFamily()
{
    QFETCH(QString, postScriptName);
    const QString font = m_dir.filePath(postScriptName + QStringLiteral(".ttf"));
    int code = -1;
    runTool(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys\nfrom fontTools import subset\nfrom fontTools.ttLib import TTFont\n"
                            "f = TTFont(sys.argv[1])\ns = subset.Subsetter()\ns.populate(text='Hello world')\n"
                            "s.subset(f)\nf['name'].setName(sys.argv[2], 6, 3, 1, 0x409)\n"
                            "f['name'].setName(sys.argv[2], 6, 1, 0, 0)\nf.save(sys.argv[3])"),
             QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"), postScriptName, font},
            &code);
    QCOMPARE(code, 0);
    const QString source = PdfFixtures::writeWithFont(m_dir.path(), postScriptName + QStringLiteral(".pdf"), font,
                                                      {QStringLiteral("Hello world")}, false);
    QVERIFY(!source.isEmpty());
    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(0);
    QVERIFY(para->setBold(0, 5));
    const QString standIn = QString::fromStdU32String(para->getSubstituteName(0, 5)).remove(QLatin1Char(' '));
    QVERIFY2(standIn.startsWith(QLatin1String("DejaVuSerif")) && standIn.contains(QLatin1String("Bold")),
             qPrintable(standIn));
}

// Text typed into a paragraph with no family picked keeps the paragraph's font: the page's own font where it has
// the glyphs (no font is added), else the same font from the system, and the paragraph names the stand-in.
void tst_Paragraph::typedTextKeepsPageFont()
{
    QFETCH(QString, fixture);
    QFETCH(QString, typed);
    QFETCH(QString, substitute);
    const QString row = QString::fromLatin1(QTest::currentDataTag()).left(20).replace(QLatin1Char(' '), QLatin1Char('-'));
    QString source;
    const QByteArray hello("BT /F1 12 Tf 72 700 Td (Hello world) Tj ET");
    if (fixture == QLatin1String("helvetica")) {
        source = PdfFixtures::writeContents(m_dir.path(), row + QStringLiteral(".pdf"), {hello});
    } else if (fixture == QLatin1String("inherited")) {
        // The page has no resources of its own: the page tree's root holds the font.
        source = PdfFixtures::writeRaw(
            m_dir.path(), row + QStringLiteral(".pdf"),
            {"<< /Type /Catalog /Pages 2 0 R >>",
             "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R >> >> >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
             "<< /Length " + QByteArray::number(hello.size()) + " >>\nstream\n" + hello + "\nendstream",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
            "/Root 1 0 R");
    } else {
        const QString subset = m_dir.filePath(row + QStringLiteral(".ttf"));
        int code = -1;
        runTool(QStringLiteral("pyftsubset"),
                {QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"),
                 fixture == QLatin1String("subset") ? QStringLiteral("--text=Hello world")
                                                    : QStringLiteral("--text=Helloworld"),
                 QStringLiteral("--output-file=") + subset},
                &code);
        QCOMPARE(code, 0);
        source = PdfFixtures::writeWithFont(m_dir.path(), row + QStringLiteral(".pdf"), subset,
                                            {QStringLiteral("Hello world")}, false);
    }
    QVERIFY(!source.isEmpty());
    const QStringList before = charFonts(source).split(QLatin1Char(' '));
    const QString pageFont = before.first().section(QLatin1Char('='), 1);
    QVERIFY(!pageFont.isEmpty());

    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(0);
    QVERIFY(typeAsPanel(doc.get(), para, 5, typed));
    const QString expected = QStringLiteral("Hello") + typed + QStringLiteral(" world");
    QCOMPARE(text(para), expected);
    QString standIn = QString::fromStdU32String(para->getSubstituteName(-1, -1));
    QVERIFY2(standIn.remove(QLatin1Char(' ')).startsWith(substitute), qPrintable(standIn));
    QCOMPARE(standIn.isEmpty(), substitute.isEmpty());

    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(row + QStringLiteral("-saved.pdf"));
    saveIncremental(doc.get(), saved);
    // It reads as the page did, with the typed text in (a page without a space glyph may read without the space).
    QCOMPARE(savedText(saved), savedText(source).insert(5, typed));
    // Each glyph's font as MuPDF draws the saved file: the page's font, or a subset of the stand-in for what it lacks.
    QStringList fonts;
    const QString glyphs = QString(expected).remove(QLatin1Char(' '));
    for (const QChar c : glyphs) {
        const bool lacking = !substitute.isEmpty() && QStringLiteral("Hello world").indexOf(c) < 0;
        fonts << QStringLiteral("%1=%2").arg(c, lacking ? QStringLiteral("*+") + substitute : pageFont);
    }
    QCOMPARE(charFonts(saved), fonts.join(QLatin1Char(' ')));
    // A font is added only for a stand-in.
    auto fontNames = [](const QString &file) {
        QSet<QString> names;
        const QStringList rows = runTool(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'));
        for (const QString &row : rows.mid(2))
            if (!row.trimmed().isEmpty())
                names.insert(row.section(QLatin1Char(' '), 0, 0));
        return names;
    };
    const QSet<QString> added = fontNames(saved) - fontNames(source);
    QVERIFY2(added.size() == (substitute.isEmpty() ? 0 : 1), qPrintable(QStringList(added.values()).join(QLatin1Char(','))));
}

void tst_Paragraph::typedTextKeepsType3Glyphs_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("standIn"); // whether a typed letter lacks a glyph procedure of the font
    QTest::addColumn<bool>("partialMap"); // a ToUnicode map leaves out the code of a glyph read by its name
    QTest::newRow("letters the font has") << "ab" << false << false;
    QTest::newRow("a letter it lacks") << "ac" << true << false;
    QTest::newRow("a glyph its ToUnicode map leaves out") << "ab" << false << true;
}

// Text typed into a run of a Type 3 font keeps the font's glyphs for the letters already there and for the typed
// ones it has; only a letter without a glyph procedure is written in a stand-in font. A glyph read by its encoding's
// name, as its ToUnicode map leaves its code out, keeps the font and the code too.
void tst_Paragraph::typedTextKeepsType3Glyphs()
{
    QFETCH(QString, typed);
    QFETCH(bool, standIn);
    QFETCH(bool, partialMap);
    const QString row = QStringLiteral("type3-") + typed + (partialMap ? QStringLiteral("-map") : QString());
    // With the map, a third glyph (code 99) is named angbracketleft and read as U+27E8 by that name alone.
    const QByteArray content = partialMap ? QByteArray("BT /T3 40 Tf 72 600 Td (ababc) Tj ET")
                                          : QByteArray("BT /T3 40 Tf 72 600 Td (abab) Tj ET");
    const QByteArray square("1000 0 0 0 800 800 d1 0 0 800 800 re f");
    const QByteArray triangle("1000 0 0 0 800 800 d1 0 0 m 800 0 l 400 800 l f");
    const QByteArray angle("500 0 0 0 400 800 d1 400 0 m 0 400 l 400 800 l 400 700 l 100 400 l 400 100 l f");
    const QByteArray map("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Part def "
                         "1 begincodespacerange <00> <FF> endcodespacerange "
                         "1 beginbfrange <61> <62> <0061> endbfrange endcmap "
                         "CMapName currentdict /CMap defineresource pop end end");
    auto stream = [](const QByteArray &data) {
        return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    const QByteArray font =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 800 800] /FontMatrix [0.001 0 0 0.001 0 0] /Resources << >> " +
        (partialMap ? QByteArray("/CharProcs << /sq 6 0 R /tri 7 0 R /angbracketleft 8 0 R >> "
                                 "/Encoding << /Differences [97 /sq /tri /angbracketleft] >> /ToUnicode 9 0 R "
                                 "/FirstChar 97 /LastChar 99 /Widths [1000 1000 500] >>")
                    : QByteArray("/CharProcs << /sq 6 0 R /tri 7 0 R >> /Encoding << /Differences [97 /sq /tri] >> "
                                 "/FirstChar 97 /LastChar 98 /Widths [1000 1000] >>"));
    const QString source = PdfFixtures::writeRaw(
        m_dir.path(), row + QStringLiteral(".pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /T3 5 0 R >> >> >>",
         stream(content), font, stream(square), stream(triangle), stream(angle), stream(map)},
        "/Root 1 0 R");
    QVERIFY(!source.isEmpty());
    const QString pageFont = charFonts(source).section(QLatin1Char(' '), 0, 0).section(QLatin1Char('='), 1);
    QVERIFY(!pageFont.isEmpty());

    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(0);
    QVERIFY(para);
    const QString before = text(para).remove(QLatin1Char(' '));
    QCOMPARE(before, partialMap ? QStringLiteral("abab") + QChar(0x27E8) : QStringLiteral("abab"));
    QVERIFY(typeAsPanel(doc.get(), para, 2, typed));
    QCOMPARE(para->getSubstituteName(-1, -1).empty(), !standIn);

    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(row + QStringLiteral("-saved.pdf"));
    saveIncremental(doc.get(), saved);
    qpdfClean(saved);
    // Each glyph as MuPDF draws the saved file: the Type 3 font's, but for a typed letter it has no procedure for.
    const QStringList glyphs = charFonts(saved).split(QLatin1Char(' '));
    QCOMPARE(glyphs.size(), before.size() + typed.size());
    for (const QString &glyph : glyphs) {
        const bool lacking = glyph.startsWith(QLatin1String("c="));
        QVERIFY2(lacking ? glyph.section(QLatin1Char('='), 1).startsWith(QLatin1String("*+"))
                         : glyph.section(QLatin1Char('='), 1) == pageFont,
                 qPrintable(glyphs.join(QLatin1Char(' '))));
    }
}

void tst_Paragraph::glyphsWithoutUnicodeKeptWhenTyping_data()
{
    QTest::addColumn<bool>("type3"); // else an embedded TrueType font as a Type0 font with Identity-H codes
    QTest::addColumn<bool>("bold");  // the glyphs before the caret made bold too
    QTest::newRow("Type 3 font with made-up glyph names") << true << false;
    QTest::newRow("Type0 font without ToUnicode") << false << false;
    QTest::newRow("Type 3 glyphs made bold") << true << true;
    QTest::newRow("Type0 glyphs made bold") << false << true;
}

// Glyphs that read back as no character (no ToUnicode map, glyph names that name no letter) are written again by
// their own codes in their own font when text is typed into their line; only the typed letters take another font.
// No other face could draw them in another style: made bold, they keep their own glyphs too.
void tst_Paragraph::glyphsWithoutUnicodeKeptWhenTyping()
{
    QFETCH(bool, type3);
    QFETCH(bool, bold);
    const QString row = (type3 ? QStringLiteral("nounicode-t3") : QStringLiteral("nounicode-cid")) +
                        (bold ? QStringLiteral("-bold") : QString());
    QString source;
    if (type3) {
        auto stream = [](const QByteArray &data) {
            return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
        };
        source = PdfFixtures::writeRaw(
            m_dir.path(), row + QStringLiteral(".pdf"),
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /T3 5 0 R >> >> >>",
             stream("BT /T3 24 Tf 72 600 Td <0102030102030201> Tj ET"),
             "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 800 800] /FontMatrix [0.001 0 0 0.001 0 0] "
             "/Resources << >> /CharProcs << /g1 6 0 R /g2 7 0 R /g3 8 0 R >> "
             "/Encoding << /Differences [1 /g1 /g2 /g3] >> /FirstChar 1 /LastChar 3 /Widths [900 900 900] >>",
             stream("900 0 0 0 800 800 d1 0 0 800 800 re f"), stream("900 0 0 0 800 800 d1 0 0 m 800 0 l 400 800 l f"),
             stream("900 0 0 0 800 800 d1 0 350 800 100 re f 350 0 100 800 re f")},
            "/Root 1 0 R");
    } else {
        source = PdfFixtures::writeWithFont(m_dir.path(), row + QStringLiteral(".pdf"),
                                            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                                            {QStringLiteral("Horizontal words")}, true, {}, true, false);
    }
    QVERIFY(!source.isEmpty());
    const QStringList before = traceGlyphs(source);
    QVERIFY2(before.size() > 4 && before.first().startsWith(QChar(0xFFFD)), qPrintable(before.join(QLatin1Char('|'))));

    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    const QImage original = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(0);
    QVERIFY(para);
    QVERIFY(typeAsPanel(doc.get(), para, 2, QStringLiteral("AB")));
    if (bold)
        QVERIFY(para->setBold(0, 2));
    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(row + QStringLiteral("-saved.pdf"));
    saveIncremental(doc.get(), saved);
    qpdfClean(saved);

    // The glyphs as they were, each in its font, with the typed letters after the second; the glyphs before the
    // caret where they were.
    QStringList after = traceGlyphs(saved);
    QStringList typed;
    for (int i = after.size() - 1; i >= 0; --i) {
        if (after.at(i).startsWith(QLatin1Char('A')) || after.at(i).startsWith(QLatin1Char('B')))
            typed.prepend(after.takeAt(i).section(QLatin1Char(' '), 0, 0));
    }
    QCOMPARE(typed, QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    auto withoutPlace = [](QStringList glyphs) {
        for (QString &glyph : glyphs)
            glyph = glyph.section(QLatin1Char(' '), 0, 2);
        return glyphs;
    };
    QCOMPARE(withoutPlace(after), withoutPlace(before));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(after.at(i).section(QLatin1Char(' '), 3).toDouble(), before.at(i).section(QLatin1Char(' '), 3).toDouble());
    // Drawn as before left of the caret.
    DocumentPtr reopened = openDocument(saved);
    const QImage written = render(reopened->pageAt(0), 1.0, false, nullptr, VYX_BITMAP_BGRX);
    const QRect untouched(0, 0, int(before.at(2).section(QLatin1Char(' '), 3).toDouble()), original.height());
    QCOMPARE(differingBy(original.copy(untouched), written.copy(untouched), 48), 0);
}

void tst_Paragraph::editKeepsOtherLines_data()
{
    QTest::addColumn<QString>("after");    // the text the edit goes after (its last occurrence)
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("editedLine");
    QTest::addColumn<QByteArray>("nextBlock"); // the text below the paragraph
    QTest::addColumn<bool>("wraps");           // whether the edited line's end moves into a line of its own
    QTest::newRow("a wider word in a justified line")
        << "anna noon" << "e" << 1 << QByteArray("/F1 10 Tf 72 660") << false;
    QTest::newRow("a long word at the end of the last line, the next block close below")
        << "one anna" << " nonnenanno neonanoneonone" << 2 << QByteArray("/F1 10 Tf 72 660") << false;
    QTest::newRow("a long word at the end of the last line, room below")
        << "one anna" << " nonnenanno neonanoneonone" << 2 << QByteArray("/F1 10 Tf 72 600") << true;
}

// An edit writes again only the line it touches: the other lines keep their glyphs where they were, a justified
// line still ends at the right edge, and no line moves down onto the next block.
void tst_Paragraph::editKeepsOtherLines()
{
    QFETCH(QString, after);
    QFETCH(QString, typed);
    QFETCH(int, editedLine);
    QFETCH(QByteArray, nextBlock);
    QFETCH(bool, wraps);
    // Letters of one width (556/1000 in Helvetica); the first two lines justified by word spacing.
    const QByteArray content = "BT /F1 10 Tf 12 TL 72 700 Td 3 Tw (noon anna one neon) Tj T* (anna noon neon one) Tj "
                               "0 Tw T* (one anna) Tj ET BT " + nextBlock + " Td (neon noon) Tj ET";
    const QString name = QStringLiteral("lines-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString source = PdfFixtures::writeContents(m_dir.path(), name + QStringLiteral(".pdf"), {content});
    QVERIFY(!source.isEmpty());
    const QList<TextLine> before = textLines(source);
    QCOMPARE(before.size(), 4);

    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(0);
    const QString was = text(para);
    QVERIFY2(was.contains(after), qPrintable(was));
    const int index = int(was.lastIndexOf(after) + after.size());
    QVERIFY(typeAsPanel(doc.get(), para, index, typed));
    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(name + QStringLiteral("-saved.pdf"));
    saveIncremental(doc.get(), saved);

    QList<TextLine> now = textLines(saved);
    QCOMPARE(now.size(), before.size() + (wraps ? 1 : 0));
    if (wraps) {
        // The wrapped end sits between the edited line and the next block; then the edited line is compared alone.
        const TextLine wrapped = now.takeAt(editedLine + 1);
        QVERIFY(wrapped.origins.first().y() > now[editedLine].origins.first().y());
        QVERIFY(wrapped.origins.first().y() < now[editedLine + 1].origins.first().y() - 8);
        now[editedLine].text += QLatin1Char(' ') + wrapped.text;
        now[editedLine].origins += wrapped.origins;
    }
    for (int l = 0; l < before.size(); ++l) {
        QVERIFY2(QSet<QString>(now[l].fonts.cbegin(), now[l].fonts.cend()) == QSet<QString>{QStringLiteral("Helvetica")},
                 qPrintable(now[l].fonts.join(QLatin1Char(','))));
        if (l != editedLine) {
            QCOMPARE(now[l].text, before[l].text);
            QVERIFY2(sameOrigins(now[l].origins, before[l].origins), qPrintable(now[l].text));
            continue;
        }
        QString expected = before[l].text;
        expected.insert(int(expected.lastIndexOf(after.section(QLatin1Char(' '), -1)) +
                            after.section(QLatin1Char(' '), -1).size()),
                        typed);
        QCOMPARE(now[l].text.simplified(), expected.simplified());
        // On its baseline, from where it started; a justified line still ends at the right edge.
        for (const QPointF &p : now[l].origins) {
            if (!wraps)
                QVERIFY2(qAbs(p.y() - before[l].origins.first().y()) < 0.02, qPrintable(now[l].text));
        }
        QVERIFY(qAbs(now[l].origins.first().x() - before[l].origins.first().x()) < 0.02);
        if (l < 2)
            QVERIFY2(qAbs(now[l].origins.last().x() - before[l].origins.last().x()) < 0.05,
                     qPrintable(QStringLiteral("%1 %2").arg(now[l].origins.last().x()).arg(before[l].origins.last().x())));
    }
}

void tst_Paragraph::flowsAfterEdit_data()
{
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<QString>("after");       // delete: the range starts after it (first occurrence; empty: at the
                                              // start); type: after the last one
    QTest::addColumn<QString>("until");       // delete: the range ends after this (first occurrence)
    QTest::addColumn<QString>("typed");       // typed instead of deleting
    QTest::addColumn<QStringList>("lines");   // the paragraph's lines afterwards
    QTest::addColumn<QList<double>>("ends"); // the origin of each line's last glyph: spread to the edge or not
    QTest::addColumn<int>("align");          // the paragraph's alignment as read: 0 left, 3 justified
    // Letters of one width (556/1000 in Helvetica), spaces half of it.
    QTest::newRow("a deletion in ragged text")
        << QByteArray("BT /F1 10 Tf 12 TL 72 700 Td (noon anna one neon) Tj T* (anna noon neon) Tj T* (anna one) Tj ET ")
        << "noon" << "anna one" << ""
        << QStringList{QStringLiteral("noon neon anna"), QStringLiteral("noon neon anna one")}
        << QList<double>{138.72, 158.18} << 0;
    QTest::newRow("a deletion in justified text")
        << QByteArray("BT /F1 10 Tf 12 TL 72 700 Td 3 Tw (noon anna one neon) Tj T* (anna noon neon one) Tj 0 Tw T* "
                      "(one anna) Tj ET ")
        << "noon" << "anna one" << ""
        << QStringList{QStringLiteral("noon neon anna noon"), QStringLiteral("neon one one anna")}
        << QList<double>{167.18, 152.62} << 3;
    // Of two lines the first gives the box its width: only its stretched spaces tell it was justified.
    QTest::newRow("typing into two ragged lines")
        << QByteArray("BT /F1 10 Tf 12 TL 72 700 Td (noon anna one neon) Tj T* (anna noon) Tj ET ")
        << "noon anna" << "" << "e"
        << QStringList{QStringLiteral("noon annae one"), QStringLiteral("neon anna noon")}
        << QList<double>{138.72, 138.72} << 0;
    QTest::newRow("typing into two justified lines")
        << QByteArray("BT /F1 10 Tf 12 TL 72 700 Td 3 Tw (noon anna one neon) Tj 0 Tw T* (anna noon) Tj ET ")
        << "noon anna" << "" << "ee"
        << QStringList{QStringLiteral("noon annaee one neon"), QStringLiteral("anna noon")}
        << QList<double>{167.18, 113.70} << 3;
    // Deletions over lines of running text: the lines after it fill up from the next ones, leaving no short or
    // empty line.
    const QByteArray four = "BT /F1 10 Tf 12 TL 72 700 Td (noon anna one neon) Tj T* (aeon none eon nona) Tj T* "
                            "(anno nonne neon) Tj T* (noon) Tj ET ";
    const QString first = QStringLiteral("noon anna one neon");
    QTest::newRow("a deletion from inside a line into the next")
        << four << "aeon"
        << "nonne"
        << "" << QStringList{first, QStringLiteral("aeon neon noon")} << QList<double>{158.18, 138.72} << 0;
    QTest::newRow("a deletion from a line's start into the next")
        << four << "neon "
        << "anno "
        << "" << QStringList{first, QStringLiteral("nonne neon noon")} << QList<double>{158.18, 144.28} << 0;
    QTest::newRow("a line's text deleted")
        << four << "neon "
        << "nona"
        << "" << QStringList{first, QStringLiteral("anno nonne neon"), QStringLiteral("noon")}
        << QList<double>{158.18, 144.28, 88.68} << 0;
    // The wide space after a full stop makes MuPDF start a line of its own on the same baseline: still one line
    // of running text.
    QTest::newRow("a deletion after a line read in two pieces")
        << QByteArray("BT /F1 10 Tf 12 TL 72 700 Td [(noon anna.) -900 (one neon)] TJ T* (anna noon neon one) Tj T* "
                      "(anna one) Tj ET ")
        << "neon "
        << "noon "
        << "" << QStringList{QStringLiteral("noon anna. one neon"), QStringLiteral("neon one anna one")}
        << QList<double>{167.18, 152.62} << 0;
    // Lines broken by hand (a short first line, a heading) keep their breaks; what is left of a line whose start
    // went starts at the left edge, not where it stood.
    const QByteArray byHand =
        "BT /F1 10 Tf 12 TL 72 700 Td (noon) Tj T* (anna noon neon one) Tj T* (one anna neon) Tj ET ";
    QTest::newRow("a line's start deleted in lines broken by hand")
        << byHand << "noon "
        << "neon "
        << "" << QStringList{QStringLiteral("noon"), QStringLiteral("one"), QStringLiteral("one anna neon")}
        << QList<double>{88.68, 83.12, 133.16} << 0;
    QTest::newRow("a deletion from a line's start into the next, lines broken by hand")
        << byHand << "noon "
        << "one anna "
        << "" << QStringList{QStringLiteral("noon"), QStringLiteral("neon")} << QList<double>{88.68, 88.68} << 0;
    // A heading farther above its text than the text's own leading: the text moves up onto the lines read there.
    QTest::newRow("a deletion from a line's start into the next, under a heading")
        << QByteArray("BT /F1 10 Tf 72 700 Td (noon) Tj 0 -14 Td (anna noon neon one) Tj 0 -12 Td (one anna neon) Tj "
                      "0 -12 Td (anna one) Tj ET ")
        << "noon "
        << "one anna "
        << "" << QStringList{QStringLiteral("noon"), QStringLiteral("neon"), QStringLiteral("anna one")}
        << QList<double>{88.68, 88.68, 108.14} << 0;
    // A first line read in two pieces too far apart to be one (a word set well after a full stop): the lines after
    // it move up one page line each, not onto the first line's second piece.
    QTest::newRow("a first line in two pieces deleted, lines broken by hand")
        << QByteArray("BT /F1 10 Tf 12 TL 72 700 Td [(noon anna.) -1500 (one)] TJ T* (aeon none) Tj T* "
                      "(anno nonne neon) Tj T* (noon) Tj ET ")
        << ""
        << "one "
        << "" << QStringList{QStringLiteral("aeon none"), QStringLiteral("anno nonne neon"), QStringLiteral("noon")}
        << QList<double>{113.70, 144.28, 88.68} << 0;
    // A centred title (its widest line reaches the right edge but is not justified) that wraps on.
    QTest::newRow("typing at the end of a centred title")
        << QByteArray("BT /F1 10 Tf 72 700 Td (noon anna one neon) Tj 22.24 -12 Td (anna noon) Tj ET ")
        << "anna noon" << "" << " one neon anna noon"
        << QStringList{QStringLiteral("noon anna one neon"), QStringLiteral("anna noon one"),
                       QStringLiteral("neon anna noon")}
        << QList<double>{158.18, 155.40, 138.72} << 0;
}

// Running text flows after an edit inside a line: a deletion takes up the words of the next line that now fit,
// and only the lines of a justified paragraph but its last are spread to the right edge; ragged lines stay so.
void tst_Paragraph::flowsAfterEdit()
{
    QFETCH(QByteArray, paragraph);
    QFETCH(QString, after);
    QFETCH(QString, until);
    QFETCH(QString, typed);
    QFETCH(QStringList, lines);
    QFETCH(QList<double>, ends);
    QFETCH(int, align);
    const QString name = QStringLiteral("flow-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString source = PdfFixtures::writeContents(m_dir.path(), name + QStringLiteral(".pdf"),
                                                      {paragraph + "BT /F1 10 Tf 72 600 Td (neon noon) Tj ET"});
    QVERIFY(!source.isEmpty());

    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(0);
    const QString was = text(para);
    // The panel shows what the lines show.
    QCOMPARE(para->getAlign(0), align);
    if (typed.isEmpty()) {
        const int first = int(was.indexOf(after) + after.size());
        const int last = int(was.indexOf(until, first) + until.size());
        QVERIFY2(first >= 0 && last > first, qPrintable(was));
        QVERIFY(para->deleteText(first, last, nullptr));
    } else {
        QVERIFY2(was.contains(after), qPrintable(was));
        QVERIFY(typeAsPanel(doc.get(), para, int(was.lastIndexOf(after) + after.size()), typed));
    }
    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(name + QStringLiteral("-saved.pdf"));
    saveIncremental(doc.get(), saved);

    const QList<TextLine> now = textLines(saved);
    QStringList texts;
    for (const TextLine &line : now)
        texts << line.text.simplified();
    QCOMPARE(texts, lines + QStringList{QStringLiteral("neon noon")});
    for (int l = 0; l < lines.size(); ++l)
        QVERIFY2(qAbs(now[l].origins.last().x() - ends[l]) < 0.1,
                 qPrintable(QStringLiteral("%1: %2").arg(texts[l]).arg(now[l].origins.last().x())));
    // Each line on the baseline of the line read there (the paragraph's lines come before the text below it), a
    // line added below one leading (12) under the one before: no line left empty between them.
    QList<double> read; // the baselines as read, pieces of one line once
    for (const TextLine &line : textLines(source)) {
        if (read.isEmpty() || line.origins.first().y() > read.last() + 0.5)
            read << line.origins.first().y();
    }
    for (int l = 1; l < lines.size(); ++l) {
        const double y = l + 1 < read.size() ? read[l] : now[l - 1].origins.first().y() + 12.0;
        QVERIFY2(qAbs(now[l].origins.first().y() - y) < 0.1, qPrintable(texts[l]));
    }
}

void tst_Paragraph::lineEditReadsBackWhole_data()
{
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QString>("typedFirst"); // the first line after typing at its start
    QTest::newRow("lines ending in their last word")
        << QByteArray("72 700 Td 3 Tw (noon anna one neon)") << "anna noon anna one";
    // As written before: a space after the last word, past the edge.
    QTest::newRow("a first line ending in a space")
        << QByteArray("72 700 Td 3 Tw (noon anna one neon )") << "anna noon anna one";
    QTest::newRow("an indented first line") << QByteArray("97 700 Td 4.51 Tw (noon anna one)") << "anna noon anna";
}

// A justified paragraph in one text object, another text after it: typing into its second line writes it again
// from there on, and the file reopened reads it as one justified paragraph still, into whose first line typed text
// flows on within the right edge.
void tst_Paragraph::lineEditReadsBackWhole()
{
    QFETCH(QByteArray, firstLine);
    QFETCH(QString, typedFirst);
    const QString name = QStringLiteral("whole-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    // Letters of one width (556/1000 in Helvetica); the first two lines justified by word spacing, ending at 172.74.
    const QString source = PdfFixtures::writeContents(
        m_dir.path(), name + QStringLiteral(".pdf"),
        {"BT /F1 10 Tf " + firstLine + " Tj 3 Tw 1 0 0 1 72 688 Tm (anna noon neon one) Tj 0 Tw 1 0 0 1 72 676 Tm "
                                       "(one anna) Tj ET BT /F1 10 Tf 72 600 Td (neon noon) Tj ET"});
    QVERIFY(!source.isEmpty());
    const QString saved = m_dir.filePath(name + QStringLiteral("-saved.pdf"));
    const auto right = [](IParagraph *para) {
        PDSDK_FloatBox box;
        para->getBox(&box);
        return std::max({box.points[0].x, box.points[1].x, box.points[2].x, box.points[3].x});
    };
    float edge = 0.0f;
    QString expected;
    {
        DocumentPtr doc = openDocument(source);
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        QCOMPARE(layout->count(), 2);
        IParagraph *para = layout->paragraph(0);
        QCOMPARE(para->getAlign(0), 3);
        edge = right(para);
        QVERIFY2(qAbs(edge - 172.74f) < 0.1f, qPrintable(QString::number(edge)));
        const QString was = text(para);
        const int at = int(was.indexOf(QLatin1String("anna noon")) + 5);
        QVERIFY2(at > 5, qPrintable(was));
        expected = QString(was).insert(at, QLatin1String("noon ")).simplified();
        QVERIFY(typeAsPanel(doc.get(), para, at, QStringLiteral("noon ")));
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), saved);
    }
    DocumentPtr doc = openDocument(saved);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    QCOMPARE(layout->count(), 2);
    IParagraph *para = layout->paragraph(0);
    QCOMPARE(text(para).simplified(), expected);
    QCOMPARE(para->getAlign(0), 3);
    QVERIFY(typeAsPanel(doc.get(), para, 0, QStringLiteral("anna ")));
    QVERIFY2(right(para) < edge + 0.5f, qPrintable(QStringLiteral("%1 %2").arg(right(para)).arg(edge)));
    QVERIFY(page->generateContent());
    const QString again = m_dir.filePath(name + QStringLiteral("-again.pdf"));
    saveIncremental(doc.get(), again);
    const QList<TextLine> lines = textLines(again);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first().text.simplified(), typedFirst);
    // Spread to the right edge: its last glyph, one letter wide, ends there.
    QVERIFY2(qAbs(lines.first().origins.last().x() + 5.56 - edge) < 0.1,
             qPrintable(QString::number(lines.first().origins.last().x())));
    // And reads as justified again.
    DocumentPtr reopened = openDocument(again);
    page = reopened->pageAt(0);
    layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->paragraph(0)->getAlign(0), 3);
}

void tst_Paragraph::partEditReadsBackWhole_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("after"); // the text the edit goes after (its last occurrence)
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("editedLine");
    // Letters of one width (556/1000 in Helvetica); the first two lines justified by word spacing.
    const QByteArray paragraph =
        "/F1 10 Tf 12 TL 72 700 Td 3 Tw (noon anna one neon) Tj T* (anna noon neon one) Tj 0 Tw T* (one anna) Tj ";
    const QByteArray shared = "BT " + paragraph + "0 -40 Td (neon noon) Tj ET";
    const QByteArray own = "BT " + paragraph + "ET BT /F1 10 Tf 72 636 Td (neon noon) Tj ET";
    QTest::newRow("a middle line, one text object with the text below") << shared << "anna noon" << "e" << 1;
    QTest::newRow("the last line, one text object with the text below") << shared << "one anna" << " eon" << 2;
    QTest::newRow("a middle line, a text object of its own") << own << "anna noon" << "e" << 1;
    QTest::newRow("the last line, a text object of its own") << own << "one anna" << " eon" << 2;
}

// A paragraph whose edit leaves some of its lines as they were reads back as one paragraph from the saved file,
// its lines where they were, also when its text shares one text object with other text or the kept lines are
// below the edited one.
void tst_Paragraph::partEditReadsBackWhole()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, after);
    QFETCH(QString, typed);
    QFETCH(int, editedLine);
    QString saved;
    QString expected;
    QList<TextLine> before;
    {
        RowPage row;
        QVERIFY(openRowPage(m_dir.path(), QStringLiteral("part"), content, &row));
        QCOMPARE(row.layout->count(), 2);
        before = textLines(m_dir.filePath(row.name + QStringLiteral(".pdf")));
        QCOMPARE(before.size(), 4);
        IParagraph *para = row.layout->paragraph(0);
        const QString was = text(para);
        QVERIFY2(was.contains(after), qPrintable(was));
        QVERIFY(typeAsPanel(row.doc.get(), para, int(was.lastIndexOf(after) + after.size()), typed));
        expected = normalised(text(para));
        QVERIFY(row.page->generateContent());
        saved = m_dir.filePath(row.name + QStringLiteral("-saved.pdf"));
        saveIncremental(row.doc.get(), saved);
    }
    const QList<TextLine> now = textLines(saved);
    QCOMPARE(now.size(), before.size());
    for (int l = 0; l < before.size(); ++l) {
        if (l == editedLine)
            continue;
        QCOMPARE(now[l].text, before[l].text);
        QVERIFY2(sameOrigins(now[l].origins, before[l].origins), qPrintable(now[l].text));
    }
    DocumentPtr doc = openDocument(saved);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    QCOMPARE(layout->count(), 2);
    IParagraph *para = paragraphWhere(layout, [](const QString &t) { return t.startsWith(QLatin1String("noon")); });
    QVERIFY(para);
    QCOMPARE(normalised(text(para)), expected);
}

void tst_Paragraph::editedLinesAsWritten_data()
{
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<QString>("from");  // delete: from this text (first occurrence); type: after its last one
    QTest::addColumn<QString>("until"); // delete: up to this text, the next line's start
    QTest::addColumn<QString>("typed"); // typed instead of deleting
    QTest::addColumn<QString>("kept");  // a line above the edit that stays as it was; empty for none
    QTest::addColumn<double>("goesOn"); // where the lines after the first start; 0: not checked
    // A bullet and its text are two pieces on one baseline, the text's lines hang under the text.
    const QByteArray list =
        "BT /F1 10 Tf 72 700 Td (\225) Tj 10 0 Td (noon anna one neon) Tj 0 -12 Td (aeon none eon) Tj "
        "-10 -14 Td (\225) Tj 10 0 Td (anna noon neon one) Tj 0 -12 Td (noon one.) Tj ET ";
    // A label hanging left of its item's running text.
    const QByteArray item =
        "BT /F1 10 Tf 72 700 Td (m) Tj 10 0 Td (noon anna one neon) Tj 0 -12 Td (aeon none eon nona) "
        "Tj 0 -12 Td (anno nonne neon) Tj 0 -12 Td (noon) Tj ET ";
    const QByteArray running = "BT /F1 10 Tf 12 TL 72 700 Td (noon anna one neon) Tj T* (aeon none eon nona) Tj T* "
                               "(anno nonne neon) Tj T* (noon) Tj ET ";
    // The second line's spaces are squeezed: at their own widths its last word would not fit.
    const QByteArray squeezed = "BT /F1 10 Tf 12 TL 72 700 Td (noon anna one neon one) Tj T* -1.5 Tw (aeon none eon "
                                "nonne eon) Tj 0 Tw T* (anno nonne neon anna) Tj T* (anna noon one neon eon) Tj T* "
                                "(noon) Tj ET ";
    QTest::newRow("a bulleted list's first line") << list << QStringLiteral("\u2022") << "aeon"
                                                  << ""
                                                  << "" << 0.0;
    QTest::newRow("a paragraph's first lines") << running << "noon"
                                               << "anno"
                                               << ""
                                               << "" << 0.0;
    QTest::newRow("a line under a squeezed one") << squeezed << "anno"
                                                 << "anna noon"
                                                 << ""
                                                 << "aeon none eon nonne eon" << 0.0;
    QTest::newRow("typing into a hanging indent's first line") << item << "neon"
                                                               << ""
                                                               << " anna"
                                                               << "" << 82.0;
    QTest::newRow("a deletion over a hanging indent's lines") << item << "anna"
                                                              << "anno"
                                                              << ""
                                                              << "" << 82.0;
}

// What an edit leaves of a paragraph is what the page shows: the lines that lost their text lose their glyphs,
// lines above the edit keep their words, and lines laid out again keep the left edge of the lines they follow.
void tst_Paragraph::editedLinesAsWritten()
{
    QFETCH(QByteArray, paragraph);
    QFETCH(QString, from);
    QFETCH(QString, until);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(double, goesOn);
    RowPage row;
    QVERIFY(openRowPage(m_dir.path(), QStringLiteral("written"), paragraph, &row));
    QCOMPARE(row.layout->count(), 1);
    IParagraph *para = row.layout->paragraph(0);
    const QString was = text(para);
    if (typed.isEmpty()) {
        const int first = int(was.indexOf(from));
        const int last = int(was.indexOf(until, first + 1));
        QVERIFY2(first >= 0 && last > first, qPrintable(was));
        QVERIFY(para->deleteText(first, last, nullptr));
    } else {
        QVERIFY(typeAsPanel(row.doc.get(), para, int(was.lastIndexOf(from) + from.size()), typed));
    }
    QVERIFY(row.page->generateContent());
    const QString saved = m_dir.filePath(row.name + QStringLiteral("-saved.pdf"));
    saveIncremental(row.doc.get(), saved);
    QCOMPARE(savedText(saved), normalised(text(para)));
    const QList<TextLine> lines = textLines(saved);
    QVERIFY(!lines.isEmpty());
    if (!kept.isEmpty())
        QCOMPARE(lines[1].text.simplified(), kept);
    for (int l = 1; goesOn > 0.0 && l < lines.size(); ++l)
        QVERIFY2(qAbs(lines[l].origins.first().x() - goesOn) < 0.1, qPrintable(lines[l].text));
}

void tst_Paragraph::reflowKeepsKerning_data()
{
    QTest::addColumn<QByteArray>("kerned"); // the last line's operators, with the word
    QTest::addColumn<QString>("word");      // as read, spaces included
    QTest::addColumn<int>("pair");          // a pair of the word's glyphs as read: pair and pair + 1
    QTest::addColumn<double>("offset");     // their origins' distance across
    QTest::newRow("kerned between letters of one size") << QByteArray("[(one no) 250 (ne)] TJ") << "none" << 1 << 3.06;
    // A logo's small raised letter, tucked under the one before by more than half its own em.
    QTest::newRow("a smaller raised letter tucked under the one before")
        << QByteArray("(one n) Tj /F1 7 Tf 2 Ts [600 (o)] TJ /F1 10 Tf 0 Ts (ne) Tj") << "none" << 0 << 1.36;
    // A bold made of copies of a letter printed over each other, the middle one raised.
    QTest::newRow("copies of a letter over each other")
        << QByteArray("(one n) Tj [(o) 526] TJ 0.3 Ts [(o) 526] TJ 0 Ts (one) Tj") << "nooone" << 1 << 0.3;
    // A subscript set close after its letter: read with a space narrower than any word space.
    QTest::newRow("a subscript close after its letter")
        << QByteArray("(one no) Tj /F1 7 Tf -2 Ts [-229 (n)] TJ /F1 10 Tf 0 Ts (e) Tj") << "no ne" << 1 << 7.16;
}

// Running text that flows on after an edit keeps the places of the glyphs of a word it did not touch, relative to
// the word's first: a kerned pair, a logo's letters tucked under each other, copies of a letter over each other and
// a subscript close after its letter are not spread to the letters' widths or the line's word spacing.
void tst_Paragraph::reflowKeepsKerning()
{
    QFETCH(QByteArray, kerned);
    QFETCH(QString, word);
    QFETCH(int, pair);
    QFETCH(double, offset);
    // Letters of one width (556/1000 in Helvetica).
    const QByteArray content = "BT /F1 10 Tf 12 TL 72 700 Td 3 Tw (noon anna one neon) Tj T* (anna noon neon one) Tj "
                               "0 Tw T* " +
                               kerned + " ET BT /F1 10 Tf 72 600 Td (neon noon) Tj ET";
    const QString name =
        QStringLiteral("kerned-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString source = PdfFixtures::writeContents(m_dir.path(), name + QStringLiteral(".pdf"), {content});
    QVERIFY(!source.isEmpty());
    // The word's glyph origins from its first one's; empty when no line holds the word.
    auto places = [&word](const QList<TextLine> &lines) {
        QList<QPointF> out;
        for (const TextLine &line : lines) {
            const int at = int(line.text.indexOf(word));
            if (at < 0)
                continue;
            // Origins are of glyphs: spaces have none.
            const int glyph = at - int(line.text.left(at).count(QLatin1Char(' ')));
            const int count = int(word.size() - word.count(QLatin1Char(' ')));
            for (int g = 0; g < count; ++g)
                out << line.origins.at(glyph + g) - line.origins.at(glyph);
            break;
        }
        return out;
    };
    const QList<QPointF> before = places(textLines(source));
    QVERIFY2(before.size() > pair + 1 && qAbs(before[pair + 1].x() - before[pair].x() - offset) < 0.05,
             qPrintable(word));

    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(0);
    const QString was = text(para);
    QVERIFY(typeAsPanel(doc.get(), para, int(was.indexOf(QStringLiteral("noon")) + 4), QStringLiteral(" nonnenanno")));
    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(name + QStringLiteral("-saved.pdf"));
    saveIncremental(doc.get(), saved);
    qpdfClean(saved);
    const QList<TextLine> now = textLines(saved);
    QStringList texts;
    for (const TextLine &line : now)
        texts << line.text;
    // The edit moved the word: it was laid out again.
    QVERIFY2(now.size() > 4, qPrintable(texts.join(QLatin1Char('|'))));
    const QList<QPointF> after = places(now);
    QVERIFY2(after.size() == before.size(), qPrintable(texts.join(QLatin1Char('|'))));
    for (int g = 0; g < before.size(); ++g) {
        QVERIFY2(qAbs(after[g].x() - before[g].x()) < 0.05 && qAbs(after[g].y() - before[g].y()) < 0.05,
                 qPrintable(QStringLiteral("glyph %1: %2,%3 -> %4,%5 in %6")
                                .arg(g)
                                .arg(before[g].x())
                                .arg(before[g].y())
                                .arg(after[g].x())
                                .arg(after[g].y())
                                .arg(texts.join(QLatin1Char('|')))));
    }
}

// A space the next letter follows at once (kerned back to next to nothing inside a word) breaks no word: read, and
// laid out again after an edit, the word stays whole, its letters where they were.
void tst_Paragraph::kernedAwaySpaceJoinsWord()
{
    const QByteArray content = "BT /F1 10 Tf 12 TL 72 700 Td 3 Tw (noon anna one neon) Tj T* (anna noon neon one) Tj "
                               "0 Tw T* [(one no ) 270 (ne)] TJ ET";
    const QString source = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("kernedspace.pdf"), {content});
    QVERIFY(!source.isEmpty());
    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(0);
    const QString was = text(para);
    QVERIFY2(was.endsWith(QStringLiteral("one none")), qPrintable(was));
    QVERIFY(typeAsPanel(doc.get(), para, int(was.indexOf(QStringLiteral("noon")) + 4), QStringLiteral(" nonnenanno")));
    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(QStringLiteral("kernedspace-saved.pdf"));
    saveIncremental(doc.get(), saved);
    QStringList texts;
    for (const TextLine &line : textLines(saved)) {
        texts << line.text;
        const int at = int(line.text.lastIndexOf(QStringLiteral("none")));
        if (at < 0)
            continue;
        const int glyph = at - int(line.text.left(at).count(QLatin1Char(' ')));
        // o and n: the o's advance (5.56) and the space's (2.78) less the 2.7 kerned away.
        QVERIFY2(qAbs(line.origins.at(glyph + 2).x() - line.origins.at(glyph + 1).x() - 5.64) < 0.05,
                 qPrintable(line.text));
        return;
    }
    QFAIL(qPrintable(texts.join(QLatin1Char('|'))));
}

void tst_Paragraph::grownLineKeepsOffText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<double>("besideFrom"); // the text beside is every glyph from this x on
    QTest::addColumn<QString>("after");     // the edit goes after its first occurrence, in the paragraph at x 72
    QTest::addColumn<QString>("typed");
    // "right": grows right; "tight": closes up; "wrap": one more line; "refused": nothing changes (typed text with
    // no room beside or below, a line feed that would push the lines onto the block below)
    QTest::addColumn<QString>("outcome");
    // Letters of one width (556/1000 in Helvetica); the paragraph's first line ends early, as code does.
    const QByteArray code = "BT /F1 10 Tf 12 TL 72 700 Td (neon) Tj T* (anna noon one) Tj ET BT /F1 10 Tf 12 TL ";
    const QByteArray beside = code + "147 700 Td (one) Tj T* (noon) Tj ET ";
    const QByteArray below = "BT /F1 10 Tf 72 670 Td (one noon) Tj ET";
    QTest::newRow("a block beside, room below: the line wraps within its box")
        << beside << 146.0 << "neon" << " nonne anna neon" << "wrap";
    QTest::newRow("a block beside, a little short: the words close up")
        << beside << 146.0 << "anna noon" << "ee" << "tight";
    QTest::newRow("the block beside on other lines: the line grows right")
        << QByteArray(code + "147 740 Td (one) Tj T* (noon) Tj ET") << 146.0 << "neon" << " nonne anna neon" << "right";
    QTest::newRow("a block beside and one close below: refused")
        << QByteArray(beside + below) << 146.0 << "neon" << " nonne anna neon" << "refused";
    QTest::newRow("a line feed would push the lines onto the block below: refused")
        << QByteArray(beside + below) << 146.0 << "anna noon"
        << "\n"
        << "refused";
    // A listing's line number and its code are one paragraph of two lines side by side.
    QTest::newRow("a line number grown into its code line: refused")
        << QByteArray("BT /F1 6 Tf 72 700 Td (15) Tj ET BT /F1 10 Tf 90 700 Td (anna noon) Tj ET") << 89.0 << "15"
        << "1234567" << "refused";
    // A rule drawn right of the line (a table's cell border) stops it as text does, 1 pt short: the block beside
    // lies on other lines, and the line would reach 183.
    QTest::newRow("a rule beside, room below: the line wraps within its box")
        << QByteArray(code + "147 740 Td (one) Tj T* (noon) Tj ET 0.5 w 150 680 m 150 712 l S") << 146.0 << "neon"
        << " nonne anna neon"
        << "wrap";
    // A row of cells is one paragraph of lines side by side; "ee ee" would end at 147, past the border at 135.
    const QByteArray cells = "BT /F1 10 Tf 72 700 Td (anna noon) Tj ET BT /F1 10 Tf 150 700 Td (one noon) Tj ET ";
    QTest::newRow("a cell's line grown over the rule to the next cell: refused")
        << QByteArray(cells + "0.5 w 135 690 m 135 712 l S") << 146.0 << "noon"
        << "ee ee"
        << "refused";
    QTest::newRow("a cell's line grown over a filled bar to the next cell: refused")
        << QByteArray(cells + "134.75 690 0.5 22 re f") << 146.0 << "noon"
        << "ee ee"
        << "refused";
}

// A line grown past its box (lines broken by hand, as code) grows right only into free space: short of it the words
// close up, then it wraps within its box into free space below; when neither is there the edit is refused: nothing
// changes, no undo step, and the file saves as without it. The text beside stays as it was.
void tst_Paragraph::grownLineKeepsOffText()
{
    QFETCH(QByteArray, content);
    QFETCH(double, besideFrom);
    QFETCH(QString, after);
    QFETCH(QString, typed);
    QFETCH(QString, outcome);
    const QString name =
        QStringLiteral("beside-%1").arg(QString::fromLatin1(QTest::currentDataTag()).left(24)).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString source = PdfFixtures::writeContents(m_dir.path(), name + QStringLiteral(".pdf"), {content});
    QVERIFY(!source.isEmpty());
    // Glyph origins, MuPDF's space (y down), and the box the glyphs beside fill.
    auto glyphsOf = [](const QList<TextLine> &lines) {
        QList<QPair<QChar, QPointF>> out;
        for (const TextLine &line : lines) {
            const QString letters = QString(line.text).remove(QLatin1Char(' '));
            for (int i = 0; i < letters.size() && i < line.origins.size(); ++i)
                out.append({letters.at(i), line.origins.at(i)});
        }
        return out;
    };
    const QList<QPair<QChar, QPointF>> before = glyphsOf(textLines(source));
    QList<QPair<QChar, QPointF>> besideGlyphs;
    QRectF besideBox;
    for (const auto &g : before) {
        if (g.second.x() < besideFrom)
            continue;
        besideGlyphs.append(g);
        besideBox |= QRectF(g.second.x(), g.second.y() - 7.2, 5.56, 9.4);
    }
    QVERIFY(besideGlyphs.size() >= 7);

    // The file as saved without the edit, for the refused ones.
    const QString untouched = m_dir.filePath(name + QStringLiteral("-untouched.pdf"));
    saveUnchanged(source, untouched);
    QVERIFY(QFile::exists(untouched));

    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    // The blocks beside and below start with "one".
    IParagraph *para = paragraphWhere(
        layout, [&](const QString &t) { return t.contains(after) && !t.startsWith(QLatin1String("one")); });
    QVERIFY(para);
    const QString was = text(para);
    const int index = int(was.indexOf(after) + after.size());
    const bool refused = outcome == QLatin1String("refused");
    IParaUndoItem *undo = VYX_CreateParaUndoItem(1);
    QCOMPARE(typeAsPanel(doc.get(), para, index, typed, undo), !refused);
    QCOMPARE(para->refusedForSpace(), refused);
    // A line with no room is told apart from lines pushed onto the text below.
    QCOMPARE(para->refusedOnLine(), refused && typed != QLatin1String("\n"));
    QVERIFY(!para->overlapsText());
    QCOMPARE(undo->isEmpty(), refused);
    undo->release();
    QCOMPARE(para->isModified(), !refused);
    if (refused)
        QCOMPARE(text(para), was);
    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(name + QStringLiteral("-saved.pdf"));
    saveIncremental(doc.get(), saved);
    qpdfClean(saved);
    if (refused) {
        QVERIFY2(sameBytes(saved, untouched), "a refused edit wrote something");
        return;
    }

    const QList<QPair<QChar, QPointF>> now = glyphsOf(textLines(saved));
    QList<QPair<QChar, QPointF>> others = now;
    // The block beside keeps its text and places.
    for (const auto &g : besideGlyphs) {
        auto found = std::find_if(others.begin(), others.end(), [&](const QPair<QChar, QPointF> &o) {
            return o.first == g.first && qAbs(o.second.x() - g.second.x()) < 0.02 && qAbs(o.second.y() - g.second.y()) < 0.02;
        });
        QVERIFY2(found != others.end(), qPrintable(QString(g.first)));
        others.erase(found);
    }
    QCOMPARE(others.size(), before.size() - besideGlyphs.size() + int(QString(typed).remove(QLatin1Char(' ')).size()));
    // No other glyph reaches into its box; a wrapped line adds a baseline.
    auto baselines = [&](const QList<QPair<QChar, QPointF>> &glyphs) {
        QSet<int> ys;
        for (const auto &g : glyphs) {
            if (g.second.x() < besideFrom)
                ys.insert(qRound(g.second.y()));
        }
        return ys.size();
    };
    int inside = 0;
    float rightmost = 0.0f;
    for (const auto &g : others) {
        if (besideBox.intersects(QRectF(g.second.x(), g.second.y() - 7.2, 5.56, 9.4)))
            ++inside;
        rightmost = qMax(rightmost, float(g.second.x()));
    }
    QCOMPARE(inside, 0);
    QCOMPARE(baselines(others), baselines(before) + (outcome == QLatin1String("wrap") ? 1 : 0));
    if (outcome == QLatin1String("right"))
        QVERIFY2(rightmost > 147.0f, qPrintable(QString::number(rightmost)));
}

void tst_Paragraph::typedLineKeepsOffBelow_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<double>("floor"); // page y the edited paragraph must stay above
    // A one-line paragraph "short line" at y 700 (letters of one width, 556/1000 of 10 pt); what lies below it.
    const QByteArray line = "BT /F1 10 Tf 72 700 Td (short line) Tj ET\n";
    const QByteArray closing = "BT /F1 10 Tf 72 600 Td (and a closing paragraph far below) Tj ET\n";
    QTest::newRow("an image below") << QByteArray(line + "q 150 0 0 40 72 650 cm /Im1 Do Q\n" + closing) << 690.0;
    QTest::newRow("an image below in a clip of its own")
        << QByteArray(line + "q 72 650 150 40 re W* n q 150 0 0 40 72 650 cm /Im1 Do Q Q\n" + closing) << 690.0;
    // A contents row: its words at both ends, the gap under the short line.
    QTest::newRow("a row with a gap under it")
        << QByteArray("BT /F1 10 Tf 250 700 Td (short line) Tj ET\n"
                      "BT /F1 10 Tf 72 670 Td (1 Introduction) Tj 420 0 Td (2) Tj ET\n" +
                      closing)
        << 678.0;
}

// Typing at the end of a one-line paragraph never runs its lines into what lies below it, an image or a row of
// text with a gap under the paragraph: the line grows right into free space, and what does not fit is refused.
void tst_Paragraph::typedLineKeepsOffBelow()
{
    QFETCH(QByteArray, content);
    QFETCH(double, floor);
    RowPage row;
    QVERIFY(openRowPage(m_dir.path(), QStringLiteral("below"), content, &row));
    const QString &name = row.name;
    DocumentPtr &doc = row.doc;
    IPage *page = row.page;
    IParaLayout *layout = row.layout;
    IParagraph *para = paragraphWhere(layout, [](const QString &t) { return t == QLatin1String("short line"); });
    QVERIFY(para);
    const QString typed = QStringLiteral(" QZ 2024 more words, and more words to make it long");
    int index = 10;
    QString kept = QStringLiteral("short line");
    for (const QChar c : typed) {
        if (typeAsPanel(doc.get(), para, index, QString(c))) {
            ++index;
            kept += c;
        } else {
            QVERIFY(para->refusedForSpace());
        }
        PDSDK_FloatBox box;
        QVERIFY(para->getBox(&box));
        float bottom = INFINITY;
        for (const PDSDK_FloatPoint &p : box.points)
            bottom = std::min(bottom, p.y);
        QVERIFY2(bottom >= floor, qPrintable(QStringLiteral("%1 at '%2'").arg(bottom).arg(c)));
    }
    QVERIFY(kept.size() >= 18);
    QCOMPARE(text(para), kept);
    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(name + QStringLiteral("-saved.pdf"));
    saveIncremental(doc.get(), saved);
    qpdfClean(saved);
    QVERIFY(normalised(runTool(QStringLiteral("pdftotext"), {saved, QStringLiteral("-")})).contains(QLatin1String("short line QZ 2024")));
}

void tst_Paragraph::enterUnderHeadingKeepsOffBelow_data()
{
    QTest::addColumn<double>("body"); // baseline of the 12 pt body text under the 20 pt heading at 700
    QTest::addColumn<bool>("room");   // whether a heading line fits between them
    QTest::addColumn<bool>("marked"); // the body is a list item: a dash, and its words a little to the right
    QTest::addColumn<QString>("typing");
    QTest::addColumn<QString>("kept"); // what of it is on the new line afterwards
    QTest::newRow("room under the heading") << 640.0 << true << false << QStringLiteral("Two") << QStringLiteral("Two");
    QTest::newRow("body text close under the heading")
        << 676.0 << false << false << QStringLiteral("Two") << QString();
    // A space and a narrow letter fit between the dash and the words; the letters after them would not.
    QTest::newRow("list item close under the heading")
        << 676.0 << false << true << QStringLiteral(" item") << QStringLiteral(" i");
}

// Enter at the end of a heading opens an empty line at the heading's pitch; what is typed on it then must not be
// set over the paragraph below: it is refused as other text running into text is, and kept where there is room.
void tst_Paragraph::enterUnderHeadingKeepsOffBelow()
{
    QFETCH(double, body);
    QFETCH(bool, room);
    QFETCH(bool, marked);
    QFETCH(QString, typing);
    QFETCH(QString, kept);
    const QByteArray content = "BT /F1 20 Tf 72 700 Td (A level two heading) Tj ET\n" +
                               (marked ? "BT /F1 12 Tf 72 " + QByteArray::number(body) + " Td (-) Tj ET\n" : QByteArray()) +
                               "BT /F1 12 Tf 14 TL " + (marked ? "86 " : "72 ") + QByteArray::number(body) +
                               " Td (Body text under the heading, with words) Tj T* (enough for two lines) Tj ET\n";
    RowPage row;
    QVERIFY(openRowPage(m_dir.path(), QStringLiteral("enterheading"), content, &row));
    IParagraph *para = paragraphWhere(row.layout, [](const QString &t) { return t == QLatin1String("A level two heading"); });
    QVERIFY(para);
    int caret = para->moveCaret(0, 3);
    for (const QChar c : QStringLiteral(" extra")) {
        QVERIFY(typeAsPanel(row.doc.get(), para, caret, QString(c)));
        caret = para->getCaret();
    }
    const QString headed = QStringLiteral("A level two heading extra");
    const bool entered = para->insertText(caret, -1, 0, "\n", 0, 0.0f, 0, 0);
    QVERIFY(entered || (!room && para->refusedForSpace()));
    caret = para->getCaret();
    QString typed;
    for (const QChar c : typing) {
        if (entered && typeAsPanel(row.doc.get(), para, caret, QString(c))) {
            typed += c;
            caret = para->getCaret();
        } else {
            QVERIFY(!room && (!entered || para->refusedForSpace()));
        }
    }
    QCOMPARE(typed, kept);
    QCOMPARE(text(para), headed + (entered ? QStringLiteral("\n") + typed : QString()));
    QVERIFY(row.page->generateContent());
    const QString saved = m_dir.filePath(row.name + QStringLiteral("-saved.pdf"));
    saveIncremental(row.doc.get(), saved);
    qpdfClean(saved);
    // Written: the body where it was, and a heading line, if any, wholly above its first line.
    const QList<TextLine> lines = textLines(saved);
    const auto find = [&](const QString &start) {
        // The body's line may be read with its dash and what was kept of the new line.
        return std::find_if(lines.begin(), lines.end(), [&](const TextLine &l) { return l.text.contains(start); });
    };
    const auto bodyLine = find(QStringLiteral("Body text"));
    QVERIFY(bodyLine != lines.end() && !bodyLine->origins.isEmpty());
    QVERIFY(qAbs(bodyLine->origins.first().y() - (792.0 - body)) < 0.5);
    const auto two = find(QStringLiteral("Two"));
    QCOMPARE(two != lines.end(), room);
    if (room) {
        // Its 20 pt letters reach 0.2 of the size below their baseline; the body's reach 0.8 of 12 above theirs.
        QVERIFY2(two->origins.first().y() + 4.0 < bodyLine->origins.first().y() - 9.6,
                 qPrintable(QString::number(two->origins.first().y())));
    }
}

void tst_Paragraph::enterAtLineEndOpensLine_data()
{
    QTest::addColumn<QStringList>("page"); // the page's lines, one under the other ("" a blank line)
    QTest::addColumn<QString>("lineEnd");  // the text the caret stands after when Enter goes in
    QTest::addColumn<QByteArray>("below"); // what lies under the block
    QTest::addColumn<bool>("room");        // whether the block may grow down by a line
    const QByteArray far = "BT /F1 10 Tf 72 500 Td (A closing line far below) Tj ET\n";
    const QStringList office = {
        QStringLiteral("Quarterly report for testing"), QStringLiteral("This is the first paragraph of the block"),
        QStringLiteral("Second paragraph: the lazy dog."), QStringLiteral("Third paragraph with more words.")};
    // A text file's paragraphs as an office program sets them: each line as the file breaks it, the first the
    // wider, a blank line between them.
    const QStringList textFile = {
        QStringLiteral("First paragraph line one of the text file for testing edit in place here."),
        QStringLiteral("Second line of it."), QString(),
        QStringLiteral("Another paragraph after a blank line with some words."),
        QStringLiteral("And its second line.")};
    QTest::newRow("end of the first line") << office << QStringLiteral("for testing") << far << true;
    QTest::newRow("end of a middle line") << office << QStringLiteral("lazy dog.") << far << true;
    // An image just under the last line: one line more would reach into it.
    QTest::newRow("an image close under the block")
        << office << QStringLiteral("lazy dog.") << QByteArray("q 150 0 0 40 72 618 cm /Im1 Do Q\n") << false;
    QTest::newRow("end of a text file's first line") << textFile << QStringLiteral("in place here.") << far << true;
    // Inside a line the feed breaks it in two; the file's own break after it stays.
    QTest::newRow("middle of a text file's first line") << textFile << QStringLiteral("for testing") << far << true;
}

// Enter at the end of a line of a block whose lines were set one by one (as office programs write them) opens an
// empty line under it, the lines below move down a step, and what is typed next goes on the new line; with no room
// below for the grown block the Enter is refused for space, nothing changed. Undo takes the new line back. Enter
// inside such a line breaks it there and leaves the other lines as they were broken.
void tst_Paragraph::enterAtLineEndOpensLine()
{
    QFETCH(QStringList, page);
    QFETCH(QString, lineEnd);
    QFETCH(QByteArray, below);
    QFETCH(bool, room);
    const QStringList block = page.mid(0, page.contains(QString()) ? page.indexOf(QString()) : page.size());
    QByteArray content;
    for (int i = 0; i < page.size(); ++i) {
        if (!page[i].isEmpty())
            content +=
                "BT /F1 10 Tf 72 " + QByteArray::number(700.0 - 11.7 * i) + " Td (" + page[i].toLatin1() + ") Tj ET\n";
    }
    RowPage row;
    QVERIFY(openRowPage(m_dir.path(), QStringLiteral("enterlineend"), content + below, &row));
    IParagraph *para = paragraphWhere(row.layout, [&block](const QString &t) { return t.startsWith(block[0]); });
    QVERIFY(para);
    // Each laid-out line's text (trimmed) and top, one under the other.
    const auto laidOut = [para](QList<float> *tops) {
        QStringList lines;
        float lastTop = INFINITY;
        for (int i = 0; i < para->charCount(); ++i) {
            PDSDK_FloatPoint top, bottom;
            para->getCaretPoints(i, &top, &bottom);
            if (qAbs(top.y - lastTop) > 0.5f) {
                lines.append(QString());
                tops->append(top.y);
                lastTop = top.y;
            }
            const QString c = text(para, i, i + 1);
            if (c != QLatin1String("\n"))
                lines.last() += c;
        }
        for (QString &line : lines)
            line = line.trimmed();
        return lines;
    };
    QList<float> readTops;
    QCOMPARE(laidOut(&readTops), block);
    int at = 0;
    while (at < block.size() && !block[at].contains(lineEnd))
        ++at;
    QVERIFY(at < block.size());
    const int split = int(block[at].indexOf(lineEnd) + lineEnd.size());
    const int caret = text(para).indexOf(lineEnd) + int(lineEnd.size());
    // Where End puts the caret on that line.
    if (split == block[at].size())
        QCOMPARE(para->moveCaret(text(para).indexOf(lineEnd), 3), caret);
    const QString before = describe(row.layout, para);

    IParaUndoItem *item = VYX_CreateParaUndoItem(1);
    const bool entered = para->insertText(caret, -1, 0, "\n", 0, 0.0f, 0, 0, item);
    QCOMPARE(entered, room);
    if (!room) {
        QVERIFY(para->refusedForSpace());
        QVERIFY(item->isEmpty());
        QCOMPARE(describe(row.layout, para), before);
        item->release();
        return;
    }
    QStringList expected = block;
    expected[at] = block[at].left(split).trimmed();
    expected.insert(at + 1, block[at].mid(split).trimmed());
    QList<float> tops;
    QCOMPARE(laidOut(&tops), expected);
    // The lines above keep their place; the new one and those below go down by the block's leading.
    for (int l = 0; l < tops.size(); ++l) {
        const float want = l <= at ? readTops[l] : readTops[l - 1] - 11.7f;
        QVERIFY2(qAbs(tops[l] - want) < 0.1f,
                 qPrintable(QStringLiteral("line %1 at %2, not %3").arg(l).arg(tops[l]).arg(want)));
    }
    const int afterCaret = para->getCaret();
    const QString afterEnter = describe(row.layout, para);
    QVERIFY(item->undo(row.layout));
    QCOMPARE(describe(row.layout, para), before);
    QVERIFY(item->redo(row.layout));
    QCOMPARE(describe(row.layout, para), afterEnter);
    item->release();

    int index = afterCaret;
    for (const QChar c : QStringLiteral("NEWLINE2")) {
        QVERIFY(typeAsPanel(row.doc.get(), para, index, QString(c)));
        index = para->getCaret();
    }
    expected[at + 1] = (QStringLiteral("NEWLINE2") + block[at].mid(split)).trimmed();
    tops.clear();
    QCOMPARE(laidOut(&tops), expected);
    for (int i = int(block.size()); i < page.size(); ++i) {
        if (!page[i].isEmpty())
            expected.append(page[i]);
    }
    QVERIFY(row.page->generateContent());
    const QString saved = m_dir.filePath(row.name + QStringLiteral("-saved.pdf"));
    saveIncremental(row.doc.get(), saved);
    qpdfClean(saved);
    QStringList read;
    for (const TextLine &line : textLines(saved)) {
        if (!line.text.startsWith(QLatin1String("A closing")))
            read.append(line.text.trimmed());
    }
    QCOMPARE(read, expected);
}

void tst_Paragraph::grownLineKeepsMargins_data()
{
    QTest::addColumn<QByteArray>("content");
    // The page is 612 wide: the limit is where its justified lines end, else 612 less the left margin of its text.
    QTest::addColumn<double>("limit");
    // Lines broken by hand (code) near the right edge with nothing beside them, letters 5.56 wide.
    const QByteArray code = "BT /F1 10 Tf 12 TL 420 700 Td (neon) Tj T* (anna noon one) Tj ET ";
    QTest::newRow("left margin 72") << QByteArray(code + "BT /F1 10 Tf 72 400 Td (one noon) Tj ET") << 540.0;
    QTest::newRow("left margin 36") << QByteArray(code + "BT /F1 10 Tf 36 400 Td (one noon) Tj ET") << 576.0;
    QTest::newRow("text left of the page keeps it inside the page")
        << QByteArray(code + "BT /F1 10 Tf -20 400 Td (one noon) Tj ET") << 612.0;
    // A justified column from 72 to 480, its right margin wider than its left one.
    const QByteArray words = "(noon anna one neon noon anna one neon noon anna one neon noon anna one) Tj ";
    const QByteArray column = "BT /F1 10 Tf 12 TL 72 400 Td 4.12286 Tw " + words + "T* " + words + "T* " + words +
                              "0 Tw T* (one anna) Tj ET ";
    const QByteArray shortCode = "BT /F1 10 Tf 12 TL 400 700 Td (neon) Tj T* (anna noon) Tj ET ";
    QTest::newRow("a justified column short of the left margin's width")
        << QByteArray(shortCode + column) << 480.0;
    QTest::newRow("text past the column's edge: the left margin's width")
        << QByteArray(shortCode + column + "BT /F1 10 Tf 500 300 Td (one) Tj ET") << 540.0;
}

// A line grown right with nothing beside it stops at the page's text area (where its justified lines end, else the
// page width less the left margin of its text), never past the page: the letters typed after that are wrapped or
// refused, none is lost off the page.
void tst_Paragraph::grownLineKeepsMargins()
{
    QFETCH(QByteArray, content);
    QFETCH(double, limit);
    RowPage row;
    QVERIFY(openRowPage(m_dir.path(), QStringLiteral("margin"), content, &row));
    const QString &name = row.name;
    DocumentPtr &doc = row.doc;
    IPage *page = row.page;
    IParaLayout *layout = row.layout;
    IParagraph *para =
        paragraphWhere(layout, [](const QString &t) { return t.startsWith(QLatin1String("neon")); });
    QVERIFY(para);
    // Typed one letter at a time after "neon", as a user does, until well past the page's edge.
    int index = 4, accepted = 0, refused = 0;
    for (int i = 0; i < 50; ++i) {
        if (typeAsPanel(doc.get(), para, index, QStringLiteral("n"))) {
            ++index;
            ++accepted;
        } else {
            QVERIFY(para->refusedForSpace() && para->refusedOnLine());
            ++refused;
        }
    }
    QVERIFY(!para->overlapsText());
    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(name + QStringLiteral("-saved.pdf"));
    saveIncremental(doc.get(), saved);
    qpdfClean(saved);

    DocumentPtr reopened = openDocument(saved);
    IPageText *pageText = reopened->pageAt(0)->getPageText();
    QVERIFY(pageText && pageText->parse());
    const QString all = QString::fromUtf8(pageText->getText(0, pageText->countChars() - 1));
    // The content's operators have no n.
    QCOMPARE(int(all.count(QLatin1Char('n'))), int(content.count('n')) + accepted);
    // Spaces draw nothing (the one a line ends with may stand past it).
    float rightmost = -INFINITY;
    for (int i = 0; i < pageText->countChars(); ++i) {
        PDSDK_FloatRect r;
        if (QString::fromUtf8(pageText->getText(i, i)).trimmed().isEmpty() || pageText->countRects(i, i) != 1)
            continue;
        QVERIFY(pageText->getRect(0, &r));
        rightmost = std::max({rightmost, r.x1, r.x2});
    }
    pageText->release();
    // The line grew right up to the limit, and no further.
    QVERIFY2(rightmost <= limit + 0.5f, qPrintable(QString::number(rightmost)));
    QVERIFY2(rightmost > limit - 12.0f, qPrintable(QString::number(rightmost)));
    QCOMPARE(accepted + refused, 50);
}

void tst_Paragraph::typedLineGrowsRightFirst_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<double>("left"); // where the one-line paragraph "short line" starts
    // Helvetica 10 pt (a letter about 5.56 wide); a paragraph far below gives the page a left margin of 72, so
    // lines end by 540.
    const QByteArray closing = "BT /F1 10 Tf 72 500 Td (and a closing paragraph far below) Tj ET\n";
    QTest::newRow("at the left margin") << QByteArray("BT /F1 10 Tf 72 700 Td (short line) Tj ET\n" + closing) << 72.0;
    QTest::newRow("set in, as a centred line")
        << QByteArray("BT /F1 10 Tf 200 700 Td (short line) Tj ET\n" + closing) << 200.0;
}

// Typing at the end of a one-line paragraph with free room to its right grows the line right, as in any editor, up
// to the page's text area; only then does it wrap, at that width, into the free space below.
void tst_Paragraph::typedLineGrowsRightFirst()
{
    QFETCH(QByteArray, content);
    QFETCH(double, left);
    const double limit = 540.0;
    RowPage row;
    QVERIFY(openRowPage(m_dir.path(), QStringLiteral("growsright"), content, &row));
    const QString &name = row.name;
    DocumentPtr &doc = row.doc;
    IPage *page = row.page;
    IParaLayout *layout = row.layout;
    IParagraph *para = paragraphWhere(layout, [](const QString &t) { return t == QLatin1String("short line"); });
    QVERIFY(para);
    // Wider than the room to the right at either place, short of two lines at the narrower.
    QString typed;
    while (typed.size() < 110)
        typed += QStringLiteral(" more words that go on");
    int index = 10;
    for (const QChar c : typed) {
        QVERIFY2(typeAsPanel(doc.get(), para, index, QString(c)), qPrintable(QStringLiteral("at %1").arg(index)));
        ++index;
    }
    QCOMPARE(text(para), QStringLiteral("short line") + typed);
    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(name + QStringLiteral("-saved.pdf"));
    saveIncremental(doc.get(), saved);
    qpdfClean(saved);
    // Two lines: the first filled up to the text area's edge, the rest below it from where the paragraph starts.
    QList<TextLine> lines;
    for (const TextLine &line : textLines(saved)) {
        if (!line.text.startsWith(QLatin1String("and a closing")))
            lines.append(line);
    }
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].text.startsWith(QLatin1String("short line more")));
    const double right = lines[0].origins.last().x() + 5.56;
    QVERIFY2(right <= limit + 0.5 && right > limit - 30.0, qPrintable(QString::number(right)));
    QVERIFY2(qAbs(lines[1].origins.first().x() - left) < 0.5, qPrintable(QString::number(lines[1].origins.first().x())));
    QVERIFY(lines[1].origins.first().y() > lines[0].origins.first().y());
}

void tst_Paragraph::listLabelKeepsItsGap_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("room"); // free room below the item for a second line
    // A one-line item "<label>, a gap of most of an em, Third bullet" at 72 700 (Helvetica 10 pt); a paragraph far
    // below gives the page a left margin of 72, so lines end by 540.
    const QByteArray closing = "BT /F1 10 Tf 72 500 Td (and a closing paragraph far below) Tj ET\n";
    const QByteArray heading = "BT /F1 14 Tf 72 682 Td (Heading close below) Tj ET\n";
    QTest::newRow("a bullet, room below")
        << QByteArray("BT /F1 10 Tf 72 700 Td (\225) Tj 12 0 Td (Third bullet) Tj ET\n" + closing) << true;
    // MuPDF reads a label farther off than an em as a line of its own beside the text.
    QTest::newRow("a bullet well apart, room below")
        << QByteArray("BT /F1 10 Tf 72 700 Td (\225) Tj 16 0 Td (Third bullet) Tj ET\n" + closing) << true;
    QTest::newRow("a number, room below")
        << QByteArray("BT /F1 10 Tf 72 700 Td (1.) Tj 16 0 Td (Third bullet) Tj ET\n" + closing) << true;
    QTest::newRow("a letter in parentheses, room below")
        << QByteArray("BT /F1 10 Tf 72 700 Td (\\(a\\)) Tj 18 0 Td (Third bullet) Tj ET\n" + closing) << true;
    QTest::newRow("a bullet, a heading close below")
        << QByteArray("BT /F1 10 Tf 72 700 Td (\225) Tj 12 0 Td (Third bullet) Tj ET\n" + heading + closing)
        << false;
}

// Typing at the end of a list item of one line keeps the gap between its label and its text: the line fills up
// to the page's text area, then wraps under the item's text where there is room below, or the typing is refused.
// Once the typed text is deleted again the item saves as it was read.
void tst_Paragraph::listLabelKeepsItsGap()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, room);
    RowPage row;
    QVERIFY(openRowPage(m_dir.path(), QStringLiteral("label"), content, &row));
    IParagraph *para =
        paragraphWhere(row.layout, [](const QString &t) { return t.endsWith(QLatin1String("Third bullet")); });
    QVERIFY(para);
    const QString was = text(para);
    const int textStart = int(was.indexOf(QLatin1String("Third")));
    QVERIFY2(textStart >= 2, qPrintable(was));
    auto caretAt = [&](int i) {
        PDSDK_FloatPoint top, bottom;
        return para->getCaretPoints(i, &top, &bottom) ? QPointF(top.x, top.y) : QPointF(-1.0, -1.0);
    };
    const double indent = caretAt(textStart).x();
    QVERIFY(indent > 80.0);
    QString typed;
    while (typed.size() < 110)
        typed += QStringLiteral(" item plus added words");
    int index = int(was.size()), accepted = 0;
    for (const QChar c : typed) {
        if (typeAsPanel(row.doc.get(), para, index, QString(c))) {
            ++index;
            ++accepted;
        } else {
            QVERIFY(para->refusedForSpace() && para->refusedOnLine());
        }
        QVERIFY2(qAbs(caretAt(textStart).x() - indent) < 0.01,
                 qPrintable(QStringLiteral("after %1 letters").arg(accepted)));
    }
    QCOMPARE(accepted == typed.size(), room);
    // Where there was room the item goes on, on a second line, under its text.
    int second = textStart;
    while (second < index && caretAt(second).y() > caretAt(textStart).y() - 1.0)
        ++second;
    QCOMPARE(second < index, room);
    if (room)
        QVERIFY2(qAbs(caretAt(second).x() - indent) < 0.01, qPrintable(QString::number(caretAt(second).x())));
    // The typed text deleted again: the item's text where it was read.
    for (; accepted > 0; --accepted)
        QVERIFY(para->backspace(index--, nullptr));
    QCOMPARE(text(para), was);
    QCOMPARE(caretAt(textStart).x(), indent);
    QVERIFY(row.page->generateContent());
    const QString back = m_dir.filePath(row.name + QStringLiteral("-back.pdf"));
    saveIncremental(row.doc.get(), back);
    qpdfClean(back);
    // MuPDF may read the label and the text as one line or as two.
    auto origins = [](const QString &file) {
        QList<QPointF> out;
        for (const TextLine &line : textLines(file))
            out += line.origins;
        std::sort(out.begin(), out.end(), [](const QPointF &a, const QPointF &b) {
            return qAbs(a.y() - b.y()) > 0.5 ? a.y() < b.y() : a.x() < b.x();
        });
        return out;
    };
    QVERIFY(sameOrigins(origins(back), origins(m_dir.filePath(row.name + QStringLiteral(".pdf")))));
}

void tst_Paragraph::retitledHeadingKeepsItsGap_data()
{
    QTest::addColumn<int>("kern");      // the TJ kern between the number and the title, thousandths of an em
    QTest::addColumn<bool>("gapGone");  // the break between the two runs deleted too
    QTest::addColumn<QString>("typed"); // typed where the title was
    // 14 pt: a kern of more than an em parts the number and its title into two pieces of one line.
    QTest::newRow("pieces apart, a shorter title") << 1200 << false << QStringLiteral("Arrays");
    QTest::newRow("pieces apart, a longer title") << 1200 << false << QStringLiteral("Arrays and their matrices");
    QTest::newRow("pieces apart, gap deleted, retyped") << 1200 << true << QStringLiteral(" Arrays and matrices");
    QTest::newRow("one piece, a shorter title") << 800 << false << QStringLiteral("Arrays");
}

// A numbered heading whose number and title are parted by a positioning kern: deleting the whole title and typing
// another keeps the number-to-title gap, the new title starting where the old one did, and nothing is refused while
// the line has room. Deleting the gap too and typing a space lets the line grow past where the old title stood.
void tst_Paragraph::retitledHeadingKeepsItsGap()
{
    QFETCH(int, kern);
    QFETCH(bool, gapGone);
    QFETCH(QString, typed);
    const QByteArray content = "BT /F1 14 Tf 72 700 Td [(4.1) -" + QByteArray::number(kern) +
                               " (Matrices)] TJ ET\n"
                               "BT /F1 10 Tf 72 660 Td (Running text well below the heading, ending here.) Tj ET\n";
    RowPage row;
    QVERIFY(openRowPage(m_dir.path(), QStringLiteral("retitle"), content, &row));
    IParagraph *para = paragraphWhere(row.layout, [](const QString &t) { return t.startsWith(QLatin1String("4.1")); });
    QVERIFY(para);
    const QString was = text(para);
    QVERIFY2(was.endsWith(QLatin1String("Matrices")) && was.size() == 12, qPrintable(was));
    // The heading's glyph origins, number and title: MuPDF reads them as one line or as two.
    auto headingOrigins = [](const QString &file) {
        QList<QPointF> out;
        for (const TextLine &line : textLines(file)) {
            if (!line.text.startsWith(QLatin1String("Running")))
                out += line.origins;
        }
        return out;
    };
    const QList<QPointF> readOrigins = headingOrigins(m_dir.filePath(row.name + QStringLiteral(".pdf")));
    QCOMPARE(readOrigins.size(), 11);
    const double titleX = readOrigins.at(3).x();
    auto caretX = [&](int i) {
        PDSDK_FloatPoint top, bottom;
        return para->getCaretPoints(i, &top, &bottom) ? double(top.x) : -1.0;
    };
    int index = int(was.size());
    for (int k = 0; k < 8 + (gapGone ? 1 : 0); ++k)
        QVERIFY(para->backspace(index--, nullptr));
    QCOMPARE(text(para), gapGone ? QStringLiteral("4.1") : QStringLiteral("4.1 "));
    // The caret stands where the next letter goes: where the title started, or right after the number.
    if (!gapGone)
        QVERIFY2(qAbs(caretX(index) - titleX) < 0.05, qPrintable(QString::number(caretX(index))));
    for (const QChar c : typed) {
        QVERIFY2(typeAsPanel(row.doc.get(), para, index, QString(c)),
                 qPrintable(QStringLiteral("refused after %1 (%2)").arg(text(para)).arg(para->refusedOnLine())));
        ++index;
    }
    const QString now = (gapGone ? QStringLiteral("4.1") : QStringLiteral("4.1 ")) + typed;
    QCOMPARE(text(para), now);
    if (!gapGone)
        QVERIFY2(qAbs(caretX(4) - titleX) < 0.05, qPrintable(QString::number(caretX(4))));
    QVERIFY(row.page->generateContent());
    const QString saved = m_dir.filePath(row.name + QStringLiteral("-saved.pdf"));
    saveIncremental(row.doc.get(), saved);
    qpdfClean(saved);
    QCOMPARE(savedText(saved).left(now.size()), now);
    // Read back: the number where it was, the title's first letter where the old title's was (or after a space).
    const QList<QPointF> origins = headingOrigins(saved);
    QCOMPARE(origins.size(), 3 + int(typed.size() - typed.count(QLatin1Char(' '))));
    for (int g = 0; g < 3; ++g)
        QVERIFY(qAbs(origins.at(g).x() - readOrigins.at(g).x()) < 0.05);
    if (gapGone)
        QVERIFY2(origins.at(3).x() < titleX - 5.0, qPrintable(QString::number(origins.at(3).x())));
    else
        QVERIFY2(qAbs(origins.at(3).x() - titleX) < 0.05, qPrintable(QString::number(origins.at(3).x())));
}

void tst_Paragraph::headingReadApart_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("paragraphs"); // the page's paragraphs as read, white space made single
    QTest::addColumn<QString>("gone");           // deleted from the paragraph holding it; what is left keeps its place
    // Helvetica 12 pt text at a pitch of 16 from 700 down; MuPDF reads an 18 pt line within a point or two of it as
    // a line of the same block.
    const QByteArray body = "BT /F1 12 Tf 16 TL 72 700 Td (The end of the second part, with words enough to fill) Tj "
                            "T* (a line or two of running text at twelve points, and) Tj T* (two) Tj ET\n";
    const QString bodyText = QStringLiteral("The end of the second part, with words enough to fill a line or two of "
                                            "running text at twelve points, and two");
    const QByteArray closing = "BT /F1 12 Tf 72 560 Td (A closing paragraph far below) Tj ET\n";
    const QString closingText = QStringLiteral("A closing paragraph far below");
    QTest::newRow("a heading just below the text")
        << QByteArray(body + "BT /F1 18 Tf 72 644 Td (Section Three: Closing) Tj ET\n" + closing)
        << QStringList{bodyText, QStringLiteral("Section Three: Closing"), closingText} << " two";
    QTest::newRow("a heading just above the text")
        << QByteArray("BT /F1 18 Tf 72 716 Td (Section Two: Figures) Tj ET\n" + body + closing)
        << QStringList{QStringLiteral("Section Two: Figures"), bodyText, closingText} << "";
    QTest::newRow("a bigger word in a line")
        << QByteArray("BT /F1 12 Tf 16 TL 72 700 Td (The end of the second part, with words enough to fill) Tj T* "
                      "(a line or two of ) Tj /F1 18 Tf (running) Tj /F1 12 Tf ( text at twelve points, and) Tj "
                      "T* (two more words) Tj ET\n" +
                      closing)
        << QStringList{QStringLiteral("The end of the second part, with words enough to fill a line or two of "
                                      "running text at twelve points, and two more words"),
                       closingText}
        << "";
    // Capitals at the text's size, the other letters at 0.8 of it: most glyphs of the line are 1.25 times smaller.
    QTest::newRow("a first line in small capitals")
        << QByteArray("BT /F1 12 Tf 16 TL 72 700 Td (T) Tj /F1 9.6 Tf (HE FIRST LINE IN SMALL CAPITALS, AS) Tj "
                      "/F1 12 Tf ( B) Tj /F1 9.6 Tf (OOKS SET IT) Tj /F1 12 Tf T* "
                      "(and the running text of the paragraph after it at) Tj T* (twelve points) Tj ET\n" +
                      closing)
        << QStringList{QStringLiteral("THE FIRST LINE IN SMALL CAPITALS, AS BOOKS SET IT and the running text of "
                                      "the paragraph after it at twelve points"),
                       closingText}
        << "";
    // Full lines end at about 336, a first-line indent of 18 and no gap between the paragraphs, as TeX sets them.
    QTest::newRow("indented paragraphs without a gap")
        << QByteArray("BT /F1 12 Tf 0.429 Tw 1 0 0 1 72 700 Tm (The first paragraph on the page runs on over two) Tj "
                      "0 Tw 1 0 0 1 72 686 Tm (lines of running text and then it ends.) Tj "
                      "1.644 Tw 1 0 0 1 90 672 Tm (The second paragraph starts on an indented) Tj "
                      "0 Tw 1 0 0 1 72 658 Tm (and goes on at the left edge as running text does) Tj "
                      "0 Tw 1 0 0 1 72 644 Tm (as well.) Tj "
                      "1.986 Tw 1 0 0 1 90 630 Tm (A third one starts indented in the same way) Tj "
                      "0 Tw 1 0 0 1 72 616 Tm (and ends the page.) Tj ET\n")
        << QStringList{QStringLiteral("The first paragraph on the page runs on over two lines of running text and "
                                      "then it ends."),
                       QStringLiteral("The second paragraph starts on an indented and goes on at the left edge as "
                                      "running text does as well."),
                       QStringLiteral("A third one starts indented in the same way and ends the page.")}
        << " as well.";
    // The second item's label row ends short and its last row is indented: it hangs from the label.
    QTest::newRow("a list item hanging from its label")
        << QByteArray("BT /F1 12 Tf 1 0 0 1 72 700 Tm (1.) Tj 1 0 0 1 90 700 Tm "
                      "(The first item of the list runs on over its) Tj "
                      "1 0 0 1 90 686 Tm (label row and a second row at the indent.) Tj "
                      "1 0 0 1 72 672 Tm (2.) Tj 1 0 0 1 90 672 Tm (A short label row) Tj "
                      "1 0 0 1 90 658 Tm (and its last row, indented.) Tj ET\n")
        << QStringList{QStringLiteral("1. The first item of the list runs on over its label row and a second row at "
                                      "the indent. 2. A short label row and its last row, indented.")}
        << "";
    QTest::newRow("a centred title")
        << QByteArray("BT /F1 12 Tf 1 0 0 1 195.6 700 Tm (A Title Set in the Middle of the Page Over) Tj "
                      "1 0 0 1 233 686 Tm (Three Rows, Each of Them) Tj 1 0 0 1 269.3 672 Tm (Shorter Again) Tj ET\n")
        << QStringList{QStringLiteral("A Title Set in the Middle of the Page Over Three Rows, Each of Them Shorter "
                                      "Again")}
        << "";
}

// A line whose text is clearly larger or smaller than the lines next to it (a heading close to its text) or an
// indented first line after a last line starts a paragraph of its own, and an edit of the text leaves it where it
// is; a bigger word, a line of small capitals, a list item or a centred title stays one paragraph.
void tst_Paragraph::headingReadApart()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, paragraphs);
    QFETCH(QString, gone);
    RowPage row;
    QVERIFY(openRowPage(m_dir.path(), QStringLiteral("heading"), content, &row));
    QStringList read;
    for (int i = 0; i < row.layout->count(); ++i)
        read << normalised(text(row.layout->paragraph(i)));
    QCOMPARE(read, paragraphs);
    if (gone.isEmpty())
        return;
    IParagraph *para = paragraphWhere(row.layout, [&](const QString &t) { return t.contains(gone); });
    QVERIFY(para);
    const int first = int(text(para).lastIndexOf(gone));
    QVERIFY(para->deleteText(first, first + int(gone.size())));
    QVERIFY(row.page->generateContent());
    const QString saved = m_dir.filePath(row.name + QStringLiteral("-saved.pdf"));
    saveIncremental(row.doc.get(), saved);
    qpdfClean(saved);
    const QList<TextLine> before = textLines(m_dir.filePath(row.name + QStringLiteral(".pdf")));
    const QList<TextLine> after = textLines(saved);
    QCOMPARE(after.size(), before.size() - 1);
    for (const TextLine &line : before) {
        if (line.text.trimmed() == gone.trimmed())
            continue;
        const auto now = std::find_if(after.begin(), after.end(),
                                      [&](const TextLine &l) { return l.text.trimmed() == line.text.trimmed(); });
        QVERIFY2(now != after.end(), qPrintable(line.text));
        QVERIFY2(sameOrigins(now->origins, line.origins), qPrintable(line.text));
    }
}

void tst_Paragraph::typedTextStaysInItsColumn_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("room"); // free room below the edited paragraph for the typed words
    QTest::addColumn<int>("added"); // lines the left column gains
    // A heading across the page over two justified columns, 72 to 282 and 300 to 510 (letters 5.56 wide, spaces
    // 2.78 stretched to 4.58); each column's paragraph has three full lines and a last one 63 short of them.
    const QByteArray words = "(noon anna one neon noon anna one neon) Tj ";
    auto column = [&](const char *x) {
        return "BT /F1 10 Tf 12 TL " + QByteArray(x) + " 700 Td 1.80286 Tw " + words + "T* " + words + "T* " + words +
               "0 Tw T* (noon anna one neon noon anna) Tj ET\n";
    };
    const QByteArray page = "BT /F1 10 Tf 72 730 Td (noon anna one neon noon anna one neon noon anna one neon noon "
                            "anna one neon noon) Tj ET\n" +
                            column("72") + column("300");
    QTest::newRow("room below: the paragraph wraps in its column") << page << true << 1;
    QTest::newRow("a paragraph close below: the typing is refused")
        << QByteArray(page + "BT /F1 10 Tf 72 648 Td (neon anna noon) Tj ET\n") << false << 0;
    // Two paragraphs of a justified column that read as one, the short last line of the first between full ones:
    // not running text, so each line too long wraps onto a line of its own.
    auto twoParagraphs = [&](const char *x) {
        return "BT /F1 10 Tf 12 TL " + QByteArray(x) + " 700 Td 1.80286 Tw " + words + "T* " + words + "T* " + words +
               "0 Tw T* (noon anna one neon noon anna) Tj 1.80286 Tw T* " + words + "T* " + words +
               "0 Tw T* (anna one neon) Tj ET\n";
    };
    QTest::newRow("justified paragraphs read as one")
        << QByteArray(page.left(page.indexOf('\n') + 1) + twoParagraphs("72") + twoParagraphs("300")) << true << 3;
    // Ragged columns of two paragraphs read as one: each line broke as its next word would not fit, but for the
    // first paragraph's last; the widest ends at 270.9.
    auto ragged = [](const char *x) {
        return "BT /F1 10 Tf 12 TL " + QByteArray(x) +
               " 700 Td (noon anna one neon noon anna one neon) Tj T* (anna one neon noon anna one noon) Tj T* "
               "(neonnoonanna one neon noon anna) Tj T* (annaneonnoon one anna) Tj T* "
               "(noon anna one neon noon anna one neon) Tj T* (anna one) Tj ET\n";
    };
    QTest::newRow("ragged paragraphs read as one")
        << QByteArray(page.left(page.indexOf('\n') + 1) + ragged("72") + ragged("300")) << true << 6;
}

// Text typed into a full paragraph of the left one of two columns, justified or ragged, stays in its column: its
// lines never reach into the gutter or the column beside, they wrap within the column where there is room below,
// and else what does not fit is refused. The column beside keeps its text and places.
void tst_Paragraph::typedTextStaysInItsColumn()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, room);
    QFETCH(int, added);
    RowPage row;
    QVERIFY(openRowPage(m_dir.path(), QStringLiteral("column"), content, &row));
    IParagraph *para = nullptr;
    for (int i = 0; i < row.layout->count() && !para; ++i) {
        PDSDK_FloatBox box;
        IParagraph *p = row.layout->paragraph(i);
        if (p->getBox(&box) && qAbs(box.points[0].x - 72.0f) < 0.5f && box.points[2].y > 700.0f &&
            box.points[2].y < 720.0f)
            para = p;
    }
    QVERIFY(para);
    const QString typed = QStringLiteral("one noon anna neon one noon ");
    int index = 0, accepted = 0;
    for (const QChar c : typed) {
        if (typeAsPanel(row.doc.get(), para, index, QString(c))) {
            ++index;
            ++accepted;
        } else {
            QVERIFY(para->refusedForSpace());
        }
        PDSDK_FloatBox box;
        QVERIFY(para->getBox(&box));
        QVERIFY2(box.points[2].x <= 282.5f,
                 qPrintable(QStringLiteral("%1 after %2 letters").arg(box.points[2].x).arg(accepted)));
    }
    QCOMPARE(accepted == typed.size(), room);
    QVERIFY(!para->overlapsText());
    QVERIFY(row.page->generateContent());
    const QString saved = m_dir.filePath(row.name + QStringLiteral("-saved.pdf"));
    saveIncremental(row.doc.get(), saved);
    qpdfClean(saved);
    const QString source = m_dir.filePath(row.name + QStringLiteral(".pdf"));
    // Glyph origins left of the gutter end by the column's edge; those right of it are the column beside, as read
    // (MuPDF's space: y down, the heading above 80).
    auto rightColumn = [](const QList<TextLine> &lines) {
        QList<QPointF> out;
        for (const TextLine &line : lines) {
            for (const QPointF &o : line.origins) {
                if (o.x() > 291.0 && o.y() > 80.0)
                    out.append(o);
            }
        }
        return out;
    };
    // The left column's baselines.
    auto leftBaselines = [](const QList<TextLine> &lines) {
        QSet<int> out;
        for (const TextLine &line : lines) {
            for (const QPointF &o : line.origins) {
                if (o.x() < 291.0 && o.y() > 80.0)
                    out.insert(qRound(o.y()));
            }
        }
        return out;
    };
    const QList<TextLine> now = textLines(saved);
    for (const TextLine &line : now) {
        for (const QPointF &o : line.origins) {
            if (o.x() < 291.0 && o.y() > 80.0)
                QVERIFY2(o.x() + 5.56 <= 282.5, qPrintable(line.text));
        }
    }
    QVERIFY(sameOrigins(rightColumn(now), rightColumn(textLines(source))));
    QCOMPARE(leftBaselines(now).size(), leftBaselines(textLines(source)).size() + added);
}

void tst_Paragraph::resetKeepsLinesAbove_data()
{
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<int>("below");              // the baseline of the text below the paragraph
    QTest::addColumn<QString>("command");        // enter, delete, align, resize
    QTest::addColumn<QString>("after");          // enter: the caret after its first occurrence; delete: the range start
    QTest::addColumn<QString>("until");          // delete: the range ends after this, searched from the start
    QTest::addColumn<double>("value");           // align: the alignment; resize: the right edge's move
    QTest::addColumn<QList<QByteArray>>("kept"); // text operations of lines that stay as they are
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("justified"); // the paragraph's first line still ends at the right edge
    // Letters of one width (556/1000 in Helvetica); the first two lines justified by word spacing.
    const QByteArray justified = "BT /F1 10 Tf 12 TL 72 700 Td 3 Tw (noon anna one neon) Tj T* (anna noon neon one) Tj "
                                 "0 Tw T* (one anna) Tj ET ";
    // Running text whose first line is short (the next word did not fit).
    const QByteArray running =
        "BT /F1 10 Tf 12 TL 72 700 Td (noon anna) Tj T* (nonnenanno neon one) Tj T* (one anna) Tj ET ";
    // Lines broken by hand, the second the widest.
    const QByteArray code = "BT /F1 10 Tf 12 TL 72 700 Td (neon) Tj T* (anna noon one neon) Tj T* (one) Tj ET ";
    const QByteArray first = "(noon anna one neon) Tj";
    QTest::newRow("enter mid-line") << justified << 600 << "enter"
                                    << "anna noon"
                                    << "" << 0.0 << QList<QByteArray>{first} << false << true;
    QTest::newRow("enter mid-line, the text below close") << justified << 660 << "enter"
                                                          << "anna noon"
                                                          << "" << 0.0 << QList<QByteArray>{first} << true << true;
    QTest::newRow("enter at a line's end") << justified << 660 << "enter"
                                           << "neon one"
                                           << "" << 0.0 << QList<QByteArray>{first} << false << true;
    QTest::newRow("delete over two lines") << justified << 660 << "delete"
                                           << "anna noon neon"
                                           << "one anna" << 0.0 << QList<QByteArray>{first} << false << true;
    QTest::newRow("delete over two lines, the last line moves up")
        << justified << 660 << "delete"
        << "noon anna"
        << "anna noon" << 0.0 << QList<QByteArray>() << false << true;
    // The widest line stays where it was, but under a line written again it is written again too: kept, it would
    // read as a paragraph of its own.
    QTest::newRow("align centre") << code << 660 << "align"
                                  << ""
                                  << "" << 1.0 << QList<QByteArray>() << false << false;
    QTest::newRow("resize narrower") << running << 600 << "resize"
                                     << ""
                                     << "" << -40.0 << QList<QByteArray>{"(noon anna) Tj"} << false << false;
    QTest::newRow("resize narrower, the text below close")
        << running << 660 << "resize"
        << ""
        << "" << -40.0 << QList<QByteArray>{"(noon anna) Tj"} << true << false;
}

// A line feed, a deletion over lines, an alignment and a narrower box set the paragraph again only from the first
// line they change: the lines above keep their text operations, the lines below move by whole line steps, and no
// glyph reaches into the text below. Where it would, the change is refused and the file stays as it was.
void tst_Paragraph::resetKeepsLinesAbove()
{
    QFETCH(QByteArray, paragraph);
    QFETCH(int, below);
    QFETCH(QString, command);
    QFETCH(QString, after);
    QFETCH(QString, until);
    QFETCH(double, value);
    QFETCH(QList<QByteArray>, kept);
    QFETCH(bool, refused);
    QFETCH(bool, justified);
    const QByteArray content = paragraph + "BT /F1 10 Tf 72 " + QByteArray::number(below) + " Td (neon noon) Tj ET";
    const QString name = QStringLiteral("reset-%1")
                             .arg(QString::fromLatin1(QTest::currentDataTag()))
                             .replace(QLatin1Char(' '), QLatin1Char('-'))
                             .remove(QLatin1Char(','));
    const QString source = PdfFixtures::writeContents(m_dir.path(), name + QStringLiteral(".pdf"), {content});
    QVERIFY(!source.isEmpty());
    for (const QByteArray &op : kept)
        QVERIFY2(pageContent(source, m_dir.filePath(name + QStringLiteral("-source.qdf"))).contains(op),
                 op.constData());
    QList<EngineGlyph> belowGlyphs;
    const QList<EngineGlyph> sourceGlyphs = engineGlyphs(source, &belowGlyphs);
    QCOMPARE(belowGlyphs.size(), 8);
    QVERIFY(!sourceGlyphs.isEmpty());

    // The file as saved without the change, for the refused ones.
    const QString untouched = m_dir.filePath(name + QStringLiteral("-untouched.pdf"));
    saveUnchanged(source, untouched);
    QVERIFY(QFile::exists(untouched));

    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    QCOMPARE(layout->count(), 2);
    IParagraph *para = layout->paragraph(0);
    const QString was = text(para);
    QVERIFY2(!was.contains(QLatin1String("neon noon")), qPrintable(was));
    IParaUndoItem *undo = VYX_CreateParaUndoItem(command == QLatin1String("resize") ? 20 : 1);
    bool done = false;
    if (command == QLatin1String("enter")) {
        QVERIFY2(was.contains(after), qPrintable(was));
        done = para->insertText(int(was.indexOf(after) + after.size()), -1, 0xFF000000u, "\n", 0, 10.0f, 0, 0, undo);
    } else if (command == QLatin1String("delete")) {
        const int first = int(was.indexOf(after) + after.size());
        const int last = int(was.indexOf(until) + until.size());
        QVERIFY(first > 0 && last > first);
        done = para->deleteText(first, last, undo);
    } else if (command == QLatin1String("align")) {
        done = para->setAlign(0, 0, int(value), undo);
    } else {
        done = para->resize(1, float(value), undo);
    }
    QCOMPARE(done, !refused);
    QCOMPARE(para->refusedForSpace(), refused);
    QCOMPARE(undo->isEmpty(), refused);
    QCOMPARE(para->isModified(), !refused);
    if (refused)
        QCOMPARE(text(para), was);
    undo->release();
    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(name + QStringLiteral("-saved.pdf"));
    saveIncremental(doc.get(), saved);
    qpdfClean(saved);
    if (refused) {
        QVERIFY2(sameBytes(saved, untouched), "a refused change wrote something");
        return;
    }

    // The lines above keep their text operations: the same operators, positions and font.
    const QByteArray now = pageContent(saved, m_dir.filePath(name + QStringLiteral("-saved.qdf")));
    for (const QByteArray &op : kept)
        QVERIFY2(now.contains(op), op.constData());
    // Read back: the text below is where it was, and no other glyph reaches into it.
    QList<EngineGlyph> glyphs = engineGlyphs(saved);
    for (const EngineGlyph &b : belowGlyphs) {
        auto same = std::find_if(glyphs.begin(), glyphs.end(), [&](const EngineGlyph &g) {
            return g.c == b.c && qAbs(g.box.left() - b.box.left()) < 0.05 && qAbs(g.box.top() - b.box.top()) < 0.05;
        });
        QVERIFY2(same != glyphs.end(), qPrintable(QString(b.c)));
        glyphs.erase(same);
    }
    for (const EngineGlyph &g : std::as_const(glyphs)) {
        for (const EngineGlyph &b : belowGlyphs) {
            const QRectF meet = g.box.adjusted(0.5, 0.5, -0.5, -0.5) & b.box;
            QVERIFY2(meet.isEmpty(), qPrintable(QStringLiteral("%1 over %2").arg(g.c).arg(b.c)));
        }
    }
    // Lines moved by whole steps of the paragraph's leading (12).
    for (const EngineGlyph &g : std::as_const(glyphs)) {
        const double steps = (g.box.top() - sourceGlyphs.first().box.top()) / 12.0;
        QVERIFY2(qAbs(steps - qRound(steps)) < 0.01, qPrintable(QStringLiteral("%1 at %2").arg(g.c).arg(g.box.top())));
    }
    // A justified line set again is spread to the right edge again.
    if (justified) {
        const double top = sourceGlyphs.first().box.top();
        auto firstLineRight = [top](const QList<EngineGlyph> &of) {
            double right = 0.0;
            for (const EngineGlyph &g : of) {
                if (qAbs(g.box.top() - top) < 0.5)
                    right = qMax(right, g.box.right());
            }
            return right;
        };
        QVERIFY2(qAbs(firstLineRight(glyphs) - firstLineRight(sourceGlyphs)) < 0.05,
                 qPrintable(QStringLiteral("%1 %2").arg(firstLineRight(glyphs)).arg(firstLineRight(sourceGlyphs))));
    }
    // Every glyph of the paragraph is still there.
    QCOMPARE(glyphs.size(), QString(text(para)).remove(QRegularExpression(QStringLiteral("\\s"))).size());
}

void tst_Paragraph::enterThenBackspaceKeepsLine_data()
{
    QTest::addColumn<QByteArray>("line"); // the text operations of a one-line paragraph
    QTest::addColumn<QString>("after");   // Enter goes after this, its first occurrence
    const QByteArray plain = "(Final words of the document in Liberation Serif, ending here.) Tj";
    const QByteArray kerned = "[(Final w) 10 (ords of the document in L) 30 (iberation Serif, ending here.)] TJ";
    QTest::newRow("inside a word near the end") << plain << "in L";
    QTest::newRow("at a kerned pair near the end") << kerned << "in L";
}

// Enter inside a word, then Backspace at once, gives back the line as it was: one line, every glyph where it stood.
void tst_Paragraph::enterThenBackspaceKeepsLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, after);
    const QByteArray content = "BT /F1 12 Tf 72 700 Td " + line + " ET BT /F1 10 Tf 72 600 Td (neon noon) Tj ET";
    RowPage row;
    QVERIFY(openRowPage(m_dir.path(), QStringLiteral("rejoin"), content, &row));
    IParagraph *para = row.layout->paragraph(0);
    const QString was = text(para);
    QVERIFY2(was.contains(after), qPrintable(was));
    auto places = [para] {
        QList<QPointF> out;
        for (int i = 0; i <= para->charCount(); ++i) {
            PDSDK_FloatPoint top, bottom;
            out << (para->getCaretPoints(i, &top, &bottom) ? QPointF(top.x, top.y) : QPointF(-1, -1));
        }
        return out;
    };
    const QList<QPointF> before = places();
    const int at = int(was.indexOf(after) + after.size());
    QVERIFY(para->insertText(at, -1, 0, "\n", 0, 0.0f, 0, 0));
    QCOMPARE(para->getCaret(), at + 1);
    QVERIFY(para->backspace(para->getCaret()));
    QCOMPARE(text(para), was);
    const QList<QPointF> now = places();
    QCOMPARE(now.size(), before.size());
    for (int i = 0; i < now.size(); ++i) {
        QVERIFY2(qAbs(now[i].x() - before[i].x()) < 0.5 && qAbs(now[i].y() - before[i].y()) < 0.5,
                 qPrintable(QStringLiteral("caret %1 (%2): %3,%4 -> %5,%6")
                                .arg(i)
                                .arg(text(para, i, i + 1))
                                .arg(before[i].x())
                                .arg(before[i].y())
                                .arg(now[i].x())
                                .arg(now[i].y())));
    }
}

void tst_Paragraph::deletedLinesStayGone_data()
{
    QTest::addColumn<QString>("then"); // the change after the deletion
    QTest::addColumn<QString>("expected");
    QTest::newRow("type") << "type"
                          << "first we insd here which allow more";
    QTest::newRow("line feed") << "enter"
                               << "first we d here which allow more";
    QTest::newRow("bold") << "bold"
                          << "first we d here which allow more";
    QTest::newRow("align centre") << "align"
                                  << "first we d here which allow more";
    QTest::newRow("move") << "move"
                          << "first we d here which allow more";
}

// A deletion over three lines takes the lines it emptied off the page for good: a change after it, before the page
// is written, neither shows them again nor writes them back.
void tst_Paragraph::deletedLinesStayGone()
{
    QFETCH(QString, then);
    QFETCH(QString, expected);
    const QByteArray content = "BT /F1 10 Tf 12 TL 72 700 Td 3 Tw (first we will say) Tj T* (these are kinds) Tj T* "
                               "(more features described here) Tj 0 Tw T* (which allow more) Tj ET";
    RowPage row;
    QVERIFY(openRowPage(m_dir.path(), QStringLiteral("gone"), content, &row));
    const QString &name = row.name;
    DocumentPtr &doc = row.doc;
    IPage *page = row.page;
    IParaLayout *layout = row.layout;
    IParagraph *para = layout->paragraph(0);
    const QString was = text(para);
    const int first = int(was.indexOf(QStringLiteral("first we ")) + 9);
    const int last = int(was.indexOf(QStringLiteral("describe")) + 8);
    QVERIFY2(first >= 9 && last > first, qPrintable(was));
    QVERIFY(para->deleteText(first, last));
    if (then == QLatin1String("type"))
        QVERIFY(typeAsPanel(doc.get(), para, first, QStringLiteral("ins")));
    else if (then == QLatin1String("enter"))
        QVERIFY(para->insertText(first, -1, 0xFF000000u, "\n", 0, 10.0f, 0, 0));
    else if (then == QLatin1String("bold"))
        QVERIFY(para->setBold(0, 5));
    else if (then == QLatin1String("align"))
        QVERIFY(para->setAlign(0, 0, 1));
    else
        QVERIFY(para->move(0.0f, -100.0f));
    QCOMPARE(normalised(text(para)), expected);
    QCOMPARE(pageText(page), expected);

    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(name + QStringLiteral("-saved.pdf"));
    saveIncremental(doc.get(), saved);
    QCOMPARE(savedText(saved), expected);
}

void tst_Paragraph::collectionFacesWrite_data()
{
    QTest::addColumn<bool>("textBox");
    QTest::addColumn<QString>("family");
    QTest::newRow("page paragraph, first face") << false << kCollectionSans;
    QTest::newRow("page paragraph, second face") << false << kCollectionSerif;
    QTest::newRow("text box, second face") << true << kCollectionSerif;
}

// Text typed in a face the system has only inside a font collection is written with that face, embedded as a
// subset: its own glyphs, under its own name, and read back as typed.
void tst_Paragraph::collectionFacesWrite()
{
    QFETCH(bool, textBox);
    QFETCH(QString, family);
    const QString row = QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(',')).replace(' ', '-');
    const QString saved = m_dir.filePath(QStringLiteral("collection-%1.pdf").arg(row));
    const QString typed = QStringLiteral("Quartz");
    IFontMapper *mapper = VYX_GetFontMapper();
    const int font = mapper->findFont(family.toUtf8().constData(), -1);
    QVERIFY2(font >= 0, "fontconfig does not list the collection's faces");
    {
        DocumentPtr doc = openDocument(writeFixture(QStringLiteral("collection-%1-source.pdf").arg(row)));
        IPage *page = doc->pageAt(0);
        if (textBox) {
            QVERIFY(page->parse());
            IAnnotation *box = page->getAnnotList()->create(VYX_ANNOT_FREETEXT);
            QVERIFY(box && box->beginFreeText(1, 0) && box->setDefaultAppearance("Helvetica", 12, 0) &&
                    box->setRect({100.0f, 500.0f, 300.0f, 530.0f}) && box->endFreeText());
            IParagraph *para = box->getParagraph();
            QVERIFY(para);
            QVERIFY(para->insertText(0, font, 0xFF000000u, typed.toUtf8().constData(), 0, 12.0f, 0, 0));
            QVERIFY(box->updateFromParagraph());
        } else {
            IParaLayout *layout = VYX_CreateLayout(page);
            QVERIFY(layout->analyse(page));
            IParagraph *para = layout->paragraph(2);
            QVERIFY(para->insertText(0, font, 0xFF000000u, (typed + QLatin1Char(' ')).toUtf8().constData(), 0, 12.0f, 0,
                                     0));
            QVERIFY(page->generateContent());
        }
        saveIncremental(doc.get(), saved);
    }
    qpdfClean(saved);
    QString postScript = family;
    postScript.remove(QLatin1Char(' '));
    QString fonts;
    for (const QChar c : typed)
        fonts += QStringLiteral("%1=*+%2 ").arg(c, postScript);
    QVERIFY2(charFonts(saved).contains(fonts.trimmed()), qPrintable(charFonts(saved)));
    const QStringList listed = runTool(QStringLiteral("pdffonts"), {saved}).split(QLatin1Char('\n')).filter(postScript);
    QVERIFY2(listed.size() == 1 && listed.first().contains(QRegularExpression(QStringLiteral("\\syes\\s+yes\\s"))),
             qPrintable(listed.join(QLatin1Char('\n'))));
    const QString read = normalised(
        runTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                           QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"), saved}));
    QVERIFY2(read.contains(typed), qPrintable(read));
}

void tst_Paragraph::typedTextDrawsInEveryReader_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("typed");
    // What the saved file may grow by (streams as written, uncompressed): a small part of the face's own file.
    QTest::addColumn<int>("mostBytes");
    QTest::newRow("Cyrillic and Greek, OpenType face") << "C059" << QStringLiteral("Привет АБВГД Ζωή Δ 5 €") << 40000;
    QTest::newRow("Cyrillic and Greek, TrueType face")
        << "DejaVu Sans" << QStringLiteral("Привет АБВГД Ζωή Δ 5 €") << 60000;
    QTest::newRow("Latin, OpenType face") << "C059" << QStringLiteral("Crème brûlée à 5 € naïve") << 40000;
    // Its glyph ids kept, each subset still has an entry for each of the face's 65,535 glyphs; the face is 16 MB.
    QTest::newRow("CJK face") << "Noto Sans CJK JP" << QStringLiteral("中文 テスト 5") << 2000000;
}

// Text typed in a face of the system is drawn, glyph for glyph, by another reader too (Poppler finds a simple font's
// glyphs by name), and only the glyphs written are embedded, not the whole face (megabytes for a CJK one).
void tst_Paragraph::typedTextDrawsInEveryReader()
{
    QFETCH(QString, family);
    QFETCH(QString, typed);
    QFETCH(int, mostBytes);
    IFontMapper *mapper = VYX_GetFontMapper();
    mapper->prepare();
    const int font = mapper->findFont(family.toUtf8().constData(), -1);
    if (font < 0)
        QSKIP("the system has no such face");
    const QString row = QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(',')).replace(' ', '-');
    const QString source = writeFixture(QStringLiteral("readers-%1-source.pdf").arg(row));
    const QString saved = m_dir.filePath(QStringLiteral("readers-%1.pdf").arg(row));
    PDSDK_FloatBox box;
    {
        DocumentPtr doc = openDocument(source);
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *para = layout->paragraph(2);
        // Typed in two goes, each written: the second needs glyphs the font written by the first lacks.
        const int half = int(typed.size()) / 2;
        QVERIFY(para->insertText(0, font, 0xFF000000u, typed.left(half).toUtf8().constData(), 0, 16.0f, 0, 0));
        QVERIFY(para->deleteText(int(typed.left(half).toStdU32String().size()), para->charCount() - 1));
        QVERIFY(page->generateContent());
        QVERIFY(para->insertText(para->charCount() - 1, font, 0xFF000000u, typed.mid(half).toUtf8().constData(), 0,
                                 16.0f, 0, 0));
        QCOMPARE(text(para), typed);
        para->getBox(&box);
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), saved);
    }
    qpdfClean(saved);
    for (const QStringList &tool :
         {QStringList{QStringLiteral("mutool"), QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                      QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"), saved},
          QStringList{QStringLiteral("pdftotext"), saved, QStringLiteral("-")}}) {
        const QString out = normalised(runTool(tool.first(), tool.mid(1)));
        QVERIFY2(out.contains(normalised(typed)), qPrintable(tool.first() + ": " + out));
    }
    // The ink of the typed text as this engine and Poppler draw it: a glyph one of them leaves out shows.
    DocumentPtr reopened = openDocument(saved);
    IPage *page = reopened->pageAt(0);
    const QRect area = pixelRect(box, page->height());
    const QImage ours = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX).copy(area);
    const QImage theirs = popplerRender(saved, m_dir.filePath(QStringLiteral("readers-%1").arg(row))).copy(area);
    QVERIFY(!ours.isNull() && !theirs.isNull());
    auto ink = [](const QImage &image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += 255 - qGray(image.pixel(x, y));
        return sum;
    };
    const qint64 a = ink(ours), b = ink(theirs);
    QVERIFY(a > 0);
    QVERIFY2(qAbs(a - b) * 10 < a, qPrintable(QStringLiteral("%1 %2").arg(a).arg(b)));
    const qint64 grown = QFileInfo(saved).size() - QFileInfo(source).size();
    QVERIFY2(grown < mostBytes, qPrintable(QString::number(grown)));

    // Opened again, the text reads as typed, every glyph written once, and takes more.
    const QString again = m_dir.filePath(QStringLiteral("readers-%1-again.pdf").arg(row));
    {
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        QStringList texts;
        IParagraph *typedPara = nullptr;
        for (int i = 0; i < layout->count(); ++i) {
            texts << text(layout->paragraph(i));
            if (texts.last() == typed)
                typedPara = layout->paragraph(i);
        }
        QVERIFY2(typedPara, qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(typedPara->insertText(typedPara->charCount() - 1, font, 0xFF000000u, " Юx中", 0, 16.0f, 0, 0));
        QVERIFY(page->generateContent());
        saveIncremental(reopened.get(), again);
    }
    qpdfClean(again);
    const QString read = normalised(runTool(QStringLiteral("pdftotext"), {again, QStringLiteral("-")}));
    QVERIFY2(read.count(normalised(typed + QStringLiteral(" Юx中"))) == 1 && read.count(normalised(typed)) == 1,
             qPrintable(read));
}

void tst_Paragraph::editedTextKeepsItsPlace_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("inPlace"); // else written at the end of the page
    // Alpha ends past the text area's right edge (540), so that the words typed wrap it.
    const QByteArray alpha = "BT /F1 12 Tf 450 700 Td (Alpha words here) Tj ET ";
    const QByteArray omega = "BT /F1 12 Tf 72 660 Td (Omega words there) Tj ET";
    QTest::newRow("a text object of its own") << alpha + omega << true;
    QTest::newRow("inside a clip that holds it") << "q 0 0 612 792 re W n " + alpha + "Q " + omega << true;
    QTest::newRow("under a transformation")
        << "q 1 0 0 1 10 -20 cm BT /F1 12 Tf 440 720 Td (Alpha words here) Tj ET Q " + omega << true;
    QTest::newRow("inside a clip that is no rectangle")
        << "q 0 0 m 612 0 l 612 792 l 0 792 l h W n " + alpha + "Q " + omega << false;
    QTest::newRow("sharing its text object with other text")
        << QByteArray("BT /F1 12 Tf 450 700 Td (Alpha words here) Tj -378 -40 Td (Omega words there) Tj ET") << false;
}

// An edited paragraph is written where its old text was, so that what reads the page in content order (the
// conversions, search) finds it in its place; where what is in force there could change how it looks, at the end
// of the page. Either way it shows whole, where it was laid out, and a second edit takes it out again.
void tst_Paragraph::editedTextKeepsItsPlace()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, inPlace);
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString source = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("place-%1.pdf").arg(row), {content});
    QVERIFY(!source.isEmpty());
    const QString saved = m_dir.filePath(QStringLiteral("place-%1-saved.pdf").arg(row));
    const QString again = m_dir.filePath(QStringLiteral("place-%1-again.pdf").arg(row));
    auto alphaOf = [](IParaLayout *layout) {
        for (int i = 0; i < layout->count(); ++i) {
            if (text(layout->paragraph(i)).startsWith(QLatin1String("Alpha")))
                return layout->paragraph(i);
        }
        return static_cast<IParagraph *>(nullptr);
    };
    PDSDK_FloatBox box;
    {
        DocumentPtr doc = openDocument(source);
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *para = alphaOf(layout);
        QVERIFY(para);
        QVERIFY(para->insertText(6, defaultFont(), 0xFF000000u, "new ", 0, 12.0f, 0, 0));
        para->getBox(&box);
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), saved);
    }
    qpdfClean(saved);
    const QString read = normalised(runTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"),
                                                                       QStringLiteral("-F"), QStringLiteral("txt"),
                                                                       QStringLiteral("-o"), QStringLiteral("-"), saved}));
    const qsizetype edited = read.indexOf(QStringLiteral("Alpha new words here"));
    const qsizetype other = read.indexOf(QStringLiteral("Omega words there"));
    QVERIFY2(edited >= 0 && other >= 0 && read.count(QStringLiteral("Alpha")) == 1, qPrintable(read));
    QVERIFY2((edited < other) == inPlace, qPrintable(read));

    DocumentPtr reopened = openDocument(saved);
    IPage *page = reopened->pageAt(0);
    // Whole: the words typed wrap the paragraph onto a second line, and both lines have ink, past any clip that held
    // the old text.
    const QImage image = render(page, 1.0, false, nullptr, VYX_BITMAP_BGRX);
    const QRect area = pixelRect(box, page->height());
    QVERIFY2(area.height() > 24, qPrintable(boxText(box)));
    for (const QRect &line : {QRect(area.left(), area.top(), area.width(), area.height() / 2),
                              QRect(area.left(), area.top() + area.height() / 2, area.width(), area.height() / 2)}) {
        int dark = 0;
        for (int y = line.top(); y <= line.bottom(); ++y)
            for (int x = line.left(); x <= line.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        QVERIFY2(dark > 50, qPrintable(QString::number(dark)));
    }
    // Read again where it was laid out, and taken out by a second edit.
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = alphaOf(layout);
    QVERIFY(para);
    // Its lines, 20 points apart, read back as paragraphs of their own.
    QCOMPARE(text(para), QStringLiteral("Alpha new "));
    PDSDK_FloatBox read2;
    para->getBox(&read2);
    QVERIFY2(std::fabs(read2.points[3].x - box.points[3].x) < 0.5f && std::fabs(read2.points[3].y - box.points[3].y) < 0.5f,
             qPrintable(boxText(read2) + QLatin1Char(' ') + boxText(box)));
    QVERIFY(para->deleteText(6, 10));
    QVERIFY(page->generateContent());
    saveIncremental(reopened.get(), again);
    const QString readAgain = normalised(runTool(QStringLiteral("pdftotext"), {again, QStringLiteral("-")}));
    QVERIFY2(readAgain.count(QStringLiteral("Alpha")) == 1 && readAgain.contains(QStringLiteral("Alpha words here")),
             qPrintable(readAgain));
}

void tst_Paragraph::editedTextKeepsItsLayer_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("replaced");      // the paragraph's whole text, else a word inserted
    QTest::addColumn<QStringList>("hidden"); // with the layers off
    const QByteArray layer = "/OC /L1 BDC BT /F1 12 Tf 72 700 Td (Layer words here) Tj ET EMC ";
    const QByteArray plain = "BT /F1 12 Tf 72 600 Td (Plain words there) Tj ET";
    QTest::newRow("a text object of its own") << layer + plain << false << QStringList{"Layer new words here"};
    QTest::newRow("inside a tag inside the layer")
        << "/OC /L1 BDC /Span <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Layer words here) Tj ET EMC EMC " + plain
        << false << QStringList{"Layer new words here"};
    QTest::newRow("after other text of the layer")
        << "/OC /L1 BDC BT /F1 12 Tf 72 740 Td (Kept words) Tj ET BT /F1 12 Tf 72 700 Td (Layer words here) Tj ET "
           "EMC " +
               plain
        << false << QStringList{"Kept words", "Layer new words here"};
    QTest::newRow("sharing its text object with other text")
        << "/OC /L1 BDC BT /F1 12 Tf 72 700 Td (Layer words here) Tj 0 -40 Td (Kept words) Tj ET EMC " + plain
        << false << QStringList{"Kept words", "Layer new words here"};
    QTest::newRow("lines of two layers")
        << "/OC /L1 BDC BT /F1 12 Tf 72 700 Td (Layer words here) Tj ET EMC /OC /L2 BDC BT /F1 12 Tf 72 686 Td "
           "(Second layer line) Tj ET EMC " +
               plain
        << true << QStringList{"Both lines as one"};
}

// An edited paragraph is written in the layers (optional content) its old text was in, so that it shows and hides
// with them in every reader; one whose lines are of different layers, in its first line's.
void tst_Paragraph::editedTextKeepsItsLayer()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, replaced);
    QFETCH(QStringList, hidden);
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString source =
        PdfFixtures::writeWithLayers(m_dir.path(), QStringLiteral("layer-%1.pdf").arg(row), {content}, 2);
    QVERIFY(!source.isEmpty());
    const QString saved = m_dir.filePath(QStringLiteral("layer-%1-saved.pdf").arg(row));
    {
        DocumentPtr doc = openDocument(source);
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *para =
            paragraphWhere(layout, [](const QString &t) { return t.startsWith(QLatin1String("Layer words")); });
        QVERIFY(para);
        if (replaced)
            QVERIFY(para->replaceText(0, para->charCount() - 1, U"Both lines as one", nullptr));
        else
            QVERIFY(para->insertText(6, defaultFont(), 0xFF000000u, "new ", 0, 12.0f, 0, 0));
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), saved);
    }
    qpdfClean(saved);
    const QString on = savedText(saved);
    for (const QString &line : hidden + QStringList{QStringLiteral("Plain words there")})
        QVERIFY2(on.contains(line), qPrintable(on));
    // The same file with its layers switched off, as readers show it then.
    const QString qdf = m_dir.filePath(QStringLiteral("layer-%1-qdf.pdf").arg(row));
    const QString off = m_dir.filePath(QStringLiteral("layer-%1-off.pdf").arg(row));
    QByteArray expanded = pageContent(saved, qdf);
    QVERIFY(expanded.contains("/ON ["));
    expanded.replace("/ON [", "/OFF [");
    {
        QFile f(qdf);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(expanded);
    }
    QProcess fix;
    fix.setStandardInputFile(qdf);
    fix.setStandardOutputFile(off);
    fix.start(QStringLiteral("fix-qdf"), {});
    QVERIFY(fix.waitForFinished(60000) && fix.exitCode() == 0);
    for (const QStringList &tool :
         {QStringList{QStringLiteral("mutool"), QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                      QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"), off},
          QStringList{QStringLiteral("pdftotext"), off, QStringLiteral("-")}}) {
        const QString read = normalised(runTool(tool.first(), tool.mid(1)));
        const QString message = tool.first() + QStringLiteral(": ") + read;
        QVERIFY2(read.contains(QStringLiteral("Plain words there")), qPrintable(message));
        for (const QString &line : hidden)
            QVERIFY2(!read.contains(line), qPrintable(message));
        QVERIFY2(!read.contains(QStringLiteral("Layer")) && !read.contains(QStringLiteral("Second")),
                 qPrintable(message));
    }
}

void tst_Paragraph::editAtUserUnitSize_data()
{
    QTest::addColumn<double>("userUnit");
    QTest::newRow("1") << 1.0;
    QTest::newRow("2") << 2.0;
}

// A page of a larger unit (/UserUnit) keeps its sizes and places in its own units: an edited line is written
// again at the size it has, each word after the one before.
void tst_Paragraph::editAtUserUnitSize()
{
    QFETCH(double, userUnit);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    PdfFixtures::PageSpec spec;
    spec.size = QSizeF(306, 396);
    spec.lines = QStringList{QStringLiteral("Page one alpha"), QStringLiteral("delta echo foxtrot golf hotel")};
    spec.userUnit = userUnit;
    const QString source = PdfFixtures::writePages(m_dir.path(), QStringLiteral("unit-%1.pdf").arg(tag), {spec});
    const QString saved = m_dir.filePath(QStringLiteral("unit-%1-saved.pdf").arg(tag));
    auto deltaOf = [](IParaLayout *layout) {
        for (int i = 0; i < layout->count(); ++i) {
            if (text(layout->paragraph(i)).contains(QLatin1String("delta")))
                return layout->paragraph(i);
        }
        return static_cast<IParagraph *>(nullptr);
    };
    {
        DocumentPtr doc = openDocument(source);
        IPage *page = doc->pageAt(0);
        QCOMPARE(page->getUserUnit(), float(userUnit));
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        IParagraph *para = deltaOf(layout);
        QVERIFY(para);
        const int at = int(text(para).indexOf(QLatin1String("echo"))) + 4;
        QCOMPARE(para->getFontSize(at - 1), 12.0f);
        QVERIFY(typeAsPanel(doc.get(), para, at, QStringLiteral("ZZ")));
        QCOMPARE(para->getFontSize(at), 12.0f);
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), saved);
    }
    qpdfClean(saved);
    const QList<TextLine> before = textLines(source);
    const QList<TextLine> after = textLines(saved);
    auto lineOf = [](const QList<TextLine> &lines) {
        for (const TextLine &l : lines) {
            if (l.text.contains(QLatin1String("delta")))
                return l;
        }
        return TextLine();
    };
    const TextLine was = lineOf(before);
    const TextLine edited = lineOf(after);
    QCOMPARE(edited.text.trimmed(), QStringLiteral("delta echoZZ foxtrot golf hotel"));
    // Where it started, at its old size (the glyphs of "delta" in their places), each glyph after the one before.
    QVERIFY(sameOrigins(edited.origins.mid(0, 5), was.origins.mid(0, 5)));
    for (int i = 1; i < edited.origins.size(); ++i)
        QVERIFY2(edited.origins[i].x() > edited.origins[i - 1].x() + 1.0, qPrintable(QString::number(i)));
    // Read again in the page's units.
    DocumentPtr reopened = openDocument(saved);
    IPage *page = reopened->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = deltaOf(layout);
    QVERIFY(para);
    QCOMPARE(text(para).trimmed(), QStringLiteral("delta echoZZ foxtrot golf hotel"));
    QCOMPARE(para->getFontSize(0), 12.0f);
}

void tst_Paragraph::unwritableTextRefused_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refused");
    // U+0378 and U+E0FFF are assigned to no character, so no font has them.
    QTest::newRow("typed into a page paragraph")
        << "insert" << QStringLiteral("a\u0378b\u0378") << QStringLiteral("\u0378");
    QTest::newRow("replacing a page paragraph's text")
        << "replace" << QStringLiteral("\u0378x\U000E0FFF") << QStringLiteral("\u0378\U000E0FFF");
    QTest::newRow("typed into a text box") << "text box" << QStringLiteral("\u0378") << QStringLiteral("\u0378");
    QTest::newRow("a format mark and a variation selector need no glyph")
        << "insert" << QStringLiteral("a\u200B\uFE0Eb") << QString();
}

// Text with characters that no font of the page or the system has would lose them when written: it is refused,
// nothing changes, and the paragraph names them. The next edit starts afresh.
void tst_Paragraph::unwritableTextRefused()
{
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QString, refused);
    DocumentPtr doc = openDocument(writeFixture(QStringLiteral("unwritable.pdf")));
    IPage *page = doc->pageAt(0);
    IParagraph *para = nullptr;
    if (edit == QLatin1String("text box")) {
        QVERIFY(page->parse());
        IAnnotation *box = page->getAnnotList()->create(VYX_ANNOT_FREETEXT);
        QVERIFY(box && box->setContents("Box", 0) && box->setRect({100.0f, 500.0f, 300.0f, 530.0f}));
        para = box->getParagraph();
    } else {
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        para = layout->paragraph(2);
    }
    QVERIFY(para);
    const QString before = ::text(para);
    const bool modified = para->isModified();
    IParaUndoItem *undo = VYX_CreateParaUndoItem(1);
    const std::u32string wide = text.toStdU32String();
    const bool done =
        edit == QLatin1String("replace")
            ? para->replaceText(0, para->charCount() - 1, wide.c_str(), nullptr, undo)
            : para->insertText(1, defaultFont(), 0xFF000000u, text.toUtf8().constData(), 0, 12.0f, 0, 0, undo);
    QCOMPARE(QString::fromStdU32String(para->refusedCharacters()), refused);
    QCOMPARE(done, refused.isEmpty());
    QCOMPARE(undo->isEmpty(), !refused.isEmpty());
    undo->release();
    if (refused.isEmpty())
        return;
    QCOMPARE(::text(para), before);
    QCOMPARE(para->isModified(), modified);
    QVERIFY(!para->refusedForSpace());
    // Refused for what it was, not for what came before: a later edit that fails on its arguments says nothing.
    QVERIFY(!para->deleteText(-1, 0));
    QVERIFY(para->refusedCharacters().empty());
    QVERIFY(para->insertText(1, defaultFont(), 0xFF000000u, "ok", 0, 12.0f, 0, 0));
    QVERIFY(para->refusedCharacters().empty());
}

void tst_Paragraph::brokenWordsJoin_data()
{
    QTest::addColumn<QByteArray>("second");    // the second line's operators: its word spacing and text
    QTest::addColumn<uint>("unicode");         // what code 0xAD reads as
    QTest::addColumn<QByteArray>("rest");      // the broken word's part on the third line
    QTest::addColumn<QByteArray>("elsewhere"); // more text of the page
    QTest::addColumn<QString>("at");           // the edit goes before the first occurrence of this text
    QTest::addColumn<QString>("typed");        // or "\n": a line feed taken back by a backspace; "\b": a backspace
    QTest::addColumn<QString>("after");        // the word's lines after the edit, "|" between them
    // The second line is justified to 84 points like the first one.
    const QByteArray hyphen = "1.415 Tw (anna noon nonne-) Tj";
    const QByteArray code = "1.415 Tw (anna noon nonne\xAD) Tj";
    // Typed before the first line's last word, each pushes words down a line; the first brings the parts of the
    // word together, the second not quite.
    const QString e = QStringLiteral(" e ");
    const QString push = QStringLiteral(" nonne");
    const QString nudge = QStringLiteral(" nonne anna");
    const QByteArray none;
    QTest::newRow("joined: the hyphen goes") << hyphen << 0x2010u << QByteArray("anno") << none << e << push
                                             << "noon nonneanno";
    QTest::newRow("joined: a soft hyphen goes")
        << code << 0xADu << QByteArray("anno") << none << e << push << "noon nonneanno";
    QTest::newRow("joined: a Unicode hyphen goes")
        << code << 0x2010u << QByteArray("anno") << none << e << push << "noon nonneanno";
    QTest::newRow("joined: a space after the hyphen goes too")
        << QByteArray("0.025 Tw (anna noon nonne-) Tj 0 Tw ( ) Tj") << 0x2010u << QByteArray("anno") << none << e
        << push << "noon nonneanno";
    // A line feed taken back: the lines flow as they were read, the word still broken at the line's end.
    QTest::newRow("a line feed before the rest taken back") << hyphen << 0x2010u << QByteArray("anno") << none << "anno"
                                                            << "\n"
                                                            << "anna noon nonne-|anno one neon";
    QTest::newRow("the line still ends after the hyphen")
        << hyphen << 0x2010u << QByteArray("anno") << none << e << nudge << "anna noon nonne-|anno one neon";
    QTest::newRow("a capital after the hyphen: kept")
        << hyphen << 0x2010u << QByteArray("Anno") << none << e << push << "noon nonne-Anno";
    QTest::newRow("the page has the compound within a line: kept")
        << hyphen << 0x2010u << QByteArray("anno") << QByteArray("BT /F1 10 Tf 72 400 Td (one nonne-anno) Tj ET") << e
        << push << "noon nonne-anno";
    QTest::newRow("digits: kept") << hyphen << 0x2010u << QByteArray("1995") << none << e << push
                                  << "noon nonne-1995";
    // A backspace at a line's start takes the line break, or the hyphen the break reads as: the lines join.
    QTest::newRow("a backspace before the rest joins the word")
        << hyphen << 0x2010u << QByteArray("anno") << none << "anno" << "\b" << "anna noon|nonneanno one|neon";
    // The lines after it fill up again: the broken word comes together on the next line.
    QTest::newRow("a backspace before a line joins it to the line above")
        << hyphen << 0x2010u << QByteArray("anno") << none << "anna noon"
        << "\b"
        << "noon anna one|eanna noon|nonneanno one|neon";
}

// A hyphen that broke a word at a line's end (the page read the two parts as one word) goes when an edit brings the
// parts together on one line, and stays where a line still breaks after it; a hyphen that may belong to the word
// (a capital after it, the same compound elsewhere on the page, digits) stays in any case. Taking a line's break
// joins the lines. Undo brings it all back.
void tst_Paragraph::brokenWordsJoin()
{
    QFETCH(QByteArray, second);
    QFETCH(uint, unicode);
    QFETCH(QByteArray, rest);
    QFETCH(QByteArray, elsewhere);
    QFETCH(QString, at);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    // Letters of one width (556/1000 in Helvetica); code 0xAD draws the hyphen.
    const QByteArray content = "BT /F1 10 Tf 12 TL 72 700 Td 2.98 Tw (noon anna one e) Tj T* " + second +
                               " 0 Tw T* (" + rest + " one neon) Tj ET " + elsewhere;
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Hyphen def "
                            "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <20> <7E> <0020> "
                            "endbfrange 1 beginbfchar <AD> <" +
                            QByteArray::number(unicode, 16).rightJustified(4, '0') +
                            "> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    auto stream = [](const QByteArray &data) {
        return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    const QString name = QStringLiteral("broken-%1")
                             .arg(QString::fromLatin1(QTest::currentDataTag()).left(30))
                             .replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("-"));
    const QString source = PdfFixtures::writeRaw(
        m_dir.path(), name + QStringLiteral(".pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
         "/Contents 5 0 R >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 6 0 R >>",
         stream(content), stream(cmap)},
        "/Root 1 0 R");
    QVERIFY(!source.isEmpty());
    const QString mark = second.contains('\xAD') ? QString(QChar(unicode)) : QStringLiteral("-");

    DocumentPtr doc = openDocument(source);
    IPage *page = doc->pageAt(0);
    IParaLayout *layout = VYX_CreateLayout(page);
    QVERIFY(layout->analyse(page));
    IParagraph *para = layout->paragraph(0);
    const QString was = text(para);
    // The break stands for nothing of the text: the parts read as one word.
    const QString broken = QStringLiteral("nonne") + mark + QString::fromLatin1(rest) + QLatin1Char(' ');
    QVERIFY2(was.contains(broken), qPrintable(was));
    IParaUndoItem *undo = VYX_CreateParaUndoItem(1);
    const int index = int(was.indexOf(at));
    QVERIFY(index > 0);
    if (typed == QLatin1String("\n")) {
        QVERIFY(para->insertText(index, -1, 0xFF000000u, "\n", 0, 10.0f, 0, 0, undo));
        QVERIFY(para->backspace(index + 1, undo));
    } else if (typed == QLatin1String("\b")) {
        QVERIFY(para->backspace(index, undo));
    } else {
        QVERIFY(typeAsPanel(doc.get(), para, index, typed, undo));
    }
    const QString edited = text(para);
    QVERIFY(undo->undo(layout));
    QCOMPARE(text(para), was);
    QVERIFY(undo->redo(layout));
    QCOMPARE(text(para), edited);
    undo->release();
    QVERIFY(page->generateContent());
    const QString saved = m_dir.filePath(name + QStringLiteral("-saved.pdf"));
    saveIncremental(doc.get(), saved);
    qpdfClean(saved);

    // The lines as another reader shows them: its pieces of text on one baseline, left to right.
    QMap<int, QMap<double, QString>> byBaseline;
    for (const TextLine &piece : textLines(saved)) {
        if (!piece.origins.isEmpty())
            byBaseline[qRound(piece.origins.first().y())][piece.origins.first().x()] = piece.text.simplified();
    }
    QStringList lines;
    for (const auto &pieces : std::as_const(byBaseline))
        lines << QStringList(pieces.values()).join(QLatin1Char(' '));
    const QStringList expected = after.split(QLatin1Char('|'));
    const int from = int(lines.indexOf(expected.first()));
    QVERIFY2(from >= 0, qPrintable(lines.join(QLatin1Char('|'))));
    QCOMPARE(lines.mid(from, expected.size()), expected);
}


void tst_Paragraph::writtenTextFindsItsGraphicState_data()
{
    QTest::addColumn<QByteArray>("resources");
    QTest::addColumn<QByteArray>("prelude");
    QTest::newRow("page with graphic states of its own")
        << QByteArray("/ExtGState << /G0 << /Type /ExtGState /ca 1 /CA 1 >> >>") << QByteArray("/G0 gs ");
    QTest::newRow("page without graphic states") << QByteArray() << QByteArray();
}

// Typed text sets its opacity through a graphic state the write adds to the page's resources. Nothing may read the
// new content before that state is there: the engine then reports the content broken, and every reading of the
// page counts it against the content.
void tst_Paragraph::writtenTextFindsItsGraphicState()
{
    QFETCH(QByteArray, resources);
    QFETCH(QByteArray, prelude);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QByteArray content = prelude + "BT /F1 12 Tf 72 700 Td (First paragraph of the page) Tj ET\n"
                                         "BT /F1 12 Tf 72 500 Td (Second paragraph further down) Tj ET";
    const QString source = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("gstate-%1.pdf").arg(tag),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> " + resources +
             " >> /Contents 5 0 R >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream"},
        "/Root 1 0 R");
    QVERIFY(!source.isEmpty());
    const QString logs = m_dir.filePath(QStringLiteral("gstate-log-%1").arg(tag));
    VYX_SetLogPath(logs.toUtf8().constData());
    const auto noLog = qScopeGuard([] { VYX_SetLogPath(""); });
    const QString saved = m_dir.filePath(QStringLiteral("gstate-saved-%1.pdf").arg(tag));
    {
        DocumentPtr doc = openDocument(source);
        IPage *page = doc->pageAt(0);
        IParaLayout *layout = VYX_CreateLayout(page);
        QVERIFY(layout->analyse(page));
        QCOMPARE(layout->count(), 2);
        for (int i = 0; i < 2; ++i)
            QVERIFY(layout->paragraph(i)->insertText(0, defaultFont(), 0xFF000000u, "Typed ", 0, 12.0f, 0, 0));
        // Not in the page's Helvetica: written in a face of the system.
        IParagraph *second = layout->paragraph(1);
        QVERIFY(second->insertText(second->charCount() - 1, defaultFont(), 0xFF000000u, " \u2192 on", 0, 12.0f, 0, 0));
        QVERIFY(page->generateContent());
        // Edited again once written: the next write reads the content the first one left.
        QVERIFY(layout->paragraph(0)->insertText(0, defaultFont(), 0xFF000000u, "Again ", 0, 12.0f, 0, 0));
        QVERIFY(page->generateContent());
        saveIncremental(doc.get(), saved);
    }
    QFile log(logs + QStringLiteral("/engine.log"));
    const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    QVERIFY2(!logged.contains(QStringLiteral("ExtGState")), qPrintable(logged));
    const QString written = savedText(saved);
    QVERIFY2(written.contains(QStringLiteral("Again Typed First paragraph of the page")), qPrintable(written));
    QVERIFY2(written.contains(QStringLiteral("Typed Second paragraph further down \u2192 on")), qPrintable(written));
}

VYX_TEST_GUILESS_MAIN(tst_Paragraph)
#include "tst_paragraph.moc"
