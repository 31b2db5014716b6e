#pragma once

// Registers the makers of the document mode managers (DocBusinessController::setModeMaker) and of the page
// annotation items (PageAnnotMaker). Call once on the GUI thread before the first controller is made: the main
// window does it, and so do tests.
void installModeManagers();
