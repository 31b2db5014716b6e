#pragma once

#include <QtGlobal>

class IDocument;

// Drops the objects the document read from its file that nothing holds any more (those of released pages, the
// object streams a read of page sizes went through); they are read again when needed. Only while the document is as
// it was opened (no change in memory, nothing saved into it, no paragraph edit pending). Returns the bytes freed, 0
// when refused or when nothing was held. Under the engine lock.
qint64 VYX_ReleaseParsedObjects(IDocument *document);
