#pragma once

#include <QLabel>

class AutoResizeTextEdit;
class QFrame;

// The tip that shows an annotation's note text while the pointer rests on the annotation: at most five lines,
// tinted with the annotation's colour. The read mode makes, fills and places it. GUI thread only.
class AnnotItemHoverWidget : public QLabel
{
    Q_OBJECT

public:
    explicit AnnotItemHoverWidget(QWidget *parent = nullptr);

    // Shows the text, cut after its fifth line with "..." when it does not fit.
    void setAnnotText(const QString &text);
    void setBackGroundColor(const QColor &color);

    AutoResizeTextEdit *textEdit() const { return m_text; }
    QFrame *tipFrame() const { return m_tipFrame; }

private:
    QFrame *m_mainFrame = nullptr;
    QFrame *m_tipFrame = nullptr;
    AutoResizeTextEdit *m_text = nullptr;
};
