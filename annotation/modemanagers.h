#pragma once

// Registers the maker of the document mode managers with the controller (DocBusinessController::setModeMaker).
// Call once on the GUI thread before the first controller is made: the main window does it, and so do tests.
void installModeManagers();
