/*
 * Holds one maker for the whole program, null until set; setting again replaces it.
 */
#include "view/pagecropframe.h"

namespace {

PageCropFrame::Maker g_cropFrameMaker = nullptr;

} // namespace

void PageCropFrame::setMaker(Maker maker)
{
    g_cropFrameMaker = maker;
}

PageCropFrame::Maker PageCropFrame::maker()
{
    return g_cropFrameMaker;
}
