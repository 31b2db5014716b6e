/*
 * Collects the font names on a thread of its own and maps geometry between page and view. The
 * constructor starts the thread, whose start queues loadSystemFont() there; the finished list is
 * handed over under m_fontMutex, which getSystemFont() takes as well. The coordinate functions go
 * through transformPoint(), which builds the page's display matrix for the given view rectangle on
 * each call and inverts it for the way to the page. textInRects() uses that way to turn view
 * rectangles into the engine's areas.
 */
#include "document/pdfbase.h"

#include "app/framework.h"
#include "app/singleton.h"

#include <pdfengine/fontmapper.h>
#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>

#include <vector>

namespace {

// The font thread works in the engine's globals, which go with the process's static objects; the application object
// goes before those, so the thread is over by then, however long its font list takes. Left running, it wrote into
// freed memory at exit.
void stopFontThreadAtExit()
{
    if (Singleton<PDFBase>::exists())
        Singleton<PDFBase>::instance()->stop();
}

} // namespace

PDFBase::PDFBase(QObject *parent) : QObject(parent)
{
    qAddPostRoutine(stopFontThreadAtExit);
    // moveToThread() refuses an object that has a parent, so a parent passed in is dropped here.
    setParent(nullptr);
    // Connected before start() so that the start cannot be missed.
    connect(
        &m_thread, &QThread::started, this,
        [this] { QMetaObject::invokeMethod(this, "loadSystemFont", Qt::QueuedConnection); }, Qt::DirectConnection);
    // Must come before start(): the queued loadSystemFont() runs on the thread the object lives on
    // when the call is delivered.
    moveToThread(&m_thread);
    m_thread.start(QThread::InheritPriority);
}

PDFBase::~PDFBase()
{
    stop();
}

void PDFBase::stop()
{
    if (m_thread.isRunning()) {
        m_thread.quit();
        // quit() only ends the event loop; a loadSystemFont() already running is finished first,
        // and this waits as long.
        m_thread.wait();
    }
}

bool PDFBase::quit()
{
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait(QDeadlineTimer(500));
    }
    return !m_thread.isRunning();
}

// The list is built in a local under the engine lock, and m_fontMutex is taken just for the
// assignment. So the two locks are not held together here, and getSystemFont() does not wait for
// the engine.
void PDFBase::loadSystemFont()
{
    QStringList fonts;
    {
        // Document tasks may use the engine meanwhile.
        QMutexLocker engineLocker(&Singleton<Framework>::instance()->engineMutex);
        IFontMapper *mapper = VYX_GetFontMapper();
        if (mapper) {
            mapper->prepare();
            for (int i = 0; i < mapper->countFonts(); ++i)
                fonts.append(QString::fromUtf8(mapper->getFontName(i)));
        }
    }
    fonts.removeDuplicates();
    // One removal is enough, as removeDuplicates() has left at most one empty name.
    fonts.removeOne(QString());
    QMutexLocker locker(&m_fontMutex);
    m_systemFonts = fonts;
}

QStringList PDFBase::getSystemFont() const
{
    QMutexLocker locker(&m_fontMutex);
    return m_systemFonts;
}

IParaFont *PDFBase::getPDFFont(IDocument *doc, const QString &fontName, float size)
{
    IFontMapper *mapper = VYX_GetFontMapper();
    mapper->prepare();
    const int index = qMax(0, mapper->findFont(fontName.toUtf8().constData(), -1));
    // The cast drops the fraction: 10.9 is asked for as 10.0.
    return mapper->getFont(doc, index, float(int(size)), 0, 0.0f);
}

int PDFBase::getPDFFont(IDocument *doc, IParagraph *paragraph, const QString &text, int n, const QString &fontName,
                        float)
{
    IFontMapper *mapper = VYX_GetFontMapper();
    mapper->prepare();
    // Here -1 is passed on, where the overload above turns it into index 0.
    const int index = qMax(-1, mapper->findFont(fontName.toUtf8().constData(), -1));
    const char16_t unit = text.isEmpty() ? u'\0' : char16_t(text.at(0).unicode());
    return mapper->fontForChar(unit, doc, paragraph, n, index);
}

bool PDFBase::containsChinese(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // Ideographs only: kana and Hangul lie outside both ranges, so a text of those alone
        // answers false.
        if ((u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF))
            return true;
    }
    return false;
}

// The length is counted in encoded bytes, the cut made in characters. For "abcdefgh.pdf" (12
// bytes) and maxLength 10, keep becomes 4, end is ".pdf" and start loses two characters:
// "abcdef.pdf".
QString PDFBase::truncateFilePath(const QString &path, int maxLength, int keep)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (QFile::encodeName(name).size() <= maxLength)
        return path;
    // suffix() is what follows the last dot: "a.tar.gz" keeps ".gz".
    if (keep < 0)
        keep = info.suffix().isEmpty() ? 0 : int(info.suffix().size()) + 1;
    const QString end = name.right(keep);
    QString start = name.left(name.size() - end.size());
    while (!start.isEmpty() && QFile::encodeName(start + end).size() > maxLength) {
        start.chop(1);
        // Half a surrogate pair is no character.
        if (!start.isEmpty() && start.back().isHighSurrogate())
            start.chop(1);
    }
    return info.path() + QLatin1Char('/') + start + end;
}

namespace {

// The caller must release() the matrix. Without a page it stays the identity and points come back
// unchanged. The view rectangle is cut to whole numbers.
IMatrix *displayMatrix(IPage *page, const QRectF &viewRect)
{
    IMatrix *matrix = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
    if (page)
        page->getDisplayMatrix(matrix, int(viewRect.x()), int(viewRect.y()), int(viewRect.width()),
                               int(viewRect.height()), 0);
    return matrix;
}

} // namespace

PDSDK_FloatPoint PDFBase::transformPoint(IPage *page, PDSDK_FloatPoint &point, bool toPage, const QRectF &viewRect)
{
    IMatrix *matrix = displayMatrix(page, viewRect);
    if (toPage) {
        IMatrix *inverse = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
        inverse->setReverse(matrix);
        inverse->transformPoint(&point);
        inverse->release();
    } else {
        matrix->transformPoint(&point);
    }
    matrix->release();
    return point;
}

PDSDK_FloatRect PDFBase::transformRect(IPage *page, const PDSDK_FloatRect &rect, bool toPage, const QRectF &viewRect)
{
    PDSDK_FloatPoint first{rect.x1, rect.y1};
    PDSDK_FloatPoint second{rect.x2, rect.y2};
    transformPoint(page, first, toPage, viewRect);
    transformPoint(page, second, toPage, viewRect);
    if (toPage)
        return PDSDK_FloatRect{first.x, first.y, second.x, second.y};
    // In the view the first corner is the top-left one.
    return PDSDK_FloatRect{first.x, second.y, second.x, first.y};
}

QRectF PDFBase::transformRectToApp(IPage *page, const PDSDK_FloatRect &rect, const QRectF &viewRect)
{
    // On an upright page 800 high, shown at scale 1 from (0, 0), the page rectangle (100, 700,
    // 200, 750) gives first (100, 100) and second (200, 50), so the result is x 100, y 50, 100
    // wide and 50 high.
    PDSDK_FloatPoint first{rect.x1, rect.y1};
    PDSDK_FloatPoint second{rect.x2, rect.y2};
    transformPoint(page, first, false, viewRect);
    transformPoint(page, second, false, viewRect);
    return QRectF(first.x, second.y, second.x - first.x, first.y - second.y);
}

QRectF PDFBase::transformBoxToApp(IPage *page, const PDSDK_FloatRect &rect, const QRectF &viewRect)
{
    return transformRectToApp(page, rect, viewRect).normalized();
}

PDSDK_FloatRect PDFBase::transformRectToPdf(IPage *page, const QRectF &rect, const QRectF &viewRect)
{
    // Undoes transformRectToApp(), negative sizes included: x 100, y 50, size 100 x 50 gives the
    // corners (100, 100) and (200, 50) again.
    PDSDK_FloatPoint leftBottom{float(rect.x()), float(rect.y() + rect.height())};
    PDSDK_FloatPoint rightTop{float(rect.x() + rect.width()), float(rect.y())};
    transformPoint(page, leftBottom, true, viewRect);
    transformPoint(page, rightTop, true, viewRect);
    return PDSDK_FloatRect{leftBottom.x, leftBottom.y, rightTop.x, rightTop.y};
}

QString PDFBase::textInRects(IPageText *text, IPage *page, const QList<QRectF> &rects, const QRectF &viewRect)
{
    if (!text || !page || rects.isEmpty())
        return {};
    std::vector<PDSDK_FloatRect> areas;
    areas.reserve(size_t(rects.size()));
    for (const QRectF &rect : rects)
        areas.push_back(transformRectToPdf(page, rect, viewRect));
    const char32_t *chars = text->getTextInRects(areas.data(), int(areas.size()));
    if (!chars)
        return {};
    // Without a length fromUcs4() reads up to a zero, so the engine's text has to end with one.
    QString result = QString::fromUcs4(chars);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

void PDFBase::fitCharBoxsToLineBox(IPageText *text, int from, int to, QList<PDSDK_FloatRect> &boxes)
{
    if (!text)
        return;
    // getRect() takes an index only; the range it refers to is the one given to countRects() just
    // before.
    const int count = text->countRects(from, to);
    for (int i = 0; i < count; ++i) {
        PDSDK_FloatRect box;
        text->getRect(i, &box);
        boxes.append(box);
    }
}
