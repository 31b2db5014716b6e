#pragma once

// Shared parts of the engine fuzz targets: the engine started once, the input as a file, the operation bytes and the
// small render every target uses to look at what it changed.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

class IDocument;
class IPage;

namespace Fuzz {

// Starts the engine on first use (never stopped: the process ends with the run). False when it cannot start.
bool start();

// A folder of this process for the input and what the targets save; removed at exit.
QString workFolder();

// Writes the input into the work folder as name and returns its path; empty on failure.
QString writeInput(const uint8_t *data, size_t size, const char *name = "input.pdf");

// The operation bytes: the input's last (up to) 16 bytes, read over and over with a turn of their own each round, so
// that a PDF (which MuPDF reads from its end) chooses its operations with the few bytes after its %%EOF.
// Targets read at most one byte per call argument or operand: their order is the compiler's choice, and a kept input
// has to mean the same operations under gcc and clang.
class Ops
{
public:
    Ops(const uint8_t *data, size_t size);
    uint8_t byte();
    // 0 .. n - 1 (0 when n <= 0).
    int pick(int n);
    // lowest .. highest.
    int range(int lowest, int highest);
    bool flag() { return byte() & 1; }
    // A coordinate in or near a page: -200 .. 1000 in steps of a quarter point.
    float coordinate() { return -200.0f + 0.25f * float(range(0, 4800)); }

private:
    const uint8_t *m_tail;
    int m_size;
    unsigned m_next = 0;
};

// An open document released when it goes.
class Document
{
public:
    Document();
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    // True when the file opened.
    bool open(const QString &path);
    IDocument *get() const { return m_doc; }
    IDocument *operator->() const { return m_doc; }

private:
    IDocument *m_doc = nullptr;
};

// Starts the engine, writes the input as a file and opens it in doc: the file's path, or empty when any step failed.
QString openInput(const uint8_t *data, size_t size, Document &doc);

// Draws the page at most about side pixels a side, turned by quarter turns, pausing after every band when paused.
void render(IPage *page, int side, int quarterTurns, bool paused);

// Reads the page's whole text, its boxes and the character near a point.
void readText(IPage *page, float x, float y);

// Saves the document to out (flags: VYX_SaveFlags) and reads the file back: pages, annotations, text. True when the
// save succeeded.
bool saveAndReopen(IDocument *document, int flags, const QString &out);

} // namespace Fuzz
