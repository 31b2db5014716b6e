// A lower layer reaching a higher one: the layering check must reject this tree.
#include "document/controller.h"
#include "mainwindow/window.h"
