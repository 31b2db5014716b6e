#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

// Types text key by key as a keyboard does. QTest::keyClicks takes ASCII only; a keyboard also sends the digits
// and marks of other scripts.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}
