#pragma once

#include <QList>

#include <functional>

class IDocument;
class IPageText;

// Reads the texts of the pages from first on (at most count), each as IPage::getPageText() then parse() would,
// on several threads when the document is as it was opened (else one after the other), and puts them into *texts
// in page order: parsed, released by the caller, null for a page whose text cannot be read. stop (polled by every
// thread between pages, so it must be safe to call from any thread) ends it early, once the first page is done
// within a page too (left for a later call); cancel (as safe) ends it within any page, which is then not done. A page whose content runs longer than the engine lets any page's work run (or
// that a render gave up) reads as text-less, now and later. Returns the number of pages done, a run from first. Texts read while the document is unchanged are kept, within a memory budget, for the
// next call; a page read this way stays unparsed. Under the engine lock, like every engine call.
int VYX_LoadPageTexts(IDocument *document, int first, int count, QList<IPageText *> *texts,
                      const std::function<bool()> &stop, const std::function<bool()> &cancel = {});

// What one text reader (one a helper thread) may hold, its store and cross-reference table included, before it drops
// the objects it parsed. Three readers at this budget are most of what a search typed letter by letter adds to the
// process; at 16 MiB a long file's search read no faster.
constexpr qint64 VYX_PAGE_TEXT_READER_BYTES = qint64(12) << 20;

// What the document's text readers hold between calls (parsed objects, stores, cross-reference tables), in bytes;
// the texts kept for the next call not included. Under the engine lock.
qint64 VYX_PageTextReaderBytes(IDocument *document);

// Drops what the text readers parsed (and what the open document parsed for texts), keeping the readers' documents
// open for the next call, and hands freed memory back to the system: for a search stopped before the document's end,
// whose readers would otherwise hold their budget until one reaches it. Returns what the readers hold after, in bytes.
// Under the engine lock.
qint64 VYX_EmptyPageTextReaders(IDocument *document);
