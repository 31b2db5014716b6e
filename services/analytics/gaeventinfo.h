#pragma once

#include <plugins/egainterface.h>
