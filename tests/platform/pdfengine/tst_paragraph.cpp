#include "enginetest.h"
#include "fixtures/pdffixtures.h"

#include <pdfengine/documentsave.h>
#include <pdfengine/fontmapper.h>
#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/iparagraph.h>
#include <pdfengine/irender.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTest;

namespace {

QString text(IParagraph *para, int first = -1, int last = -1)
{
    return QString::fromStdU32String(para->getText(first, last));
}

// Whitespace runs (line breaks included) become one space.
QString normalised(const QString &s)
{
    return s.simplified();
}

QString runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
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
    return mapper->indexOf("DejaVu Sans", -1);
}

} // namespace

class tst_Paragraph : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void analyse();
    void readSide();
    void editSaveReopen_data();
    void editSaveReopen();
    void badIndices_data();
    void badIndices();
    void hostilePages_data();
    void hostilePages();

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

    // One selection box per line; down from the first line reaches the second.
    IParagraph *twoLines = layout->paragraph(0);
    QVERIFY(twoLines->insertText(twoLines->charCount() - 1, defaultFont(), 0xFF000000u,
                                 " with more words than its box holds on one line", 0, 12.0f, 0, 0));
    QVERIFY(twoLines->selectionBoxCount(6, 40) >= 2);
    QCOMPARE(twoLines->selectionBoxCount(0, 5), 1);
    QVERIFY(twoLines->selectionBox(0, &box));
    QVERIFY(!twoLines->selectionBox(1, &box));
    PDSDK_FloatPoint below, belowBottom;
    QVERIFY(twoLines->getCaretPoints(twoLines->moveCaret(2, 2), &below, &belowBottom));
    QVERIFY(twoLines->getCaretPoints(2, &top, &bottom));
    QVERIFY(below.y < bottom.y);
    QCOMPARE(twoLines->moveCaret(twoLines->moveCaret(2, 2), -2), 2);
}

void tst_Paragraph::editSaveReopen_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("insert a word") << "insert"
                                   << "Second new paragraph here";
    QTest::newRow("delete a word") << "delete"
                                   << "Second here";
    QTest::newRow("replace everything, not Latin-1") << "replace" << QStringLiteral("Ζωή and жизнь");
    QTest::newRow("long text wraps in the box") << "wrap"
                                                << "Second paragraph here and more words that go on well "
                                                   "past the width of the old box";
    QTest::newRow("backspace") << "backspace"
                               << "Second paragraph her";
}

void tst_Paragraph::editSaveReopen()
{
    QFETCH(QString, edit);
    QFETCH(QString, expected);
    const QString source = writeFixture(QStringLiteral("edit-%1.pdf").arg(edit));
    const QString saved = m_dir.filePath(QStringLiteral("edited-%1.pdf").arg(edit));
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

    int code = -1;
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), saved}, &code);
    QCOMPARE(code, 0);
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

void tst_Paragraph::badIndices_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("insert before the start") << "insert -1";
    QTest::newRow("insert past the end") << "insert end+1";
    QTest::newRow("insert with a negative font") << "font -1";
    QTest::newRow("delete past the end") << "delete end";
    QTest::newRow("delete a reversed range") << "delete reversed";
    QTest::newRow("backspace at the start") << "backspace 0";
    QTest::newRow("replace past the end") << "replace end+1";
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
    const int end = para->charCount() - 1;
    const int font = defaultFont();
    bool result = true;
    if (call == QLatin1String("insert -1"))
        result = para->insertText(-1, font, 0xFF000000u, "x", 0, 12.0f, 0, 0);
    else if (call == QLatin1String("insert end+1"))
        result = para->insertText(end + 1, font, 0xFF000000u, "x", 0, 12.0f, 0, 0);
    else if (call == QLatin1String("font -1"))
        result = para->insertText(0, -1, 0xFF000000u, "x", 0, 12.0f, 0, 0);
    else if (call == QLatin1String("delete end"))
        result = para->deleteText(end, end);
    else if (call == QLatin1String("delete reversed"))
        result = para->deleteText(5, 2);
    else if (call == QLatin1String("backspace 0"))
        result = para->backspace(0);
    else
        result = para->replaceText(0, end + 1, U"x", nullptr);
    QVERIFY(!result);
    QCOMPARE(text(para), before);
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

QTEST_GUILESS_MAIN(tst_Paragraph)
#include "tst_paragraph.moc"
