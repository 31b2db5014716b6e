/*
 * Puts the export records back to their defaults: each format's init() resets its own settings,
 * then has the base init() clear the fields all formats share.
 */
#include "convert/ocr/ocrparams.h"

void OcrParams::init()
{
    m_languages.clear();
    m_pages.clear();
    m_input.clear();
    m_output.clear();
    m_password.clear();
}

void OcrPdfParams::init()
{
    m_exportMode = Searchable;
    m_mrcMode = MrcMode(2);
    m_scenario = ExportScenario(1);
    m_dpi = 96;
    OcrParams::init();
}

void OcrWordParams::init()
{
    m_type = WordOutputType(1);
    OcrParams::init();
}

void OcrExcelParams::init()
{
    m_perPage = false;
    m_type = Xls;
    OcrParams::init();
}
