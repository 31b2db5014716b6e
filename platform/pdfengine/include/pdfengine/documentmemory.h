#pragma once

#include <QtGlobal>

class IDocument;

// Drops the objects the document read from its file that nothing holds any more (those of released pages, the
// object streams a read of page sizes went through); they are read again when needed. Only while the document is as
// it was opened (no change in memory, nothing saved into it, no paragraph edit pending). Returns the bytes freed, 0
// when refused or when nothing was held. Under the engine lock.
qint64 VYX_ReleaseParsedObjects(IDocument *document);

// The same, one generation behind: drops only the objects that were already there at the previous call and that
// nothing holds; those read since (what the pages near the reader use) are kept until the next call. An object read
// again after such a drop is used across the file (a name tree that links look up, resources many pages share) and
// stays until VYX_ReleaseParsedObjects. Called every so many bytes of parsing, it bounds what a long read leaves in
// the document at little reading again. Same conditions and return value.
qint64 VYX_ReleaseOlderParsedObjects(IDocument *document);
