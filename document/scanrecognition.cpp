/*
 * Classifies a document by its page object kinds, page sizes, permission word and bookmark tree.
 * Questions put through the controller and through the document share their helpers: Source picks
 * the document, census() lists what a page holds, and everySampledPage() runs a size test on the
 * leading pages. pageCount(), enginePage(), census() and imagesOnly() take no lock themselves and
 * count on the caller's EngineLocker. identification() joins the single answers into one string.
 */
#include "document/scanrecognition.h"

#include "app/enginelocker.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"

#include <pdfengine/bookmark.h>
#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>

#include <QDebug>

#include <cmath>

namespace {

constexpr int kSamplePages = 5;
// Every permission granted: the word of a file without encryption.
constexpr quint32 kAllPermissions = 0xFFFFFFFC;

// Width and height windows in millimetres: min width, max width, min height, max height.
const float kInvoiceWindows[][4] = {{209, 211, 296, 298}, {215, 217, 278, 280}};
const float kPosterWindows[][4] = {{539, 541, 389, 391}, {296, 298, 419, 421}, {12, 14, 17, 19},
                                   {18, 20, 24, 26},     {29, 31, 41, 43},     {41, 43, 56, 58},
                                   {49, 51, 69, 71},     {59, 61, 89, 91},     {69, 71, 99, 101}};

// A crop box whose four coordinates are all zero counts as not set, and the media box gives the
// size instead.
PDSDK_FloatRect pageRect(IPage *page)
{
    const PDSDK_FloatRect crop = page->getCropBox();
    if (crop.x1 != 0 || crop.y1 != 0 || crop.x2 != 0 || crop.y2 != 0)
        return crop;
    return page->getMediaBox();
}

// Points are 1/72 inch before the page's user unit scales them: 595 points with factor 1 give
// about 209.9 mm, which lies inside the 209 to 211 window.
float toMillimetres(float points, float factor)
{
    const float scaled = points * factor / 72.0f;
    return float(double(scaled) * 25.4);
}

bool inWindow(float value, float low, float high)
{
    return value >= low && value <= high; // false for NaN
}

} // namespace

ScanRecognition::ScanRecognition(DocBusinessController *controller) : m_controller(controller) {}

bool ScanRecognition::isInThreshold(float value, float target, float tolerance)
{
    return value >= target - tolerance && value <= target + tolerance;
}

int ScanRecognition::pageCount(Source source) const
{
    if (source == Source::Controller)
        return m_controller ? m_controller->docInfo().pageCount : 0;
    return m_document ? m_document->pageCount() : 0;
}

// Null when the controller, the document or its engine handle is missing; census() turns that into
// a skipped page.
IPage *ScanRecognition::enginePage(Source source, int index) const
{
    // The engine's own page: asking does not bind the program's page wrapper, which stays for the pages drawn.
    PDFDocument *document = source == Source::Controller ? (m_controller ? m_controller->doc() : nullptr) : m_document;
    IDocument *engine = document ? document->handle() : nullptr;
    return engine ? engine->pageAt(index) : nullptr;
}

ScanRecognition::Census ScanRecognition::census(IPage *page)
{
    Census result;
    if (!page) {
        result.skipped = true;
        return result;
    }
    // Objects are counted after parsing. A negative count marks the page as skipped, which callers
    // keep apart from a page that was read and has no objects.
    page->parse();
    const int count = page->countPageObjects();
    if (count < 0) {
        result.skipped = true;
        return result;
    }
    result.empty = count == 0;
    for (int i = 0; i < count; ++i) {
        IPageObject *object = page->getPageObject(i);
        if (!object)
            continue;
        result.kinds.append(object->getKind());
        // Each object is released as soon as its kind is noted, so the census holds plain numbers
        // and no engine references.
        object->release();
    }
    return result;
}

bool ScanRecognition::isEmptyFile()
{
    if (!m_controller) {
        qDebug() << "doc is null";
        return false;
    }
    EngineLocker locker;
    if (!m_controller->doc())
        return false;
    const int count = pageCount(Source::Controller);
    const int sample = qMin(count, kSamplePages);
    int empty = 0;
    for (int i = 0; i < sample; ++i) {
        const Census page = census(enginePage(Source::Controller, i));
        // A page that could not be read does not count as blank, so a single one makes the answer
        // false.
        if (!page.skipped && page.empty)
            ++empty;
    }
    return empty == count;
}

bool ScanRecognition::imagesOnly(Source source, bool formsCount)
{
    const int count = pageCount(source);
    if (count <= 0)
        return false;
    const int sample = qMin(count, kSamplePages);
    int empty = 0;
    // A page that could not be read says nothing either way: only the pages read decide.
    int read = 0;
    for (int i = 0; i < sample; ++i) {
        const Census page = census(enginePage(source, i));
        if (page.skipped)
            continue;
        ++read;
        if (page.empty)
            ++empty;
        for (int kind : page.kinds) {
            // The first object of another kind settles the question for the whole file. Form
            // objects pass only when formsCount is set.
            if (kind != VYX_PAGEOBJ_IMAGE && !(formsCount && kind == VYX_PAGEOBJ_FORM)) {
                if (formsCount)
                    qDebug() << "---------------------- type" << kind;
                return false;
            }
        }
    }
    // At least one page read must hold something. With five sampled pages, one unreadable, one
    // blank and three with images, read is 4 and empty is 1, so the answer is true. If all four
    // read pages are blank, or no page could be read, the two numbers are equal and it is false.
    return empty != read;
}

bool ScanRecognition::DetectsDocIsScanned()
{
    if (!m_controller) {
        qDebug() << "doc is null";
        return false;
    }
    EngineLocker locker;
    if (!m_controller->doc())
        return false;
    return imagesOnly(Source::Controller, true);
}

bool ScanRecognition::DetectsPageIsScanned(int pageIndex)
{
    if (!m_controller)
        return false;
    EngineLocker locker;
    if (pageIndex < 0 || pageIndex >= pageCount(Source::Controller)) {
        qDebug() << "pageIndex is invalid";
        return false;
    }
    IPage *page = enginePage(Source::Controller, pageIndex);
    if (!page) {
        qDebug() << "page is null";
        return false;
    }
    // A page without objects passes the loop and answers true here, whereas imagesOnly() answers
    // false for a file of such pages alone.
    const Census objects = census(page);
    for (int kind : objects.kinds) {
        if (kind != VYX_PAGEOBJ_IMAGE && kind != VYX_PAGEOBJ_FORM)
            return false;
    }
    return true;
}

void ScanRecognition::getScanPages(QList<int> &pages)
{
    pages.clear();
    // The lock is held for the count and then taken anew for each page, so other engine work can
    // run in between. Should the page count shrink meanwhile, the range check in
    // DetectsPageIsScanned() answers false for the lost pages. Without a controller the count is 0
    // and the list stays empty.
    const int count = [this] {
        EngineLocker locker;
        return pageCount(Source::Controller);
    }();
    for (int i = 0; i < count; ++i) {
        if (DetectsPageIsScanned(i))
            pages.append(i);
    }
}

// The tags are not exclusive and their order is fixed: a protected scan that meets no other test
// gives "PasswordFile_ScannerFile_TextFile". The text tag is added to every answer.
QString ScanRecognition::identification()
{
    QString kinds;
    if (determineIsEncrypted())
        kinds += QStringLiteral("PasswordFile");
    if (determineImage())
        kinds += QStringLiteral("_ScannerFile");
    if (determineInvoce())
        kinds += QStringLiteral("_BillFile");
    if (determinePoster())
        kinds += QStringLiteral("_PosterFile");
    if (determinePPT())
        kinds += QStringLiteral("_PPTFile");
    if (determineBookmark())
        kinds += QStringLiteral("_BookFile");
    kinds += QStringLiteral("_TextFile");
    return kinds;
}

bool ScanRecognition::determineIsEncrypted()
{
    if (!m_document)
        return false;
    EngineLocker locker;
    IDocument *document = m_document->handle();
    if (!document || !document->isOpened())
        return false;
    // Either sign is enough: a file that grants every permission still counts as encrypted if it
    // was given an open password.
    return document->getPermissions() != kAllPermissions || !m_document->docInfo().openPassword.isEmpty();
}

bool ScanRecognition::determineImage()
{
    if (!m_document) {
        qDebug() << "doc is null";
        return false;
    }
    EngineLocker locker;
    // Form objects are not accepted here, so a file of images and forms can pass
    // DetectsDocIsScanned() and still fail this test.
    return imagesOnly(Source::Document, false);
}

bool ScanRecognition::everySampledPage(const std::function<bool(IPage *page, const PDSDK_FloatRect &rect)> &matches)
{
    if (!m_document) {
        qDebug() << "doc is null";
        return false;
    }
    EngineLocker locker;
    const int count = pageCount(Source::Document);
    // A document without pages has no page to fail the test, so the answer is true. Likewise, a
    // page the engine does not deliver is passed over below and does not spoil the result.
    if (count <= 0)
        return true;
    for (int i = 0; i < qMin(count, kSamplePages); ++i) {
        IPage *page = enginePage(Source::Document, i);
        if (page && !matches(page, pageRect(page)))
            return false;
    }
    return true;
}

bool ScanRecognition::everyPageIn(const float (*windows)[4], int windowCount)
{
    return everySampledPage([&](IPage *page, const PDSDK_FloatRect &rect) {
        const float factor = page->getUserUnit();
        const float width = toMillimetres(rect.x2 - rect.x1, factor);
        const float height = toMillimetres(rect.y2 - rect.y1, factor);
        // One matching row is enough, and each page may match a different one. Width and height
        // are not swapped: 210 by 297 mm fits the first invoice row, but the same sheet lying at
        // 297 by 210 mm fits neither.
        for (int w = 0; w < windowCount; ++w)
            if (inWindow(width, windows[w][0], windows[w][1]) && inWindow(height, windows[w][2], windows[w][3]))
                return true;
        return false;
    });
}

bool ScanRecognition::determineInvoce()
{
    return everyPageIn(kInvoiceWindows, int(std::size(kInvoiceWindows)));
}

bool ScanRecognition::determinePoster()
{
    return everyPageIn(kPosterWindows, int(std::size(kPosterWindows)));
}

// The user unit is left out because scaling both sides does not change which is longer. A square
// page fails the strict comparison.
bool ScanRecognition::determinePPT()
{
    // Every sampled page lies in landscape.
    return everySampledPage(
        [](IPage *, const PDSDK_FloatRect &rect) { return rect.y2 - rect.y1 < rect.x2 - rect.x1; });
}

bool ScanRecognition::determineBookmark()
{
    if (!m_document)
        return false;
    EngineLocker locker;
    IDocument *document = m_document->handle();
    IPDF_BookmarkTree *tree = document ? document->getBookmarkTree() : nullptr;
    // Having a tree is not enough; it must also yield a first entry.
    return tree && tree->firstChild(nullptr);
}

bool ScanRecognition::determineForm()
{
    if (!m_document) {
        qDebug() << "doc is null";
        return false;
    }
    EngineLocker locker;
    const int count = pageCount(Source::Document);
    // One form object on any sampled page decides. Skipped pages have no kinds and so cannot
    // answer yes.
    for (int i = 0; i < qMin(count, kSamplePages); ++i) {
        const Census page = census(enginePage(Source::Document, i));
        for (int kind : page.kinds) {
            if (kind == VYX_PAGEOBJ_FORM) {
                qDebug() << "---------------------- type" << kind;
                return true;
            }
        }
    }
    return false;
}

// The temporary borrows this controller by plain pointer and lives only for the call.
bool DocBusinessController::isEmptyFile()
{
    return ScanRecognition(this).isEmptyFile();
}
