#include <ocr/ocrlibrary.h>
#include <pdfengine/jobdocument.h>

#include "scanfixture.h"
#include "support/testmain.h"

#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

// The OCR library on generated scans: the recognised words become searchable while every pixel stays, pages and
// languages are honoured, missing language data is named by its package, and a cancel leaves no file.
namespace {

int g_cancelAt = -1;
QList<int> g_progress;

int g_pdfMode = 1;

void onProgress(int progress, bool *cancel)
{
    g_progress.append(progress);
    if (g_cancelAt >= 0 && progress >= g_cancelAt)
        *cancel = true;
}

QString pageWords(const QString &path, int page, const QByteArray &password = QByteArray())
{
    JobDocument doc;
    if (doc.open(path, password) != JobResult::Ok)
        return QStringLiteral("<unreadable>");
    JobPageText text;
    doc.pageText(page, &text);
    QStringList words;
    for (const JobTextLine &line : text.lines) {
        for (const JobTextWord &word : line.words)
            words.append(word.text);
    }
    return words.join(QLatin1Char(' '));
}

int runExport(int format, const QString &input, const QString &output, const QString &languages,
              const QList<int> &pages, QString *error, const QByteArray &password = QByteArray())
{
    IOcrEngine *engine = LoadOcrEngine(0, nullptr);
    if (!engine)
        return -1;
    const QByteArray in = input.toUtf8();
    const QByteArray out = output.toUtf8();
    engine->setInputFile(in.constData(), int(in.size()));
    engine->setOutputFile(out.constData(), int(out.size()));
    engine->setPassword(password.constData(), int(password.size()));
    engine->setProgressCallback(onProgress);
    IExportParams *params = engine->getExportParams(format);
    const QByteArray names = languages.toUtf8();
    params->setLanguages(names.constData(), int(names.size()));
    if (!pages.isEmpty()) {
        QList<int32_t> list(pages.begin(), pages.end());
        params->setPages(list.constData(), int(list.size()));
    }
    if (auto *pdf = dynamic_cast<IPdfExportParams *>(params)) {
        pdf->setExportMode(g_pdfMode);
        pdf->setDpi(300);
    }
    const int code = engine->runExport(format);
    QByteArray text(engine->readLastError(nullptr), '\0');
    if (!text.isEmpty())
        engine->readLastError(text.data());
    *error = QString::fromUtf8(text.constData());
    UnLoadOcrEngine();
    return code;
}

} // namespace

class tst_OcrLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void searchableKeepsEveryPixel();
    void editableWritesTheWordsOverTheImage();
    void editableFollowsTurnedLines_data();
    void editableFollowsTurnedLines();
    void editableKeepsAnUprightPageTheGuessWouldTurn();
    void formats_data();
    void formats();
    void pictureWithoutWordsStays();
    void scanWithALabelIsRead_data();
    void scanWithALabelIsRead();
    void slideLinesFitTheirBoxes();
    void languages_data();
    void languages();
    void scanReadInFull_data();
    void scanReadInFull();
    void cancelLeavesNothing();
    void password();

private:
    QTemporaryDir m_dir;
    QString m_scan;
};

void tst_OcrLibrary::initTestCase()
{
    m_scan = writeScan(m_dir.path(), QStringLiteral("scan.pdf"), 2);
    QVERIFY(!m_scan.isEmpty());
    // The scan holds no text of its own.
    QCOMPARE(pageWords(m_scan, 0), QString());
}

void tst_OcrLibrary::init()
{
    g_cancelAt = -1;
    g_progress.clear();
    g_pdfMode = 1;
}

void tst_OcrLibrary::searchableKeepsEveryPixel()
{
    QTemporaryDir out;
    const QString result = out.filePath(QStringLiteral("searchable.pdf"));
    QString error;
    // Page 2 only.
    QCOMPARE(runExport(0, m_scan, result, QStringLiteral("English"), {1}, &error), int(OcrResultOk));
    QVERIFY2(pageWords(result, 1).contains(QStringLiteral("Alpha beta gamma P1")), qPrintable(pageWords(result, 1)));
    QVERIFY(pageWords(result, 1).contains(QStringLiteral("eta theta iota kappa")));
    QCOMPARE(pageWords(result, 0), QString());
    QCOMPARE(g_progress.last(), 100);
    QVERIFY(std::is_sorted(g_progress.begin(), g_progress.end()));

    JobDocument before;
    JobDocument after;
    QCOMPARE(before.open(m_scan, QByteArray()), JobResult::Ok);
    QCOMPARE(after.open(result, QByteArray()), JobResult::Ok);
    QCOMPARE(after.pageCount(), 2);
    for (int page = 0; page < 2; ++page) {
        QImage a;
        QImage b;
        QCOMPARE(before.renderPage(page, 100, &a), JobResult::Ok);
        QCOMPARE(after.renderPage(page, 100, &b), JobResult::Ok);
        QCOMPARE(a, b);
    }
}

void tst_OcrLibrary::editableWritesTheWordsOverTheImage()
{
    QVERIFY(OcrPdfExportModeSupported(3));
    QTemporaryDir out;
    const QString result = out.filePath(QStringLiteral("editable.pdf"));
    QString error;
    g_pdfMode = 3;
    QCOMPARE(runExport(0, m_scan, result, QStringLiteral("English"), {1}, &error), int(OcrResultOk));
    const QString words = pageWords(result, 1);
    QVERIFY2(words.contains(QStringLiteral("eta theta iota kappa")), qPrintable(words));
    QCOMPARE(pageWords(result, 0), QString());
    // Each line is written at one size, whatever its words reach above or below the x-height.
    {
        JobDocument written;
        QCOMPARE(written.open(result, QByteArray()), JobResult::Ok);
        JobPageText text;
        QCOMPARE(written.pageText(1, &text), JobResult::Ok);
        int lines = 0;
        for (const JobTextLine &line : std::as_const(text.lines)) {
            if (line.words.size() < 3)
                continue;
            ++lines;
            // Heights, not sizes: the reported size takes in each word's stretch to its width.
            double smallest = line.words.first().box.height();
            double largest = smallest;
            QStringList texts;
            for (const JobTextWord &word : line.words) {
                smallest = qMin(smallest, word.box.height());
                largest = qMax(largest, word.box.height());
                texts << word.text + QLatin1Char('/') + QString::number(word.box.height());
            }
            QVERIFY2(largest - smallest < 0.6, qPrintable(texts.join(QLatin1Char(' '))));
        }
        QVERIFY(lines > 0);
    }

    JobDocument before;
    JobDocument after;
    QCOMPARE(before.open(m_scan, QByteArray()), JobResult::Ok);
    QCOMPARE(after.open(result, QByteArray()), JobResult::Ok);
    QImage a;
    QImage b;
    // The page not recognised is untouched; the recognised one now shows written text where the picture of it was,
    // and nothing of the picture elsewhere changed.
    QCOMPARE(before.renderPage(0, 100, &a), JobResult::Ok);
    QCOMPARE(after.renderPage(0, 100, &b), JobResult::Ok);
    QCOMPARE(a, b);
    QCOMPARE(before.renderPage(1, 100, &a), JobResult::Ok);
    QCOMPARE(after.renderPage(1, 100, &b), JobResult::Ok);
    QVERIFY(a != b);
    int dark = 0;
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x)
            dark += qGray(b.pixel(x, y)) < 128;
    }
    QVERIFY(dark > 100);
    QCOMPARE(QImage(a.copy(0, b.height() - 20, b.width(), 20)), QImage(b.copy(0, b.height() - 20, b.width(), 20)));
}

void tst_OcrLibrary::editableFollowsTurnedLines_data()
{
    QTest::addColumn<int>("degrees");
    QTest::newRow("lines running down") << 90;
    QTest::newRow("upside down") << 180;
    QTest::newRow("lines running up") << 270;
}

// A page scanned turned (clockwise), its lines running down, up or upside down. Each word is written along its
// line, over the picture of it, so the page reads and looks as the scan did.
void tst_OcrLibrary::editableFollowsTurnedLines()
{
    QFETCH(int, degrees);
    const QStringList lines{QStringLiteral("Alpha beta gamma delta"), QStringLiteral("epsilon zeta theta"),
                            QStringLiteral("iota kappa lambda")};
    QImage upright(1500, 600, QImage::Format_RGB32);
    upright.fill(Qt::white);
    {
        QPainter painter(&upright);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(50);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(QPointF(100, 150 + 100 * i), lines.at(i));
    }
    QImage turned = upright.transformed(QTransform().rotate(degrees));
    turned.setDotsPerMeterX(qRound(300 / 0.0254));
    turned.setDotsPerMeterY(qRound(300 / 0.0254));
    const QString image = m_dir.filePath(QStringLiteral("turned.png"));
    QVERIFY(turned.save(image));
    const QString scan = m_dir.filePath(QStringLiteral("turned.pdf"));
    QCOMPARE(VYX_ImagesToPdf({image}, scan, {}), JobResult::Ok);

    QTemporaryDir out;
    const QString result = out.filePath(QStringLiteral("editable.pdf"));
    QString error;
    g_pdfMode = 3;
    QCOMPARE(runExport(0, scan, result, QStringLiteral("English"), {}, &error), int(OcrResultOk));
    JobDocument written;
    QCOMPARE(written.open(result, QByteArray()), JobResult::Ok);
    JobPageText text;
    QCOMPARE(written.pageText(0, &text), JobResult::Ok);
    QStringList read;
    for (const JobTextLine &line : std::as_const(text.lines)) {
        QStringList words;
        for (const JobTextWord &word : line.words)
            words.append(word.text);
        read.append(words.join(QLatin1Char(' ')));
        // Set along the turned line: a line running up or down is taller than wide.
        if (line.words.size() > 1 && degrees != 180)
            QVERIFY2(line.box.height() > 2 * line.box.width(), qPrintable(read.last()));
    }
    for (const QString &line : lines)
        QVERIFY2(read.contains(line), qPrintable(read.join(QLatin1Char('|'))));

    // The written words cover what the scan's words covered: nearly no dark pixel where the scan had none.
    JobDocument before;
    QCOMPARE(before.open(scan, QByteArray()), JobResult::Ok);
    QImage a;
    QImage b;
    QCOMPARE(before.renderPage(0, 72, &a), JobResult::Ok);
    QCOMPARE(written.renderPage(0, 72, &b), JobResult::Ok);
    QCOMPARE(a.size(), b.size());
    int strayDark = 0;
    int dark = 0;
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            if (qGray(b.pixel(x, y)) >= 128)
                continue;
            ++dark;
            // Near a dark pixel of the scan.
            bool near = false;
            for (int dy = -3; dy <= 3 && !near; ++dy) {
                for (int dx = -3; dx <= 3 && !near; ++dx) {
                    const QPoint p(x + dx, y + dy);
                    near = a.rect().contains(p) && qGray(a.pixel(p)) < 200;
                }
            }
            strayDark += !near;
        }
    }
    QVERIFY(dark > 100);
    QVERIFY2(strayDark * 20 < dark, qPrintable(QStringLiteral("%1 of %2").arg(strayDark).arg(dark)));
}

// A slightly skewed 200 dpi scan of an upright page set in a book face: Tesseract's orientation guess says it is
// upside down, and surely so. Turned by the guess, the page read as gibberish and was written upside down; its
// words as given are what must come out.
void tst_OcrLibrary::editableKeepsAnUprightPageTheGuessWouldTurn()
{
    QFont font(QStringLiteral("Latin Modern Roman"));
    font.setPixelSize(28);
    if (QFontInfo(font).family() != font.family())
        QSKIP("The page needs the Latin Modern fonts, on which the orientation guess is wrong.");
    const QStringList words{"mandatory", "types", "The",  "optional", "arguments", "document", "class",
                            "package",   "command", "environment", "section", "figure", "table", "reference",
                            "page",      "style", "font", "size", "line", "width"};
    QImage upright(1700, 2200, QImage::Format_RGB32);
    upright.fill(Qt::white);
    {
        QPainter painter(&upright);
        painter.setFont(font);
        painter.setPen(Qt::black);
        int next = 0;
        for (int y = 200; y < 2000; y += 44) {
            QStringList line;
            while (line.join(QLatin1Char(' ')).size() < 84)
                line.append(words.at(next++ % words.size()));
            painter.drawText(QPointF(150, y), line.join(QLatin1Char(' ')));
        }
    }
    // Skewed as fed through a scanner and thresholded to black and white.
    const QImage skewed = upright.transformed(QTransform().rotate(0.8), Qt::SmoothTransformation);
    QImage scanned(skewed.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < skewed.height(); ++y) {
        for (int x = 0; x < skewed.width(); ++x) {
            const QRgb pixel = skewed.pixel(x, y);
            scanned.setPixel(x, y, qAlpha(pixel) != 0 && qGray(pixel) < 150 ? 0 : 255);
        }
    }
    scanned.setDotsPerMeterX(qRound(200 / 0.0254));
    scanned.setDotsPerMeterY(qRound(200 / 0.0254));
    const QString image = m_dir.filePath(QStringLiteral("skewed.png"));
    QVERIFY(scanned.save(image));
    const QString scan = m_dir.filePath(QStringLiteral("skewed.pdf"));
    QCOMPARE(VYX_ImagesToPdf({image}, scan, {}), JobResult::Ok);

    QTemporaryDir out;
    const QString result = out.filePath(QStringLiteral("editable.pdf"));
    QString error;
    g_pdfMode = 3;
    QCOMPARE(runExport(0, scan, result, QStringLiteral("English"), {}, &error), int(OcrResultOk));
    JobDocument written;
    QCOMPARE(written.open(result, QByteArray()), JobResult::Ok);
    JobPageText text;
    QCOMPARE(written.pageText(0, &text), JobResult::Ok);
    QStringList read;
    for (const JobTextLine &line : std::as_const(text.lines)) {
        QStringList lineWords;
        for (const JobTextWord &word : line.words)
            lineWords.append(word.text);
        read.append(lineWords.join(QLatin1Char(' ')));
    }
    const QString all = read.join(QLatin1Char('|'));
    QVERIFY2(read.value(0).startsWith(QStringLiteral("mandatory types The optional arguments")), qPrintable(all));
    // Written upright: the first line read is the top one.
    QVERIFY2(text.lines.size() > 20, qPrintable(all));
    QVERIFY(text.lines.first().box.top() < text.lines.last().box.top());
}

void tst_OcrLibrary::formats_data()
{
    QTest::addColumn<bool>("scan");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("textEntry"); // of an archive; empty: the file is plain text
    QTest::newRow("scan, txt") << true << 6 << "out.txt" << "";
    QTest::newRow("scan, docx") << true << 2 << "out.docx" << "word/document.xml";
    QTest::newRow("scan, pptx") << true << 4 << "out.pptx" << "ppt/slides/slide1.xml";
    QTest::newRow("scan, epub") << true << 8 << "out.epub" << "OEBPS/page-1.xhtml";
    // Pages with text of their own, sent to OCR when the user asks for every file to go through it.
    QTest::newRow("text, txt") << false << 6 << "out.txt" << "";
    QTest::newRow("text, docx") << false << 2 << "out.docx" << "word/document.xml";
}

// Page 2 of three asked for: the output holds that page's text, once, and nothing of the other pages; the scan
// does not come along as a picture of the page beside its text.
void tst_OcrLibrary::formats()
{
    QFETCH(bool, scan);
    QFETCH(int, format);
    QFETCH(QString, output);
    QFETCH(QString, textEntry);
    QTemporaryDir out;
    const QString input =
        scan ? writeScan(out.path(), QStringLiteral("scan3.pdf"), 3)
             : PdfFixtures::writePages(out.path(), QStringLiteral("text3.pdf"), PdfFixtures::knownTextPages(3));
    QVERIFY(!input.isEmpty());
    const QString result = out.filePath(output);
    QString error;
    QCOMPARE(runExport(format, input, result, QString(), {1}, &error), int(OcrResultOk));
    QVERIFY(QFileInfo(result).size() > 0);
    QString text;
    if (textEntry.isEmpty()) {
        QFile file(result);
        QVERIFY(file.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(file.readAll()).simplified();
    } else {
        QProcess unzip;
        unzip.start(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-so"), result, textEntry});
        QVERIFY(unzip.waitForFinished(30000));
        const QString markup = QString::fromUtf8(unzip.readAllStandardOutput());
        QVERIFY2(!markup.contains(QStringLiteral("<img")), qPrintable(markup.left(2000)));
        // The text between the tags; a presentation holds a text box per line.
        text = QString(markup).replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" ")).simplified();
        QProcess list;
        list.start(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-ba"), result});
        QVERIFY(list.waitForFinished(30000));
        const QString entries = QString::fromUtf8(list.readAllStandardOutput());
        QVERIFY2(!entries.contains(QRegularExpression(QStringLiteral("\\.(png|jpe?g|gif|bmp|tiff?)\\s*$"),
                                                      QRegularExpression::MultilineOption |
                                                          QRegularExpression::CaseInsensitiveOption)),
                 qPrintable(entries));
    }
    QVERIFY2(text.contains(QStringLiteral("Alpha beta gamma P1")) &&
                 text.contains(QStringLiteral("eta theta iota kappa")),
             qPrintable(text));
    QVERIFY2(text.count(QStringLiteral("Alpha")) == 1 && text.count(QStringLiteral("kappa")) == 1, qPrintable(text));
}

// A page OCR reads nothing on (a photo) keeps its picture in a Word export; the scanned page beside it becomes text.
void tst_OcrLibrary::pictureWithoutWordsStays()
{
    QTemporaryDir out;
    const QString scan = writeScan(out.path(), QStringLiteral("one.pdf"), 1);
    QVERIFY(!scan.isEmpty());
    JobDocument scanned;
    QCOMPARE(scanned.open(scan, QByteArray()), JobResult::Ok);
    QImage page;
    QCOMPARE(scanned.renderPage(0, 300, &page), JobResult::Ok);
    const QString scanImage = out.filePath(QStringLiteral("page.png"));
    QVERIFY(page.save(scanImage));
    QImage photo(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / photo.width(), y * 255 / photo.height(), 160));
    const QString photoImage = out.filePath(QStringLiteral("photo.png"));
    QVERIFY(photo.save(photoImage));
    const QString input = out.filePath(QStringLiteral("mixed.pdf"));
    QCOMPARE(VYX_ImagesToPdf({scanImage, photoImage}, input, {}), JobResult::Ok);

    const QString result = out.filePath(QStringLiteral("out.docx"));
    QString error;
    const int code = runExport(2, input, result, QString(), {}, &error);
    QVERIFY2(code == int(OcrResultOk), qPrintable(QString::number(code) + QLatin1Char(' ') + error));
    QProcess list;
    list.start(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-ba"), result});
    QVERIFY(list.waitForFinished(30000));
    const QString entries = QString::fromUtf8(list.readAllStandardOutput());
    const QRegularExpression picture(QStringLiteral("\\.(png|jpe?g|gif|bmp|tiff?)\\s*$"),
                                     QRegularExpression::MultilineOption |
                                         QRegularExpression::CaseInsensitiveOption);
    QCOMPARE(QString(entries).count(picture), 1);
    QProcess unzip;
    unzip.start(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-so"), result,
                                        QStringLiteral("word/document.xml")});
    QVERIFY(unzip.waitForFinished(30000));
    const QString text = QString::fromUtf8(unzip.readAllStandardOutput())
                             .replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "))
                             .simplified();
    QVERIFY2(text.count(QStringLiteral("Alpha")) == 1, qPrintable(text));
}

void tst_OcrLibrary::scanWithALabelIsRead_data()
{
    QTest::addColumn<bool>("scan");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("output");
    QTest::newRow("scan, searchable") << true << 0 << 1 << "out.pdf";
    QTest::newRow("scan, editable") << true << 0 << 3 << "out.pdf";
    // In place of the page: the label comes as it is read.
    QTest::newRow("scan, txt") << true << 6 << 1 << "out.txt";
    QTest::newRow("text, searchable") << false << 0 << 1 << "out.pdf";
    QTest::newRow("text, editable") << false << 0 << 3 << "out.pdf";
    QTest::newRow("text, txt") << false << 6 << 1 << "out.txt";
}

// A scan with one word typed on it is read all the same, and its label is there once, not again as read off the
// page; a page of real text keeps its text, once.
void tst_OcrLibrary::scanWithALabelIsRead()
{
    QFETCH(bool, scan);
    QFETCH(int, format);
    QFETCH(int, mode);
    QFETCH(QString, output);
    QTemporaryDir out;
    const QString label = QStringLiteral("Checked");
    PdfFixtures::PageSpec textPage = PdfFixtures::knownTextPages(1).first();
    textPage.lines.append(label);
    const QString input = scan ? writeLabelledScan(out.path(), QStringLiteral("labelled.pdf"), label)
                               : PdfFixtures::writePages(out.path(), QStringLiteral("text.pdf"), {textPage});
    QVERIFY(!input.isEmpty());
    QVERIFY(pageWords(input, 0).contains(label));
    g_pdfMode = mode;
    const QString result = out.filePath(output);
    QString error;
    QCOMPARE(runExport(format, input, result, QString(), {}, &error), int(OcrResultOk));
    QString text;
    if (format == 0) {
        text = pageWords(result, 0);
    } else {
        QFile file(result);
        QVERIFY(file.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(file.readAll()).simplified();
    }
    QVERIFY2(text.contains(QStringLiteral("Alpha beta gamma")) && text.contains(QStringLiteral("eta theta iota kappa")),
             qPrintable(text));
    QVERIFY2(text.count(label) == 1 && text.count(QStringLiteral("Alpha")) == 1, qPrintable(text));
    // Its own text, not what is read off it (which takes the 0 for an O).
    if (!scan)
        QVERIFY2(text.contains(QStringLiteral("Alpha beta gamma P0")), qPrintable(text));
}

// A slide made from a scan holds a text box per recognised line, and each box is wide enough for its text as the
// slide sets it (its face and size): a box per word, as wide as the word in the scan, wrapped the word's last
// letters onto a line of their own.
void tst_OcrLibrary::slideLinesFitTheirBoxes()
{
    QTemporaryDir out;
    const QString scan = writeScan(out.path(), QStringLiteral("scan3.pdf"), 3);
    QVERIFY(!scan.isEmpty());
    const QString result = out.filePath(QStringLiteral("out.pptx"));
    QString error;
    QCOMPARE(runExport(4, scan, result, QString(), {1}, &error), int(OcrResultOk));
    QProcess unzip;
    unzip.start(QStringLiteral("7zz"),
                {QStringLiteral("x"), QStringLiteral("-so"), result, QStringLiteral("ppt/slides/slide1.xml")});
    QVERIFY(unzip.waitForFinished(30000));
    const QString slide = QString::fromUtf8(unzip.readAllStandardOutput());

    QStringList lines;
    const QRegularExpression shape(QStringLiteral("<p:sp>.*?</p:sp>"), QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression extent(QStringLiteral("<a:ext cx=\"(\\d+)\""));
    const QRegularExpression size(QStringLiteral("<a:rPr[^>]* sz=\"(\\d+)\""));
    const QRegularExpression face(QStringLiteral("<a:latin typeface=\"([^\"]+)\""));
    const QRegularExpression run(QStringLiteral("<a:t>([^<]*)</a:t>"));
    for (auto shapes = shape.globalMatch(slide); shapes.hasNext();) {
        const QString box = shapes.next().captured(0);
        QString text;
        for (auto runs = run.globalMatch(box); runs.hasNext();)
            text += runs.next().captured(1);
        if (text.trimmed().isEmpty())
            continue;
        lines.append(text.trimmed());
        const QRegularExpressionMatch width = extent.match(box);
        const QRegularExpressionMatch points = size.match(box);
        const QRegularExpressionMatch family = face.match(box);
        QVERIFY2(width.hasMatch() && points.hasMatch() && family.hasMatch(), qPrintable(box));
        // The face the text layer is written in, named as its file names it.
        QCOMPARE(family.captured(1), QStringLiteral("DejaVuSans"));
        // Measured large and scaled: sz is in hundredths of a point, the box in EMU (12,700 to the point).
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(1000);
        const qreal needed = QFontMetricsF(font).horizontalAdvance(text) * points.captured(1).toDouble() / 100 / 1000;
        QVERIFY2(needed <= width.captured(1).toDouble() / 12700 + 0.01,
                 qPrintable(QStringLiteral("%1: %2 pt in a box of %3 pt")
                                .arg(text)
                                .arg(needed)
                                .arg(width.captured(1).toDouble() / 12700)));
    }
    QCOMPARE(lines, PdfFixtures::knownTextLines(1));
}

void tst_OcrLibrary::languages_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QStringList>("missing");
    const bool german = QFile::exists(QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/deu.traineddata"));
    QTest::newRow("English") << QStringList{"English"} << QStringList{};
    if (!german) {
        QTest::newRow("German") << QStringList{"German"} << QStringList{"tesseract-ocr-deu"};
        QTest::newRow("English and Chinese")
            << QStringList{"English", "ChinesePRC"} << QStringList{"tesseract-ocr-chi-sim"};
    }
}

void tst_OcrLibrary::languages()
{
    QFETCH(QStringList, languages);
    QFETCH(QStringList, missing);
    QCOMPARE(OcrMissingPackages(languages), missing);
    QTemporaryDir out;
    const QString result = out.filePath(QStringLiteral("out.pdf"));
    QString error;
    const int code = runExport(0, m_scan, result, languages.join(QLatin1Char('+')), {0}, &error);
    if (missing.isEmpty()) {
        QCOMPARE(code, int(OcrResultOk));
        return;
    }
    QCOMPARE(code, int(OcrResultLanguageMissing));
    QCOMPARE(error, missing.join(QLatin1Char(' ')));
    QVERIFY(!QFile::exists(result));
}

void tst_OcrLibrary::scanReadInFull_data()
{
    QTest::addColumn<qreal>("skew");
    QTest::addColumn<QString>("languages");
    QTest::addColumn<QStringList>("lines");
    // A part of a real 200 dpi scan showing the lines; none: the lines are drawn.
    QTest::addColumn<QString>("scanned");
    if (!QFile::exists(QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/deu.traineddata")))
        QSKIP("No German language data");
    const QStringList german{
        QStringLiteral("Die schnelle Füchsin springt über den müden Hund."),
        QStringLiteral("Äpfel, Öfen und Übungen sind schön."),
        QStringLiteral("Die Überprüfung der Qualität erfolgt täglich."),
    };
    QTest::newRow("German") << qreal(0) << QStringLiteral("English+German") << german << QString();
    // Enlarged to 300 dpi or read with English first, this scan lost its umlauts.
    QTest::newRow("German scan") << qreal(0) << QStringLiteral("English+German") << german
                                 << QStringLiteral(OCR_FIXTURES "/german-scan-200dpi.jpg");
}

// A scan at 200 dpi, as scanners make them: every word of every line is read as written, umlauts and all.
void tst_OcrLibrary::scanReadInFull()
{
    QFETCH(qreal, skew);
    QFETCH(QString, languages);
    QFETCH(QStringList, lines);
    QFETCH(QString, scanned);
    constexpr int kDpi = 200;
    QImage page(17 * kDpi / 2, 11 * kDpi, QImage::Format_RGB32);
    page.fill(Qt::white);
    if (!scanned.isEmpty()) {
        const QImage part(scanned);
        QVERIFY2(!part.isNull(), qPrintable(scanned));
        QPainter(&page).drawImage(QPoint(0, 40), part);
    } else {
        QPainter painter(&page);
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPixelSize(28); // 10 points
        painter.setFont(font);
        painter.setPen(Qt::black);
        int y = 300;
        for (const QString &line : std::as_const(lines)) {
            painter.drawText(QPoint(250, y), line);
            y += 36;
        }
    }
    if (skew != 0)
        page = page.transformed(QTransform().rotate(skew), Qt::SmoothTransformation).convertToFormat(QImage::Format_Grayscale8);
    page.setDotsPerMeterX(qRound(kDpi / 0.0254));
    page.setDotsPerMeterY(qRound(kDpi / 0.0254));
    QTemporaryDir work;
    const QString image = work.filePath(QStringLiteral("page.png"));
    QVERIFY(page.save(image));
    const QString scan = work.filePath(QStringLiteral("scan.pdf"));
    QCOMPARE(VYX_ImagesToPdf({image}, scan, {}), JobResult::Ok);

    for (int mode : {1, 3}) {
        g_pdfMode = mode;
        const QString result = work.filePath(QStringLiteral("out%1.pdf").arg(mode));
        QString error;
        QCOMPARE(runExport(0, scan, result, languages, {}, &error), int(OcrResultOk));
        const QString read = pageWords(result, 0);
        QStringList missing;
        for (const QString &line : std::as_const(lines)) {
            for (const QString &word : line.split(QLatin1Char(' '))) {
                if (!read.contains(word))
                    missing.append(word);
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("mode %1 missed %2 in: %3")
                                                   .arg(mode)
                                                   .arg(missing.join(QLatin1Char(' ')), read)));
    }
}

void tst_OcrLibrary::cancelLeavesNothing()
{
    QTemporaryDir out;
    const QString result = out.filePath(QStringLiteral("out.pdf"));
    g_cancelAt = 10;
    QString error;
    QCOMPARE(runExport(0, m_scan, result, QString(), {}, &error), int(OcrResultCancelled));
    QCOMPARE(error, QStringLiteral("The operation was canceled."));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void tst_OcrLibrary::password()
{
    QTemporaryDir work;
    const QString locked = writeScan(work.path(), QStringLiteral("locked.pdf"), 1, 300, "secret");
    QString error;
    const QString result = work.filePath(QStringLiteral("out.pdf"));
    QCOMPARE(runExport(0, locked, result, QString(), {}, &error), int(OcrResultPassword));
    QCOMPARE(runExport(0, locked, result, QString(), {}, &error, "secret"), int(OcrResultOk));
    // Written without the lock; the page's own text is there.
    QVERIFY(pageWords(result, 0).contains(QStringLiteral("Alpha")));
}

// A GUI application: the editable mode writes fonts.
VYX_TEST_MAIN(tst_OcrLibrary)
#include "tst_ocrlibrary.moc"
