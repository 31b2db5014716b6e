/*
 * Builds a page of fixed size from rows stacked in a vertical layout, each row a frame with a
 * horizontal layout filled from the left. The constructor runs initUI() once and nothing is
 * rebuilt afterwards. Gaps are fixed spacers instead of layout spacing: the rows and the gaps
 * between them add up to 258 of the 272 pixels of height, and the stretch at the end takes what is
 * left.
 */
#include "widgets/aboutwidget.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const QString kFullVersion = QStringLiteral("1.1.0.237");
const QString kWebSite = QStringLiteral("https://www.corvandell.com");

// A gap that neither grows nor shrinks. The layout it is added to takes ownership of it.
QSpacerItem *fixedWidth(int w)
{
    return new QSpacerItem(w, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
}

QSpacerItem *fixedHeight(int h)
{
    return new QSpacerItem(0, h, QSizePolicy::Minimum, QSizePolicy::Fixed);
}

// Hands the row's layout back through the out parameter. The frame owns that layout, and the
// caller still has to add the frame to the page.
QFrame *rowFrame(QWidget *parent, const QString &name, int height, QHBoxLayout **layout)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFixedHeight(height);
    *layout = new QHBoxLayout(frame);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(0);
    return frame;
}

QLabel *fixedLabel(QWidget *parent, const QString &name, const QString &text, int width)
{
    auto *label = new QLabel(text, parent);
    // Named before it is polished, so that a style sheet rule selecting by this name already
    // counts in the font measured below.
    label->setObjectName(name);
    // The widths suit the designed font; a wider interface font (or a translation) must not cut the text.
    label->ensurePolished();
    // A text 80 pixels wide in a label designed for 56 gets 82; one 40 pixels wide keeps 56.
    label->setFixedWidth(std::max(width, label->fontMetrics().horizontalAdvance(text) + 2));
    return label;
}

} // namespace

AboutWidget::AboutWidget(QWidget *parent) : AbsDialogWidget(parent)
{
    initUI();
}

QDate AboutWidget::getBuildDate()
{
    return QDate(2024, 7, 30);
}

QString AboutWidget::versionText(bool testEnvironment)
{
    if (testEnvironment)
        return kFullVersion;
    // The last full stop of the full version is at index 5, which leaves "1.1.0".
    return kFullVersion.left(kFullVersion.lastIndexOf(QLatin1Char('.')));
}

// Zero is a real height, unlike the negative default of the base class, so the page asks for a
// bottom row that takes no space.
int AboutWidget::DefBottomHeight()
{
    return 0;
}

void AboutWidget::initUI()
{
    setWindowTitle(QStringLiteral("About"));
    setObjectName(QStringLiteral("pageAbout"));
    // BaseDialog computes its own size from the content's width and height, so the page needs its
    // final size before it is put into a frame.
    setFixedSize(480, 272);

    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    auto *mainFrame = new QFrame(this);
    mainFrame->setObjectName(QStringLiteral("mainFrame"));
    pageLayout->addWidget(mainFrame);
    pageLayout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *layout = new QVBoxLayout(mainFrame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Each rowFrame() call below points this at the layout of the new row, so a row must be filled
    // before the next one is made.
    QHBoxLayout *row = nullptr;
    layout->addSpacerItem(fixedHeight(24));
    QFrame *iconFrame = rowFrame(mainFrame, QStringLiteral("iconFrame"), 32, &row);
    row->addSpacerItem(fixedWidth(24));
    auto *icon = new QLabel(iconFrame);
    icon->setObjectName(QStringLiteral("labelIcon"));
    icon->setFixedSize(173, 32);
    // A border image is scaled to the label, so the fixed size above decides how large the logo
    // appears.
    icon->setStyleSheet(QStringLiteral("QLabel{border-image:url(:/img/aboutLogo.png);}"));
    row->addWidget(icon);
    row->addStretch();
    layout->addWidget(iconFrame);

    layout->addSpacerItem(fixedHeight(20));
    QFrame *versionFrame = rowFrame(mainFrame, QStringLiteral("versionFrame"), 32, &row);
    row->addSpacerItem(fixedWidth(26));
    row->addWidget(fixedLabel(versionFrame, QStringLiteral("labelVersion"), QStringLiteral("Version:"), 56));
    // The service environment is not known here yet; the page shows the production form.
    m_versionValue = fixedLabel(versionFrame, QStringLiteral("labelVersionValue"), versionText(false), 70);
    row->addWidget(m_versionValue);
    row->addSpacerItem(fixedWidth(24));
    row->addWidget(fixedLabel(versionFrame, QStringLiteral("labelReleasedDate"), tr("Released Date:"), 96));
    m_dateValue = fixedLabel(versionFrame, QStringLiteral("labelReleasedDateValue"),
                             getBuildDate().toString(QStringLiteral("yyyy-MM-dd")), 100);
    row->addWidget(m_dateValue);
    row->addStretch();
    layout->addWidget(versionFrame);

    layout->addSpacerItem(fixedHeight(16));
    QFrame *descriptionFrame = rowFrame(mainFrame, QStringLiteral("descriptionFrame"), 66, &row);
    row->addSpacerItem(fixedWidth(24));
    m_description = new QTextEdit(descriptionFrame);
    m_description->setObjectName(QStringLiteral("textEditDescription"));
    m_description->setReadOnly(true);
    m_description->setFrameShape(QFrame::NoFrame);
    m_description->setFixedSize(432, 70);
    m_description->setPlainText(
        tr("This program is protected by copyright law and international treaties. Unauthorised copying or "
           "distribution of this program, or any part of it, is strictly prohibited."));
    // Line height belongs to the text blocks, so it is merged into the whole document through a
    // cursor. This has to follow setPlainText(), which replaces the blocks.
    QTextCursor cursor(m_description->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat blockFormat;
    blockFormat.setLineHeight(20, QTextBlockFormat::FixedHeight);
    cursor.mergeBlockFormat(blockFormat);
    row->addWidget(m_description);
    row->addStretch();
    layout->addWidget(descriptionFrame);

    layout->addSpacerItem(fixedHeight(12));
    QFrame *browserFrame = rowFrame(mainFrame, QStringLiteral("browserFrame"), 22, &row);
    row->setAlignment(Qt::AlignLeft);
    row->addSpacerItem(fixedWidth(24));
    m_link = new QLabel(browserFrame);
    m_link->setObjectName(QStringLiteral("labelAboutLink"));
    // Set outright instead of leaving the label to detect the format, so that the anchor below is
    // read as markup.
    m_link->setTextFormat(Qt::RichText);
    // The address is not opened from here: the link service decides where the click goes.
    m_link->setOpenExternalLinks(false);
    // The marker stands in the text twice, and arg() fills both, so the link's target and its
    // visible text stay the same.
    m_link->setText(QStringLiteral("<a style=\"color: rgba(0, 190, 249, 1);font-size:13px;font-weight:400;"
                                   "line-height:22px;text-align:left;\" href=\"%1\">%1</a>")
                        .arg(kWebSite));
    row->addWidget(m_link);
    layout->addWidget(browserFrame);

    layout->addSpacerItem(fixedHeight(12));
    QFrame *rightsFrame = rowFrame(mainFrame, QStringLiteral("rightsFrame"), 22, &row);
    row->setAlignment(Qt::AlignLeft);
    row->addSpacerItem(fixedWidth(24));
    // 432 is the page width of 480 less 24 on either side.
    row->addWidget(fixedLabel(rightsFrame, QStringLiteral("labelRights"),
                              tr("Copyright © 2024 Corvandell Software. All rights reserved."), 432));
    layout->addWidget(rightsFrame);
    layout->addStretch();
}
