/*
 * Compares by group before time, so an old folder still precedes a newly opened pinned file; times
 * are compared with the operands swapped to put the newer first, and equal keys make neither
 * record less.
 */
#include "home/filelistorder.h"

namespace {

bool isFolder(const CloudFilePropInfo &record)
{
    return record.type != 0;
}

} // namespace

bool sortLess(const CloudFilePropInfo &a, const CloudFilePropInfo &b)
{
    if (isFolder(a) != isFolder(b))
        return isFolder(a);
    if (isFolder(a))
        return b.createdAt < a.createdAt;
    if (a.pinned != b.pinned)
        return a.pinned;
    return b.openTime < a.openTime;
}

bool sortLessCustom(const CloudFilePropInfo &a, const CloudFilePropInfo &b)
{
    if (isFolder(a) != isFolder(b))
        return isFolder(a);
    if (!isFolder(a) && a.pinned != b.pinned)
        return a.pinned;
    return b.createdAt < a.createdAt;
}
