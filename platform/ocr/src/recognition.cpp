// The recognition module: Tesseract behind the plain C boundary of recognition.h.
#include "recognition.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/renderer.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <string>
#include <vector>

#include <omp.h>

namespace {

struct Monitor
{
    const VyxOcrRecognition *recognition;
    int index;
    bool stopped = false;
};

// Tesseract asks this between words.
bool cancelled(void *state, int)
{
    auto *monitor = static_cast<Monitor *>(state);
    return monitor->stopped;
}

// The page's words with their boxes, handed over in one call.
void handOverWords(tesseract::TessBaseAPI &api, const VyxOcrRecognition *recognition, int index)
{
    std::vector<std::string> texts;
    std::vector<VyxOcrWord> words;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
            VyxOcrWord word{};
            if (!utf8 || !it->BoundingBox(tesseract::RIL_WORD, &word.x1, &word.y1, &word.x2, &word.y2))
                continue;
            // The line's measures, so that every word of a line is written at one size on one baseline.
            int bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
            if (it->Baseline(tesseract::RIL_TEXTLINE, &bx1, &by1, &bx2, &by2)) {
                const float middle = (word.x1 + word.x2) / 2.0f;
                word.baseline = bx2 != bx1 ? by1 + (by2 - by1) * (middle - bx1) / float(bx2 - bx1) : float(by1);
            }
            float descenders = 0;
            float ascenders = 0;
            it->RowAttributes(&word.lineHeight, &descenders, &ascenders);
            texts.emplace_back(utf8.get());
            words.push_back(word);
        } while (it->Next(tesseract::RIL_WORD));
    }
    for (size_t i = 0; i < words.size(); ++i)
        words[i].utf8 = texts[i].c_str();
    recognition->words(recognition->state, index, words.data(), int(words.size()));
}

bool progressed(tesseract::ETEXT_DESC *desc, int, int, int, int)
{
    auto *monitor = static_cast<Monitor *>(desc->cancel_this);
    if (monitor && monitor->recognition->progress(monitor->recognition->state, monitor->index, desc->progress) != 0)
        monitor->stopped = true;
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int vyx_ocr_recognise(const VyxOcrRecognition *recognition,
                                                                       int *failedPage)
{
    *failedPage = -1;
    // Tesseract asks OpenMP for a fixed team of threads in its inner loops; on a busy machine the team's spinning
    // made a page take several times as long. With dynamic teams (for the loops this thread starts) OpenMP sizes
    // each team by the cores that are free.
    omp_set_dynamic(1);
    tesseract::TessBaseAPI api;
    if (api.Init(recognition->dataFolder, recognition->languages, tesseract::OEM_DEFAULT) != 0)
        return VyxOcrDataNotLoaded;
    // The library's own default treats the page as one block of text; a scanned page has columns, headings and
    // pictures, which the automatic layout analysis finds.
    api.SetPageSegMode(tesseract::PSM_AUTO);
    tesseract::TessPDFRenderer renderer(recognition->layerBase, api.GetDatapath(), true);
    const bool wordsOnly = recognition->wordsOnly != 0;
    if (!wordsOnly && !renderer.BeginDocument("OCR"))
        return VyxOcrLayerNotWritten;
    for (int i = 0; i < recognition->pageCount; ++i) {
        *failedPage = i;
        if (recognition->progress(recognition->state, i, 0) != 0)
            return VyxOcrStopped;
        VyxOcrPage page{};
        if (!recognition->getPage(recognition->state, i, &page))
            return VyxOcrPageUnreadable;
        api.SetImage(page.bits, page.width, page.height, 3, page.bytesPerLine);
        api.SetSourceResolution(recognition->dpi);
        Monitor monitor{recognition, i};
        tesseract::ETEXT_DESC desc;
        desc.cancel = cancelled;
        desc.cancel_this = &monitor;
        desc.progress_callback2 = progressed;
        if (api.Recognize(&desc) != 0 || monitor.stopped)
            return monitor.stopped ? VyxOcrStopped : VyxOcrPageNotRecognised;
        if (wordsOnly)
            handOverWords(api, recognition, i);
        else if (!renderer.AddImage(&api))
            return VyxOcrLayerNotWritten;
    }
    *failedPage = -1;
    if (!wordsOnly)
        renderer.EndDocument();
    api.End();
    return VyxOcrRecognised;
}
