/*
 * Builds the Tools page and turns a click on a tile into a job for another part of the program.
 * The constructor first creates the tiles and the menu object and then connects them. Conversion
 * tiles go through setConvertFile() to ConvertInstance, the chat, edit and OCR tiles through
 * setOperator() to WidgetSignalsManager, and the Create PDF tile straight to CreatePdfMenu. In the
 * first two paths the user picks files first, and a cancelled dialog ends the job without a trace.
 * The tiles paint themselves at fixed offsets that match the sizes set in initView().
 */
#include "home/toolsview.h"

#include "app/singleton.h"
#include "convert/convertinstance.h"
#include "convert/createpdfmenu.h"

#include "app/pdfcommon.h"
#include "widgets/flowlayout.h"
#include "widgets/widgetsignalsmanager.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QStyleOptionToolButton>
#include <QVBoxLayout>

// Keeps its own hover mark beside the style's State_MouseOver; paintEvent() accepts either. The
// base class is still called, so QToolButton's own handling goes on.
void ToolsItemButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QToolButton::enterEvent(event);
}

void ToolsItemButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QToolButton::leaveEvent(event);
}

void ToolsItemButton::paintEvent(QPaintEvent *)
{
    QStyleOptionToolButton option;
    initStyleOption(&option);
    QPainter painter(this);
    QColor background(0xFF, 0xFF, 0xFF);
    // Pressed or checked comes before hover, so a tile held down under the mouse shows the darker
    // fill.
    if (option.state & (QStyle::State_Sunken | QStyle::State_On))
        background = QColor(0xEC, 0xEE, 0xF0);
    else if ((option.state & QStyle::State_MouseOver) || m_hover)
        background = QColor(0xF4, 0xF5, 0xF7);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    // One pixel is left free on each side: a tile of 299 by 80 gets a background of 297 by 78.
    painter.drawRoundedRect(QRect(option.rect.left() + 1, option.rect.top() + 1, option.rect.width() - 2,
                                  option.rect.height() - 2),
                            4, 4, Qt::AbsoluteSize);

    option.icon.paint(&painter, QRect(QPoint(16, 16), option.iconSize), Qt::AlignCenter, QIcon::Normal, QIcon::Off);

    QFont title = option.font;
    title.setWeight(QFont::Normal);
    title.setPixelSize(14);
    painter.setFont(title);
    painter.setPen(QColor(22, 24, 28, 204));
    const QFontMetrics titleMetrics(title);
    // The text starts at x = 72, which is the icon's left edge of 16 plus the 48 pixels set in
    // initView() plus a gap of 8. The rectangle is as wide as the text, so a long title is neither
    // wrapped nor shortened.
    painter.drawText(QRect(QPoint(72, 18), QSize(titleMetrics.horizontalAdvance(option.text), titleMetrics.height())),
                     Qt::AlignLeft | Qt::AlignVCenter, option.text);

    QFont lines = title;
    lines.setPixelSize(12);
    painter.setFont(lines);
    painter.setPen(QColor(22, 24, 28, 168));
    const QFontMetrics lineMetrics(lines);
    for (int i = 0; i < m_messages.size(); ++i) {
        const QString &line = m_messages.at(i);
        painter.drawText(QRect(QPoint(72, 42 + 20 * i), QSize(lineMetrics.horizontalAdvance(line), lineMetrics.height())),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
    }
}

void ToolsCenterWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), QColor(0xF6, 0xFC, 0xFD));
    // Both ends share one x, so the colour changes only from top to bottom. The last stop is at
    // 0.315789 of the height, about 177 pixels at the minimum height of 560; below it the colour
    // stays the same.
    QLinearGradient gradient(width() / 2, 0, width() / 2, height());
    gradient.setColorAt(0, QColor(0xDC, 0xFC, 0xFD));
    gradient.setColorAt(0.315789, QColor(0xF6, 0xFC, 0xFD));
    painter.fillRect(rect(), gradient);
}

ToolsView::ToolsView(QWidget *parent) : QWidget(parent)
{
    // Must come before initConnects(), which uses the tiles as senders and the menu as a receiver.
    initView();
    initConnects();
}

ToolsView::~ToolsView() = default;

void ToolsView::initView()
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scrollArea = new QScrollArea;
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // Lets the content grow with the page, while the minimum size of m_center keeps it from
    // shrinking below 720 by 560.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both bars are hidden, but the area can still be scrolled with the wheel when the page is too
    // low.
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scrollArea);

    auto *frame = new QFrame;
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);
    m_center = new ToolsCenterWidget;
    m_center->setObjectName(QStringLiteral("pConvertViewCenter"));
    m_center->setMinimumSize(720, 560);
    frameLayout->addWidget(m_center);
    // Set only now, after the frame has its layout, as QScrollArea requires for the content to
    // show.
    m_scrollArea->setWidget(frame);

    auto *sections = new QVBoxLayout(m_center);
    sections->setContentsMargins(30, 30, 0, 0);
    sections->setSpacing(0);

    // Makes one tile of fixed size. Its parent is m_center for the moment; adding it to a flow
    // layout in section() moves it into that section's frame.
    auto tile = [this](const char *name, const QString &title, const QStringList &lines, int height) {
        auto *button = new ToolsItemButton(m_center);
        button->setObjectName(QLatin1String(name));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setFixedSize(299, height);
        button->setIconSize(QSize(48, 48));
        button->setText(title);
        button->setMessages(lines);
        return button;
    };
    // Adds a caption and its tiles below what is already there, so the order of the calls is the
    // order on the page. The last section ends in a stretching spacer of at least 40 pixels, which
    // takes the spare height and keeps the sections together at the top; the others end in a fixed
    // gap of 30.
    auto section = [&](const char *name, const QString &caption, const QList<ToolsItemButton *> &tiles, bool last) {
        auto *label = new QLabel(caption);
        label->setObjectName(QLatin1String(name));
        label->setFixedHeight(24);
        sections->addWidget(label);
        sections->addSpacing(14);
        auto *holder = new QFrame;
        auto *holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        auto *inner = new QFrame;
        auto *flow = new ToolsFlowLayout(inner, -1, 18, 16);
        flow->setContentsMargins(0, 0, 0, 0);
        for (ToolsItemButton *button : tiles)
            flow->addWidget(button);
        holderLayout->addWidget(inner);
        sections->addWidget(holder);
        if (last)
            sections->addSpacerItem(new QSpacerItem(0, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        else
            sections->addSpacing(30);
    };

    // Shared first line of the four conversion tiles; the second line names the target format.
    const QString convertLine = QStringLiteral("Convert PDF format documents to");
    m_chatWithPdf = tile("pChatWithPDFButton", QStringLiteral("Chat with PDF"),
                         {QStringLiteral("Intelligent document processing")}, 80);
    m_pdfEdit = tile("pPDFEditButton", QStringLiteral("PDF Edit"), {QStringLiteral("Edit PDF document")}, 80);
    m_ocr = tile("pOCRButton", QStringLiteral("OCR"), {QStringLiteral("Convert document to editable text")}, 80);
    m_pdfToWord = tile("pPDFToWordButton", QStringLiteral("PDF to Word"), {convertLine, QStringLiteral("Word format")},
                       96);
    m_pdfToExcel = tile("pPDFToExcelButton", QStringLiteral("PDF to Excel"),
                        {convertLine, QStringLiteral("Excel format")}, 96);
    m_pdfToPpt = tile("pPDFToPPTButton", QStringLiteral("PDF to Powerpoint"),
                      {convertLine, QStringLiteral("Powerpoint format")}, 96);
    m_pdfToImage = tile("pPDFToImageButton", QStringLiteral("PDF to Image"),
                        {convertLine, QStringLiteral("Image format")}, 96);
    m_createPdf = tile("pCreatePDFButton", QStringLiteral("Create PDF"),
                       {QStringLiteral("From Word/Excel/Powerpoint/Image")}, 80);

    section("pPDFAILabel", QStringLiteral("PDF AI"), {m_chatWithPdf}, false);
    section("pEditLabel", QStringLiteral("Edit"), {m_pdfEdit, m_ocr}, false);
    section("pConvertLabel", QStringLiteral("Convert"), {m_pdfToWord, m_pdfToExcel, m_pdfToPpt, m_pdfToImage}, false);
    section("pCreatePDFLabel", QStringLiteral("Create PDF"), {m_createPdf}, true);

    // Never shown: the tile runs its command.
    m_createPdfMenu = new CreatePdfMenu(this);
}

void ToolsView::initConnects()
{
    connect(m_chatWithPdf, &QToolButton::clicked, this, [this] { setOperator(vyx::OpenAiChat); });
    connect(m_pdfEdit, &QToolButton::clicked, this, [this] { setOperator(vyx::OpenEdit); });
    connect(m_ocr, &QToolButton::clicked, this, [this] { setOperator(vyx::OpenOcr); });
    connect(m_pdfToWord, &QToolButton::clicked, this, [this] { setConvertFile(Convert::Docx); });
    connect(m_pdfToExcel, &QToolButton::clicked, this, [this] { setConvertFile(Convert::Xlsx); });
    connect(m_pdfToPpt, &QToolButton::clicked, this, [this] { setConvertFile(Convert::Pptx); });
    connect(m_pdfToImage, &QToolButton::clicked, this, [this] { setConvertFile(Convert::Jpg); });
    // This tile has no file dialog here: the click goes directly to the menu object's slot.
    connect(m_createPdf, &QToolButton::clicked, m_createPdfMenu, &CreatePdfMenu::onCreateFromFile);
}

// type must be a value of Convert::Type, because it is cast without a check. Several files may be
// chosen, and they are handed over together in one call.
void ToolsView::setConvertFile(int type)
{
    const QStringList files = PdfCommon::getOpenFileNames(this, QStringLiteral("Open File"),
                                                          QStringLiteral("All supported formats (*.pdf)"));
    if (files.isEmpty())
        return;
    Singleton<ConvertInstance>::instance()->slotPopConvert(files, Convert::Type(type));
}

void ToolsView::setOperator(vyx::OpenFileWithOperator op)
{
    // The file pattern is put in through %1, so a translation of the text cannot change it. Both
    // spellings are listed for systems that tell upper from lower case.
    const QString path = PdfCommon::getOpenFileName(this, tr("Open PDF File"),
                                                    tr("PDF files %1").arg(QStringLiteral("(*.pdf *.PDF)")));
    if (path.isEmpty())
        return;
    // Path and operation travel as one ToolsViewData inside a QVariant, so a receiver has to
    // unpack that same type.
    WidgetSignalsManager::getInstance()->sendWidget(QString(), QStringLiteral("openFileWithOperator"),
                                                    QVariant::fromValue(ToolsViewData{path, op}));
}
