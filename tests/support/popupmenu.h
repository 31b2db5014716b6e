#pragma once

#include <QApplication>
#include <QMenu>
#include <QObject>
#include <QTimer>

#include <functional>

// Opens a menu modally through open and, once it is up, hands it to act (which may trigger an entry); then closes
// whatever popup is still open. False when no menu came up.
inline bool withPopup(const std::function<void()> &open, const std::function<void(QMenu *)> &act)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        if (!seen) {
            seen = true;
            act(menu);
        }
        menu->close();
    });
    poll.start();
    open();
    return seen;
}
