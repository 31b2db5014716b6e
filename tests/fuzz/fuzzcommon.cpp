/*
 * Carries an input from raw bytes to an open document and back out through a save. openInput()
 * starts the engine, writes the bytes into a temporary folder and opens that file, while Ops turns
 * the tail of the same bytes into choices. render(), readText() and saveAndReopen() then exercise
 * a document and mostly drop what they get. The engine's start and the folder are function-local
 * statics, set up on first use and shared by later inputs in the process.
 */
#include "fuzzcommon.h"

#include <pdfengine/documentsave.h>
#include <pdfengine/iannot.h>
#include <pdfengine/idocument.h>
#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>
#include <pdfengine/irender.h>
#include <pdfengine/vyxengine.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace Fuzz {

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("vyxfuzz-XXXXXX")));
    return dir;
}

// Asks for a pause at each query, which drives the renderer through its resume path as often as
// possible.
class EveryBand : public IPDF_Pause
{
public:
    bool needToPauseNow() override { return true; }
};

} // namespace

bool start()
{
    // The static runs the lambda once and keeps its result, so a failed start isn't tried again.
    // The thread count is set before the engine is initialised.
    static const bool started = [] {
        // Renders of a run stay on the calling thread, so that a finding is the input's and not a schedule's.
        VYX_SetRenderThreadCount(1);
        return VYX_Init();
    }();
    return started;
}

QString workFolder()
{
    return folder().path();
}

QString writeInput(const uint8_t *data, size_t size, const char *name)
{
    if (!folder().isValid())
        return {};
    const QString path = QDir(folder().path()).filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // A short write counts as failure, so a cut-off input is never opened as if it were whole.
    if (file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        return {};
    return path;
}

Ops::Ops(const uint8_t *data, size_t size)
    : m_tail(data + (size > 16 ? size - 16 : 0)), m_size(int(std::min<size_t>(size, 16)))
{
}

uint8_t Ops::byte()
{
    const unsigned i = m_next++;
    // An empty input has no tail to read, so the values come from the counter alone: 0, 37, 74 and
    // so on.
    if (m_size == 0)
        return uint8_t(i * 37);
    // Adds 73 per completed round, modulo 256. With 16 bytes, call 17 gives the first byte plus
    // 73, so 200 becomes 17.
    return uint8_t(m_tail[i % unsigned(m_size)] + 73 * (i / unsigned(m_size)));
}

int Ops::pick(int n)
{
    // Returns without using up operation bytes, and guards the modulo below against zero.
    if (n <= 0)
        return 0;
    // Two bytes give 65536 values, enough to reach the 4801 steps of coordinate().
    const unsigned value = unsigned(byte()) << 8 | byte();
    return int(value % unsigned(n));
}

int Ops::range(int lowest, int highest)
{
    // If highest is below lowest, pick() gets zero or less and the result is lowest.
    return lowest + pick(highest - lowest + 1);
}

// The engine starts here too: a target makes its documents before it opens the input, and the first input of a run
// must not find the engine unstarted.
Document::Document() : m_doc(start() ? VYX_CreateDocument() : nullptr) {}

Document::~Document()
{
    VYX_ReleaseDocument(m_doc);
}

bool Document::open(const QString &path)
{
    return m_doc && m_doc->open(path.toUtf8().constData(), 0) == VYX_OPEN_OK;
}

QString openInput(const uint8_t *data, size_t size, Document &doc)
{
    if (!start())
        return {};
    const QString path = writeInput(data, size);
    return !path.isEmpty() && doc.open(path) ? path : QString();
}

void render(IPage *page, int side, int quarterTurns, bool paused)
{
    // Pages may claim any size; the bitmap stays small whatever they claim.
    const float w = page->width();
    const float h = page->height();
    const float longer = std::max(w, h);
    const float scale = longer > 0 ? float(side) / longer : 1.0f;
    // A 512 by 256 page at side 64 has scale 0.125 and becomes 64 by 32, or 32 by 64 after an odd
    // number of turns. The lower bound of 1 keeps a very thin page from getting an empty bitmap.
    const int pw = std::clamp(int(w * scale), 1, side);
    const int ph = std::clamp(int(h * scale), 1, side);
    const bool turned = quarterTurns & 1;
    const int bw = turned ? ph : pw;
    const int bh = turned ? pw : ph;
    IRenderContext *context = VYX_CreateRenderContext();
    IMatrix *matrix = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
    IDIBitmap *bitmap = VYX_CreateDIBitmap(VYX_BITMAP_BGRA, bw, bh);
    IFGERDevice *device = VYX_CreateFGERDevice();
    IProgressiveRenderer *renderer = VYX_CreateProgressiveRenderer();
    // Without a bitmap the drawing is skipped, but the other objects are still released below.
    if (bitmap) {
        bitmap->fill(0xFFFFFFFF);
        device->attach(bitmap);
        page->getDisplayMatrix(matrix, 0, 0, bw, bh, quarterTurns);
        context->setPage(page, matrix);
        EveryBand pause;
        int status = renderer->start(context, device, VYX_RenderOptions(), paused ? &pause : nullptr, 0);
        // The cap ends a render that never stops reporting a pause.
        for (int i = 0; status == VYX_RENDER_PAUSED && i < 1000; ++i)
            status = renderer->continueRender(&pause);
        renderer->finishedRows();
    }
    renderer->release();
    device->release();
    if (bitmap)
        bitmap->release();
    matrix->release();
    context->release();
}

void readText(IPage *page, float x, float y)
{
    IPageText *text = page->getPageText();
    if (!text)
        return;
    text->parse();
    const int n = text->countChars();
    text->getText(0, n - 1);
    // Asks for the same range with its ends swapped, to try reversed indices.
    text->getText(n - 1, 0);
    const int rects = text->countRects(0, n - 1);
    PDSDK_FloatRect rect;
    for (int i = 0; i < std::min(rects, 64); ++i)
        text->getRect(i, &rect);
    const int at = text->getCharIndexAtPos(x, y, 20, 20);
    int first = 0;
    int last = 0;
    // The index is passed on unchecked, so a point with no character near it tests these calls
    // too.
    text->getWordAtIndex(at, &first, &last);
    text->getLineRange(at, &first, &last);
    text->getTextInRect({x - 100, y - 100, x + 100, y + 100});
    text->release();
}

bool saveAndReopen(IDocument *document, int flags, const QString &out)
{
    IDocumentSave *save = VYX_CreateDocumentSave();
    const bool saved = save->init(document, flags) && save->save(out.toUtf8().constData(), nullptr, nullptr) == 1;
    save->release();
    if (!saved)
        return false;
    Document reopened;
    // Still true: the result reports the save alone, not whether the file opens again.
    if (!reopened.open(out))
        return true;
    const int pages = std::min(reopened->getPageCount(), 3);
    for (int i = 0; i < pages; ++i) {
        IPage *page = reopened->pageAt(i);
        if (!page || !page->parse())
            continue;
        if (IAnnotList *list = page->getAnnotList())
            for (int j = 0; j < std::min(list->count(), 32); ++j)
                if (IAnnotation *annot = list->getAt(j))
                    annot->getRect();
        readText(page, 100, 100);
        page->release();
    }
    QFile::remove(out);
    return true;
}

} // namespace Fuzz
