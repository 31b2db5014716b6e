#pragma once

#include <ribbon/ribboncontrol.h>

namespace vyxribbon {

// The slot of a GroupSize value in a table of per-size definitions; -1 for any other value.
inline int groupSizeSlot(int size)
{
    switch (size) {
    case RibbonControlSizeDefinition::GroupLarge:
        return 0;
    case RibbonControlSizeDefinition::GroupMedium:
        return 1;
    case RibbonControlSizeDefinition::GroupSmall:
        return 2;
    case RibbonControlSizeDefinition::GroupPopup:
        return 3;
    default:
        return -1;
    }
}

} // namespace vyxribbon
