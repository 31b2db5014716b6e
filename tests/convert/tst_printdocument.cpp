#include "convert/print/printdocument.h"

#include "app/pdfcommon.h"
#include "fixtures/pdffixtures.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <pdfengine/jobdocument.h>
#include <pdfengine/vyxengine.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPageRanges>
#include <QPageLayout>
#include <QComboBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QMessageBox>
#include <QTimer>
#include <QPrinter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <numeric>

#include <converter/pdfconverter.h>

// Printing onto a PDF printer: the preview's images and the printed file's vector pages made in the worker, read back with the engine: every page, each at its real size unless larger than the
// paper, turned to the paper; and the preview that the print command opens.
class tst_PrintDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pagesOnPaper_data();
    void pagesOnPaper();
    void pageRange();
    void printedPages_data();
    void printedPages();
    void rangePastTheEnd_data();
    void rangePastTheEnd();
    void rotatedPageStandsUpright_data();
    void rotatedPageStandsUpright();
    void grayscale_data();
    void grayscale();
    void previewKeepsToItsBudget();
    void previewShrinksSmoothly();
    void previewGivesUpEndlessPage();
    void vectorPagesToFile_data();
    void vectorPagesToFile();
    void annotationsAsPrinted_data();
    void annotationsAsPrinted();
    void lowQualityPrintingOnly_data();
    void lowQualityPrintingOnly();
    void swappedRangeFromTheDialog_data();
    void swappedRangeFromTheDialog();
    void workerCrashFailsTheJob();
    void neverOverTheDocument_data();
    void neverOverTheDocument();
    void queueArgumentsHoldNoOption_data();
    void queueArgumentsHoldNoOption();
    void printCommandOpensPreview_data();
    void printCommandOpensPreview();
    void unreadableDocumentSaysWhy();

private:
    QString pagesOfSizes(const QString &name, const QList<QSize> &points);
    QTemporaryDir m_dir;
};

namespace {

// Where a page rendered at 72 dpi is dark, in points.
QRect blackBox(const JobDocument &doc, int page)
{
    QImage image;
    if (doc.renderPage(page, 72, &image) != JobResult::Ok)
        return QRect();
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 100)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QSize blackSize(const JobDocument &doc, int page)
{
    return blackBox(doc, page).size();
}

// How many pixels of a page rendered at 72 dpi have a colour that is no grey.
int colouredPixels(const JobDocument &doc, int page)
{
    QImage image;
    if (doc.renderPage(page, 72, &image) != JobResult::Ok)
        return -1;
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            coloured += qMax(colour.red(), qMax(colour.green(), colour.blue())) -
                            qMin(colour.red(), qMin(colour.green(), colour.blue())) > 30;
        }
    }
    return coloured;
}

// The words of a page, joined by spaces.
QString pageWords(const JobDocument &doc, int page)
{
    JobPageText text;
    if (doc.pageText(page, &text) != JobResult::Ok)
        return QString();
    QStringList words;
    for (const JobTextLine &line : text.lines) {
        for (const JobTextWord &word : line.words)
            words.append(word.text);
    }
    return words.join(' ');
}

// One page of text with a red Square annotation of the given flags (/F) that has no appearance stream, as other
// programs write them.
QString squareWithoutAppearance(const QString &folder, const QString &name, int flags)
{
    const QByteArray text = "BT /F1 12 Tf 20 20 Td (Words) Tj ET";
    return PdfFixtures::writeRaw(
        folder, name,
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources 6 0 R /Contents 4 0 R /Annots [5 0 R] >>",
         "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
         "<< /Type /Annot /Subtype /Square /Rect [100 100 300 300] /C [1 0 0] /IC [1 0 0] /BS << /W 4 >> /F " +
             QByteArray::number(flags) + " >>",
         "<< /Font << /F1 7 0 R >> >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        "/Root 1 0 R");
}

// A PDF printer writing to output, on A4 paper.
void toFile(QPrinter &printer, const QString &output)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(output);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

} // namespace

void tst_PrintDocument::initTestCase()
{
    QVERIFY(testenv::startEngine());
}

void tst_PrintDocument::cleanupTestCase()
{
    QVERIFY(testenv::stopEngine());
}

QString tst_PrintDocument::pagesOfSizes(const QString &name, const QList<QSize> &points)
{
    // Black pages: an image of w x h pixels at 72 dpi is a page of w x h points.
    QStringList images;
    for (int i = 0; i < points.size(); ++i) {
        QImage image(points.at(i), QImage::Format_RGB32);
        image.fill(Qt::black);
        image.setDotsPerMeterX(qRound(72 / 0.0254));
        image.setDotsPerMeterY(qRound(72 / 0.0254));
        const QString file = m_dir.filePath(QStringLiteral("%1-%2.png").arg(name).arg(i));
        if (!image.save(file))
            return QString();
        images.append(file);
    }
    const QString path = m_dir.filePath(name + QStringLiteral(".pdf"));
    return VYX_ImagesToPdf(images, path, {}) == JobResult::Ok ? path : QString();
}

void tst_PrintDocument::pagesOnPaper_data()
{
    QTest::addColumn<QList<QSize>>("pages");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QList<QSize>>("printed");
    QTest::addColumn<bool>("vector");
    QTest::addColumn<double>("scale");
    // A4 portrait paper is 595 x 842 points, its margins taken off for the printable area.
    for (const bool vector : {false, true}) {
        const QByteArray kind = vector ? " (printed)" : " (preview)";
        auto row = [&](const char *name) -> QTestData & { return QTest::newRow((QByteArray(name) + kind).constData()); };
        row("real size") << QList<QSize>{{200, 300}, {300, 100}} << int(QPageLayout::Portrait)
                                          << QList<QSize>{{200, 300}, {100, 300}} << vector << 1.0;
        row("landscape page on portrait paper")
            << QList<QSize>{{500, 300}} << int(QPageLayout::Portrait) << QList<QSize>{{300, 500}} << vector << 1.0;
        row("portrait page on landscape paper")
            << QList<QSize>{{300, 500}} << int(QPageLayout::Landscape) << QList<QSize>{{500, 300}} << vector << 1.0;
        row("larger than the paper")
            << QList<QSize>{{1000, 2000}} << int(QPageLayout::Portrait) << QList<QSize>{{0, 0}} << vector << 1.0;
    }
    // The scale chosen in the print dialog, which only the printout takes (the preview comes before the dialog).
    QTest::newRow("half the size") << QList<QSize>{{200, 300}, {500, 300}} << int(QPageLayout::Portrait)
                                   << QList<QSize>{{100, 150}, {150, 250}} << true << 0.5;
    QTest::newRow("twice the size") << QList<QSize>{{200, 300}} << int(QPageLayout::Portrait)
                                    << QList<QSize>{{400, 600}} << true << 2.0;
    QTest::newRow("enlarged past the paper") << QList<QSize>{{200, 400}} << int(QPageLayout::Portrait)
                                             << QList<QSize>{{0, 0}} << true << 4.0;
}

void tst_PrintDocument::pagesOnPaper()
{
    QFETCH(QList<QSize>, pages);
    QFETCH(int, orientation);
    QFETCH(QList<QSize>, printed);
    QFETCH(bool, vector);
    QFETCH(double, scale);
    const QString input = pagesOfSizes(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove('(').remove(')'), pages);
    QVERIFY(!input.isEmpty());
    JobDocument document;
    QCOMPARE(document.open(input, QByteArray()), JobResult::Ok);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString output = m_dir.filePath(QStringLiteral("printed-%1.pdf").arg(QTest::currentDataTag()));
    printer.setOutputFileName(output);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Orientation(orientation));
    if (vector) {
        QString message;
        QCOMPARE(printThroughPdf(input, QByteArray(), &printer, nullptr, &message, QString(), scale),
                 PrintOutcome::Printed);
    } else {
        QVERIFY(printPages(document, &printer));
    }

    JobDocument result;
    QCOMPARE(result.open(output, QByteArray()), JobResult::Ok);
    QCOMPARE(result.pageCount(), pages.size());
    const QRectF printable = printer.pageLayout().paintRect(QPageLayout::Point);
    const QSizeF sheet = printer.pageLayout().fullRect(QPageLayout::Point).size();
    for (int i = 0; i < pages.size(); ++i) {
        QVERIFY(qAbs(result.pageSize(i).width() - sheet.width()) < 1 && qAbs(result.pageSize(i).height() - sheet.height()) < 1);
        const QSize got = blackSize(result, i);
        if (printed.at(i).isEmpty()) {
            // Shrunk to the printable area, its proportions kept.
            QVERIFY2(got.width() <= printable.width() + 1 && got.height() <= printable.height() + 1,
                     qPrintable(QStringLiteral("%1 x %2").arg(got.width()).arg(got.height())));
            QVERIFY(qAbs(got.width() * 2 - got.height()) <= 3);
            QVERIFY(qAbs(got.height() - printable.height()) <= 2);
        } else {
            QVERIFY2(qAbs(got.width() - printed.at(i).width()) <= 2 && qAbs(got.height() - printed.at(i).height()) <= 2,
                     qPrintable(QStringLiteral("page %1: %2 x %3").arg(i).arg(got.width()).arg(got.height())));
        }
    }
}

void tst_PrintDocument::pageRange()
{
    const QString input = pagesOfSizes(QStringLiteral("range"), {{100, 100}, {200, 200}, {300, 300}});
    JobDocument document;
    QCOMPARE(document.open(input, QByteArray()), JobResult::Ok);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString output = m_dir.filePath(QStringLiteral("range-printed.pdf"));
    printer.setOutputFileName(output);
    printer.setFromTo(2, 3);
    QVERIFY(printPages(document, &printer));
    JobDocument result;
    QCOMPARE(result.open(output, QByteArray()), JobResult::Ok);
    QCOMPARE(result.pageCount(), 2);
    const QSize second = blackSize(result, 0);
    QVERIFY(qAbs(second.width() - 200) <= 2 && qAbs(second.height() - 200) <= 2);
}

void tst_PrintDocument::printedPages_data()
{
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<bool>("rangeChosen");
    QTest::addColumn<QString>("pageSet");
    QTest::addColumn<bool>("lastFirst");
    QTest::addColumn<QList<int>>("printed");

    // The page set as Qt's dialog leaves it: turned odd for "Even Pages" when the range starts on an even page.
    QTest::newRow("all") << QString() << false << QString() << false
                         << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    QTest::newRow("all, odd") << QString() << false << "odd" << false << QList<int>{1, 3, 5, 7, 9, 11};
    QTest::newRow("all, even, reverse") << QString() << false << "even" << true << QList<int>{12, 10, 8, 6, 4, 2};
    QTest::newRow("2-5, even") << "2-5" << true << "odd" << false << QList<int>{2, 4};
    QTest::newRow("2-5, even, reverse") << "2-5" << true << "odd" << true << QList<int>{4, 2};
    QTest::newRow("2-5, odd, reverse") << "2-5" << true << "even" << true << QList<int>{5, 3};
    QTest::newRow("3-6, even, reverse") << "3-6" << true << "even" << true << QList<int>{6, 4};
    QTest::newRow("1-2,4-7, even") << "1-2,4-7" << true << "even" << false << QList<int>{2, 4, 6};
    QTest::newRow("4-5,7-9, odd") << "4-5,7-9" << true << "even" << false << QList<int>{5, 7, 9};
    QTest::newRow("page set all") << "2-4" << true << "all" << true << QList<int>{4, 3, 2};
    QTest::newRow("10-20") << "10-20" << true << QString() << false << QList<int>{10, 11, 12};
    QTest::newRow("10-20, even") << "10-20" << true << "odd" << false << QList<int>{10, 12};
    QTest::newRow("2-3,11-15, reverse") << "2-3,11-15" << true << QString() << true << QList<int>{12, 11, 3, 2};
    QTest::newRow("13-20") << "13-20" << true << QString() << false << QList<int>{};
    QTest::newRow("3, even") << "3" << true << "even" << false << QList<int>{};
}

// Which pages of a 12-page document go into the printed file: the page set counts the document's page numbers, and a
// range past the end keeps the pages of it that there are.
void tst_PrintDocument::printedPages()
{
    QFETCH(QString, ranges);
    QFETCH(bool, rangeChosen);
    QFETCH(QString, pageSet);
    QFETCH(bool, lastFirst);
    QFETCH(QList<int>, printed);
    QStringList options{QStringLiteral("number-up"), QStringLiteral("2")};
    if (!pageSet.isEmpty())
        options << QStringLiteral("page-set") << pageSet;
    QCOMPARE(::printedPages(12, QPageRanges::fromString(ranges), rangeChosen, options, lastFirst), printed);
}

void tst_PrintDocument::rangePastTheEnd_data()
{
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<QStringList>("printed");
    QTest::addColumn<QString>("said");
    QTest::newRow("partly past the end") << "3-9" << QStringList{"Page 3", "Page 4"} << QString();
    QTest::newRow("wholly past the end")
        << "5-9" << QStringList{} << QStringLiteral("The pages to print are not in the document.");
}

// A range that runs past the last page prints the pages of it that are in the document; one with none of them says so
// and writes nothing.
void tst_PrintDocument::rangePastTheEnd()
{
    QFETCH(QString, ranges);
    QFETCH(QStringList, printed);
    QFETCH(QString, said);
    const QString input = PdfFixtures::writePages(m_dir.path(), QStringLiteral("short.pdf"),
                                                  PdfFixtures::numberedPages(4));
    const QString output = m_dir.filePath(QStringLiteral("short-%1.pdf").arg(QTest::currentDataTag()));
    QPrinter printer(QPrinter::HighResolution);
    toFile(printer, output);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setPageRanges(QPageRanges::fromString(ranges));
    QString message;
    const PrintOutcome outcome = printThroughPdf(input, QByteArray(), &printer, nullptr, &message);
    QCOMPARE(message, said);
    QCOMPARE(outcome, said.isEmpty() ? PrintOutcome::Printed : PrintOutcome::Failed);
    if (printed.isEmpty()) {
        QVERIFY(!QFileInfo::exists(output));
        return;
    }
    JobDocument result;
    QCOMPARE(result.open(output, QByteArray()), JobResult::Ok);
    QCOMPARE(result.pageCount(), printed.size());
    for (int i = 0; i < printed.size(); ++i)
        QCOMPARE(pageWords(result, i), printed.at(i));
}

void tst_PrintDocument::rotatedPageStandsUpright_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("vector");
    for (const bool vector : {false, true}) {
        const QByteArray kind = vector ? " (printed)" : " (preview)";
        QTest::newRow(("turned right" + kind).constData()) << 90 << vector;
        QTest::newRow(("turned left" + kind).constData()) << 270 << vector;
    }
}

// A portrait page that its rotation shows as landscape goes onto portrait paper as it was made: its line, at the
// top left of the page, stands at the top left of the page's place on the sheet.
void tst_PrintDocument::rotatedPageStandsUpright()
{
    QFETCH(int, rotation);
    QFETCH(bool, vector);
    PdfFixtures::PageSpec page;
    page.size = QSizeF(400, 500);
    page.lines = QStringList{QStringLiteral("Top left")};
    page.rotation = rotation;
    const QString input = PdfFixtures::writePages(m_dir.path(), QStringLiteral("rotated%1.pdf").arg(rotation), {page});
    QVERIFY(!input.isEmpty());
    QPrinter printer(QPrinter::HighResolution);
    const QString output = m_dir.filePath(QStringLiteral("rotated-%1.pdf").arg(QTest::currentDataTag()));
    toFile(printer, output);
    if (vector) {
        QString message;
        QCOMPARE(printThroughPdf(input, QByteArray(), &printer, nullptr, &message), PrintOutcome::Printed);
    } else {
        JobDocument document;
        QCOMPARE(document.open(input, QByteArray()), JobResult::Ok);
        QVERIFY(printPages(document, &printer));
    }
    JobDocument result;
    QCOMPARE(result.open(output, QByteArray()), JobResult::Ok);
    const QRectF place = printer.pageLayout().paintRect(QPageLayout::Point);
    const QPointF centre = place.center();
    const QRect text = blackBox(result, 0);
    QVERIFY(!text.isEmpty());
    QVERIFY2(text.right() < centre.x() && text.bottom() < centre.y() - 100,
             qPrintable(QStringLiteral("text at %1,%2 %3 x %4")
                            .arg(text.x()).arg(text.y()).arg(text.width()).arg(text.height())));
    // Wider than high: a line, not a column.
    QVERIFY(text.width() > text.height());
}

void tst_PrintDocument::grayscale_data()
{
    QTest::addColumn<bool>("gray");
    QTest::newRow("colour") << false;
    QTest::newRow("grayscale") << true;
}

// Grayscale leaves no colour on the printed sheet, and its text stays text.
void tst_PrintDocument::grayscale()
{
    QFETCH(bool, gray);
    const QString input = PdfFixtures::writeContents(
        m_dir.path(), QStringLiteral("colours.pdf"),
        {"1 0 0 rg 72 300 200 200 re f 0 0 1 rg BT /F1 36 Tf 72 600 Td (Blue words) Tj ET"});
    QVERIFY(!input.isEmpty());
    QPrinter printer(QPrinter::HighResolution);
    const QString output = m_dir.filePath(QStringLiteral("colours-%1.pdf").arg(QTest::currentDataTag()));
    toFile(printer, output);
    printer.setColorMode(gray ? QPrinter::GrayScale : QPrinter::Color);
    QString message;
    QCOMPARE(printThroughPdf(input, QByteArray(), &printer, nullptr, &message), PrintOutcome::Printed);
    JobDocument result;
    QCOMPARE(result.open(output, QByteArray()), JobResult::Ok);
    const int coloured = colouredPixels(result, 0);
    QVERIFY2(gray ? coloured == 0 : coloured > 1000, qPrintable(QString::number(coloured)));
    // The paper stays white around the page.
    QImage sheet;
    QCOMPARE(result.renderPage(0, 72, &sheet), JobResult::Ok);
    QCOMPARE(sheet.pixelColor(2, 2), QColor(Qt::white));
    QCOMPARE(pageWords(result, 0), QStringLiteral("Blue words"));
}

// Qt's preview keeps every page's image until it closes: past a budget, pages show only that they are printed.
void tst_PrintDocument::previewKeepsToItsBudget()
{
    constexpr int kPages = 60;
    const QString input = PdfFixtures::writePages(m_dir.path(), QStringLiteral("long.pdf"),
                                                  PdfFixtures::numberedPages(kPages, QSizeF(595, 842)));
    JobDocument document;
    QCOMPARE(document.open(input, QByteArray()), JobResult::Ok);
    QPrinter printer(QPrinter::HighResolution);
    const QString output = m_dir.filePath(QStringLiteral("long-preview.pdf"));
    toFile(printer, output);
    QVERIFY(printPages(document, &printer));
    JobDocument result;
    QCOMPARE(result.open(output, QByteArray()), JobResult::Ok);
    QCOMPARE(result.pageCount(), kPages);
    int shown = 0;
    while (shown < kPages && pageWords(result, shown).isEmpty())
        ++shown;
    // A fair run of pages first, each an image, then only pages that say so.
    QVERIFY2(shown >= 20 && shown < kPages, qPrintable(QString::number(shown)));
    QVERIFY(!blackBox(result, shown - 1).isEmpty());
    for (int page = shown; page < kPages; ++page)
        QCOMPARE(pageWords(result, page), QStringLiteral("Page %1 is printed but not previewed.").arg(page + 1));
}

// The preview at half size shows a page of fine stripes as an even grey: the page images were sampled to the
// nearest pixel, which left whole rows of stripes or of paper, and broke letters up.
// The preview draws on the GUI thread: a page whose content never ends (forms drawing forms, 2^40 fills) is given up
// after a few seconds, shown as not previewed, and not drawn again when the preview is painted again; the other pages
// are drawn.
void tst_PrintDocument::previewGivesUpEndlessPage()
{
    const QString input =
        PdfFixtures::writeFanOutBetweenText(m_dir.path(), QStringLiteral("endless.pdf"), 40, "searchword");
    JobDocument document;
    QCOMPARE(document.open(input, QByteArray()), JobResult::Ok);
    QSet<int> givenUp;
    quint64 stopsAgain = 0;
    // A second for the endless page: a plain page takes far less even on a busy machine.
    VYX_SetLongWorkGraceScale(60);
    for (int round = 0; round < 2; ++round) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_dir.filePath(QStringLiteral("endless-%1.pdf").arg(round)));
        const quint64 before = VYX_LongWorkStops();
        QVERIFY(printPages(document, &printer, &givenUp));
        stopsAgain = VYX_LongWorkStops() - before;
    }
    VYX_SetLongWorkGraceScale(1);
    QCOMPARE(givenUp, QSet<int>({2}));
    QCOMPARE(stopsAgain, quint64(0));
    JobDocument printed;
    QCOMPARE(printed.open(m_dir.filePath(QStringLiteral("endless-1.pdf")), QByteArray()), JobResult::Ok);
    QCOMPARE(printed.pageCount(), 3);
}

void tst_PrintDocument::previewShrinksSmoothly()
{
    QByteArray stripes = "0 g";
    for (int i = 0; i < 200; ++i)
        stripes += " 72 " + QByteArray::number(200 + i * 1.5, 'f', 2) + " 300 0.75 re f";
    const QString input = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("stripes.pdf"), {stripes});
    JobDocument document;
    QCOMPARE(document.open(input, QByteArray()), JobResult::Ok);
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewWidget preview(&printer);
    connect(&preview, &QPrintPreviewWidget::paintRequested, this,
            [&document](QPrinter *target) { printPages(document, target); });
    preview.resize(900, 900);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    preview.setZoomFactor(0.5);
    preview.updatePreview();
    QApplication::processEvents();
    const QImage shot = preview.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    // The page: the white part of the shot (the preview's background is grey). Where the stripes are, the rows
    // with ink: shrunk smoothly, those rows are alike, an even grey; sampled to the nearest pixel, some rows catch
    // the stripes and others the paper between them.
    QRect page;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y).value() == 255)
                page |= QRect(x, y, 1, 1);
    QVERIFY(page.width() > 100 && page.height() > 100);
    QList<double> rows;
    for (int y = page.top(); y <= page.bottom(); ++y) {
        int sum = 0;
        int inked = 0;
        for (int x = page.left(); x <= page.right(); ++x) {
            const int v = shot.pixelColor(x, y).value();
            if (v < 230) {
                sum += v;
                ++inked;
            }
        }
        if (inked > 40)
            rows.append(double(sum) / inked);
    }
    QVERIFY2(rows.size() > 20, qPrintable(QString::number(rows.size())));
    const double mean = std::accumulate(rows.cbegin(), rows.cend(), 0.0) / double(rows.size());
    double spread = 0;
    for (const double row : std::as_const(rows))
        spread += (row - mean) * (row - mean);
    spread = std::sqrt(spread / double(rows.size()));
    // Smoothly about 35 levels from row to row (where the stripes meet the pixel grid); to the nearest pixel, 70.
    QVERIFY2(spread < 50,
             qPrintable(QStringLiteral("rows %1, mean %2, spread %3").arg(rows.size()).arg(mean).arg(spread)));
}

void tst_PrintDocument::vectorPagesToFile_data()
{
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<bool>("lastFirst");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QList<int>>("printed");

    QTest::newRow("all pages") << QString() << false << 1 << true << QList<int>{1, 2, 3, 4};
    QTest::newRow("all pages, last first") << QString() << true << 1 << true << QList<int>{4, 3, 2, 1};
    QTest::newRow("a range") << QStringLiteral("2-3") << false << 1 << true << QList<int>{2, 3};
    QTest::newRow("ranges") << QStringLiteral("1,3-4") << false << 1 << true << QList<int>{1, 3, 4};
    QTest::newRow("last page first") << QStringLiteral("2-4") << true << 1 << true << QList<int>{4, 3, 2};
    QTest::newRow("copies collated") << QStringLiteral("1-2") << false << 2 << true << QList<int>{1, 2, 1, 2};
    QTest::newRow("copies uncollated") << QStringLiteral("1-2") << false << 2 << false << QList<int>{1, 1, 2, 2};
}

void tst_PrintDocument::vectorPagesToFile()
{
    QFETCH(QString, ranges);
    QFETCH(bool, lastFirst);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(QList<int>, printed);
    const QString input = PdfFixtures::writePages(m_dir.path(), QStringLiteral("text.pdf"),
                                                  PdfFixtures::numberedPages(4, QSizeF(400, 500)));
    QVERIFY(!input.isEmpty());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString output = m_dir.filePath(QStringLiteral("vector-%1.pdf").arg(QTest::currentDataTag()));
    printer.setOutputFileName(output);
    printer.setPageSize(QPageSize(QPageSize::A4));
    if (!ranges.isEmpty()) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setPageRanges(QPageRanges::fromString(ranges));
    }
    printer.setPageOrder(lastFirst ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
    printer.setCopyCount(copies);
    printer.setCollateCopies(collate);
    QString message;
    QCOMPARE(printThroughPdf(input, QByteArray(), &printer, nullptr, &message), PrintOutcome::Printed);

    JobDocument result;
    QCOMPARE(result.open(output, QByteArray()), JobResult::Ok);
    QCOMPARE(result.pageCount(), printed.size());
    for (int i = 0; i < printed.size(); ++i) {
        QVERIFY(qAbs(result.pageSize(i).width() - 595.3) < 1 && qAbs(result.pageSize(i).height() - 841.9) < 1);
        // Text stays text: each sheet reads as its page.
        QCOMPARE(pageWords(result, i), QStringLiteral("Page %1").arg(printed.at(i)));
    }
    // No page image: a sheet costs a few hundred bytes, not a megabyte.
    QVERIFY2(QFileInfo(output).size() < 8000, qPrintable(QString::number(QFileInfo(output).size())));
}

void tst_PrintDocument::annotationsAsPrinted_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("printed");
    QTest::newRow("print flag") << 4 << true;
    QTest::newRow("no print flag") << 0 << false;
}

// An annotation without appearance stream is printed as the screen shows it, one without the Print flag is not;
// the preview shows the same.
void tst_PrintDocument::annotationsAsPrinted()
{
    QFETCH(int, flags);
    QFETCH(bool, printed);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString input = squareWithoutAppearance(m_dir.path(), QStringLiteral("square-%1.pdf").arg(tag), flags);
    QVERIFY(!input.isEmpty());

    QPrinter printer(QPrinter::HighResolution);
    const QString output = m_dir.filePath(QStringLiteral("square-printed-%1.pdf").arg(tag));
    toFile(printer, output);
    QString message;
    QCOMPARE(printThroughPdf(input, QByteArray(), &printer, nullptr, &message), PrintOutcome::Printed);
    JobDocument result;
    QCOMPARE(result.open(output, QByteArray()), JobResult::Ok);
    const int coloured = colouredPixels(result, 0);
    QVERIFY2(printed ? coloured > 10000 : coloured == 0, qPrintable(QString::number(coloured)));

    JobDocument document;
    QCOMPARE(document.open(input, QByteArray()), JobResult::Ok);
    QPrinter previewPrinter(QPrinter::HighResolution);
    const QString preview = m_dir.filePath(QStringLiteral("square-preview-%1.pdf").arg(tag));
    toFile(previewPrinter, preview);
    QVERIFY(printPages(document, &previewPrinter));
    JobDocument shown;
    QCOMPARE(shown.open(preview, QByteArray()), JobResult::Ok);
    const int previewed = colouredPixels(shown, 0);
    QVERIFY2(printed ? previewed > 10000 : previewed == 0, qPrintable(QString::number(previewed)));
}

void tst_PrintDocument::lowQualityPrintingOnly_data()
{
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("picture");
    // Printing allowed, at full quality not (bit 12 clear).
    const int lowOnly = -4 & ~0x800;
    QTest::newRow("low quality, user password") << lowOnly << QByteArray("u") << true;
    QTest::newRow("low quality, owner password") << lowOnly << QByteArray("o") << false;
    QTest::newRow("full quality, user password") << -4 << QByteArray("u") << false;
}

// A document that allows only degraded printing is printed, without its owner password, as pictures of its pages
// at a low resolution: nothing of its text reaches the printed file.
void tst_PrintDocument::lowQualityPrintingOnly()
{
    QFETCH(int, permissions);
    QFETCH(QByteArray, password);
    QFETCH(bool, picture);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[ ,]+"), "-");
    const QString input = PdfFixtures::writeEncrypted(m_dir.path(), QStringLiteral("locked-%1.pdf").arg(tag),
                                                      PdfFixtures::numberedPages(1, QSizeF(400, 500)),
                                                      {QStringLiteral("u"), QStringLiteral("o"), permissions});
    QVERIFY(!input.isEmpty());
    QPrinter printer(QPrinter::HighResolution);
    const QString output = m_dir.filePath(QStringLiteral("locked-printed-%1.pdf").arg(tag));
    toFile(printer, output);
    QString message;
    QCOMPARE(printThroughPdf(input, password, &printer, nullptr, &message), PrintOutcome::Printed);
    JobDocument result;
    QCOMPARE(result.open(output, QByteArray()), JobResult::Ok);
    QCOMPARE(pageWords(result, 0), picture ? QString() : QStringLiteral("Page 1"));
    const double resolution = result.pageImageResolution(0);
    if (picture) {
        QVERIFY2(qAbs(resolution - 150) < 2, qPrintable(QString::number(resolution)));
        // The page is still there to read, in the picture.
        QVERIFY(!blackBox(result, 0).isEmpty());
    } else {
        QCOMPARE(resolution, 0.0);
    }
}

void tst_PrintDocument::swappedRangeFromTheDialog_data()
{
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<QList<int>>("printed");
    QTest::newRow("in order") << false << QList<int>{2, 3, 4, 5};
    QTest::newRow("reverse") << true << QList<int>{5, 4, 3, 2};
}

// "Pages from 5 to 2" in the print dialog of the preview prints pages 2 to 5, not page 5 alone.
void tst_PrintDocument::swappedRangeFromTheDialog()
{
    QFETCH(bool, reverse);
    QFETCH(QList<int>, printed);
    const QString input = PdfFixtures::writePages(m_dir.path(), QStringLiteral("swapped.pdf"),
                                                  PdfFixtures::numberedPages(6));
    const QString output = m_dir.filePath(QStringLiteral("swapped-%1.pdf").arg(QTest::currentDataTag()));
    // The preview and its print dialog run modally in their own loops: driven from a timer inside them.
    bool asked = false;
    bool done = false;
    QString said;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QPrintDialog *>(modal)) {
            auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
            auto *range = dialog->findChild<QRadioButton *>(QStringLiteral("printRange"));
            auto *from = dialog->findChild<QSpinBox *>(QStringLiteral("from"));
            auto *to = dialog->findChild<QSpinBox *>(QStringLiteral("to"));
            auto *lastFirst = dialog->findChild<QCheckBox *>(QStringLiteral("reverse"));
            auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
            QVERIFY(file && range && from && to && lastFirst && printers);
            // To a file even where a real printer is the default: nothing may reach a print queue.
            printers->setCurrentIndex(printers->count() - 1);
            file->setText(output);
            range->setChecked(true);
            from->setValue(5);
            to->setValue(2);
            lastFirst->setChecked(reverse);
            dialog->accept();
        } else if (auto *preview = qobject_cast<QPrintPreviewDialog *>(modal); preview && !asked) {
            auto *view = preview->findChild<QPrintPreviewWidget *>();
            if (!view || view->pageCount() == 0)
                return;
            for (QAction *action : preview->findChildren<QAction *>()) {
                // Queued: its dialog's loop would hold up this timer.
                if (action->text() == QLatin1String("Print")) {
                    QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
                    asked = true;
                    return;
                }
            }
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            said = box->text();
            box->accept();
        } else if (asked && !modal) {
            done = true;
        }
    });
    driver.start(10);
    printDocument(input.toUtf8().constData(), "");
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    QCOMPARE(said, QString());
    JobDocument result;
    QCOMPARE(result.open(output, QByteArray()), JobResult::Ok);
    QCOMPARE(result.pageCount(), printed.size());
    for (int i = 0; i < printed.size(); ++i)
        QCOMPARE(pageWords(result, i), QStringLiteral("Page %1").arg(printed.at(i)));
}

void tst_PrintDocument::workerCrashFailsTheJob()
{
    const QString input = PdfFixtures::writePages(m_dir.path(), QStringLiteral("crash.pdf"),
                                                  PdfFixtures::numberedPages(3));
    const QByteArray worker = qgetenv("VYX_CONVERT_WORKER");
    qputenv("VYX_CONVERT_WORKER", FAKE_CONVERT_WORKER);
    qputenv("FAKE_WORKER_MODE", "crash");
    qputenv("FAKE_WORKER_PIDS", QFile::encodeName(m_dir.filePath(QStringLiteral("pids"))));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString output = m_dir.filePath(QStringLiteral("crashed.pdf"));
    printer.setOutputFileName(output);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setPageRanges(QPageRanges::fromString(QStringLiteral("2-3")));
    QString message;
    const PrintOutcome outcome = printThroughPdf(input, QByteArray(), &printer, nullptr, &message);
    qputenv("VYX_CONVERT_WORKER", worker);
    qunsetenv("FAKE_WORKER_MODE");
    QCOMPARE(outcome, PrintOutcome::Failed);
    QCOMPARE(message, QStringLiteral("The printing of pages 2-3 failed: the converter stopped unexpectedly."));
    QVERIFY(!QFileInfo::exists(output));
}

void tst_PrintDocument::neverOverTheDocument_data()
{
    QTest::addColumn<int>("from");
    QTest::newRow("printed from the document") << 0;
    QTest::newRow("printed from its working copy") << 1;
    QTest::newRow("printed from its recovered copy") << 2;
}

// Printing to a file named like the document itself (the dialog's own proposal when the program runs in the
// document's folder) is refused, also when the pages come from its working copy or from the auto-save copy a
// recovered tab shows; the document stays as it was.
void tst_PrintDocument::neverOverTheDocument()
{
    QFETCH(int, from);
    const QString input = PdfFixtures::writePages(m_dir.path(), QStringLiteral("self.pdf"),
                                                  PdfFixtures::numberedPages(2));
    const QString copy = PdfFixtures::writePages(m_dir.path(), QStringLiteral("copy"), PdfFixtures::numberedPages(2));
    QFile file(input);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.path() + QStringLiteral("/./self.pdf"));
    QString message;
    QString recovered;
    if (from == 2) {
        QVERIFY(QDir().mkpath(PdfCommon::TempDir()));
        recovered = PdfCommon::PrefixFilePath(input, PdfCommon::AutoSavePrefix);
        QFile::remove(recovered);
        QVERIFY(QFile::copy(copy, recovered));
    }
    const PrintOutcome outcome =
        from == 0   ? printThroughPdf(input, QByteArray(), &printer, nullptr, &message)
        : from == 1 ? printThroughPdf(copy, QByteArray(), &printer, nullptr, &message, input)
                    : printThroughPdf(recovered, QByteArray(), &printer, nullptr, &message, recovered);
    if (!recovered.isEmpty())
        QFile::remove(recovered);
    QCOMPARE(outcome, PrintOutcome::Failed);
    QCOMPARE(message, QStringLiteral("The printed file would replace the document itself: choose another file name."));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void tst_PrintDocument::queueArgumentsHoldNoOption_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("options");

    QTest::newRow("plain") << QStringLiteral("Office") << QStringLiteral("report.pdf") << QStringList();
    QTest::newRow("names like options") << QStringLiteral("-o") << QStringLiteral("-n 99 --help.pdf")
                                        << QStringList();
    QTest::newRow("option values carrying options")
        << QStringLiteral("Office") << QStringLiteral("a.pdf")
        << QStringList{QStringLiteral("number-up"), QStringLiteral("2 media=Letter"), QStringLiteral("page-set"),
                       QStringLiteral("odd"), QStringLiteral("job-billing"), QStringLiteral("x")};
}

void tst_PrintDocument::queueArgumentsHoldNoOption()
{
    QFETCH(QString, queue);
    QFETCH(QString, title);
    QFETCH(QStringList, options);
    PrintQueueJob job;
    job.queue = queue;
    job.title = title;
    job.copies = 2;
    job.collate = false;
    job.sides = QStringLiteral("two-sided-long-edge");
    job.media = QStringLiteral("A4");
    job.options = options;
    const QString file = QStringLiteral("/tmp/spool/print.pdf");
    const QStringList arguments = printCommandArguments(job, file);

    // Read as lp reads them: every flag takes the next argument as its value, up to "--".
    const qsizetype end = arguments.indexOf(QStringLiteral("--"));
    QCOMPARE(end, arguments.size() - 2);
    QCOMPARE(arguments.last(), file);
    QHash<QString, QStringList> values;
    for (qsizetype i = 0; i < end; i += 2) {
        QVERIFY2(QStringList({"-d", "-t", "-n", "-o"}).contains(arguments.at(i)), qPrintable(arguments.at(i)));
        values[arguments.at(i)].append(arguments.at(i + 1));
    }
    QCOMPARE(values.value("-d"), QStringList{queue});
    QCOMPARE(values.value("-t"), QStringList{title});
    QCOMPARE(values.value("-n"), QStringList{"2"});
    QStringList expected{"collate=false", "sides=two-sided-long-edge", "media=A4"};
    if (options.contains(QStringLiteral("page-set")))
        expected.append(QStringLiteral("page-set=odd"));
    QCOMPARE(values.value("-o"), expected);
}

void tst_PrintDocument::printCommandOpensPreview_data()
{
    QTest::addColumn<bool>("recovered");
    QTest::newRow("the document") << false;
    QTest::newRow("its recovered copy") << true;
}

// The preview shows the pages, names the job after the file the user knows (never a recovered copy's hidden name,
// which the print dialog would propose as the file to print to), and its Print is reached from the keyboard.
void tst_PrintDocument::printCommandOpensPreview()
{
    QFETCH(bool, recovered);
    QString input = pagesOfSizes(QStringLiteral("preview"), {{100, 100}, {200, 200}});
    if (recovered) {
        QVERIFY(QDir().mkpath(PdfCommon::TempDir()));
        const QString copy = PdfCommon::PrefixFilePath(input, PdfCommon::AutoSavePrefix);
        QFile::remove(copy);
        QVERIFY(QFile::copy(input, copy));
        input = copy;
    }
    // The preview runs modally in its own loop: found and closed from a timer inside it.
    int pagesShown = -1;
    QString job;
    QKeySequence printKey;
    bool printTabStop = false;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())) {
            if (auto *view = preview->findChild<QPrintPreviewWidget *>(); view && view->pageCount() > 0) {
                pagesShown = view->pageCount();
                job = preview->printer()->docName();
                for (QToolButton *button : preview->findChildren<QToolButton *>()) {
                    if (button->defaultAction() && button->defaultAction()->text() == QLatin1String("Print")) {
                        printKey = button->defaultAction()->shortcut();
                        printTabStop = button->focusPolicy() & Qt::TabFocus;
                    }
                }
                preview->reject();
            }
        }
    });
    closer.start(10);
    printDocument(input.toUtf8().constData(), "");
    QTRY_VERIFY_WITH_TIMEOUT(pagesShown >= 0, 30000);
    if (recovered)
        QFile::remove(input);
    QCOMPARE(pagesShown, 2);
    QCOMPARE(job, QStringLiteral("preview.pdf"));
    QCOMPARE(printKey, QKeySequence(QKeySequence::Print));
    QVERIFY(printTabStop);
}

// A document the print pages cannot be read from (here a page tree whose only kid is itself) opens no preview:
// the command says why instead of doing nothing.
void tst_PrintDocument::unreadableDocumentSaysWhy()
{
    QTemporaryDir dir;
    const QString input =
        PdfFixtures::writePageTree(dir.path(), QStringLiteral("selfloop.pdf"), {"<< /Type /Pages /Kids [2 0 R] /Count 1 >>"});
    QVERIFY(!input.isEmpty());
    QString said;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            said = box->text();
            box->accept();
        }
    });
    closer.start(10);
    printDocument(input.toUtf8().constData(), "");
    QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 30000);
    QCOMPARE(said, QStringLiteral("The printing failed: the document cannot be read."));
}

VYX_TEST_MAIN(tst_PrintDocument)
#include "tst_printdocument.moc"
