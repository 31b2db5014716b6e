/*
 * Shows a short text in a tinted tip of fixed size. The constructor nests two frames and a text
 * edit in zero-margin layouts and fixes the sizes once, so filling the tip does not resize it.
 * setAnnotText uses the edit's own document both to display the text and to measure it, and writes
 * a shortened version back when it is too tall. The colour is set separately and does not depend
 * on the text.
 */
#include "annotation/annotitemhoverwidget.h"

#include "annotation/autoresizetextedit.h"
#include "annotation/floatingplacement.h"
#include "app/guiutil.h"

#include <QFrame>
#include <QSpacerItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

constexpr int kTextWidth = 224;
constexpr int kTextHeight = 82;

} // namespace

AnnotItemHoverWidget::AnnotItemHoverWidget(QWidget *parent) : QLabel(parent)
{
    FloatingPlacement::apply(this, parent);
    GuiUtil::setTranslucentWindow(this);

    m_mainFrame = new QFrame(this);
    m_mainFrame->setObjectName(QStringLiteral("hoverWidgetMainFrame"));
    m_tipFrame = new QFrame(m_mainFrame);
    m_tipFrame->setObjectName(QStringLiteral("hoverWidgetFrame"));
    m_text = new AutoResizeTextEdit(m_tipFrame);
    m_text->setObjectName(QStringLiteral("hoverWidgetTextEdit"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_mainFrame);
    outer->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *main = new QVBoxLayout(m_mainFrame);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(m_tipFrame);
    main->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *tip = new QVBoxLayout(m_tipFrame);
    tip->setContentsMargins(12, 2, 0, 0);
    tip->addWidget(m_text);

    // The frame is 24 wider than the text: 12 go to the left margin, and as the right margin is 0,
    // the other 12 stay free beside the text.
    m_tipFrame->setFixedSize(248, 104);
    m_text->setFixedSize(kTextWidth, kTextHeight);
    adjustSize();
}

void AnnotItemHoverWidget::setAnnotText(const QString &text)
{
    QTextDocument *doc = m_text->document();
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    QTextBlockFormat lines = all.blockFormat();
    lines.setLineHeight(18, QTextBlockFormat::FixedHeight);
    all.setBlockFormat(lines);

    doc->setDefaultFont(font());
    m_text->setPlainText(text);
    doc->setDocumentMargin(0);
    // The width must be set before measuring: the wrapping, and with it the height and the line
    // moves below, follow from it.
    doc->setTextWidth(kTextWidth);
    // The cast drops the fraction: a height of 82.9 still fits, 83 is cut.
    if (int(doc->size().height()) > kTextHeight) {
        // Keep five visual lines; the last gives up three characters to the ellipsis when it has them.
        QTextCursor fifth(doc);
        fifth.movePosition(QTextCursor::Start);
        fifth.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 4);
        fifth.movePosition(QTextCursor::StartOfLine);
        fifth.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
        const int lineLength = fifth.selectedText().size();
        QTextCursor kept(doc);
        // The anchor stays at position 0, so the selection runs from the start of the text to the
        // end of the fifth line.
        kept.setPosition(fifth.position(), QTextCursor::KeepAnchor);
        // A fifth line of 40 characters keeps 37 before the dots; one of 2 characters keeps both.
        if (lineLength >= 3)
            kept.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 3);
        const QString shown = kept.selectedText() + QStringLiteral("...");
        m_text->setPlainText(shown);
    }
    m_text->setTextCursor(QTextCursor(doc));
}

void AnnotItemHoverWidget::setBackGroundColor(const QColor &color)
{
    // An alpha of 25 out of 255 gives a light tint; the alpha of the colour passed in is not read.
    // The edit on top is made fully transparent so that it does not cover the tint.
    m_tipFrame->setStyleSheet(QStringLiteral("background-color: rgba(%1,%2,%3, 25);")
                                  .arg(color.red())
                                  .arg(color.green())
                                  .arg(color.blue()));
    m_text->setStyleSheet(QStringLiteral("background-color: rgba(255,255,255,0);"));
}
