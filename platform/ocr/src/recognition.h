#pragma once

// The boundary between the OCR library and its recognition module (libvyx_ocr_recognition.so, over Tesseract). The
// library loads the module when a recognition first runs, so that a program holding the library does not load
// Tesseract and the thirty libraries under it at start. Plain C: the module and the library share no C++ types.

extern "C" {

// One page to recognise: 8-bit RGB rows. The pixels stay valid until the next page is asked for.
struct VyxOcrPage
{
    const unsigned char *bits;
    int width;
    int height;
    int bytesPerLine;
    int dpi; // the resolution it was rendered at; 0: the recognition's
};

// One recognised word: its box in pixels of the page image, its text in UTF-8 (valid during the call only), and
// of its text line the baseline, from (baseX1, baseY1) to (baseX2, baseY2) in reading direction (vertical on a page
// scanned turned a quarter), baselineKnown 0 when there is none, the line's typical height (x-height, ascenders and
// descenders), 0 when not known, and its number on the page (from 0, in reading order).
struct VyxOcrWord
{
    int x1;
    int y1;
    int x2;
    int y2;
    const char *utf8;
    float baseX1;
    float baseY1;
    float baseX2;
    float baseY2;
    int baselineKnown;
    float lineHeight;
    int line;
};

struct VyxOcrRecognition
{
    const char *dataFolder; // Tesseract's language data
    const char *languages;  // language codes joined by "+"
    const char *layerBase;  // the text layer is written to layerBase + ".pdf"
    int pageCount;
    int dpi;
    // not 0: no layer is written; each page's words go to words(). A page scanned turned is then recognised set
    // upright, where Tesseract's orientation data (osd) is installed; its words are given on the page as given.
    int wordsOnly;
    void *state;
    // Fills *page with the page at index (0 to pageCount - 1); 0 when it cannot be read. Asks for each page once,
    // in order; the pixels are copied before the next call.
    int (*getPage)(void *state, int index, VyxOcrPage *page);
    // The progress of a page being recognised (0 to 100), also asked between words; not 0 stops the recognition.
    int (*progress)(void *state, int index, int percent);
    // With wordsOnly: the words of the page at index, once per page, after it is recognised.
    void (*words)(void *state, int index, const VyxOcrWord *words, int count);
};

enum VyxOcrRecognitionResult
{
    VyxOcrRecognised = 0,
    VyxOcrDataNotLoaded = 1,
    VyxOcrLayerNotWritten = 2,
    VyxOcrPageUnreadable = 3,
    VyxOcrPageNotRecognised = 4,
    VyxOcrStopped = 5,
};

// Recognises every page and writes the text-only layer, one layer page per page (or hands over the words). Pages are
// recognised side by side, one Tesseract instance per thread (as many as the cores the process may use, at most 4):
// the callbacks are called one at a time, pages are asked for in order and their words or layer pages come in page
// order. Returns a VyxOcrRecognitionResult; *failedPage is the index of the page a page result names.
int vyx_ocr_recognise(const VyxOcrRecognition *recognition, int *failedPage);
using VyxOcrRecogniseFunction = int (*)(const VyxOcrRecognition *, int *);

} // extern "C"
