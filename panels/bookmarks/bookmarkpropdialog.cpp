/*
 * Lets the user choose one of four text styles and a colour, and holds the choice until the caller
 * reads it. The constructor turns the incoming font into a row of the combo box, and
 * slotCurrentIndexChanged turns a chosen row back into weight and style. Colours arrive from a
 * popup menu attached to the colour button, whose background shows the current one.
 */
#include "panels/bookmarks/bookmarkpropdialog.h"

#include "widgets/popupcolormenu.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BookmarkPropDialog::BookmarkPropDialog(QFont font, QColor color, QWidget *parent)
    : AbsDialogWidget(parent), m_initialFont(font), m_initialColor(color), m_currentFont(font), m_currentColor(color)
{
    setupUi();
    setWindowTitle(tr("Bookmarks Properties"));
    // A medium weight of 500 still counts as regular, while 600 counts as bold.
    const bool bold = font.weight() > 500;
    const bool italic = font.style() != QFont::StyleNormal;
    m_fontSelect->setCurrentIndex(bold && italic ? 3 : italic ? 2 : bold ? 1 : 0);

    m_colorMenu = new PopupColorMenu(this);
    connect(m_colorMenu, &PopupColorMenu::colorChange, this, &BookmarkPropDialog::slotColorClicked);
    m_colorButton->setMenu(m_colorMenu);
    paintColorButton(color);
    m_frame->installEventFilter(this);
    // Connected after the initial row is set, so that opening the dialog does not rewrite the
    // font. Otherwise a font of weight 600 would become 700 at once and isFontChange would answer
    // true.
    connect(m_fontSelect, &QComboBox::currentIndexChanged, this, &BookmarkPropDialog::slotCurrentIndexChanged);
}

BookmarkPropDialog::~BookmarkPropDialog() = default;

void BookmarkPropDialog::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("BookmarkPropDialog"));
    setFixedSize(480, 114);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout_2"));
    layout->setContentsMargins(24, 24, 24, 20);
    auto *label = new QLabel(tr("Appearance"), this);
    label->setObjectName(QStringLiteral("label_3"));
    label->setFixedHeight(20);
    layout->addWidget(label);
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    m_fontSelect = new QComboBox(this);
    m_fontSelect->setObjectName(QStringLiteral("fontSelect"));
    m_fontSelect->setFixedSize(392, 32);
    // The order of these entries is the mapping that the constructor and slotCurrentIndexChanged
    // use, so the three must change together.
    m_fontSelect->addItems({tr("Regular"), tr("Bold"), tr("Italic"), tr("Bold Italic")});
    row->addWidget(m_fontSelect);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("BookmarkPropDialogFrame"));
    m_frame->setFixedSize(32, 32);
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    auto *frameLayout = new QHBoxLayout(m_frame);
    frameLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_colorButton = new QPushButton(m_frame);
    m_colorButton->setObjectName(QStringLiteral("colorButton"));
    m_colorButton->setFixedSize(20, 20);
    frameLayout->addWidget(m_colorButton);
    row->addWidget(m_frame);
    layout->addLayout(row);
}

void BookmarkPropDialog::paintColorButton(const QColor &color)
{
    // The selector must match the object name given in setupUi. The second rule hides the arrow
    // that a button with a menu would show.
    m_colorButton->setStyleSheet(
        QStringLiteral("QPushButton#colorButton{background-color: %1;border-radius: 4px;border: none}"
                       "QPushButton#colorButton::menu-indicator{width: 0px;}")
            .arg(color.name()));
}

void BookmarkPropDialog::slotColorClicked(const QColor &color)
{
    // A cancelled colour dialog answers an invalid colour: the bookmark keeps its own.
    if (!color.isValid())
        return;
    paintColorButton(color);
    m_currentColor = color;
}

void BookmarkPropDialog::slotCurrentIndexChanged(int)
{
    const int index = m_fontSelect->currentIndex();
    // Row 3 sets both bold and italic. Family and size stay as they came in.
    m_currentFont.setWeight(index == 1 || index == 3 ? QFont::Bold : QFont::Normal);
    m_currentFont.setStyle(index >= 2 ? QFont::StyleItalic : QFont::StyleNormal);
}

bool BookmarkPropDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The button covers 20 of the frame's 32 pixels, so a press on the border around it opens the
    // menu too.
    if (watched == m_frame && event->type() == QEvent::MouseButtonPress) {
        m_colorButton->showMenu();
        return true;
    }
    return AbsDialogWidget::eventFilter(watched, event);
}
