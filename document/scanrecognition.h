#pragma once

#include <functional>

#include <QList>
#include <QString>

class DocBusinessController;
class IPage;
struct PDSDK_FloatRect;
class PDFDocument;

// What kind of document is open, judged on its first five pages: empty, scanned (images only), invoice, poster,
// slides, with bookmarks or forms. Made on the stack for one question. Every question takes the engine lock for
// itself (through EngineLocker), so it may be asked from a pool thread as well as from the GUI thread.
class ScanRecognition
{
public:
    explicit ScanRecognition(DocBusinessController *controller);

    // The document of the questions that need it; it must outlive them.
    void setDocument(PDFDocument *document) { m_document = document; }

    // Through the controller.
    bool isEmptyFile();
    bool DetectsDocIsScanned();
    bool DetectsPageIsScanned(int pageIndex);
    void getScanPages(QList<int> &pages);

    // Through the document.
    QString identification();
    bool determineIsEncrypted();
    bool determineImage();
    bool determineInvoce();
    bool determinePoster();
    bool determinePPT();
    bool determineBookmark();
    bool determineForm();

    static bool isInThreshold(float value, float target, float tolerance);

private:
    struct Census
    {
        bool skipped = false; // no engine page, or one that cannot be read
        bool empty = false;
        QList<int> kinds;
    };
    enum class Source { Controller, Document };

    int pageCount(Source source) const;
    IPage *enginePage(Source source, int index) const;
    static Census census(IPage *page);
    bool imagesOnly(Source source, bool formsCount);
    bool everyPageIn(const float (*windows)[4], int count);
    // True when matches holds for each of the first sampled pages (under the engine lock); false without a document.
    bool everySampledPage(const std::function<bool(IPage *page, const PDSDK_FloatRect &rect)> &matches);

    DocBusinessController *m_controller = nullptr;
    PDFDocument *m_document = nullptr;
};
