#pragma once

// The analytics plug-in's interface and event record are shared with the plug-in itself.
#include <plugins/egainterface.h>
