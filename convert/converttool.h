#pragma once

#include "convert/convertdefines.h"

#include <QFrame>
#include <QPropertyAnimation>
#include <QSharedPointer>
#include <QToolButton>

#include <functional>

class DocBusinessController;

// A round button of the quick-convert strip that widens to show its label while the mouse is over it.
class ConvertToolButton : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(int buttonWidth READ getButtonWidth WRITE setButtonWidth)
public:
    explicit ConvertToolButton(QWidget *parent = nullptr);

    int getButtonWidth() const { return width(); }
    void setButtonWidth(int width) { setFixedWidth(width); }
    QPropertyAnimation *animation() const { return m_animation; }

Q_SIGNALS:
    void enterButton();
    void leaveButton();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void animateTo(int from, int to);
    QPropertyAnimation *m_animation = nullptr;
};

// The quick-convert strip in the page view's top-right corner: one round Word button at rest, four (Word, Excel,
// PowerPoint, Image) while the mouse is over it; a click opens the conversion of the open document to that format.
class ConvertTool : public QFrame
{
    Q_OBJECT
public:
    // What a click asks for: the conversion view for the document's file and the target.
    using OpenConvert = std::function<void(const QString &path, Convert::Type type)>;
    static void setOpenConvert(OpenConvert open);

    ConvertTool(const QSharedPointer<DocBusinessController> &controller, QWidget *parent = nullptr);

    ConvertToolButton *wordButton() const { return m_buttons[0]; }
    ConvertToolButton *excelButton() const { return m_buttons[1]; }
    ConvertToolButton *pptButton() const { return m_buttons[2]; }
    ConvertToolButton *imageButton() const { return m_buttons[3]; }

Q_SIGNALS:
    void enterTool();
    void leaveTool();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void expand();
    void convert(Convert::Type type);

    QWeakPointer<DocBusinessController> m_controller;
    ConvertToolButton *m_buttons[4] = {};
};
