/*
 * Shows a message box's content: an icon at the left, a main text and a tip stacked beside it.
 * Wrapped labels get no height of their own here, so SetText and SetTip each measure their text,
 * fix their label's height and let fixHeight recompute the whole. Reported buttons also come back
 * to the widget itself, which then asks DialogMgr to hide the dialog.
 */
#include "widgets/textdialogwidget.h"

#include "app/guiutil.h"
#include "widgets/dialogmgr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QVBoxLayout>

TextDialogWidget::TextDialogWidget(QWidget *parent) : AbsDialogWidget(parent)
{
    setObjectName(QStringLiteral("TextDialogWidget"));
    setFixedWidth(480);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(48, 48);
    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName(QStringLiteral("DlgTextLab"));
    m_textLabel->setWordWrap(true);
    // Messages often carry file names and server texts.
    m_textLabel->setTextFormat(Qt::PlainText);
    m_tipLabel = new QLabel(this);
    m_tipLabel->setObjectName(QStringLiteral("DlgTipLab"));
    m_tipLabel->setWordWrap(true);
    m_tipLabel->setTextFormat(Qt::PlainText);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout();
    row->setSpacing(12);
    row->setContentsMargins(24, 24, 24, 20);
    row->addWidget(m_iconLabel, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout();
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_textLabel);
    column->addWidget(m_tipLabel);
    row->addLayout(column);
    layout->addLayout(row);

    // The dialog ID is read when a button is reported, not now, so it may be assigned after
    // construction.
    connect(this, &AbsDialogWidget::SigButtonClicked, this,
            [this] { DialogMgr::DialogHide(GetDialogID(), DialogDef::DIALOG_BTN_DEFAULT_CLOSE); });
}

void TextDialogWidget::SetText(const QString &text)
{
    m_textLabel->clear();
    m_textLabel->setText(text);
    // The column is 480 - 24 - 48 - 12 - 24 = 372 px wide; measuring at 370 leaves a little slack
    // against an unexpected extra line.
    const int h = GuiUtil::calcTextHeight(text, 14, 370);
    m_textLabel->setFixedHeight(h < 25 ? 24 : h);
    fixHeight();
}

void TextDialogWidget::SetTip(const QString &tip)
{
    if (tip.isEmpty())
        m_tipLabel->hide();
    m_tipLabel->setText(tip);
    const int h = GuiUtil::calcTextHeight(tip, 13, 370);
    // At least 24 px for the text plus 12 px of room: a measured 20 gives 36, a measured 40 gives
    // 52.
    m_tipLabel->setFixedHeight((h < 25 ? 24 : h) + 12);
    fixHeight();
}

void TextDialogWidget::fixHeight()
{
    // The 52 covers the row's margins (24 + 20), the column's spacing (4) and 4 px more. A text of
    // 24 and a tip of 36 give 112.
    setFixedHeight(qMax(m_iconLabel->height(), m_tipLabel->height() + m_textLabel->height() + 52));
}

void TextDialogWidget::SetType(const TxtDlgType &type)
{
    QString resource;
    switch (type) {
    case TXT_DLG_CHECKED:
        resource = QStringLiteral(":/img/common/tip-checked.svg");
        break;
    case TXT_DLG_WARN:
        resource = QStringLiteral(":/img/common/tip-warn.svg");
        break;
    case TXT_DLG_ERROR:
        resource = QStringLiteral(":/img/common/tip-error.svg");
        break;
    case TXT_DLG_QUESTION:
        resource = QStringLiteral(":/img/common/tip-question.svg");
        break;
    default:
        return;
    }
    QPixmap pixmap(m_iconLabel->size());
    pixmap.setDevicePixelRatio(1);
    // A new pixmap's content is undefined, so it is cleared before the icon is drawn over it.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // The painter has to let go of the pixmap before the label takes it.
    painter.end();
    m_iconLabel->setPixmap(pixmap);
}
