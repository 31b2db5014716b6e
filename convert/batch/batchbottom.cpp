/*
 * Builds the batch dialog's bottom bar and the dialog that lists unreadable files. The bar is a
 * two-row grid, captions above and controls below, with fixed sizes; it makes no connections,
 * since BatchConvert does that and reads the combo box indexes as values. The list dialog is
 * filled once, from the names given to its constructor.
 */
#include "convert/batch/batchbottom.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

BatchBottom::BatchBottom(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BatchBottom"));
    // The width is what the 770 pixel batch dialog leaves between its two side margins of 24.
    setFixedSize(722, 80);
    setWindowTitle(tr("Form"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(4);
    // With these margins the height adds up: 20 for the captions, 4 between the rows, 32 for the
    // controls and 24 below make 80.
    grid->setContentsMargins(0, 0, 0, 24);

    label_2 = new QLabel(tr("Output Format"), this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setFixedHeight(20);
    label_3 = new QLabel(tr("Output Folder"), this);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setFixedHeight(20);
    grid->addWidget(label_2, 0, 0);
    grid->addWidget(label_3, 0, 4);

    ConvOutFmatCBox = new QComboBox(this);
    ConvOutFmatCBox->setObjectName(QStringLiteral("ConvOutFmatCBox"));
    ConvOutFmatCBox->setFixedSize(128, 32);
    // The item index is the target's Convert::Type.
    ConvOutFmatCBox->addItems({tr("Word(*.docx)"), tr("Word(*.doc)"), tr("Excel(*.xlsx)"), tr("Excel(*.xls)"),
                               tr("PowerPoint(*.pptx)"), tr("PowerPoint(*.ppt)"), tr("JPG"), tr("JPEG"), tr("PNG"),
                               tr("BMP"), tr("TIFF"), tr("Text"), tr("RTF"), tr("EPUB"), tr("PDF/A")});
    ConvOptBtn = new QToolButton(this);
    ConvOptBtn->setObjectName(QStringLiteral("ConvOptBtn"));
    ConvOptBtn->setFixedSize(32, 32);
    ConvOutPathCBox = new QComboBox(this);
    ConvOutPathCBox->setObjectName(QStringLiteral("ConvOutPathCBox"));
    ConvOutPathCBox->setFixedSize(180, 32);
    // The order carries meaning: BatchConvert takes index 1 as the custom folder and shows the
    // folder field and its button for it.
    ConvOutPathCBox->addItems({tr("Source Directory"), tr("Custom Directory")});
    OutDirShow = new QLineEdit(this);
    OutDirShow->setObjectName(QStringLiteral("OutDirShow"));
    OutDirShow->setFixedSize(128, 32);
    // The field shows a shortened path until it has the focus, so it takes the focus by click only
    // and is not entered by tabbing through the bar.
    OutDirShow->setFocusPolicy(Qt::ClickFocus);
    // With drops refused here, a PDF dragged over the field is offered to the dialog, which adds
    // it as a row, instead of becoming text in the path.
    OutDirShow->setAcceptDrops(false);
    SelectOutDir = new QToolButton(this);
    SelectOutDir->setObjectName(QStringLiteral("SelectOutDir"));
    SelectOutDir->setFixedSize(32, 32);
    ConvertButton = new QToolButton(this);
    ConvertButton->setObjectName(QStringLiteral("ConvertButton"));
    ConvertButton->setFixedSize(128, 32);
    ConvertButton->setText(tr("Convert"));

    grid->addWidget(ConvOutFmatCBox, 1, 0);
    grid->addItem(new QSpacerItem(8, 20, QSizePolicy::Fixed), 1, 1);
    grid->addWidget(ConvOptBtn, 1, 2);
    grid->addItem(new QSpacerItem(16, 20, QSizePolicy::Fixed), 1, 3);
    grid->addWidget(ConvOutPathCBox, 1, 4);
    grid->addItem(new QSpacerItem(8, 20, QSizePolicy::Fixed), 1, 5);
    grid->addWidget(OutDirShow, 1, 6);
    grid->addItem(new QSpacerItem(8, 20, QSizePolicy::Fixed), 1, 7);
    grid->addWidget(SelectOutDir, 1, 8);
    // The controls and gaps of this row sum to exactly 722 with this spacer at its 54 pixels. It
    // may grow, so when the folder field and its button are hidden it takes up their room and
    // Convert stays at the right edge.
    grid->addItem(new QSpacerItem(54, 20, QSizePolicy::Expanding), 1, 9);
    grid->addWidget(ConvertButton, 1, 10);
    // Comes last, because initData sets icons on buttons that must exist by then.
    initData();
}

void BatchBottom::initData()
{
    ConvOptBtn->setIcon(QIcon(QStringLiteral(":/img/convert/convOptBtn.svg")));
    ConvOptBtn->setIconSize(QSize(32, 32));
    SelectOutDir->setIcon(QIcon(QStringLiteral(":/img/convert/selectBtn.svg")));
    SelectOutDir->setIconSize(QSize(32, 32));
}

// Takes the finished list of names and only shows it; removing the rows remains the caller's work.
FormatIncorrectDialog::FormatIncorrectDialog(QList<QString> files, QWidget *parent) : AbsDialogWidget(parent)
{
    setObjectName(QStringLiteral("FormatIncorrectDialog"));
    resize(400, 300);
    setWindowTitle(tr("File Error"));
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(20);
    outer->setContentsMargins(24, 24, 24, 20);
    auto *header = new QHBoxLayout;
    header->setObjectName(QStringLiteral("horizontalLayout"));
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("label"));
    icon->setFixedSize(48, 48);
    icon->setPixmap(QIcon(QStringLiteral(":/img/common/tip-warn.svg")).pixmap(48, 48));
    auto *title = new QLabel(tr("The following files cannot be operated."), this);
    title->setObjectName(QStringLiteral("label_2"));
    // The bold font is made from the title's own font and used again for the caption, so both
    // headings follow the application font.
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    // The heading takes the row's width and wraps, rather than sharing it with a spacer and losing its end.
    title->setWordWrap(true);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    header->addWidget(icon);
    header->addWidget(title, 1);
    outer->addLayout(header);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("FormatIncorrect"));
    frame->setFrameShape(QFrame::NoFrame);
    auto *inner = new QVBoxLayout(frame);
    inner->setObjectName(QStringLiteral("verticalLayout"));
    inner->setSpacing(6);
    inner->setContentsMargins(12, 12, 12, 6);
    auto *caption = new QLabel(tr("File(s) is corrupted or the format is incorrect:"), frame);
    caption->setObjectName(QStringLiteral("convertFormat"));
    caption->setFont(bold);
    m_list = new QListWidget(frame);
    m_list->setObjectName(QStringLiteral("FormatIncorrectListWidget"));
    // The names are there to be read, so no entry can be selected.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setSpacing(4);
    m_list->addItems(files);
    inner->addWidget(caption);
    inner->addWidget(m_list);
    outer->addWidget(frame);
}
