/*
 * Gives a history record its owned PdfDocInfo at construction.
 */
#include "config/pdfhistoryconfig.h"

PdfHistoryConfig::PdfHistoryConfig() : docInfo(std::make_unique<PdfDocInfo>()), viewRect(0, 0, 0, 0) {}

PdfHistoryConfig::~PdfHistoryConfig() = default;
