#include "ocr/ocrlibrary.h"

#include <converter/convertworker.h>
#include <converter/movein.h>
#include <converter/pdfconverter.h>
#include <pdfengine/jobdocument.h>

#include "exportparams_p.h"
#include "ocrenginebase_p.h"
#include "ocrworker_p.h"
#include "recognition.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <dlfcn.h>

namespace {

struct Language
{
    const char *name;
    const char *code;
};

const Language kLanguages[] = {
    {"Arabic", "ara"},   {"ChinesePRC", "chi_sim"}, {"ChineseTaiwan", "chi_tra"},
    {"Dutch", "nld"},    {"English", "eng"},        {"French", "fra"},
    {"German", "deu"},   {"Indonesian", "ind"},     {"Italian", "ita"},
    {"Japanese", "jpn"}, {"Korean", "kor"},         {"PortugueseStandard", "por"},
    {"Russian", "rus"},  {"Spanish", "spa"},        {"Thai", "tha"},
    {"Turkish", "tur"},
};

QString codeOf(const QString &name)
{
    for (const Language &language : kLanguages) {
        if (name == QLatin1String(language.name))
            return QString::fromLatin1(language.code);
    }
    return QString();
}

QString debianDataFolder()
{
    for (const char *folder : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata"}) {
        if (QFileInfo(QString::fromLatin1(folder)).isDir())
            return QString::fromLatin1(folder);
    }
    return QString();
}

QString g_dataFolder;

// One recognised word, its box in points of the page as shown.
struct OcrWord
{
    QRectF box;
    QString text;
    qreal baseline = 0;   // of its line, under the word, in the line's frame (see lineFrame); 0: not known
    qreal lineHeight = 0; // the line's typical height; 0: not known
    int line = 0;         // its text line on the page
    int quarter = -1;     // quarter turns (clockwise, 0 to 3) from upright to its line's direction; -1: not known
};

// Turns the page so that a line turned by quarter runs left to right; the identity for an upright line.
QTransform lineFrame(int quarter)
{
    return QTransform().rotate(-90.0 * qMax(0, quarter));
}

// Each text line of the page as one run of text, its words a space apart, from where the line starts on its
// baseline, at the line's size or smaller where that would run past the line's end; never stretched. A slide holds
// a text box for each run, as wide as the run is drawn, whose text is set again in the run's font and size: a word
// stretched to its scanned width came out wider than its box, and its last letters wrapped onto a line of their own.
void drawLines(QPainter &painter, const QList<OcrWord> &words)
{
    // Measured at a large size and scaled evenly to the size wanted: the scale becomes the run's font size.
    constexpr int kMeasureSize = 100;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(kMeasureSize);
    const QFontMetricsF metrics(font);
    for (qsizetype first = 0; first < words.size();) {
        qsizetype end = first + 1;
        while (end < words.size() && words.at(end).line == words.at(first).line)
            ++end;
        QStringList texts;
        QRectF box;
        qreal height = 0;
        qreal baseline = 0;
        for (qsizetype i = first; i < end; ++i) {
            const OcrWord &word = words.at(i);
            texts.append(word.text);
            box = box.united(word.box);
            height = qMax(height, word.lineHeight > 0 ? word.lineHeight : word.box.height());
            baseline = qMax(baseline, word.baseline > word.box.top() ? word.baseline : word.box.bottom());
        }
        first = end;
        const qreal space = metrics.horizontalAdvance(QLatin1Char(' '));
        const qreal advance = metrics.horizontalAdvance(texts.join(QLatin1Char(' ')));
        if (advance <= 0 || height <= 0)
            continue;
        // In tenths of a point, rounded down: the slide keeps sizes to a tenth, and a size rounded up set the text
        // wider than its box.
        const qreal size = std::floor(qMin(height, box.width() * kMeasureSize / advance) * 10) / 10;
        if (size <= 0)
            continue;
        const qreal scale = size / kMeasureSize;
        painter.save();
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.translate(box.left(), baseline);
        painter.scale(scale, scale);
        // Word by word, a space's advance apart: Qt names the space glyph of this face U+0009 in the file, and a
        // slide then set a tab between the words.
        qreal x = 0;
        for (const QString &text : std::as_const(texts)) {
            painter.drawText(QPointF(x, 0), text);
            x += metrics.horizontalAdvance(text) + space;
        }
        painter.restore();
    }
}

// Pages of the given sizes (points), each word written as text that can be selected and edited, stretched to the
// width the word had (or, asLines, each line as drawLines writes it); over the page image, each word's area is
// blanked first.
bool writeVisibleLayer(const QString &path, const QList<QSizeF> &sizes, const QList<QList<OcrWord>> &words,
                       bool overImage, bool asLines)
{
    // Qt writes the fonts; without a GUI application there are none to write.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || sizes.isEmpty())
        return false;
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(sizes.first(), QPageSize::Point));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QFont font(QStringLiteral("DejaVu Sans"));
    for (int i = 0; i < sizes.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(QPageSize(sizes.at(i), QPageSize::Point));
            writer.newPage();
        }
        if (asLines && !overImage) {
            drawLines(painter, words.value(i));
            continue;
        }
        for (const OcrWord &word : words.value(i)) {
            // Without its line's direction a word cannot be set as the scan shows it: the scan stays there.
            if (overImage && word.quarter < 0)
                continue;
            // The word set along its line: on a page scanned turned, upright words squeezed into the turned
            // words' boxes covered the scan with slivers.
            const QTransform frame = lineFrame(word.quarter);
            const QRectF box = frame.mapRect(word.box);
            // A point around the box, so that no edge of the old glyphs shows.
            if (overImage)
                painter.fillRect(word.box.adjusted(-1, -1, 1, 1), Qt::white);
            // The line's size and baseline: a word's own box is short for "ocean" and tall for "lady".
            const bool lineKnown = word.quarter >= 0 && word.lineHeight > 0 && word.baseline > box.top();
            font.setPixelSize(qMax(1, qRound(lineKnown ? word.lineHeight : box.height())));
            const QFontMetricsF metrics(font);
            const qreal advance = metrics.horizontalAdvance(word.text);
            if (advance <= 0)
                continue;
            painter.save();
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.setTransform(frame.inverted(), true);
            painter.translate(box.left(), lineKnown ? word.baseline
                                                    : box.top() + (box.height() - metrics.height()) / 2 +
                                                          metrics.ascent());
            painter.scale(box.width() / advance, 1.0);
            painter.drawText(QPointF(0, 0), word.text);
            painter.restore();
        }
    }
    return painter.end();
}

struct CancelState
{
    OcrProgressFunction callback = nullptr;
    int pageCount = 1;
    bool cancelled = false;
    int last = -1;

    // Reports overall progress from the sum of every page's percentage (pages are recognised side by side); true
    // when the export is to stop.
    bool report(qint64 percentSum)
    {
        if (cancelled)
            return true;
        const int overall = int(std::clamp<qint64>(percentSum * 95 / (qint64(pageCount) * 100), 0, 95));
        if (overall == last)
            return false;
        last = overall;
        bool cancel = false;
        if (callback)
            callback(overall, &cancel);
        cancelled = cancel;
        return cancel;
    }
};

// What the recognition module asks for while it runs: the pages, rendered one at a time, and the progress; what it
// gives back in editable mode: each page's words.
struct Recognising
{
    JobDocument *doc = nullptr;
    QList<int> pages;
    int dpi = 300;
    CancelState *state = nullptr;
    QImage image;
    QList<QList<OcrWord>> words;
    QList<int> dpis;     // each page was rendered at
    QList<int> percents; // of each page
    QList<QList<QRectF>> ownTexts; // of each page, blanked in its render (see hideOwnText)
    qint64 percentSum = 0;

    // A scanned page is rendered at its scan's own resolution, as the scan's pixels are: Tesseract lost whole
    // paragraphs of a slightly skewed 200 dpi scan enlarged to 300 dpi, and most umlauts; the very same scan as it
    // was it read in full. A coarser scan keeps the dpi asked: a 100 dpi scan enlarged only to 200 lost headings it
    // read at 300. Never above the dpi asked.
    static constexpr int kLeastScanDpi = 200;
    int dpiOf(int page) const
    {
        const double scan = doc->pageImageResolution(page);
        if (qRound(scan) < kLeastScanDpi)
            return dpi;
        return qMin(dpi, qRound(scan));
    }

    // Blanks the page's own words in its render before it is read (a point around each, for its glyphs' edges).
    void hideOwnText(int index, int dpi)
    {
        const QList<QRectF> boxes = ownTexts.value(index);
        if (boxes.isEmpty())
            return;
        const qreal scale = dpi / 72.0;
        QPainter painter(&image);
        for (const QRectF &box : boxes) {
            const QRectF shown(box.topLeft() * scale, box.size() * scale);
            painter.fillRect(shown.adjusted(-scale, -scale, scale, scale), Qt::white);
        }
    }

    static int getPage(void *self, int index, VyxOcrPage *page)
    {
        auto *r = static_cast<Recognising *>(self);
        r->image = QImage();
        const int dpi = r->dpiOf(r->pages.at(index));
        while (r->dpis.size() <= index)
            r->dpis.append(r->dpi);
        r->dpis[index] = dpi;
        if (r->doc->renderPage(r->pages.at(index), dpi, &r->image) != JobResult::Ok || r->image.isNull())
            return 0;
        r->hideOwnText(index, dpi);
        *page = {r->image.constBits(), r->image.width(), r->image.height(), int(r->image.bytesPerLine()), dpi};
        return 1;
    }

    static int progress(void *self, int index, int percent)
    {
        auto *r = static_cast<Recognising *>(self);
        if (index < 0 || index >= r->percents.size())
            return r->state->report(r->percentSum) ? 1 : 0;
        percent = qBound(0, percent, 100);
        r->percentSum += percent - r->percents.at(index);
        r->percents[index] = percent;
        return r->state->report(r->percentSum) ? 1 : 0;
    }

    // Word boxes come in pixels of the rendered page; kept in points of the page as shown.
    static void takeWords(void *self, int index, const VyxOcrWord *found, int count)
    {
        auto *r = static_cast<Recognising *>(self);
        const double toPoints = 72.0 / r->dpis.value(index, r->dpi);
        QList<OcrWord> page;
        for (int i = 0; i < count; ++i) {
            const VyxOcrWord &word = found[i];
            const QString text = QString::fromUtf8(word.utf8).trimmed();
            if (text.isEmpty() || word.x2 <= word.x1 || word.y2 <= word.y1)
                continue;
            OcrWord taken;
            taken.box = QRectF(word.x1 * toPoints, word.y1 * toPoints, (word.x2 - word.x1) * toPoints,
                               (word.y2 - word.y1) * toPoints);
            taken.text = text;
            taken.lineHeight = word.lineHeight * toPoints;
            taken.line = word.line;
            if (word.baselineKnown) {
                // The nearest quarter turn of the line's baseline; a slight skew within it is followed by the
                // baseline's height under each word.
                const double turn = std::atan2(double(word.baseY2 - word.baseY1), double(word.baseX2 - word.baseX1));
                taken.quarter = ((int(std::lround(turn / (M_PI / 2))) % 4) + 4) % 4;
                const QTransform frame = lineFrame(taken.quarter);
                const QPointF from = frame.map(QPointF(word.baseX1, word.baseY1) * toPoints);
                const QPointF to = frame.map(QPointF(word.baseX2, word.baseY2) * toPoints);
                const qreal middle = frame.mapRect(taken.box).center().x();
                taken.baseline = to.x() != from.x()
                                     ? from.y() + (to.y() - from.y()) * (middle - from.x()) / (to.x() - from.x())
                                     : from.y();
            }
            page.append(taken);
        }
        while (r->words.size() <= index)
            r->words.append(QList<OcrWord>());
        r->words[index] = page;
    }
};

// The recognition module is looked for through the executable's run path (its plug-in folder) and loaded once, at
// the first recognition; it stays loaded. Null, with the reason in *error, when it cannot be loaded.
VyxOcrRecogniseFunction recogniseFunction(QString *error)
{
    static QMutex mutex;
    static bool tried = false;
    static VyxOcrRecogniseFunction function = nullptr;
    static QString loadError;
    QMutexLocker locker(&mutex);
    if (!tried) {
        tried = true;
        if (void *module = dlopen("libvyx_ocr_recognition.so", RTLD_NOW | RTLD_LOCAL))
            function = reinterpret_cast<VyxOcrRecogniseFunction>(dlsym(module, "vyx_ocr_recognise"));
        if (!function) {
            const char *reason = dlerror();
            loadError = reason ? QString::fromLocal8Bit(reason) : QStringLiteral("no recognition entry");
        }
    }
    *error = loadError;
    return function;
}

class InProcessOcrEngine : public OcrEngineBase
{
public:
    using OcrEngineBase::OcrEngineBase;
    int runExport(int format) override;

private:
    // Recognised pages get their words as page text over the image (invisible, or visible when editable), or with
    // textOnly in place of the image; asLines: visible text a run per line (drawLines).
    int searchablePdf(ocr::ParamsBase &params, int dpi, bool editable, bool textOnly, bool asLines, const QString &made,
                      QTemporaryDir &work);
};

std::unique_ptr<IOcrEngine> g_engine;

// Whether a page is to be recognised, and what of it is text of its own (*ownText: its words' boxes, points of the
// page as shown). A page with no text of its own is; one with text of its own keeps it and is not, as recognising it
// would lay a second copy of its text, read off the rendered glyphs, over the first; but a scan with a little text
// of its own (a label typed on it) still is: one word kept the whole scan from being read.
bool needsRecognition(const JobDocument &doc, int page, QList<QRectF> *ownText)
{
    // Pictures over most of the page, words over a small part of it: a page of real text is mostly bare paper
    // between its words, and one recognised before has its invisible words over every word of its scan.
    constexpr double kLeastScanCover = 0.5;
    constexpr double kMostOwnText = 0.1;
    ownText->clear();
    JobPageText text;
    if (doc.pageText(page, &text) != JobResult::Ok)
        return true;
    double textArea = 0;
    for (const JobTextLine &line : std::as_const(text.lines)) {
        for (const JobTextWord &word : line.words) {
            if (word.text.trimmed().isEmpty())
                continue;
            ownText->append(word.box);
            textArea += word.box.width() * word.box.height();
        }
    }
    if (ownText->isEmpty())
        return true;
    const double pageArea = text.size.width() * text.size.height();
    return pageArea > 0 && textArea < kMostOwnText * pageArea && doc.pageImageCover(page) >= kLeastScanCover;
}

int InProcessOcrEngine::searchablePdf(ocr::ParamsBase &params, int dpi, bool editable, bool textOnly, bool asLines,
                                      const QString &made, QTemporaryDir &work)
{
    QStringList codes;
    const QStringList names = params.languages.split(QRegularExpression(QStringLiteral("[,+]")), Qt::SkipEmptyParts);
    for (const QString &name : names)
        codes.append(codeOf(name.trimmed()));
    if (names.isEmpty())
        codes.append(QStringLiteral("eng"));
    // Tesseract leans on its first language; English is ticked from the start, so the languages added to it lead:
    // with English first, German umlauts were read as plain letters.
    if (codes.size() > 1 && codes.removeAll(QStringLiteral("eng")) > 0)
        codes.append(QStringLiteral("eng"));
    const QStringList missing = OcrMissingPackages(names.isEmpty() ? QStringList{QStringLiteral("English")} : names);
    if (!missing.isEmpty() || codes.contains(QString()))
        return fail(OcrResultLanguageMissing, missing.join(QLatin1Char(' ')));

    JobDocument doc;
    const JobResult opened = doc.open(m_input, m_password);
    if (opened == JobResult::NeedsPassword)
        return fail(OcrResultPassword, QStringLiteral("The file needs its password."));
    if (opened != JobResult::Ok || doc.pageCount() == 0)
        return fail(OcrResultBadInput, QStringLiteral("The file cannot be read."));
    QList<int> pages;
    if (params.pagesGiven && !params.pages.isEmpty()) {
        for (int page : params.pages) {
            if (page < 0 || page >= doc.pageCount())
                return fail(OcrResultBadInput, QStringLiteral("Page %1 is not in the file.").arg(page + 1));
            pages.append(page);
        }
    } else {
        for (int i = 0; i < doc.pageCount(); ++i)
            pages.append(i);
    }
    QList<int> toRead;
    QList<QList<QRectF>> ownTexts;
    for (int page : std::as_const(pages)) {
        QList<QRectF> ownText;
        if (!needsRecognition(doc, page, &ownText))
            continue;
        toRead.append(page);
        ownTexts.append(ownText);
    }
    pages = toRead;
    if (pages.isEmpty()) {
        const JobResult copied = doc.writeWithTextLayer(made, QString(), {}, {});
        return copied == JobResult::Ok ? OcrResultOk
                                       : fail(OcrResultWriteFailed, QStringLiteral("The result cannot be written."));
    }

    QString loadError;
    const VyxOcrRecogniseFunction recognise = recogniseFunction(&loadError);
    if (!recognise)
        return fail(OcrResultUnsupported, QStringLiteral("The recognition module cannot be loaded: ") + loadError);
    const QByteArray dataFolder = QFile::encodeName(m_dataFolder);
    const QByteArray languages = codes.join(QLatin1Char('+')).toLatin1();
    const QByteArray layerBase = QFile::encodeName(work.filePath(QStringLiteral("layer")));

    CancelState state;
    state.callback = m_callback;
    state.pageCount = int(pages.size());
    Recognising recognising;
    recognising.doc = &doc;
    recognising.pages = pages;
    recognising.dpi = dpi;
    recognising.state = &state;
    recognising.percents = QList<int>(pages.size(), 0);
    // Over the content, the page's own text stays where it is, so it is not read again; in place of the content, it
    // goes with the content, and what is read of it stands in for it.
    if (!textOnly)
        recognising.ownTexts = ownTexts;
    const VyxOcrRecognition recognition{dataFolder.constData(),
                                        languages.constData(),
                                        layerBase.constData(),
                                        int(pages.size()),
                                        dpi,
                                        editable ? 1 : 0,
                                        &recognising,
                                        &Recognising::getPage,
                                        &Recognising::progress,
                                        &Recognising::takeWords};
    int failedPage = -1;
    const int recognised = recognise(&recognition, &failedPage);
    recognising.image = QImage();
    const QString pageNumber = QString::number(pages.value(failedPage) + 1);
    switch (recognised) {
    case VyxOcrRecognised:
        break;
    case VyxOcrDataNotLoaded:
        return fail(OcrResultLanguageMissing, QStringLiteral("The language data cannot be loaded."));
    case VyxOcrStopped:
        return fail(OcrResultCancelled, QStringLiteral("The operation was canceled."));
    case VyxOcrPageUnreadable:
        return fail(OcrResultBadInput, QStringLiteral("Page %1 cannot be read.").arg(pageNumber));
    case VyxOcrPageNotRecognised:
        return fail(OcrResultBadInput, QStringLiteral("Page %1 cannot be recognised.").arg(pageNumber));
    default:
        return fail(OcrResultWriteFailed, QStringLiteral("The text layer cannot be written."));
    }
    const QList<QList<OcrWord>> &words = recognising.words;
    if (editable) {
        QList<QSizeF> sizes;
        for (int page : pages)
            sizes.append(doc.pageSize(page));
        if (!writeVisibleLayer(QFile::decodeName(layerBase + ".pdf"), sizes, words, !textOnly, asLines))
            return fail(OcrResultWriteFailed, QStringLiteral("The text layer cannot be written."));
    }
    if (state.report(qint64(pages.size()) * 100))
        return fail(OcrResultCancelled, QStringLiteral("The operation was canceled."));
    const JobResult laid =
        doc.writeWithTextLayer(made, QFile::decodeName(layerBase + ".pdf"), pages, {},
                               textOnly ? JobLayerPlacement::InsteadOfContent : JobLayerPlacement::OverContent);
    if (laid != JobResult::Ok)
        return fail(OcrResultWriteFailed, QStringLiteral("The result cannot be written."));
    return OcrResultOk;
}

int InProcessOcrEngine::runExport(int format)
{
    m_lastError.clear();
    ocr::ParamsBase *params = m_params.base(format);
    if (!params || format == 7)
        return fail(OcrResultUnsupported, QStringLiteral("This format cannot be made."));
    if (format == 0 && !OcrPdfExportModeSupported(m_params.pdf.mode))
        return fail(OcrResultUnsupported, QStringLiteral("This export mode cannot be made."));
    QTemporaryDir work;
    if (!work.isValid())
        return fail(OcrResultWriteFailed, QStringLiteral("No private folder."));
    const QFileInfo target(m_output);
    if (!QFileInfo(target.absolutePath()).isDir() || !QFileInfo(target.absolutePath()).isWritable())
        return fail(OcrResultWriteFailed, QStringLiteral("The output folder cannot be written."));
    const QString made = work.filePath(QStringLiteral("searchable.pdf"));
    const int dpi = format == 0 && m_params.pdf.dpi >= 70 ? m_params.pdf.dpi : 300;
    // The other formats are made from the recognised text alone, laid out as it stood, without the scan: the image
    // under the text would come out as a picture of the page beside its text. The text is visible where fonts can
    // be written, else the invisible layer, which the converters read all the same.
    const bool textOnly = format != 0;
    const bool editable = format == 0 ? m_params.pdf.mode == 3 : OcrPdfExportModeSupported(3);
    // The pages asked for; the searchable PDF holds every page of the input, the other formats only these.
    const QList<int> chosen = params->pagesGiven ? params->pages : QList<int>();
    // A presentation sets each run of text in a box of its own (see drawLines).
    const bool asLines = format == 4;
    int code = searchablePdf(*params, dpi, editable, textOnly, asLines, made, work);
    if (code != OcrResultOk) {
        params->reset();
        return code;
    }
    params->reset();
    if (format == 0) {
        if (!converter::moveIn(made, m_output))
            return fail(OcrResultWriteFailed, QStringLiteral("The result cannot be written."));
    } else {
        // The recognised file goes through the conversion library like any PDF with text, here in this process:
        // the export already runs in a worker of its own.
        std::unique_ptr<PdfConverter> converter(CreateInProcessPdfConverter());
        const QByteArray in = made.toUtf8();
        const QByteArray out = m_output.toUtf8();
        converter->SetInputFile(in.constData(), int(in.size()));
        converter->SetOutputFile(out.constData(), int(out.size()));
        int target = ConvertFormatWord;
        switch (format) {
        case 3:
            target = ConvertFormatExcel;
            break;
        case 4:
            target = ConvertFormatPpt;
            break;
        case 8:
            target = ConvertFormatEpub;
            break;
        default:
            break;
        }
        // The callers ask for a run of pages; its first to its last.
        if (!chosen.isEmpty()) {
            const auto [low, high] = std::minmax_element(chosen.cbegin(), chosen.cend());
            if (ConvertOptions *options = converter->GetOptions(target))
                options->SetPageRange(*low + 1, *high + 1);
        }
        if (auto *word = dynamic_cast<WordOptions *>(converter->GetOptions(target)))
            word->SetWordFormat(format == 6 ? 2 : format == 5 ? 3 : 1);
        if (auto *excel = dynamic_cast<ExcelOptions *>(converter->GetOptions(target)))
            excel->SetSingleSheet(true);
        const int converted = converter->Convert(target);
        if (converted == ConvertToolMissing)
            return fail(OcrResultConvertFailed, converter->MissingPackage());
        if (converted != ConvertSuccess)
            return fail(OcrResultConvertFailed,
                        QStringLiteral("The recognised text cannot be converted (%1).").arg(converted));
    }
    bool ignored = false;
    if (m_callback)
        m_callback(100, &ignored);
    return OcrResultOk;
}

} // namespace

IOcrEngine *LoadOcrEngine(int, const char *dataFolder)
{
    const QString folder = dataFolder && *dataFolder ? QString::fromUtf8(dataFolder) : debianDataFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return nullptr;
    g_dataFolder = folder;
    if (!g_engine)
        g_engine.reset(ocr::newWorkerOcrEngine(folder));
    return g_engine.get();
}

IOcrEngine *CreateInProcessOcrEngine(const char *dataFolder)
{
    const QString folder = dataFolder && *dataFolder ? QString::fromUtf8(dataFolder) : debianDataFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return nullptr;
    return new InProcessOcrEngine(folder);
}

void UnLoadOcrEngine()
{
    g_engine.reset();
}

bool OcrPdfExportModeSupported(int mode)
{
    // Editable text needs fonts to write, which a GUI application has.
    return mode == 1 || (mode == 3 && qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
}

QString OcrPackageOf(const QString &language)
{
    const QString code = codeOf(language);
    if (code.isEmpty())
        return QString();
    return QStringLiteral("tesseract-ocr-") + QString(code).replace(QLatin1Char('_'), QLatin1Char('-'));
}

QStringList OcrMissingPackages(const QStringList &languages)
{
    const QString folder = g_dataFolder.isEmpty() ? debianDataFolder() : g_dataFolder;
    QStringList missing;
    for (const QString &language : languages) {
        const QString code = codeOf(language);
        if (code.isEmpty())
            continue;
        if (folder.isEmpty() || !QFile::exists(folder + QLatin1Char('/') + code + QStringLiteral(".traineddata")))
            missing.append(OcrPackageOf(language));
    }
    if (folder.isEmpty() && missing.isEmpty())
        missing.append(QStringLiteral("tesseract-ocr"));
    return missing;
}
