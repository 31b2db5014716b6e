#pragma once

// Registers this folder's markup item, note marker, sticker item and annotation float bar with
// annotItemFactory(), and the selection float bar with DocumentView. Makers set before are kept; a box item maker
// set before still makes every kind but the sticker. Call once the mode managers are installed; GUI thread only.
void installMarkupItems();
