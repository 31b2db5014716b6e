#pragma once

#include "converter/pdfconverter.h"

#include <QString>

namespace converter {

// The converter that does the work in the calling process. With a staging folder, finished files go there under
// their own names (images: every page's file) instead of to their place, for the parent to move them in.
PdfConverter *newInProcessConverter(const QString &stagingFolder);

} // namespace converter
