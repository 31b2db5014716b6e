/*
 * Builds the body of a question box: a warning icon on the left and, beside it, a bold question
 * above a line of detail. The constructor lays out the icon and texts but leaves the check box out
 * of the grid; DefBottomWidget hands it over to be placed elsewhere, and isShowAgain reads its
 * state.
 */
#include "convert/ocr/openocr.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

OpenOcr::OpenOcr(QWidget *parent) : AbsDialogWidget(parent)
{
    setObjectName(QStringLiteral("OpenOcr"));
    resize(500, 129);
    setWindowTitle(tr("Corvandell PDF"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(12);
    const QMargins margins = grid->contentsMargins();
    // The left, top and right margins become 24; the bottom one keeps the value the layout already
    // had.
    grid->setContentsMargins(24, 24, 24, margins.bottom());
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("pixmapLabel"));
    icon->setFixedSize(48, 48);
    icon->setPixmap(QPixmap(QStringLiteral(":/img/common/tip-warn.svg")));
    grid->addWidget(icon, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setObjectName(QStringLiteral("verticalLayout"));
    texts->setSpacing(4);
    auto *question = new QLabel(tr("The PDF file contains images. Would you like to enable OCR for conversion?"), this);
    question->setObjectName(QStringLiteral("label"));
    question->setFixedHeight(44);
    QFont bold = question->font();
    bold.setWeight(QFont::Bold);
    question->setFont(bold);
    question->setWordWrap(true);
    auto *detail = new QLabel(tr("OCR technology can convert text in images into editable or searchable text."), this);
    detail->setObjectName(QStringLiteral("label_2"));
    detail->setFixedHeight(44);
    detail->setWordWrap(true);
    texts->addWidget(question);
    texts->addWidget(detail);
    grid->addLayout(texts, 0, 1);
    m_checkBox = new QCheckBox(tr("Hide this message"), this);
}

// Null until the constructor has run to its end, as making the check box is its last step.
QWidget *OpenOcr::DefBottomWidget()
{
    return m_checkBox;
}

bool OpenOcr::isShowAgain() const
{
    return m_checkBox->isChecked();
}
