#pragma once

// The bookmark tree as text, shared by the bookmark tests.

#include "panels/bookmarks/bookmarkitem.h"

#include <QStringList>

namespace bookmarktest {

// The titles below item, each child's own children in brackets: "A(a1,a2),B,C".
inline QString treeOf(const BookmarkItem *item)
{
    QStringList parts;
    for (int i = 0; i < item->childCount(); ++i) {
        const BookmarkItem *child = item->child(i);
        parts << child->getTitle() + (child->childCount() ? QStringLiteral("(%1)").arg(treeOf(child)) : QString());
    }
    return parts.join(QLatin1Char(','));
}

} // namespace bookmarktest
