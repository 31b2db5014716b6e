#pragma once

#include <pdfengine/pdsdktypes.h>

// Follows a save for the engine; a save is never stopped half-way.
class PDFProgress : public IPDF_Progress
{
public:
    int checkCancel() override { return 0; }
    void setTotal(int) override {}
    void setDone(int) override {}
};
