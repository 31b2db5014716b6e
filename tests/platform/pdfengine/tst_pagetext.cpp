#include "enginetest.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/documentmemory.h>
#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>
#include <pdfengine/pageorganizer.h>
#include <pdfengine/pagetexts.h>
#include <pdfengine/vyxengine.h>

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

using namespace EngineTest;

namespace {

struct TextDeleter
{
    void operator()(IPageText *text) const { text->release(); }
};
using TextPtr = std::unique_ptr<IPageText, TextDeleter>;

// A page text as a comparable value: its characters and the box of each.
QString describe(IPageText *text)
{
    if (!text)
        return QStringLiteral("<none>");
    QString out = QString::fromUtf8(text->getText(0, text->countChars() - 1));
    for (int i = 0; i < text->countChars(); ++i) {
        PDSDK_FloatRect r{};
        if (text->countRects(i, i) == 1 && text->getRect(0, &r))
            out += QStringLiteral("|%1,%2,%3,%4").arg(r.x1).arg(r.y1).arg(r.x2).arg(r.y2);
    }
    return out;
}

std::u32string ucs4(const QString &s)
{
    return s.toStdU32String();
}

// Pages whose resources carry arrays empty arrays each ("page N" their text), for what reading them parses.
QString writeBulky(const QString &folder, int pages, int arrays)
{
    QByteArray bulk;
    for (int i = 0; i < arrays; ++i)
        bulk += "[]";
    QList<QByteArray> objects;
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>"
            << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>"
            << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (int i = 0; i < pages; ++i) {
        const QByteArray content = "BT /F1 12 Tf 72 700 Td (page " + QByteArray::number(i + 1) + ") Tj ET";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + QByteArray::number(5 + 2 * i) +
                       " 0 R /Resources << /Font << /F1 3 0 R >> /Properties << /Bulk [" + bulk + "] >> >> >>"
                << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    return PdfFixtures::writeRaw(folder, QStringLiteral("bulky.pdf"), objects, "/Root 1 0 R");
}

// writeBulky's document opened as after the open's read of the pages' sizes: every page found, what that parsed
// dropped. Empty when it cannot be written or opened.
DocumentPtr openBulky(const QString &folder, int pages, int arrays)
{
    int code = -1;
    DocumentPtr doc = openDocument(writeBulky(folder, pages, arrays), {}, &code);
    if (code != 0 || !doc)
        return {};
    for (int i = 0; i < pages; ++i)
        if (!doc->pageAt(i))
            return {};
    VYX_ReleaseParsedObjects(doc.get());
    return doc;
}

// Three pages, the first and the last showing "searchword", the middle one drawing forms that never end (2^40
// fills); with changed, read through the open document rather than the readers (its first page turned). Empty when
// it cannot be written or opened.
DocumentPtr openEndless(const QString &folder, bool changed)
{
    int code = -1;
    DocumentPtr doc = openDocument(
        PdfFixtures::writeFanOutBetweenText(folder, QStringLiteral("endless.pdf"), 40, "searchword"), {}, &code);
    if (code != 0 || !doc || (changed && !doc->pageAt(0)->setRotation(1)))
        return {};
    return doc;
}

// A run of text drawn left to right: its letters in the order they stand on the page, whatever their direction.
struct Run
{
    double x;
    double y;
    int size;
    QString shown;
};

// One page drawing runs in a fixed-pitch font whose codes stand for any letters (its ToUnicode), as a file made by a layout
// program lays right-to-left text out: glyph by glyph from the left. A glyph in standsFor stands for the letters
// given there (a ligature).
QString writeShownRuns(const QString &folder, const QString &name, const QList<Run> &runs,
                       const QHash<char32_t, QString> &standsFor = {})
{
    QList<char32_t> letters;
    // Latin letters keep their own codes, so that their glyphs have the advance the font gives them.
    const auto codeOf = [&letters](char32_t c) { return c < 0x80 ? int(c) : 0x80 + int(letters.indexOf(c)); };
    QByteArray content;
    for (const Run &run : runs) {
        QByteArray codes;
        for (const char32_t c : run.shown.toStdU32String()) {
            if (!letters.contains(c))
                letters.append(c);
            codes += QByteArray::number(codeOf(c), 16).rightJustified(2, '0');
        }
        content += "BT /F1 " + QByteArray::number(run.size) + " Tf " + QByteArray::number(run.x) + " " +
                   QByteArray::number(run.y) + " Td <" + codes + "> Tj ET\n";
    }
    QByteArray map;
    for (int i = 0; i < letters.size(); ++i) {
        const QString letter = standsFor.value(letters[i], QString::fromUcs4(&letters[i], 1));
        QByteArray utf16;
        for (const QChar unit : letter)
            utf16 += QByteArray::number(unit.unicode(), 16).rightJustified(4, '0');
        map += "<" + QByteArray::number(codeOf(letters[i]), 16).rightJustified(2, '0') + "> <" + utf16 + ">\n";
    }
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /L def "
                            "1 begincodespacerange <00> <FF> endcodespacerange " +
                            QByteArray::number(letters.size()) + " beginbfchar\n" + map +
                            "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    const QByteArray widths = "[" + QByteArray("600 ").repeated(256) + "]";
    return PdfFixtures::writeRaw(
        folder, name,
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
         "/Contents 4 0 R >>",
         "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 0 /LastChar 255 /Widths " + widths +
             " /ToUnicode 6 0 R >>",
         "<< /Length " + QByteArray::number(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream"},
        "/Root 1 0 R");
}

QString wordsOf(IPageText *text)
{
    return text ? QString::fromUtf8(text->getText(0, text->countChars() - 1)).trimmed() : QString();
}

// The rows of the endless-page tests that differ only in how the pages are read.
void addReadingRows()
{
    QTest::addColumn<bool>("changed"); // read through the open document rather than the readers
    QTest::newRow("readers") << false;
    QTest::newRow("changed document") << true;
}

} // namespace

class tst_PageText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void charsAndLines();
    void charAtPoint();
    void charBesideLines_data();
    void charBesideLines();
    void wordsAndBoxes();
    void textInRect_data();
    void textInRect();
    void ligatureInRect();
    void runsAndLinesInRects_data();
    void runsAndLinesInRects();
    void runOfAnotherHeightInRect();
    void lineBoxOfOutsizedFontMetrics_data();
    void lineBoxOfOutsizedFontMetrics();
    void rightToLeftInReadingOrder_data();
    void rightToLeftInReadingOrder();
    void search_data();
    void search();
    void searchContextAndRects();
    void searchCanonicallyEqual_data();
    void searchCanonicallyEqual();
    void searchLeavesOutCroppedText_data();
    void searchLeavesOutCroppedText();
    void textsOnThreads_data();
    void textsOnThreads();
    void readersWithinBudget_data();
    void readersWithinBudget();
    void stoppedReadersEmptied();
    void keptTextsAsRead_data();
    void keptTextsAsRead();
    void endlessPageGivenUp_data();
    void endlessPageGivenUp();
    void endlessPageCancelled_data();
    void endlessPageCancelled();
    void endlessPageGivesWay_data();
    void endlessPageGivesWay();
    void endlessPageLeftForLater_data();
    void endlessPageLeftForLater();

private:
    TextPtr pageText(int page = 0);
    QTemporaryDir m_dir;
    DocumentPtr m_doc;
    const QStringList m_lines = {QStringLiteral("Hello brave new world"), QStringLiteral("the quick brown"),
                                 QStringLiteral("fox jumps over the lazy dog"), QStringLiteral("World of words, WORLD.")};
};

void tst_PageText::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(VYX_Init());
    PdfFixtures::PageSpec page;
    page.lines = m_lines;
    PdfFixtures::PageSpec empty;
    const QString file = PdfFixtures::writePages(m_dir.path(), QStringLiteral("text.pdf"), {page, empty});
    int code = -1;
    m_doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
}

void tst_PageText::cleanupTestCase()
{
    m_doc.reset();
    VYX_UnInit();
}

TextPtr tst_PageText::pageText(int page)
{
    TextPtr text(m_doc->pageAt(page)->getPageText());
    if (!text->isParsed())
        text->parse();
    return text;
}

void tst_PageText::charsAndLines()
{
    TextPtr text = pageText();
    int expected = 0;
    for (const QString &line : m_lines)
        expected += line.size() + 2;
    QCOMPARE(text->countChars(), expected);
    QCOMPARE(QString::fromUtf8(text->getText(0, text->countChars() - 1)),
             m_lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));

    // The line around a character of the second line ends with its two break characters.
    const int secondStart = m_lines[0].size() + 2;
    int first = -1;
    int last = -1;
    QVERIFY(text->getLineRange(secondStart + 4, &first, &last));
    QCOMPARE(first, secondStart);
    QCOMPARE(last, secondStart + m_lines[1].size() + 1);
    QCOMPARE(QString::fromUtf8(text->getText(first, last - 2)), m_lines[1]);
    // A range given backwards reads the same text.
    QCOMPARE(text->getText(last - 2, first), text->getText(first, last - 2));

    TextPtr empty = pageText(1);
    QCOMPARE(empty->countChars(), 0);
    QCOMPARE(empty->getCharIndexAtPos(100, 100, 30000, 30000), -1);
    QVERIFY(empty->getText(0, 5).isEmpty());
}

void tst_PageText::charAtPoint()
{
    TextPtr text = pageText();
    // Every character's box centre finds that character.
    for (int i : {0, 6, 12, int(m_lines[0].size()) + 2 + 4}) {
        QCOMPARE(text->countRects(i, i), 1);
        PDSDK_FloatRect r;
        QVERIFY(text->getRect(0, &r));
        QCOMPARE(text->getCharIndexAtPos((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2, 0, 0), i);
    }
    // Far from any text: nothing with a small tolerance, the nearest character with a large one.
    QCOMPARE(text->getCharIndexAtPos(500, 100, 15, 15), -1);
    QCOMPARE(text->getCharIndexAtPos(20, 792 - 72, 30000, 30000), 0);
}

void tst_PageText::charBesideLines_data()
{
    QTest::addColumn<QPointF>("point"); // page space
    QTest::addColumn<QString>("word");  // the character found is this word's last one
    // Two columns (x 72 and 400) of four lines, baselines 700, 686, 672 and 658; each column's second and last lines
    // are short, the lines above them reach far past their ends.
    QTest::newRow("right of the short last line") << QPointF(200, 661) << QStringLiteral("command.");
    QTest::newRow("far right of the short last line") << QPointF(250, 661) << QStringLiteral("command.");
    QTest::newRow("right of a middle line") << QPointF(230, 689) << QStringLiteral("how.");
    QTest::newRow("below the paragraph") << QPointF(200, 630) << QStringLiteral("command.");
    QTest::newRow("right of the second column's middle line") << QPointF(540, 689) << QStringLiteral("beside");
}

// A point level with a line, in the blank beyond its end, finds that line's end: not the glyph of a longer line above
// that lies nearer.
void tst_PageText::charBesideLines()
{
    QFETCH(QPointF, point);
    QFETCH(QString, word);
    const QStringList left = {QStringLiteral("Creating document commands is easy"), QStringLiteral("when you know how."),
                              QStringLiteral("Read on to learn the whole syntax"), QStringLiteral("command.")};
    const QStringList right = {QStringLiteral("Second column text starts here"), QStringLiteral("and runs on beside"),
                               QStringLiteral("the first column for a while"), QStringLiteral("to the end.")};
    QByteArray content;
    for (int i = 0; i < left.size(); ++i) {
        const QByteArray y = QByteArray::number(700 - 14 * i);
        content += "BT /F1 12 Tf 72 " + y + " Td (" + left[i].toLatin1() + ") Tj ET\n";
        content += "BT /F1 12 Tf 400 " + y + " Td (" + right[i].toLatin1() + ") Tj ET\n";
    }
    int code = -1;
    DocumentPtr doc = openDocument(PdfFixtures::writeContents(m_dir.path(), QStringLiteral("columns.pdf"), {content}),
                                   {}, &code);
    QCOMPARE(code, 0);
    TextPtr text(doc->pageAt(0)->getPageText());
    QVERIFY(text->parse());
    const QString all = QString::fromUtf8(text->getText(0, text->countChars() - 1));
    QCOMPARE(all.count(word), 1);
    const int expected = int(all.indexOf(word) + word.size() - 1);
    const int got = text->getCharIndexAtPos(float(point.x()), float(point.y()), 30000, 30000);
    QVERIFY2(got == expected, qPrintable(QStringLiteral("got %1 at %2 of %3").arg(got).arg(all.mid(got, 12), all)));
}

void tst_PageText::wordsAndBoxes()
{
    TextPtr text = pageText();
    int first = -1;
    int last = -1;
    QCOMPARE(QString::fromUtf8(text->getWordAtIndex(8, &first, &last)), QStringLiteral("brave"));
    QCOMPARE(first, 6);
    QCOMPARE(last, 10);

    // First line: a box in page space just under the top margin, the full width of the line.
    QCOMPARE(text->countRects(0, m_lines[0].size() - 1), 1);
    PDSDK_FloatRect r;
    QVERIFY(text->getRect(0, &r));
    QVERIFY(r.x1 >= 71 && r.x1 < 74);
    QVERIFY(r.y1 < 792 - 72 && r.y2 > 792 - 72);
    QVERIFY(r.y2 <= 792 - 72 + 14);
    QVERIFY(r.x2 > 150);
    // Across a line break: one box per line.
    QCOMPARE(text->countRects(6, m_lines[0].size() + 2 + 3), 2);
    QVERIFY(!text->getRect(2, &r));
}

void tst_PageText::textInRect_data()
{
    QTest::addColumn<QRectF>("rect"); // page space
    QTest::addColumn<QString>("expected");
    // Lines have their baselines at 720, 700, 680 and 660; Helvetica 12 reaches about 9 above and 3 below.
    QTest::newRow("first line") << QRectF(60, 716, 500, 10) << m_lines[0];
    QTest::newRow("first word") << QRectF(60, 716, 40, 10) << QStringLiteral("Hello");
    QTest::newRow("corners reversed") << QRectF(100, 726, -40, -10) << QStringLiteral("Hello");
    QTest::newRow("two lines") << QRectF(60, 696, 500, 30) << m_lines[0] + QStringLiteral("\r\n") + m_lines[1];
    QTest::newRow("outside the text") << QRectF(300, 100, 100, 100) << QString();
}

void tst_PageText::textInRect()
{
    QFETCH(QRectF, rect);
    QFETCH(QString, expected);
    TextPtr text(m_doc->pageAt(0)->getPageText());
    // Asked before any parse: the text is read first.
    const PDSDK_FloatRect r{float(rect.left()), float(rect.top()), float(rect.right()), float(rect.bottom())};
    const char32_t *got = text->getTextInRect(r);
    QVERIFY(got);
    QCOMPARE(QString::fromUcs4(got), expected);
}

// A glyph that stands for two letters ("fi") gives the second one a box of no width: text taken by an area keeps it.
void tst_PageText::ligatureInRect()
{
    const QByteArray content = "BT /F1 24 Tf 72 700 Td (de\\001ned) Tj ET";
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /L def "
                            "1 begincodespacerange <00> <FF> endcodespacerange "
                            "1 beginbfchar <01> <00660069> endbfchar endcmap "
                            "CMapName currentdict /CMap defineresource pop end end";
    const QByteArray widths = "[" + QByteArray("556 ").repeated(256) + "]";
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("ligature.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
         "/Contents 4 0 R >>",
         "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 0 /LastChar 255 /Widths " + widths +
             " /ToUnicode 6 0 R >>",
         "<< /Length " + QByteArray::number(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream"},
        "/Root 1 0 R");
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    TextPtr text(doc->pageAt(0)->getPageText());
    const char32_t *got = text->getTextInRect(PDSDK_FloatRect{60, 690, 300, 730});
    QVERIFY(got);
    // The engine may put a space where the glyph's advance is shared out; the letters are what matters.
    QCOMPARE(QString::fromUcs4(got).remove(QLatin1Char(' ')), QStringLiteral("defined"));
}

// Runs that lie apart on one line are separate text lines to the extraction; they read as one line, a space
// between them, while different lines stay apart, also in text set upright on its side.
void tst_PageText::runsAndLinesInRects_data()
{
    QTest::addColumn<QList<QRectF>>("rects"); // page space
    QTest::addColumn<QString>("expected");
    const QRectF first(60, 716, 500, 12);
    const QRectF second(60, 696, 500, 12);
    QTest::newRow("runs apart on a line") << QList<QRectF>{first} << QStringLiteral("alpha bravo 42");
    QTest::newRow("a run's own space kept") << QList<QRectF>{QRectF(60, 656, 500, 12)}
                                            << QStringLiteral("kilo 7");
    QTest::newRow("two lines in one rect") << QList<QRectF>{first.united(second)}
                                           << QStringLiteral("alpha bravo 42\r\ncharlie delta");
    QTest::newRow("a rect a line") << QList<QRectF>{first, second}
                                   << QStringLiteral("alpha bravo 42\r\ncharlie delta");
    QTest::newRow("overlapping rects read once") << QList<QRectF>{first, first.adjusted(0, -2, 0, 0)}
                                                 << QStringLiteral("alpha bravo 42");
    QTest::newRow("upright on its side: runs apart") << QList<QRectF>{QRectF(388, 290, 14, 330)}
                                                     << QStringLiteral("echo foxtrot hotel");
    QTest::newRow("upright on its side: two lines") << QList<QRectF>{QRectF(388, 290, 34, 100)}
                                                    << QStringLiteral("echo foxtrot\r\ngolf");
    QTest::newRow("none") << QList<QRectF>{} << QString();
}

void tst_PageText::runsAndLinesInRects()
{
    QFETCH(QList<QRectF>, rects);
    QFETCH(QString, expected);
    const QString file = PdfFixtures::writeContents(
        m_dir.path(), QStringLiteral("runs.pdf"),
        {"BT /F1 12 Tf 72 720 Td (alpha bravo) Tj ET BT /F1 12 Tf 300 720 Td (42) Tj ET "
         "BT /F1 12 Tf 72 700 Td (charlie delta) Tj ET "
         "BT /F1 12 Tf 72 660 Td (kilo ) Tj ET BT /F1 12 Tf 300 660 Td (7) Tj ET "
         "BT /F1 12 Tf 0 1 -1 0 400 300 Tm (echo foxtrot) Tj ET BT /F1 12 Tf 0 1 -1 0 400 500 Tm (hotel) Tj ET "
         "BT /F1 12 Tf 0 1 -1 0 420 300 Tm (golf) Tj ET"});
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    TextPtr text(doc->pageAt(0)->getPageText());
    std::vector<PDSDK_FloatRect> areas;
    for (const QRectF &r : rects)
        areas.push_back(PDSDK_FloatRect{float(r.left()), float(r.top()), float(r.right()), float(r.bottom())});
    const char32_t *got = text->getTextInRects(areas.data(), int(areas.size()));
    QVERIFY(got);
    QCOMPARE(QString::fromUcs4(got), expected);
    if (areas.size() == 1)
        QCOMPARE(QString::fromUcs4(text->getTextInRect(areas.front())), expected);
}

// A run in another font, its line box taller, sits on the line's baseline between the line's own runs, a space
// drawn again over its own beside it: one line, one space.
void tst_PageText::runOfAnotherHeightInRect()
{
    const double em = 12 * 0.6;
    const QString file = writeShownRuns(m_dir.path(), QStringLiteral("taller.pdf"),
                                        {{72, 700, 12, QStringLiteral("with and ")},
                                         {72 + 9 * em + 4 * em, 700, 12, QStringLiteral(" ")},
                                         {72 + 9 * em, 700, 24, QStringLiteral("日本")},
                                         {72 + 13 * em, 700, 12, QStringLiteral(" in one line")}});
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    TextPtr text(doc->pageAt(0)->getPageText());
    const char32_t *got = text->getTextInRect(PDSDK_FloatRect{60, 680, 500, 730});
    QVERIFY(got);
    QCOMPARE(QString::fromUcs4(got), QStringLiteral("with and 日本 in one line"));
}

void tst_PageText::lineBoxOfOutsizedFontMetrics_data()
{
    QTest::addColumn<QByteArray>("fontBox"); // the odd font's FontBBox, in thousandths of its size
    QTest::addColumn<int>("squeeze");        // the line's horizontal scaling (Tz), in percent
    QTest::addColumn<bool>("onItsSide");     // the text set upright, turned a quarter
    QTest::addColumn<int>("rotate");         // the page's /Rotate
    QTest::addColumn<bool>("alone");         // the odd font's glyphs make a line of their own
    const QByteArray descent("0 -2000 1000 800");
    const QByteArray ascent("0 -200 1000 3000");
    QTest::newRow("huge descent") << descent << 100 << false << 0 << false;
    QTest::newRow("huge ascent") << ascent << 100 << false << 0 << false;
    // As an OCR text layer fits words to the scan's.
    QTest::newRow("huge descent, line squeezed") << descent << 40 << false << 0 << false;
    QTest::newRow("huge descent, page turned") << descent << 100 << false << 90 << false;
    QTest::newRow("huge descent, text on its side") << descent << 100 << true << 0 << false;
    QTest::newRow("huge descent, a line of its own") << descent << 100 << false << 0 << true;
    QTest::newRow("huge ascent, a line of its own") << ascent << 100 << false << 0 << true;
}

// A symbol font whose metrics reach far past its glyphs (a math font's bounding box): its glyphs in a line of normal
// text leave the line's selection and markup box as tall as the normal text's, rather than reaching into the next
// line; on a line of their own they get a box of about a line's height around their baseline. Normal text keeps the
// box its font gives, however squeezed.
void tst_PageText::lineBoxOfOutsizedFontMetrics()
{
    QFETCH(QByteArray, fontBox);
    QFETCH(int, squeeze);
    QFETCH(bool, onItsSide);
    QFETCH(int, rotate);
    QFETCH(bool, alone);
    // The line tested on its baseline, and below it (beside it, on its side) a line of normal text to compare with.
    const float baseline = onItsSide ? 300 : 700;
    const float referenceBaseline = onItsSide ? 350 : 600;
    const auto place = [onItsSide](float at) {
        return onItsSide ? "0 1 -1 0 " + QByteArray::number(at) + " 200 Tm"
                         : "1 0 0 1 72 " + QByteArray::number(at) + " Tm";
    };
    const QByteArray line =
        alone ? "/F2 12 Tf (aaa) Tj" : "/F1 12 Tf (plain ) Tj /F2 12 Tf (aa) Tj /F1 12 Tf ( text) Tj";
    const QByteArray content = "BT " + QByteArray::number(squeeze) + " Tz " + place(baseline) + " " + line +
                               " ET BT 100 Tz /F1 12 Tf " + place(referenceBaseline) + " (plain) Tj ET";
    const QByteArray glyph = "600 0 0 0 500 700 d1 0 0 500 700 re f";
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("outsized.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " + QByteArray::number(rotate) +
             " /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> /Contents 4 0 R >>",
         "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /Font /Subtype /Type3 /FontBBox [" + fontBox +
             "] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 7 0 R >> "
             "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [600] "
             "/Resources << >> >>",
         "<< /Length " + QByteArray::number(glyph.size()) + " >>\nstream\n" + glyph + "\nendstream"},
        "/Root 1 0 R");
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    TextPtr text(doc->pageAt(0)->getPageText());
    QVERIFY(text->parse());
    const QString all = QString::fromUtf8(text->getText(0, text->countChars() - 1));
    const QString shown = alone ? QStringLiteral("aaa") : QStringLiteral("plain aa text");
    QCOMPARE(all, shown + QStringLiteral("\r\nplain\r\n"));
    // A box's extent across its line, in page space, from the line's baseline.
    const auto across = [&](int from, int to, float base) {
        PDSDK_FloatRect r{};
        if (text->countRects(from, to) != 1 || !text->getRect(0, &r))
            return std::pair<float, float>(0, -1);
        return onItsSide ? std::pair<float, float>(qMin(r.x1, r.x2) - base, qMax(r.x1, r.x2) - base)
                         : std::pair<float, float>(qMin(r.y1, r.y2) - base, qMax(r.y1, r.y2) - base);
    };
    const auto spelled = [](std::pair<float, float> e) {
        return QByteArray::number(e.first) + ".." + QByteArray::number(e.second);
    };
    const int end = int(shown.size()) - 1;
    const std::pair<float, float> got = across(0, end, baseline);
    if (alone) {
        QVERIFY2(got.first < 0 && got.second > 0, spelled(got).constData());
        QVERIFY2(got.second - got.first <= 1.5f * 12, spelled(got).constData());
        return;
    }
    const std::pair<float, float> reference = across(end + 3, end + 7, referenceBaseline);
    QVERIFY(reference.second > reference.first);
    QVERIFY2(got.first >= reference.first - 0.01f && got.second <= reference.second + 0.01f,
             (spelled(got) + " against " + spelled(reference)).constData());
    const std::pair<float, float> normal = across(0, 4, baseline);
    QVERIFY2(std::fabs(normal.first - reference.first) < 0.01f && std::fabs(normal.second - reference.second) < 0.01f,
             (spelled(normal) + " against " + spelled(reference)).constData());
}

// Right-to-left letters stand on the page from the left; the text reads them in the order they are written, as
// search and copy need, and each keeps its own box for the highlight.
void tst_PageText::rightToLeftInReadingOrder_data()
{
    QTest::addColumn<QString>("shown"); // left to right on the page
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("word"); // as typed
    QTest::addColumn<QString>("wordShown"); // its letters on the page
    QTest::addColumn<QList<int>>("drawn"); // where the pieces of shown drawn one after another start; none for one run
    const QList<int> oneRun;
    QTest::newRow("Hebrew line") << QStringLiteral(".ןחבמ הז ,םלוע םולש :תירבע")
                                 << QStringLiteral("עברית: שלום עולם, זה מבחן.") << QStringLiteral("שלום")
                                 << QStringLiteral("םולש") << oneRun;
    QTest::newRow("Arabic line") << QStringLiteral(".رابتخا اذه ،ملاعلاب ابحرم :ةيبرعلا")
                                 << QStringLiteral("العربية: مرحبا بالعالم، هذا اختبار.")
                                 << QStringLiteral("مرحبا") << QStringLiteral("ابحرم") << oneRun;
    QTest::newRow("number in Arabic") << QStringLiteral("رانيد 1,250 رعسلا") << QStringLiteral("السعر 1,250 دينار")
                                      << QStringLiteral("1,250 دينار") << QStringLiteral("رانيد 1,250") << oneRun;
    QTest::newRow("Hebrew phrase in Latin")
        << QStringLiteral("Mixed: English םלוע םולש and 123.") << QStringLiteral("Mixed: English שלום עולם and 123.")
        << QStringLiteral("שלום עולם") << QStringLiteral("םלוע םולש") << oneRun;
    const QString joined = QStringLiteral("\uFE8E\uFE92\uFEA4\uFEAE\uFEE3"); // ابحرم in its joined shapes
    QString joinedRead = joined;
    std::reverse(joinedRead.begin(), joinedRead.end());
    QTest::newRow("Arabic in joined shapes") << joined << joinedRead << QStringLiteral("مرحبا") << joined << oneRun;
    QTest::newRow("Latin untouched") << QStringLiteral("plain 42 text") << QStringLiteral("plain 42 text")
                                     << QStringLiteral("42 text") << QStringLiteral("42 text") << oneRun;
    // As a layout program draws a line by its runs: the pen goes back for a right-to-left run, so the extraction
    // breaks the line there, and a run's space may come before its letters.
    QTest::newRow("Hebrew phrase in Latin, drawn by runs")
        << QStringLiteral("Hello םלוע םולש world") << QStringLiteral("Hello שלום עולם world")
        << QStringLiteral("שלום עולם") << QStringLiteral("םלוע םולש") << QList<int>{0, 10, 6, 11};
    QTest::newRow("number in Hebrew, drawn by runs")
        << QStringLiteral("םילקש 123 אוה ריחמה") << QStringLiteral("המחיר הוא 123 שקלים")
        << QStringLiteral("123 שקלים") << QStringLiteral("םילקש 123") << QList<int>{9, 6, 0};
    QTest::newRow("Latin in Hebrew, drawn by runs")
        << QStringLiteral(".ןאכ PDF 2.0 םגו English words םע תירבע")
        << QStringLiteral("עברית עם English words וגם PDF 2.0 כאן.") << QStringLiteral("English words")
        << QStringLiteral("English words") << QList<int>{30, 17, 12, 5, 0};
    // The lam-alef ligature is one glyph standing for lam then alef.
    QTest::newRow("Arabic ligature") << QStringLiteral("م\uFEFBسلا") << QStringLiteral("السلام")
                                     << QStringLiteral("السلام") << QStringLiteral("م\uFEFBسلا") << oneRun;
}

void tst_PageText::rightToLeftInReadingOrder()
{
    QFETCH(QString, shown);
    QFETCH(QString, read);
    QFETCH(QString, word);
    QFETCH(QString, wordShown);
    QFETCH(QList<int>, drawn);
    const std::u32string letters = ucs4(shown);
    const double em = 12 * 0.6;
    QList<Run> runs;
    if (drawn.isEmpty())
        runs.append({72, 700, 12, shown});
    for (const int start : drawn) {
        int end = int(letters.size());
        for (const int other : drawn)
            if (other > start)
                end = qMin(end, other);
        const std::u32string piece = letters.substr(size_t(start), size_t(end - start));
        runs.append({72 + start * em, 700, 12, QString::fromStdU32String(piece)});
    }
    const QString file = writeShownRuns(m_dir.path(), QStringLiteral("rtl.pdf"), runs,
                                        {{U'\uFEFB', QStringLiteral("لا")}});
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    TextPtr text(doc->pageAt(0)->getPageText());
    QVERIFY(text->parse());
    QCOMPARE(QString::fromUtf8(text->getText(0, text->countChars() - 1)).trimmed(), read);
    QCOMPARE(QString::fromUcs4(text->getTextInRect(PDSDK_FloatRect{60, 680, 500, 730})), read);

    const std::u32string k = ucs4(word);
    QCOMPARE(text->findStart(k.c_str(), 0, 0), 1);
    QVERIFY(text->findNext());
    QCOMPARE(text->getFoundCount(), int(word.toStdU32String().size()));
    // The highlight covers the word's own glyphs.
    QCOMPARE(text->countRects(text->getFoundIndex(), text->getFoundIndex() + text->getFoundCount() - 1), 1);
    PDSDK_FloatRect box{};
    QVERIFY(text->getRect(0, &box));
    const int at = int(shown.toStdU32String().find(wordShown.toStdU32String()));
    QVERIFY(at >= 0);
    QVERIFY2(std::fabs(box.x1 - (72 + at * em)) < 0.5, qPrintable(QString::number(box.x1)));
    QVERIFY2(std::fabs(box.x2 - (72 + (at + int(wordShown.toStdU32String().size())) * em)) < 0.5,
             qPrintable(QString::number(box.x2)));
    QVERIFY(!text->findNext());
}

void tst_PageText::search_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("hits");

    QTest::newRow("any case") << QStringLiteral("world") << 0 << 3;
    QTest::newRow("match case") << QStringLiteral("World") << int(VYX_FIND_MATCHCASE) << 1;
    QTest::newRow("whole words") << QStringLiteral("word") << int(VYX_FIND_WHOLEWORD) << 0;
    QTest::newRow("part of a word") << QStringLiteral("word") << 0 << 1;
    QTest::newRow("across a line break") << QStringLiteral("brown fox") << 0 << 1;
    QTest::newRow("absent") << QStringLiteral("zebra") << 0 << 0;
    QTest::newRow("the, twice") << QStringLiteral("THE") << int(VYX_FIND_WHOLEWORD) << 2;
}

void tst_PageText::search()
{
    QFETCH(QString, keyword);
    QFETCH(int, flags);
    QFETCH(int, hits);
    TextPtr text = pageText();
    const std::u32string k = ucs4(keyword);
    QCOMPARE(text->findStart(k.c_str(), flags, 0), 1);
    int found = 0;
    while (text->findNext()) {
        ++found;
        const QString hit = QString::fromUtf8(text->getText(text->getFoundIndex(),
                                                             text->getFoundIndex() + text->getFoundCount() - 1));
        QCOMPARE(hit.simplified().compare(keyword, (flags & VYX_FIND_MATCHCASE) ? Qt::CaseSensitive
                                                                                : Qt::CaseInsensitive),
                 0);
        QVERIFY(found < 100);
    }
    QCOMPARE(found, hits);
    const std::u32string empty;
    QCOMPARE(text->findStart(empty.c_str(), 0, 0), 0);
}

void tst_PageText::searchContextAndRects()
{
    TextPtr text = pageText();
    const std::u32string k = ucs4(QStringLiteral("brown fox"));
    QCOMPARE(text->findStart(k.c_str(), 0, 0), 1);
    QVERIFY(text->findNext());
    const int first = text->getFoundIndex();
    QCOMPARE(first, m_lines[0].size() + 2 + 10);
    const char32_t *context = text->getContextText(first, 25, first + 9);
    QString ctx = QString::fromStdU32String(std::u32string(context));
    // The context is one line: the searcher's removal of line breaks leaves the words apart.
    QVERIFY2(!ctx.contains(QLatin1Char('\r')) && !ctx.contains(QLatin1Char('\n')), qPrintable(ctx));
    QVERIFY2(ctx.contains(QStringLiteral("quick brown fox jumps")), qPrintable(ctx));
    QCOMPARE(text->countRects(first, first + text->getFoundCount() - 1), 2);
    PDSDK_FloatRect a;
    PDSDK_FloatRect b;
    QVERIFY(text->getRect(0, &a) && text->getRect(1, &b));
    QVERIFY(a.y1 > b.y2 - 1); // the second box lies on the next line down
    QVERIFY(!text->findNext());
}
void tst_PageText::searchLeavesOutCroppedText_data()
{
    QTest::addColumn<QByteArray>("cropBox"); // the page's /CropBox entry in the file
    QTest::addColumn<int>("rotate");
    QTest::addColumn<bool>("cropLater");     // cut to the same box through the page after a first search

    const QByteArray cut = "/CropBox [0 300 300 792]";
    QTest::newRow("crop box in the file") << cut << 0 << false;
    QTest::newRow("crop box in a turned page") << cut << 90 << false;
    QTest::newRow("cropped after a search") << QByteArray() << 0 << true;
}

// A search passes over a word the crop box cuts away and finds the shown one and the one the box cuts through.
void tst_PageText::searchLeavesOutCroppedText()
{
    QFETCH(QByteArray, cropBox);
    QFETCH(int, rotate);
    QFETCH(bool, cropLater);
    const QByteArray content = "BT /F1 12 Tf 72 700 Td (shown) Tj ET BT /F1 12 Tf 72 100 Td (hidden) Tj ET "
                               "BT /F1 12 Tf 280 500 Td (across) Tj ET";
    QTemporaryDir dir;
    const QString file = PdfFixtures::writeRaw(
        dir.path(), QStringLiteral("cropped.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + cropBox + " /Rotate " + QByteArray::number(rotate) +
             " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
         "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        "/Root 1 0 R");
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    const auto hits = [&doc](const QString &word) {
        QList<IPageText *> texts;
        if (VYX_LoadPageTexts(doc.get(), 0, 1, &texts, [] { return false; }) != 1 || !texts.at(0))
            return -1;
        TextPtr text(texts.at(0));
        const std::u32string k = ucs4(word);
        int found = 0;
        if (text->findStart(k.c_str(), 0, 0))
            while (text->findNext())
                ++found;
        return found;
    };
    if (cropLater) {
        QCOMPARE(hits(QStringLiteral("hidden")), 1);
        // As the crop command does it.
        IPage *page = doc->pageAt(0);
        const bool parsed = page->isParsed();
        QVERIFY(page->setCropBox(PDSDK_FloatRect{0, 300, 300, 792}));
        QVERIFY(!parsed || page->reload());
    }
    QCOMPARE(hits(QStringLiteral("shown")), 1);
    QCOMPARE(hits(QStringLiteral("hidden")), 0);
    // Its last letters lie past the crop box's right edge.
    QCOMPARE(hits(QStringLiteral("across")), 1);
}

void tst_PageText::searchCanonicallyEqual_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("hit"); // the letters of the page the hit covers; empty for none

    QTest::newRow("stored apart, typed as one")
        << QStringLiteral("Cafe\u0301 nai\u0308ve") << QStringLiteral("Caf\u00e9 na\u00efve")
        << QStringLiteral("Cafe\u0301 nai\u0308ve");
    QTest::newRow("typed apart, stored as one")
        << QStringLiteral("x Caf\u00e9") << QStringLiteral("cafe\u0301") << QStringLiteral("Caf\u00e9");
    QTest::newRow("two accents apart")
        << QStringLiteral("Tie\u0302\u0301ng Vie\u0323\u0302t") << QStringLiteral("Ti\u1ebfng Vi\u1ec7t")
        << QStringLiteral("Tie\u0302\u0301ng Vie\u0323\u0302t");
    QTest::newRow("one accent of two")
        << QStringLiteral("Tie\u0302\u0301ng") << QStringLiteral("Ti\u00eang") << QString();
    QTest::newRow("letter without its accent") << QStringLiteral("Cafe\u0301") << QStringLiteral("Cafe") << QString();
    QTest::newRow("accent without its letter") << QStringLiteral("Cafe\u0301") << QStringLiteral("\u0301") << QString();
    QTest::newRow("accents still count") << QStringLiteral("garc\u0327on") << QStringLiteral("garcon") << QString();
    QTest::newRow("joined shape of a letter with hamza")
        << QStringLiteral("\uFE83") << QStringLiteral("\u0623") << QStringLiteral("\uFE83");
    // Ideographs set apart from Latin letters and digits by a gap the extraction reads as a space: typed without.
    QTest::newRow("digit between ideographs")
        << QStringLiteral("see 第 3 章 for") << QStringLiteral("第3章") << QStringLiteral("第 3 章");
    QTest::newRow("Latin word before ideographs")
        << QStringLiteral("有English 单词") << QStringLiteral("有English单词") << QStringLiteral("有English 单词");
}

// A letter and its accents stored apart match the same letter typed as one, and the other way round; the
// highlight covers the letters and their accents.
void tst_PageText::searchCanonicallyEqual()
{
    QFETCH(QString, shown);
    QFETCH(QString, keyword);
    QFETCH(QString, hit);
    const QString file = writeShownRuns(m_dir.path(), QStringLiteral("accents.pdf"), {{72, 700, 12, shown}});
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    TextPtr text(doc->pageAt(0)->getPageText());
    QVERIFY(text->parse());
    QCOMPARE(wordsOf(text.get()), shown);
    const std::u32string k = ucs4(keyword);
    QCOMPARE(text->findStart(k.c_str(), 0, 0), 1);
    if (hit.isEmpty()) {
        QVERIFY(!text->findNext());
        return;
    }
    QVERIFY(text->findNext());
    const int at = int(ucs4(shown).find(ucs4(hit)));
    QCOMPARE(text->getFoundIndex(), at);
    QCOMPARE(text->getFoundCount(), int(ucs4(hit).size()));
    QCOMPARE(text->countRects(text->getFoundIndex(), text->getFoundIndex() + text->getFoundCount() - 1), 1);
    PDSDK_FloatRect box{};
    QVERIFY(text->getRect(0, &box));
    const double em = 12 * 0.6;
    QVERIFY2(std::fabs(box.x1 - (72 + at * em)) < 0.5, qPrintable(QString::number(box.x1)));
    QVERIFY2(std::fabs(box.x2 - (72 + (at + int(ucs4(hit).size())) * em)) < 0.5, qPrintable(QString::number(box.x2)));
    QVERIFY(!text->findNext());
}

void tst_PageText::endlessPageGivenUp_data()
{
    QTest::addColumn<bool>("changed"); // read through the open document rather than the readers
    QTest::addColumn<int>("threads");
    QTest::newRow("readers, one thread") << false << 1;
    QTest::newRow("readers, four threads") << false << 4;
    QTest::newRow("changed document") << true << 1;
}

// A page whose content never ends (forms drawing forms, 2^40 fills) is given up after the longest any page's work
// may run: it reads as text-less, the other pages' texts are read, and the next load spends no time on it again.
void tst_PageText::endlessPageGivenUp()
{
    QFETCH(bool, changed);
    QFETCH(int, threads);
    QTemporaryDir dir;
    DocumentPtr doc = openEndless(dir.path(), changed);
    QVERIFY(doc);
    VYX_SetRenderThreadCount(threads);
    VYX_SetLongWorkGraceScale(600);
    QStringList read;
    quint64 stopsAgain = 0;
    for (int round = 0; round < 2; ++round) {
        const quint64 before = VYX_LongWorkStops();
        QList<IPageText *> texts;
        const int done = VYX_LoadPageTexts(doc.get(), 0, 3, &texts, [] { return false; });
        stopsAgain = VYX_LongWorkStops() - before;
        read.clear();
        for (IPageText *text : std::as_const(texts)) {
            read << wordsOf(text);
            if (text)
                text->release();
        }
        QCOMPARE(done, 3);
        QCOMPARE(read, QStringList({QStringLiteral("searchword"), QString(), QStringLiteral("searchword")}));
    }
    VYX_SetLongWorkGraceScale(1);
    VYX_SetRenderThreadCount(0);
    QCOMPARE(stopsAgain, quint64(0));
}

void tst_PageText::endlessPageCancelled_data()
{
    addReadingRows();
}

// A load cancelled while it reads a page whose content never ends returns without that page, at once rather than
// after the longest a page's work may run, and leaves the page readable later.
void tst_PageText::endlessPageCancelled()
{
    QFETCH(bool, changed);
    QTemporaryDir dir;
    DocumentPtr doc = openEndless(dir.path(), changed);
    QVERIFY(doc);
    // Asked only while a page is read: the second time cancels.
    std::atomic<int> asked{0};
    QList<IPageText *> texts;
    const int done = VYX_LoadPageTexts(doc.get(), 1, 2, &texts, [] { return false; }, [&] { return ++asked >= 2; });
    QCOMPARE(done, 0);
    QVERIFY(texts.isEmpty());
    // Not given up: a load with longest shortened still reads the page (as text-less) and the next.
    VYX_SetLongWorkGraceScale(600);
    const quint64 before = VYX_LongWorkStops();
    QCOMPARE(VYX_LoadPageTexts(doc.get(), 1, 2, &texts, [] { return false; }), 2);
    VYX_SetLongWorkGraceScale(1);
    QVERIFY(VYX_LongWorkStops() > before);
    QCOMPARE(wordsOf(texts.at(1)), QStringLiteral("searchword"));
    for (IPageText *text : std::as_const(texts))
        text->release();
}

void tst_PageText::endlessPageGivesWay_data()
{
    addReadingRows();
}

// While somebody else needs the engine, the reading of a page whose content never ends is stopped after its grace,
// as its render would be: the load returns without it, and after the stops that give a render up the page is given
// up, text-less, the next page read.
void tst_PageText::endlessPageGivesWay()
{
    QFETCH(bool, changed);
    QTemporaryDir dir;
    DocumentPtr doc = openEndless(dir.path(), changed);
    QVERIFY(doc);
    VYX_SetLongWorkGraceScale(25);
    VYX_WantEngine(true);
    QList<int> done;
    QList<IPageText *> texts;
    while (done.size() < 20 && (done.isEmpty() || done.last() == 0))
        done << VYX_LoadPageTexts(doc.get(), 1, 2, &texts, [] { return false; });
    VYX_WantEngine(false);
    VYX_SetLongWorkGraceScale(1);
    QVERIFY2(done.size() > 2 && done.last() == 2, qPrintable(QString::number(done.size())));
    QCOMPARE(texts.at(0)->countChars(), 0);
    QCOMPARE(wordsOf(texts.at(1)), QStringLiteral("searchword"));
    for (IPageText *text : std::as_const(texts))
        text->release();
}

void tst_PageText::endlessPageLeftForLater_data()
{
    addReadingRows();
}

// A load whose stop comes while it reads a page that takes long (a search's slice is over) returns the pages read
// before it at once; that page is not given up but read by a later load, which gets the pages after it kept.
void tst_PageText::endlessPageLeftForLater()
{
    QFETCH(bool, changed);
    QTemporaryDir dir;
    DocumentPtr doc = openEndless(dir.path(), changed);
    QVERIFY(doc);
    // One thread, so that the pages are read in order; a second shortens the longest a page may run to a second.
    VYX_SetRenderThreadCount(1);
    VYX_SetLongWorkGraceScale(60);
    // Asked before each of the first two pages; from then on it says stop.
    std::atomic<int> asked{0};
    QList<IPageText *> texts;
    const quint64 before = VYX_LongWorkStops();
    const int done = VYX_LoadPageTexts(doc.get(), 0, 3, &texts, [&] { return ++asked > 2; });
    const quint64 stops = VYX_LongWorkStops() - before;
    QList<IPageText *> later;
    const int doneLater = VYX_LoadPageTexts(doc.get(), 1, 2, &later, [] { return false; });
    VYX_SetLongWorkGraceScale(1);
    VYX_SetRenderThreadCount(0);
    QCOMPARE(done, 1);
    QCOMPARE(stops, quint64(0));
    QCOMPARE(wordsOf(texts.at(0)), QStringLiteral("searchword"));
    QCOMPARE(doneLater, 2);
    QCOMPARE(later.at(0)->countChars(), 0);
    QCOMPARE(wordsOf(later.at(1)), QStringLiteral("searchword"));
    for (IPageText *text : std::as_const(texts) + later)
        text->release();
}

VYX_TEST_GUILESS_MAIN(tst_PageText)
#include "tst_pagetext.moc"

void tst_PageText::textsOnThreads_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("stopAfter"); // pages asked of the stop test before it stops; -1 never
    QTest::newRow("one thread") << 1 << -1;
    QTest::newRow("four threads") << 4 << -1;
    QTest::newRow("four threads, stopped mid-way") << 4 << 13;
    QTest::newRow("one thread, stopped mid-way") << 1 << 13;
}

// Texts read on several threads match those read page by page through the document, in page order, whether read
// afresh or kept from the last call, and a stop leaves a run of whole pages from the first.
void tst_PageText::textsOnThreads()
{
    QFETCH(int, threads);
    QFETCH(int, stopAfter);
    QTemporaryDir dir;
    constexpr int kPages = 40;
    const QString file = PdfFixtures::writePages(dir.path(), QStringLiteral("many.pdf"),
                                                 PdfFixtures::knownTextPages(kPages));
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    QStringList expected;
    {
        DocumentPtr reference = openDocument(file, {}, &code);
        for (int i = 0; i < kPages; ++i) {
            TextPtr text(reference->pageAt(i)->getPageText());
            text->parse();
            expected << describe(text.get());
        }
    }
    VYX_SetRenderThreadCount(threads);
    for (int round = 0; round < 2; ++round) {
        std::atomic<int> asked{0};
        const auto stop = [&] { return stopAfter >= 0 && asked++ >= stopAfter; };
        QList<IPageText *> texts;
        const int done = VYX_LoadPageTexts(doc.get(), 3, kPages, &texts, stop);
        QCOMPARE(texts.size(), done);
        if (stopAfter < 0)
            QCOMPARE(done, kPages - 3);
        else
            QVERIFY2(done > 0 && done < kPages - 3, qPrintable(QString::number(done)));
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(describe(texts.at(i)), expected.at(3 + i));
            texts.at(i)->release();
        }
        // Reading texts parses no page of the document.
        for (int i = 0; i < kPages; ++i)
            QVERIFY(!doc->pageAt(i)->isParsed());
    }
    VYX_SetRenderThreadCount(0);
}

void tst_PageText::readersWithinBudget_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("open document alone") << 1;
    QTest::newRow("with readers") << 4;
}

// Pages whose objects parse to more than a reader may hold: the readers, and the open document that the calling
// thread reads through, drop what they parsed on the way, so that after a call that does not reach the end (which
// drops the readers) each holds at most a reader's budget.
void tst_PageText::readersWithinBudget()
{
    QFETCH(int, threads);
    constexpr int kPages = 20;
    // Each page carries 20,000 empty arrays in its resources, about 1.4 MB once parsed.
    QTemporaryDir dir;
    DocumentPtr doc = openBulky(dir.path(), kPages, 20000);
    QVERIFY(doc);
    VYX_SetRenderThreadCount(threads);
    QList<IPageText *> texts;
    const int done = VYX_LoadPageTexts(doc.get(), 0, kPages - 1, &texts, [] { return false; });
    VYX_SetRenderThreadCount(0);
    QCOMPARE(done, kPages - 1);
    QVERIFY2(describe(texts.at(7)).startsWith(QStringLiteral("page 8")), qPrintable(describe(texts.at(7))));
    for (IPageText *text : std::as_const(texts))
        text->release();
    const qint64 held = VYX_PageTextReaderBytes(doc.get());
    QVERIFY2(held <= (threads - 1) * VYX_PAGE_TEXT_READER_BYTES, qPrintable(QString::number(held)));
    const qint64 parsed = VYX_ReleaseParsedObjects(doc.get());
    QVERIFY2(parsed <= VYX_PAGE_TEXT_READER_BYTES, qPrintable(QString::number(parsed)));
}

// A search stopped before the end leaves its reader holding what it parsed; emptying the readers drops that and keeps
// the reader's document, which the next call reads through again.
void tst_PageText::stoppedReadersEmptied()
{
    constexpr int kPages = 16;
    // About 0.27 MB parsed a page: a reader's 8 pages stay under its parsed budget, so it keeps them all.
    QTemporaryDir dir;
    DocumentPtr doc = openBulky(dir.path(), kPages, 3000);
    QVERIFY(doc);
    // One helper with a reader. It stops after its first page, and the calling thread at its first once the helper
    // has read one, so that the call ends before the document's end, as a search stopped by the next, also when
    // the helper takes every run before the calling thread takes one.
    VYX_SetRenderThreadCount(2);
    const Qt::HANDLE caller = QThread::currentThreadId();
    std::atomic<int> helperPolls{0};
    const auto stop = [&] {
        if (QThread::currentThreadId() != caller)
            return ++helperPolls >= 2;
        while (helperPolls.load() < 2)
            QThread::yieldCurrentThread();
        return true;
    };
    QList<IPageText *> texts;
    VYX_LoadPageTexts(doc.get(), 0, kPages, &texts, stop);
    for (IPageText *text : std::as_const(texts))
        text->release();
    const qint64 stopped = VYX_PageTextReaderBytes(doc.get());
    const qint64 emptied = VYX_EmptyPageTextReaders(doc.get());
    QCOMPARE(VYX_PageTextReaderBytes(doc.get()), emptied);
    // At least one page's parse went.
    QVERIFY2(stopped - emptied > 200 * 1024, qPrintable(QStringLiteral("%1 -> %2").arg(stopped).arg(emptied)));

    // The next call reads every page through the reader kept, and at the end drops it.
    const int done = VYX_LoadPageTexts(doc.get(), 0, kPages, &texts, [] { return false; });
    VYX_SetRenderThreadCount(0);
    QCOMPARE(done, kPages);
    for (int i = 0; i < kPages; ++i)
        QVERIFY2(describe(texts.at(i)).startsWith(QStringLiteral("page %1").arg(i + 1)), qPrintable(describe(texts.at(i))));
    for (IPageText *text : std::as_const(texts))
        text->release();
    QCOMPARE(VYX_PageTextReaderBytes(doc.get()), 0);
}

void tst_PageText::keptTextsAsRead_data()
{
    QTest::addColumn<QByteArray>("toUnicode"); // the font's ToUnicode map of code 41, none when empty
    QTest::addColumn<QString>("shown");        // what a page shows for it
    QTest::newRow("letters") << QByteArray() << QStringLiteral("A");
    QTest::newRow("past U+FFFF") << QByteArray("<D835DC00>") << QString::fromUcs4(U"\U0001D400", 1);
}

// A text kept for the next call reads back as it was read: the same characters, boxes and lines, with characters
// past U+FFFF and lines of several sizes.
void tst_PageText::keptTextsAsRead()
{
    QFETCH(QByteArray, toUnicode);
    QFETCH(QString, shown);
    constexpr int kPages = 12;
    QByteArray kids;
    for (int i = 0; i < kPages; ++i)
        kids += QByteArray::number(5 + 2 * i) + " 0 R ";
    QByteArray font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica";
    if (!toUnicode.isEmpty())
        font += " /ToUnicode 4 0 R";
    font += " >>";
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
                            "/CMapType 2 def 1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> " +
                            (toUnicode.isEmpty() ? QByteArray("<0041>") : toUnicode) +
                            " endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>"
            << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(kPages) + " >>" << font
            << "<< /Length " + QByteArray::number(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream";
    for (int i = 0; i < kPages; ++i) {
        const QByteArray content = "BT /F1 12 Tf 72 700 Td (bA" + QByteArray::number(i) +
                                   " cd) Tj 0 -20 Td /F1 20 Tf (Ax) Tj /F1 8 Tf (yA) Tj 0 -30 Td /F1 9.5 Tf (A) Tj ET";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " + QByteArray::number(90 * (i % 4)) +
                       " /Contents " + QByteArray::number(6 + 2 * i) +
                       " 0 R /Resources << /Font << /F1 3 0 R >> >> >>"
                << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    QTemporaryDir dir;
    const QString file = PdfFixtures::writeRaw(dir.path(), QStringLiteral("kept.pdf"), objects, "/Root 1 0 R");
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    const auto lines = [](IPageText *text) {
        QString out;
        for (int i = 0; i < text->countChars(); ++i) {
            int first = -1;
            int last = -1;
            text->getLineRange(i, &first, &last);
            out += QStringLiteral("%1-%2 ").arg(first).arg(last);
        }
        // A box a line.
        const int rects = text->countRects(0, text->countChars() - 1);
        for (int i = 0; i < rects; ++i) {
            PDSDK_FloatRect r{};
            text->getRect(i, &r);
            out += QStringLiteral("|%1,%2,%3,%4").arg(r.x1).arg(r.y1).arg(r.x2).arg(r.y2);
        }
        return out;
    };
    QStringList expected;
    QStringList expectedLines;
    {
        DocumentPtr reference = openDocument(file, {}, &code);
        for (int i = 0; i < kPages; ++i) {
            TextPtr text(reference->pageAt(i)->getPageText());
            text->parse();
            expected << describe(text.get());
            expectedLines << lines(text.get());
        }
    }
    QVERIFY2(expected.at(0).contains(shown + QStringLiteral("0 cd")), qPrintable(expected.at(0)));
    VYX_SetRenderThreadCount(1);
    // The first call reads and keeps the texts, the second has them from what was kept; the third reads a changed
    // document (its last page removed), which the readers cannot, the same way, without loading its pages.
    for (int round = 0; round < 3; ++round) {
        if (round == 2) {
            IPageOrganizer *organizer = doc->pageOrganizer();
            QVERIFY(organizer);
            const bool removed = organizer->removePages(kPages - 1, 1);
            organizer->release();
            QVERIFY(removed);
        }
        const quint64 loads = VYX_PageLoads();
        QList<IPageText *> texts;
        QCOMPARE(VYX_LoadPageTexts(doc.get(), 0, kPages - 1, &texts, [] { return false; }), kPages - 1);
        QCOMPARE(VYX_PageLoads(), loads);
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(describe(texts.at(i)), expected.at(i));
            QCOMPARE(lines(texts.at(i)), expectedLines.at(i));
            texts.at(i)->release();
        }
    }
    VYX_SetRenderThreadCount(0);
}
