#pragma once

#include <QIcon>
#include <QString>

// An icon read from its file only when it is first drawn or measured. Qt parses an SVG icon's whole file when the
// icon is made; the window builds hundreds of icons for menus and ribbon pages that most sessions never show.
QIcon lazyIcon(const QString &path);

// The engine of such an icon, for Qt's icon-engine plug-in that makes every SVG icon of the program this way.
class QIconEngine;
QIconEngine *newLazyIconEngine(const QString &path);
