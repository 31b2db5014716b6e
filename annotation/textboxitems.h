#pragma once

// Registers the text box's item and its windows with the annotation item makers: the text-box item for type 5
// (other box types go to the maker set before), the note window and the properties dialog. Call once on the GUI
// thread, after the makers it wraps are set.
void installTextBoxItems();
