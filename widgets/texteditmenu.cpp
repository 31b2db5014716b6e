/*
 * Appends the standard editing entries to a caller's menu and returns their actions by name, so
 * the caller need not search for them. The menu owns the actions, so the returned pointers are
 * good only while it lives.
 */
#include "widgets/texteditmenu.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMenu>

namespace {

QAction *addEntry(QMenu *menu, const char *icon, const char *text, QKeySequence::StandardKey key)
{
    // Translated at run time; the context has to match the one in the QT_TRANSLATE_NOOP marks
    // below, or the lookup finds nothing and the English text stays.
    QAction *action = menu->addAction(QIcon(QLatin1String(icon)), QCoreApplication::translate("TextEditMenu", text));
    action->setShortcut(key);
    return action;
}

} // namespace

TextEditMenuActions addTextEditActions(QMenu *menu)
{
    // The object name is set on the caller's menu and replaces any it had.
    menu->setObjectName(QStringLiteral("TextBoxItemStyle"));
    menu->setMinimumWidth(136);
    TextEditMenuActions actions;
    actions.cut = addEntry(menu, ":/img/common/cut.svg", QT_TRANSLATE_NOOP("TextEditMenu", "Cut"), QKeySequence::Cut);
    actions.copy =
        addEntry(menu, ":/img/common/copy.svg", QT_TRANSLATE_NOOP("TextEditMenu", "Copy"), QKeySequence::Copy);
    actions.paste =
        addEntry(menu, ":/img/common/paste.svg", QT_TRANSLATE_NOOP("TextEditMenu", "Paste"), QKeySequence::Paste);
    actions.remove = addEntry(menu, ":/img/common/delete.svg", QT_TRANSLATE_NOOP("TextEditMenu", "Delete"),
                              QKeySequence::Delete);
    actions.selectAll = addEntry(menu, ":/img/common/selectAll.svg", QT_TRANSLATE_NOOP("TextEditMenu", "Select All"),
                                 QKeySequence::SelectAll);
    return actions;
}
