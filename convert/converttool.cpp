/*
 * Shows a small strip of buttons that unfolds under the mouse and starts a conversion on a click.
 * The pointer entering the first button makes the other three visible, while the frame's own enter
 * and leave events switch its size and hide them again. Each button animates its own width
 * independently of the strip. A click reads the document's path at that moment and passes it with
 * the button's target to one callback shared by all strips, which must be set through
 * setOpenConvert beforehand.
 */
#include "convert/converttool.h"

#include "document/docbusinesscontroller.h"
#include "widgets/lazyicon.h"

#include <QDebug>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>

namespace {

constexpr int kNarrow = 32;
constexpr int kWide = 122;
// Four buttons of 32 and three gaps of 8 need 4 * 32 + 3 * 8 = 152, the minimum height set in the
// constructor; this leaves 8 spare.
constexpr int kExpandedHeight = 160;

// With the focus ring last: a Tab stop that shows nothing let Space start a conversion unseen.
const char kRestStyle[] = "QToolButton{border: 1px solid #dbdce0;border-radius: 16px;font-size: 12px;"
                          "background-color: #FFFFFF; padding-left: 0px}"
                          "QToolButton:focus{border: 2px solid #062a6e}";
const char kWideStyle[] = "QToolButton{border: 1px solid #dbdce0;border-radius: 16px;font-size: 12px;"
                          "background-color: #FFFFFF; padding-left: 8px}"
                          "QToolButton:focus{border: 2px solid #062a6e}";

struct ToolSpec
{
    const char *name;
    const char *icon;
    const char *text;
    Convert::Type type;
    const char *layout;
};

// The order is fixed: the constructor stores entry i in m_buttons[i], and wordButton() to
// imageButton() read indexes 0 to 3. The texts are only marked for translation here; tr() looks
// them up when the buttons are made.
const ToolSpec kTools[] = {
    {"wordTool", ":/img/ribbonbar/convert/word.svg", QT_TRANSLATE_NOOP("ConvertTool", "PDF To Word"), Convert::Docx,
     "horizontalLayout_4"},
    {"excelTool", ":/img/ribbonbar/convert/excel.svg", QT_TRANSLATE_NOOP("ConvertTool", "PDF To Excel"), Convert::Xlsx,
     "horizontalLayout_3"},
    {"pptTool", ":/img/ribbonbar/convert/ppt.svg", QT_TRANSLATE_NOOP("ConvertTool", "PDF To Powerpoint"), Convert::Pptx,
     "horizontalLayout_2"},
    {"imageTool", ":/img/ribbonbar/convert/image.svg", QT_TRANSLATE_NOOP("ConvertTool", "PDF To Image"), Convert::Jpg,
     "horizontalLayout"},
};

// A function-local static is built on first use, so a callback can be set whatever the order of
// static initialisation.
ConvertTool::OpenConvert &openConvert()
{
    static ConvertTool::OpenConvert open;
    return open;
}

} // namespace

ConvertToolButton::ConvertToolButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(false);
    // The string must match the Q_PROPERTY name, since the animation finds setButtonWidth through
    // it at run time.
    m_animation = new QPropertyAnimation(this, "buttonWidth", this);
}

void ConvertToolButton::animateTo(int from, int to)
{
    // A running animation turns round where it is: only its course changes, its elapsed time stays.
    m_animation->setStartValue(from);
    // With linear easing, half the time from 32 to 122 gives 77, a point that the way back also
    // passes at half time.
    m_animation->setEndValue(to);
    if (m_animation->state() != QAbstractAnimation::Running)
        m_animation->start();
}

void ConvertToolButton::enterEvent(QEnterEvent *event)
{
    Q_EMIT enterButton();
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setStyleSheet(QString::fromLatin1(kWideStyle));
    animateTo(kNarrow, kWide);
    QToolButton::enterEvent(event);
}

void ConvertToolButton::leaveEvent(QEvent *event)
{
    Q_EMIT leaveButton();
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setStyleSheet(QString::fromLatin1(kRestStyle));
    animateTo(kWide, kNarrow);
    QToolButton::leaveEvent(event);
}

void ConvertTool::setOpenConvert(OpenConvert open)
{
    openConvert() = std::move(open);
}

ConvertTool::ConvertTool(const QSharedPointer<DocBusinessController> &controller, QWidget *parent)
    : QFrame(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("ConvertTool"));
    setWindowTitle(QStringLiteral("Convert"));
    resize(kWide, kExpandedHeight);
    setMinimumSize(kWide, 152);
    setMaximumSize(kWide, kExpandedHeight);
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(8);
    column->setContentsMargins(0, 0, 0, 0);
    column->setAlignment(Qt::AlignRight);
    for (int i = 0; i < 4; ++i) {
        const ToolSpec &spec = kTools[i];
        auto *row = new QHBoxLayout;
        row->setObjectName(QString::fromLatin1(spec.layout));
        // The expanding spacer takes the free width, which keeps the button at the right edge and
        // lets it grow to the left.
        row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        auto *button = new ConvertToolButton(this);
        button->setObjectName(QString::fromLatin1(spec.name));
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        button->setMinimumSize(kNarrow, kNarrow);
        button->setMaximumSize(kWide, kNarrow);
        button->setIconSize(QSize(20, 20));
        button->setIcon(lazyIcon(QString::fromLatin1(spec.icon)));
        button->setText(tr(spec.text));
        button->setFixedWidth(kNarrow);
        button->setStyleSheet(QString::fromLatin1(kRestStyle));
        row->addWidget(button);
        column->addLayout(row);
        m_buttons[i] = button;
        const Convert::Type type = spec.type;
        connect(button, &QToolButton::clicked, this, [this, type] { convert(type); });
    }
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    for (int i = 1; i < 4; ++i)
        m_buttons[i]->hide();
    // Overrides the earlier minimum and maximum, leaving room for the Word button alone.
    setFixedSize(kNarrow, kNarrow);
    connect(m_buttons[0], &ConvertToolButton::enterButton, this, &ConvertTool::expand);
}

void ConvertTool::expand()
{
    for (int i = 1; i < 4; ++i)
        m_buttons[i]->show();
    setFixedSize(kWide, kExpandedHeight);
}

void ConvertTool::enterEvent(QEnterEvent *event)
{
    setFixedSize(kWide, kExpandedHeight);
    Q_EMIT enterTool();
    QFrame::enterEvent(event);
}

void ConvertTool::leaveEvent(QEvent *event)
{
    setFixedSize(kNarrow, kNarrow);
    for (int i = 1; i < 4; ++i)
        m_buttons[i]->hide();
    Q_EMIT leaveTool();
    QFrame::leaveEvent(event);
}

void ConvertTool::convert(Convert::Type type)
{
    // The strip does not own the document; the strong pointer keeps it alive while its path is
    // read, and a document already gone makes the click do nothing.
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    if (!controller)
        return;
    const QString path = controller->docInfo().filePath;
    // Calling an empty std::function throws std::bad_function_call, so an unset callback is logged
    // instead.
    if (!openConvert()) {
        qWarning() << "ConvertTool: no conversion view to open";
        return;
    }
    openConvert()(path, type);
}
