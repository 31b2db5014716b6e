/*
 * Builds the two dialogs of an update: one that shows an offer and one that follows its download
 * and installation. Both lay out fixed sizes inside the frame of BaseModalDialog and act only by
 * signals, leaving the download and the decision to quit to their owner. The owner fills an
 * UpdateWidget with setVersionInfo before showing it, because that offer is what updateNow hands
 * back. An UpdateProgress stays open while its owner moves the bar, and a button ends either
 * dialog through closeDialog with its answer code.
 */
#include "updatewidget.h"

#include "app/guiutil.h"
#include "widgets/scrollareawidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Fits the button to its present text, so it must run after the text is set. A text 60 wide gives
// the minimum of 88, one 100 wide gives 124.
void sizeButton(QPushButton *button)
{
    const int textWidth = GuiUtil::calcTextWidth(button->text(), button->font());
    button->setFixedSize(textWidth >= 65 ? textWidth + 24 : 88, 32);
}

QLabel *label(const QString &text, const QString &name, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(name);
    result->setFixedHeight(22);
    return result;
}

} // namespace

UpdateWidget::UpdateWidget(QWidget *parent) : BaseModalDialog(parent)
{
    setTitle(tr("Software Update"));
    // The margin is added on both sides, so 480 by 394 remain inside it. Less 24 of padding on
    // each side, the width leaves the 432 given to the scroll area.
    setFixedSize(480 + 2 * shadowMargin(), 394 + 2 * shadowMargin());
    QWidget *content = contentWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);

    column->addWidget(label(tr("A new version is available. 🎉"), QStringLiteral("boldLabel"), content));
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *versionTitle = label(tr("Version:"), QStringLiteral("lightLabel"), content);
    // Pinned to the width of its text, so the value stands right beside it and the stretch at the
    // end takes the rest.
    versionTitle->setFixedWidth(versionTitle->sizeHint().width());
    row->addWidget(versionTitle);
    row->addSpacing(4);
    m_versionLabel = label(QString(), QStringLiteral("normalLabel"), content);
    row->addWidget(m_versionLabel);
    row->addSpacing(24);
    QLabel *dateTitle = label(tr("Release Date:"), QStringLiteral("lightLabel"), content);
    dateTitle->setFixedWidth(dateTitle->sizeHint().width());
    row->addWidget(dateTitle);
    row->addSpacing(4);
    m_dateLabel = label(QString(), QStringLiteral("normalLabel"), content);
    row->addWidget(m_dateLabel);
    row->addStretch();
    column->addLayout(row);
    column->addSpacing(12);
    auto *scroll = new ScrollAreaWidget(content);
    scroll->setFixedSize(432, 200);
    m_notesLabel = new QLabel(scroll);
    m_notesLabel->setObjectName(QStringLiteral("infoLabel"));
    m_notesLabel->setWordWrap(true);
    m_notesLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Release notes are the service's text: shown as plain text.
    m_notesLabel->setTextFormat(Qt::PlainText);
    scroll->addWidget(m_notesLabel);
    column->addWidget(scroll);
    column->addSpacing(20);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    m_laterBtn = new QPushButton(tr("Remind me later"), content);
    m_laterBtn->setObjectName(QStringLiteral("borderBtn"));
    sizeButton(m_laterBtn);
    m_updateBtn = new QPushButton(tr("Update Now"), content);
    m_updateBtn->setObjectName(QStringLiteral("fillBtn"));
    sizeButton(m_updateBtn);
    buttons->addWidget(m_laterBtn);
    buttons->addWidget(m_updateBtn);
    column->addLayout(buttons);

    connect(m_updateBtn, &QPushButton::clicked, this, [this] {
        // updateNow goes out first, while the dialog is still open, and carries the stored offer;
        // code 1 then ends the dialog.
        Q_EMIT updateNow(m_info);
        Q_EMIT closeDialog(1);
    });
    connect(m_laterBtn, &QPushButton::clicked, this, [this] { Q_EMIT closeDialog(2); });
}

void UpdateWidget::setVersionInfo(const NewVersionInfo &info)
{
    m_info = info;
    m_versionLabel->setText(info.version);
    m_dateLabel->setText(info.releaseDate);
    m_notesLabel->setText(info.whatsNew);
}

// A hidden button takes no room in the layout, and the stretch before it keeps Update Now at the
// right edge.
void UpdateWidget::setCancelBtnVisible(bool visible)
{
    m_laterBtn->setVisible(visible);
}

QString UpdateWidget::versionText() const
{
    return m_versionLabel->text();
}

UpdateProgress::UpdateProgress(QWidget *parent) : BaseModalDialog(parent)
{
    setTitle(tr("Upgrading"));
    setFixedSize(480 + 2 * shadowMargin(), 208 + 2 * shadowMargin());
    QWidget *content = contentWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    m_tipLabel = label(tr("Downloading:"), QString(), content);
    m_tipLabel->setFixedWidth(m_tipLabel->sizeHint().width());
    row->addWidget(m_tipLabel);
    row->addSpacing(4);
    m_progressLabel = label(QString(), QStringLiteral("progressLabel"), content);
    m_progressLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_progressLabel);
    row->addStretch();
    column->addLayout(row);
    column->addSpacing(12);
    m_bar = new QProgressBar(content);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setRange(0, 100);
    m_bar->setOrientation(Qt::Horizontal);
    // The percentage is shown by m_progressLabel instead.
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setValue(0);
    column->addWidget(m_bar);
    column->addSpacing(36);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    m_cancelBtn = new QPushButton(tr("Cancel"), content);
    m_cancelBtn->setObjectName(QStringLiteral("borderBtn"));
    sizeButton(m_cancelBtn);
    buttons->addWidget(m_cancelBtn);
    column->addLayout(buttons);
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] {
        // Lets the owner stop the download before the answer code 2 closes the dialog.
        Q_EMIT cancelDownload();
        Q_EMIT closeDialog(2);
    });
}

// Keep value within 0 to 100: QProgressBar ignores others, while the label would show them. 40
// reads "40%...".
void UpdateProgress::setProgress(int value)
{
    m_progressLabel->setText(QString::number(value) + QStringLiteral("%..."));
    m_bar->setValue(value);
}

void UpdateProgress::setTipText(const QString &text)
{
    m_tipLabel->setText(text);
    // The width was fixed for the earlier text; without this a longer one would be cut off.
    m_tipLabel->setFixedWidth(m_tipLabel->sizeHint().width());
}

void UpdateProgress::setCancelBtnEnable(bool enable)
{
    m_cancelBtn->setEnabled(enable);
}

// Reads the bar, which starts at 0, whereas the label stays empty until the first setProgress.
int UpdateProgress::progress() const
{
    return m_bar->value();
}

QString UpdateProgress::progressText() const
{
    return m_progressLabel->text();
}
