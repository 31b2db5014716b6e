// The recognition module: Tesseract behind the plain C boundary of recognition.h.
#include "recognition.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/renderer.h>
#include <tesseract/resultiterator.h>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <omp.h>
#include <sched.h>

namespace {

// More threads gain little on a document and each holds a Tesseract instance (about 100 MB for English) and a page.
constexpr int kMostThreads = 4;

// What the threads share: the caller's callbacks (asked one at a time), the next page to take and the next page to
// hand over, so that pages are taken and their results written in page order.
struct Shared
{
    const VyxOcrRecognition *recognition;
    tesseract::TessPDFRenderer *renderer; // null with wordsOnly
    std::mutex callbacks;
    std::mutex order;
    std::condition_variable turn;
    int nextToTake = 0;
    int nextToHandOver = 0;
    int result = VyxOcrRecognised;
    int failedPage = -1;
    bool stopped = false;

    // Keeps the first failure; every thread stops at its next step.
    void failAt(int index, int code)
    {
        std::lock_guard<std::mutex> lock(order);
        if (result == VyxOcrRecognised || index < failedPage) {
            result = code;
            failedPage = index;
        }
        stopped = true;
        turn.notify_all();
    }
    bool isStopped()
    {
        std::lock_guard<std::mutex> lock(order);
        return stopped;
    }
    int progress(int index, int percent)
    {
        std::lock_guard<std::mutex> lock(callbacks);
        return recognition->progress(recognition->state, index, percent);
    }
};

struct Monitor
{
    Shared *shared;
    int index;
    bool stopped = false;
    // A page read twice reports each reading as its part of the page's progress.
    int from = 0;
    int span = 100;
};

// Tesseract asks this between words.
bool cancelled(void *state, int)
{
    auto *monitor = static_cast<Monitor *>(state);
    return monitor->stopped || monitor->shared->isStopped();
}

bool progressed(tesseract::ETEXT_DESC *desc, int, int, int, int)
{
    auto *monitor = static_cast<Monitor *>(desc->cancel_this);
    if (monitor &&
        monitor->shared->progress(monitor->index, monitor->from + desc->progress * monitor->span / 100) != 0)
        monitor->stopped = true;
    return true;
}

// How a page was turned upright before it was recognised: quarter turns clockwise, and the page's size as given.
struct Upright
{
    int quarters = 0;
    int width = 0;
    int height = 0;

    // A point of the upright image on the page as given.
    void map(float u, float v, float *x, float *y) const
    {
        switch (quarters) {
        case 1:
            *x = v;
            *y = float(height) - u;
            break;
        case 2:
            *x = float(width) - u;
            *y = float(height) - v;
            break;
        case 3:
            *x = float(width) - v;
            *y = u;
            break;
        default:
            *x = u;
            *y = v;
            break;
        }
    }
    void mapBox(VyxOcrWord *word) const
    {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        map(float(word->x1), float(word->y1), &x1, &y1);
        map(float(word->x2), float(word->y2), &x2, &y2);
        word->x1 = int(std::min(x1, x2));
        word->y1 = int(std::min(y1, y2));
        word->x2 = int(std::max(x1, x2));
        word->y2 = int(std::max(y1, y2));
    }
};

// A page's words with their boxes on the page as given, and how sure Tesseract is of them.
struct Reading
{
    std::vector<std::string> texts;
    std::vector<VyxOcrWord> words;
    int confidence = 0; // mean word confidence, 0 to 100

    // The words of the page api recognised last, its image turned as upright says.
    void take(tesseract::TessBaseAPI &api, const Upright &upright)
    {
        texts.clear();
        words.clear();
        confidence = std::max(0, api.MeanTextConf());
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        int line = -1;
        if (!it)
            return;
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
                ++line;
            std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
            VyxOcrWord word{};
            word.line = std::max(0, line);
            if (!utf8 || !it->BoundingBox(tesseract::RIL_WORD, &word.x1, &word.y1, &word.x2, &word.y2))
                continue;
            upright.mapBox(&word);
            // The line's measures, so that every word of a line is written at one size on one baseline, in the
            // line's direction (as Tesseract's own text layer sets it).
            int bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
            if (it->Baseline(tesseract::RIL_TEXTLINE, &bx1, &by1, &bx2, &by2) && (bx1 != bx2 || by1 != by2)) {
                upright.map(float(bx1), float(by1), &word.baseX1, &word.baseY1);
                upright.map(float(bx2), float(by2), &word.baseX2, &word.baseY2);
                word.baselineKnown = 1;
            }
            float descenders = 0;
            float ascenders = 0;
            it->RowAttributes(&word.lineHeight, &descenders, &ascenders);
            texts.emplace_back(utf8.get());
            words.push_back(word);
        } while (it->Next(tesseract::RIL_WORD));
    }

    // In one call.
    void handOver(const VyxOcrRecognition *recognition, int index)
    {
        for (size_t i = 0; i < words.size(); ++i)
            words[i].utf8 = texts[i].c_str();
        recognition->words(recognition->state, index, words.data(), int(words.size()));
    }
};

bool initialise(tesseract::TessBaseAPI &api, const VyxOcrRecognition *recognition)
{
    if (api.Init(recognition->dataFolder, recognition->languages, tesseract::OEM_DEFAULT) != 0)
        return false;
    // The library's own default treats the page as one block of text; a scanned page has columns, headings and
    // pictures, which the automatic layout analysis finds.
    api.SetPageSegMode(tesseract::PSM_AUTO);
    return true;
}

// Tesseract's orientation data, when installed: without it pages are recognised as they are given.
bool initialiseOrientation(tesseract::TessBaseAPI &api, const VyxOcrRecognition *recognition)
{
    if (!std::ifstream(std::string(recognition->dataFolder) + "/osd.traineddata").good())
        return false;
    if (api.Init(recognition->dataFolder, "osd", tesseract::OEM_TESSERACT_ONLY) != 0)
        return false;
    api.SetPageSegMode(tesseract::PSM_OSD_ONLY);
    return true;
}

// Below this the orientation found is too unsure to turn the page for: a page with little text on it.
constexpr float kLeastOrientationConfidence = 2.0f;

// Quarter turns clockwise that set the page in the orientation API's image upright; 0 when upright or not sure.
int quartersToUpright(tesseract::TessBaseAPI &orientation)
{
    int degrees = 0;
    float confidence = 0;
    if (!orientation.DetectOrientationScript(&degrees, &confidence, nullptr, nullptr) ||
        confidence < kLeastOrientationConfidence)
        return 0;
    // Tesseract names the page's orientation counter-clockwise.
    return ((4 - degrees / 90) % 4 + 4) % 4;
}

// One thread: takes the next page, recognises it with its own Tesseract instance, waits for the pages before it to
// be handed over and hands it over; until no page is left or anything failed.
// In words mode a page scanned turned (by a quarter or upside down) is set upright first: Tesseract read a page
// turned 180 or 270 degrees as if turned the other way, every word upside down. The words are mapped back onto the
// page as given. The layer Tesseract writes itself is left as it is: it is laid on the page as given.
// The orientation guess alone is not trusted to turn a page: on a noisy upright scan it said upside down with more
// than the least confidence, and the page came out upside down. A page the guess would turn is read both as given
// and turned, and the reading Tesseract is surer of is kept (as given when even); an upright page the guess finds
// upright is read once.
void recogniseThread(Shared *shared, tesseract::TessBaseAPI *api, tesseract::TessBaseAPI *orientation)
{
    const VyxOcrRecognition *recognition = shared->recognition;
    for (;;) {
        int index = -1;
        int width = 0;
        int height = 0;
        int dpi = 0;
        {
            // Pages are rendered one at a time and in order: the caller's document is not shared between threads.
            std::lock_guard<std::mutex> lock(shared->callbacks);
            {
                std::lock_guard<std::mutex> order(shared->order);
                if (shared->stopped || shared->nextToTake >= recognition->pageCount)
                    return;
                index = shared->nextToTake++;
            }
            if (recognition->progress(recognition->state, index, 0) != 0) {
                shared->failAt(index, VyxOcrStopped);
                return;
            }
            VyxOcrPage page{};
            if (!recognition->getPage(recognition->state, index, &page)) {
                shared->failAt(index, VyxOcrPageUnreadable);
                return;
            }
            // Tesseract copies the pixels, which the next page's rendering replaces.
            api->SetImage(page.bits, page.width, page.height, 3, page.bytesPerLine);
            dpi = page.dpi > 0 ? page.dpi : recognition->dpi;
            api->SetSourceResolution(dpi);
            width = page.width;
            height = page.height;
        }
        // The page as given and, where the guess says to turn it, turned upright; owned here, as setting the
        // turned image drops the API's own.
        Pix *given = nullptr;
        Pix *turned = nullptr;
        int quarters = 0;
        if (orientation && api->GetInputImage()) {
            given = pixClone(api->GetInputImage());
            // With its resolution, which the orientation detection reads off the image itself.
            pixSetResolution(given, dpi, dpi);
            orientation->SetImage(given);
            orientation->SetSourceResolution(dpi);
            quarters = quartersToUpright(*orientation);
            orientation->Clear();
            turned = quarters != 0 ? pixRotateOrth(given, quarters) : nullptr;
        }
        Monitor monitor{shared, index};
        tesseract::ETEXT_DESC desc;
        desc.cancel = cancelled;
        desc.cancel_this = &monitor;
        desc.progress_callback2 = progressed;
        if (turned)
            monitor.span = 50;
        bool recognised = api->Recognize(&desc) == 0;
        Reading reading;
        if (recognised && !shared->renderer)
            reading.take(*api, Upright{0, width, height});
        if (turned && recognised && !monitor.stopped) {
            api->SetImage(turned);
            api->SetSourceResolution(dpi);
            monitor.from = 50;
            if (api->Recognize(&desc) == 0 && !monitor.stopped) {
                Reading setUpright;
                setUpright.take(*api, Upright{quarters, width, height});
                if (setUpright.confidence > reading.confidence)
                    reading = std::move(setUpright);
            }
        }
        pixDestroy(&turned);
        pixDestroy(&given);
        if (monitor.stopped) {
            shared->failAt(index, VyxOcrStopped);
            return;
        }
        {
            std::unique_lock<std::mutex> order(shared->order);
            shared->turn.wait(order, [&] { return shared->stopped || shared->nextToHandOver == index; });
            if (shared->stopped)
                return;
        }
        if (!recognised) {
            shared->failAt(index, VyxOcrPageNotRecognised);
            return;
        }
        // This page's turn lasts until nextToHandOver moves on, so the layer is written by one thread at a time.
        bool written = true;
        if (!shared->renderer) {
            std::lock_guard<std::mutex> lock(shared->callbacks);
            reading.handOver(recognition, index);
        } else {
            written = shared->renderer->AddImage(api);
        }
        if (!written) {
            shared->failAt(index, VyxOcrLayerNotWritten);
            return;
        }
        std::lock_guard<std::mutex> order(shared->order);
        ++shared->nextToHandOver;
        shared->turn.notify_all();
    }
}

int availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

extern "C" __attribute__((visibility("default"))) int vyx_ocr_recognise(const VyxOcrRecognition *recognition,
                                                                       int *failedPage)
{
    *failedPage = -1;
    const int threads = std::max(1, std::min({availableCores(), kMostThreads, recognition->pageCount}));
    // Tesseract asks OpenMP for a fixed team of threads in its inner loops; on a busy machine the team's spinning
    // made a page take several times as long. With dynamic teams (for the loops this thread starts) OpenMP sizes
    // each team by the cores that are free. The worker process runs with OpenMP limited to one thread, as pages
    // side by side already use the cores.
    omp_set_dynamic(1);
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> apis;
    for (int i = 0; i < threads; ++i)
        apis.push_back(std::make_unique<tesseract::TessBaseAPI>());
    // Each instance loads its own copy of the language data; side by side, as that takes a while.
    std::vector<int> loaded(size_t(threads), 0);
    {
        std::vector<std::thread> loaders;
        for (int i = 1; i < threads; ++i)
            loaders.emplace_back([&, i] { loaded[size_t(i)] = initialise(*apis[size_t(i)], recognition) ? 1 : 0; });
        loaded[0] = initialise(*apis[0], recognition) ? 1 : 0;
        for (std::thread &loader : loaders)
            loader.join();
    }
    if (std::find(loaded.begin(), loaded.end(), 0) != loaded.end())
        return VyxOcrDataNotLoaded;
    const bool wordsOnly = recognition->wordsOnly != 0;
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> orientations(static_cast<size_t>(threads));
    for (int i = 0; wordsOnly && i < threads; ++i) {
        auto orientation = std::make_unique<tesseract::TessBaseAPI>();
        if (!initialiseOrientation(*orientation, recognition))
            break;
        orientations[size_t(i)] = std::move(orientation);
    }
    tesseract::TessPDFRenderer renderer(recognition->layerBase, apis[0]->GetDatapath(), true);
    if (!wordsOnly && !renderer.BeginDocument("OCR"))
        return VyxOcrLayerNotWritten;
    Shared shared;
    shared.recognition = recognition;
    shared.renderer = wordsOnly ? nullptr : &renderer;
    if (threads == 1) {
        recogniseThread(&shared, apis[0].get(), orientations[0].get());
    } else {
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back([&shared, api = apis[size_t(i)].get(), orientation = orientations[size_t(i)].get()] {
                recogniseThread(&shared, api, orientation);
            });
        }
        for (std::thread &worker : workers)
            worker.join();
    }
    if (shared.result != VyxOcrRecognised) {
        *failedPage = shared.failedPage;
        return shared.result;
    }
    if (!wordsOnly)
        renderer.EndDocument();
    for (auto &api : apis)
        api->End();
    for (auto &orientation : orientations) {
        if (orientation)
            orientation->End();
    }
    return VyxOcrRecognised;
}
