#pragma once

#include "cloud/cloudfilepropinfo.h"

// The orders of the file lists (strict weak orders). Recent and Starred: folders (newest created first), then
// pinned files, then the other files, each most recently opened first.
bool sortLess(const CloudFilePropInfo &a, const CloudFilePropInfo &b);
// The cloud file list: folders, then pinned files, then the other files, each newest created first.
bool sortLessCustom(const CloudFilePropInfo &a, const CloudFilePropInfo &b);
