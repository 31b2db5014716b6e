// One keystroke into a paragraph of about 1,000 characters: the character inserted, the paragraph laid out again
// and the rectangle it covers (old and new box) rendered at 100 %, the edit drawn as it shows before a save. Also the
// analysis of the page with the most text.
//   bench_para-keystroke FILE [KEYSTROKES]
// The paragraph is the busiest page's longest one, grown toward 1,000 characters first where it can grow (untimed).

#include <pdfengine/fontmapper.h>
#include <pdfengine/idocument.h>
#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/iparagraph.h>
#include <pdfengine/irender.h>
#include <pdfengine/vyxengine.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRectF>
#include <QTextStream>

#include "benchutil.h"

namespace {

class NoPause : public IPDF_Pause
{
public:
    bool needToPauseNow() override { return false; }
};

QRectF boxRect(const PDSDK_FloatBox &box)
{
    qreal x0 = box.points[0].x, x1 = x0, y0 = box.points[0].y, y1 = y0;
    for (const PDSDK_FloatPoint &p : box.points) {
        x0 = qMin<qreal>(x0, p.x);
        x1 = qMax<qreal>(x1, p.x);
        y0 = qMin<qreal>(y0, p.y);
        y1 = qMax<qreal>(y1, p.y);
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// Renders the page-space rectangle of the page at 100 % into a bitmap of its own size.
bool renderRect(IPage *page, const QRectF &pageRect)
{
    // Page space has y up; the display matrix maps the whole page onto (0, 0, width, height) with y down.
    const int x = int(pageRect.left()) - 2;
    const int y = int(page->height() - pageRect.bottom()) - 2;
    const int w = qMax(1, int(pageRect.width()) + 4);
    const int h = qMax(1, int(pageRect.height()) + 4);
    IRenderContext *context = VYX_CreateRenderContext();
    IMatrix *matrix = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
    IDIBitmap *bitmap = VYX_CreateDIBitmap(VYX_BITMAP_BGRX, w, h);
    IFGERDevice *device = VYX_CreateFGERDevice();
    device->attach(bitmap);
    IProgressiveRenderer *renderer = VYX_CreateProgressiveRenderer();
    page->getDisplayMatrix(matrix, -x, -y, int(page->width()), int(page->height()), 0);
    context->setPage(page, matrix);
    NoPause pause;
    const int status = renderer->start(context, device, VYX_RenderOptions(), &pause, 0);
    renderer->release();
    device->release();
    bitmap->release();
    matrix->release();
    context->release();
    return status == VYX_RENDER_DONE;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        out << "usage: bench_para-keystroke FILE [KEYSTROKES]\n";
        return 2;
    }
    const int keystrokes = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 50;
    if (!VYX_Init())
        return 1;
    IDocument *doc = VYX_CreateDocument();
    if (doc->open(args.at(1).toUtf8().constData(), 0) != VYX_OPEN_OK) {
        out << "cannot open " << args.at(1) << "\n";
        return 1;
    }
    IFontMapper *mapper = VYX_GetFontMapper();
    mapper->prepare();
    const int font = qMax(0, mapper->findFont("DejaVu Sans", -1));

    // The analysis of every page, each in a fresh document, timed alone; the page with the most characters counts.
    int busiest = -1;
    int busiestChars = 0;
    for (int i = 0; i < doc->getPageCount(); ++i) {
        IParaLayout *layout = VYX_CreateLayout(doc->pageAt(i));
        if (!layout || !layout->analyse(doc->pageAt(i)))
            continue;
        int chars = 0;
        for (int p = 0; p < layout->count(); ++p)
            chars += layout->paragraph(p)->charCount() - 1;
        if (chars > busiestChars) {
            busiestChars = chars;
            busiest = i;
        }
    }
    if (busiest < 0) {
        out << "no page with text\n";
        return 1;
    }
    QList<double> analyses;
    for (int run = 0; run < 8; ++run) {
        IDocument *fresh = VYX_CreateDocument();
        fresh->open(args.at(1).toUtf8().constData(), 0);
        IPage *page = fresh->pageAt(busiest);
        QElapsedTimer timer;
        timer.start();
        page->parse();
        VYX_CreateLayout(page)->analyse(page);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (run > 0)
            analyses << ms;
        fresh->close();
        VYX_ReleaseDocument(fresh);
    }

    IPage *page = doc->pageAt(busiest);
    IParaLayout *layout = VYX_CreateLayout(page);
    IParagraph *para = nullptr;
    for (int p = 0; p < layout->count(); ++p) {
        if (!para || layout->paragraph(p)->charCount() > para->charCount())
            para = layout->paragraph(p);
    }
    // Growth that would run into the text below is refused: the paragraph grows a piece at a time and, where it
    // meets that limit, gives its last piece back so that the keystrokes fit.
    const QByteArray piece("lorem ipsum dolor sit amet ");
    while (para->charCount() - 1 < 1000) {
        const QByteArray filler = piece.left(qMin<int>(piece.size(), 1000 - (para->charCount() - 1)));
        const int end = para->charCount() - 1;
        if (!para->insertText(end, font, 0xFF000000u, filler.constData(), 0, 10.0f, 0, 0)) {
            if (end > piece.size())
                para->deleteText(end - piece.size(), end - 1);
            break;
        }
    }
    const int paraChars = para->charCount() - 1;
    const int at = qMin(500, paraChars);
    renderRect(page, QRectF(0, 0, 10, 10)); // the page's display list, made once per parse
    QList<double> strokes;
    qint64 pixels = 0;
    for (int k = 0; k < keystrokes + 1; ++k) {
        QElapsedTimer timer;
        timer.start();
        PDSDK_FloatBox before, after;
        para->getBox(&before);
        if (!para->insertText(at, font, 0xFF000000u, "x", 0, 10.0f, 0, 0)) {
            out << "keystroke refused: the paragraph cannot grow here\n";
            return 1;
        }
        para->getBox(&after);
        const QRectF changed = boxRect(before).united(boxRect(after));
        if (!renderRect(page, changed)) {
            out << "render failed\n";
            return 1;
        }
        pixels = qint64(changed.width()) * qint64(changed.height());
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (k > 0)
            strokes << ms;
        para->deleteText(at, at); // untimed: each keystroke meets the same paragraph
    }
    out << "page " << busiest + 1 << ": " << busiestChars << " characters analysed (parse, structured text, "
        << "paragraphs): " << bench::minMedian(analyses) << "\n";
    out << "keystroke into a paragraph of " << paraChars
        << " characters (insert, lay out again, render the old and new box at 100 %: the page's recorded content "
        << "without the paragraph's old glyphs, the paragraph from its own new drawing), about " << pixels
        << " pixels: " << bench::minMedian(strokes) << "\n";
    doc->close();
    VYX_ReleaseDocument(doc);
    VYX_UnInit();
    return 0;
}
