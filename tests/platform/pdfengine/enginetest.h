#pragma once

#include <pdfengine/idocument.h>
#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/irender.h>
#include <pdfengine/vyxengine.h>

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Shared helpers of the engine tests: an owned document, the engine set-up and a page render.
namespace EngineTest {

struct DocumentDeleter
{
    void operator()(IDocument *document) const { VYX_ReleaseDocument(document); }
};
using DocumentPtr = std::unique_ptr<IDocument, DocumentDeleter>;

// Runs a command-line tool to its end; its standard output (empty when it did not finish), and its exit code.
inline QString runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What the descriptors that a process started now inherits lead to, one "ls -l" line each.
inline QString childDescriptors()
{
    return runTool(QStringLiteral("/bin/ls"), {QStringLiteral("-l"), QStringLiteral("/proc/self/fd/")});
}

inline DocumentPtr openDocument(const QString &path, const QByteArray &password = {}, int *result = nullptr)
{
    DocumentPtr doc(VYX_CreateDocument());
    const QByteArray utf8 = path.toUtf8();
    const int code = password.isNull() ? doc->open(utf8.constData(), 0) : doc->open(utf8.constData(), password.constData(), 0);
    if (result)
        *result = code;
    return doc;
}

// Pauses the render after every band when asked to, and counts how often it was asked.
class CountingPause : public IPDF_Pause
{
public:
    explicit CountingPause(bool pause) : m_pause(pause) {}
    bool needToPauseNow() override
    {
        ++asked;
        return m_pause;
    }
    int asked = 0;

private:
    bool m_pause;
};

// Renders page at scale into a fresh bitmap of the format, filled with background unless it is an opaque one (which
// comes white); pauses after every band when paused is set, calling betweenSlices (when given) at the first pause.
// Returns the image in the bitmap's own format (a deep copy) and the number of continues needed.
inline QImage render(IPage *page, double scale, bool paused, int *continues = nullptr, int format = VYX_BITMAP_BGRA,
                     quint32 background = 0xFFFFFFFF, const std::function<void()> &betweenSlices = {},
                     bool *incomplete = nullptr)
{
    const int w = int(page->width() * scale);
    const int h = int(page->height() * scale);
    IRenderContext *context = VYX_CreateRenderContext();
    IMatrix *matrix = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
    IDIBitmap *bitmap = VYX_CreateDIBitmap(format, w, h);
    if (format != VYX_BITMAP_BGRX)
        bitmap->fill(background);
    IFGERDevice *device = VYX_CreateFGERDevice();
    device->attach(bitmap);
    IProgressiveRenderer *renderer = VYX_CreateProgressiveRenderer();
    page->getDisplayMatrix(matrix, 0, 0, w, h, 0);
    context->setPage(page, matrix);
    CountingPause pause(paused);
    int status = renderer->start(context, device, VYX_RenderOptions(), &pause, 0);
    int n = 0;
    while (status == VYX_RENDER_PAUSED && n < 1000) {
        if (n == 0 && betweenSlices)
            betweenSlices();
        status = renderer->continueRender(&pause);
        ++n;
    }
    if (continues)
        *continues = n;
    if (incomplete)
        *incomplete = renderer->incomplete();
    QImage image = status == VYX_RENDER_DONE
                       ? QImage(bitmap->buffer(), w, h, bitmap->stride(), bitmap->imageFormat()).copy()
                       : QImage();
    renderer->release();
    device->release();
    bitmap->release();
    matrix->release();
    context->release();
    return image;
}

} // namespace EngineTest
