#pragma once

// Drives the program's password prompts in tests.

#include "widgets/dialogdef.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace testsupport {

// Answers the password prompts of type T: each time one appears, or shows its wrong-password tip, it types the
// next scripted password and presses the scripted button.
template <typename T>
class PromptDriver
{
public:
    struct Step
    {
        QString text;
        int button;
    };

    explicit PromptDriver(QList<Step> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(5);
    }

    int prompts = 0;
    int errorTips = 0;
    QStringList messages; // the message of each fresh prompt

private:
    void poll()
    {
        for (QWidget *widget : QApplication::allWidgets()) {
            T *prompt = qobject_cast<T *>(widget);
            if (!prompt || !prompt->isVisible())
                continue;
            const bool fresh = prompt != m_current;
            const bool tip = prompt->errorLabel()->text() != QStringLiteral(" ");
            if (!fresh && !tip)
                return;
            m_current = prompt;
            fresh ? ++prompts : ++errorTips;
            if (fresh)
                messages << prompt->messageLabel()->text();
            prompt->errorLabel()->setText(QStringLiteral(" "));
            if (m_steps.isEmpty()) {
                prompt->DialogBtnSlot(DialogDef::DIALOG_BTN_CANCEL);
                return;
            }
            const Step step = m_steps.takeFirst();
            prompt->lineEdit()->setText(step.text);
            prompt->DialogBtnSlot(step.button);
            return;
        }
    }

    QList<Step> m_steps;
    QPointer<T> m_current;
    QTimer m_timer;
};

} // namespace testsupport
