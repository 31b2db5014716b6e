#include "convert/ocr/openocr.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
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
    grid->setContentsMargins(24, 24, 24, margins.bottom());
    auto *pixmap = new QLabel(this);
    pixmap->setObjectName(QStringLiteral("pixmapLabel"));
    pixmap->setFixedSize(48, 48);
    pixmap->setPixmap(QIcon(QStringLiteral(":/img/common/tip-warn.svg")).pixmap(48, 48));
    grid->addWidget(pixmap, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setObjectName(QStringLiteral("verticalLayout"));
    texts->setSpacing(4);
    auto *label = new QLabel(tr("The PDF file contains images. Would you like to enable OCR for conversion?"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setFixedHeight(44);
    label->setWordWrap(true);
    QFont bold = label->font();
    bold.setWeight(QFont::Bold);
    label->setFont(bold);
    auto *label2 = new QLabel(tr("OCR technology can convert text in images into editable or searchable text."), this);
    label2->setObjectName(QStringLiteral("label_2"));
    label2->setFixedHeight(44);
    label2->setWordWrap(true);
    texts->addWidget(label);
    texts->addWidget(label2);
    grid->addLayout(texts, 0, 1);
    m_check = new QCheckBox(tr("Hide this message"), this);
}

QWidget *OpenOcr::DefBottomWidget()
{
    return m_check;
}

bool OpenOcr::isShowAgain() const
{
    return m_check->isChecked();
}
