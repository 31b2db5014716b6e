#pragma once

class QAction;
class QMenu;

// The entries an editable text's context menu starts with: Cut, Copy, Paste, Delete and Select All, with their
// icons and shortcuts, in the shared menu style. The caller connects and enables them.
struct TextEditMenuActions
{
    QAction *cut = nullptr;
    QAction *copy = nullptr;
    QAction *paste = nullptr;
    QAction *remove = nullptr;
    QAction *selectAll = nullptr;
};

TextEditMenuActions addTextEditActions(QMenu *menu);
