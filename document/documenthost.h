#pragma once

class QString;
class QWidget;

// The window side of the open documents, registered by the main-window layer when its first window is made: the
// controller reaches the windows through it without knowing their type. GUI thread only.
class DocumentHost
{
public:
    virtual ~DocumentHost() = default;

    // The window on which the controller's dialogs belong; null when there is none.
    virtual QWidget *dialogParent() const = 0;
    // A save the user waited for has ended: the busy indicator of the active window goes.
    virtual void closeLoadingWidget() = 0;
    // Whether a tab of any window shows the file at path (under this path or another that leads to it).
    virtual bool isFileOpen(const QString &path) const = 0;

    // Not owned; the registered host outlives every controller. Null until one is registered.
    static void setHost(DocumentHost *host);
    static DocumentHost *host();
};
