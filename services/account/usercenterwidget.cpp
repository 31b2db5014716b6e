/*
 * Shows the account record in a fixed-size pop-up and passes its buttons on to the account centre.
 * The constructor builds the widgets and then connects them; initData copies the record into them
 * and runs again at each useDataChange of the centre. The widget keeps no account state of its own
 * beyond the four amounts it last showed. Refresh, account page and sign-out each also send an
 * analytics event.
 */
#include "usercenterwidget.h"

#include "app/guiutil.h"
#include "app/singleton.h"
#include "services/account/cbs.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Binary units: they choose the unit in cloudAmountText and scale the cloud bar in initData, so
// text and bar agree.
constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kGiB = 1024 * 1024 * 1024;

QSpacerItem *space(int w, int h)
{
    return new QSpacerItem(w, h, QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A line edit that serves as a label: without a frame and read-only, but its text can still be
// selected and copied.
QLineEdit *readOnlyField(QWidget *parent, const QString &name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setFrame(false);
    return field;
}

void sendGa(const QString &category, const QString &action, const QString &label)
{
    if (const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
        ga->sendGaData(category, action, label, false);
}

// Sets the bar from an amount in its own unit. used is only tested for zero, while usedUnits gives
// the length, so an amount too small for one whole unit still shows. Any use fills at least 3% of
// the maximum: with 10240 MiB in all and 5 MiB used, the larger of 307.2 and 5 gives 307. Values
// are capped at INT_MAX because the bar takes int.
void fillBar(QProgressBar *bar, qint64 maximum, qint64 used, qint64 usedUnits)
{
    bar->setMaximum(int(std::min<qint64>(maximum, INT_MAX)));
    bar->setMinimum(3);
    if (used != 0)
        bar->setValue(int(std::min<double>(std::max(maximum * 0.03, double(usedUnits)), INT_MAX)));
    else
        bar->reset();
    bar->setTextVisible(false);
}

} // namespace

UserCenterWidget::UserCenterWidget(QWidget *parent, UserRightsCenter *center) : FloatingWidget(parent), m_center(center)
{
    // The widgets must exist before connectSignals, which takes the buttons and the name field as
    // senders.
    initView();
    connectSignals();
}

UserRightsCenter *UserCenterWidget::center() const
{
    // A centre given to the constructor wins; the process-wide one is looked up at each call, not
    // kept.
    return m_center ? m_center : UserRightsCenter::instance().get();
}

// Lays a text and an icon side by side for use inside a push button. The labels are made without a
// parent; they get one when the caller sets the layout on its button, which then owns them.
QHBoxLayout *UserCenterWidget::getBtnLay(const QString &text, QSize textSize, const QPixmap &icon, QSize iconSize)
{
    auto *layout = new QHBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("userTextLabel"));
    label->setFixedSize(textSize);
    auto *iconLabel = new QLabel;
    iconLabel->setObjectName(QStringLiteral("userToolIcon"));
    iconLabel->setFixedSize(iconSize);
    iconLabel->setPixmap(icon);
    layout->addWidget(label);
    layout->addWidget(iconLabel);
    return layout;
}

void UserCenterWidget::initView()
{
    setObjectName(QStringLiteral("userCenter"));
    setFixedSize(335, 308);
    // The panel stacks the 320 x 252 frame and the 320 x 40 logout button, 292 high in all, inside
    // the 335 x 308 widget. A change to one height needs the others checked.
    auto *panelLayout = new QVBoxLayout(visiblePanel());
    panelLayout->setSpacing(0);
    panelLayout->setContentsMargins(0, 0, 0, 0);

    m_topFrame = new QFrame(visiblePanel());
    m_topFrame->setObjectName(QStringLiteral("userTopFrame"));
    m_topFrame->setFixedSize(320, 252);
    auto *top = new QVBoxLayout(m_topFrame);
    top->setSpacing(0);
    top->setContentsMargins(20, 20, 20, 20);

    auto *head = new QHBoxLayout;
    head->setSpacing(0);
    head->setContentsMargins(0, 0, 8, 0);
    m_avatar = new QLabel(m_topFrame);
    m_avatar->setObjectName(QStringLiteral("userPhotoBtn"));
    m_avatar->setFixedSize(48, 48);
    head->addWidget(m_avatar);
    head->addSpacerItem(space(8, 0));
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->setContentsMargins(2, 2, 2, 2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(0);
    nameRow->setContentsMargins(0, 0, 0, 0);
    m_name = readOnlyField(m_topFrame, QStringLiteral("userNamed"));
    m_name->setFixedSize(202, 28);
    m_refresh = new QToolButton(m_topFrame);
    m_refresh->setObjectName(QStringLiteral("userRefreshInformation"));
    m_refresh->setFixedSize(20, 20);
    m_refresh->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_refresh->setIcon(QIcon(QStringLiteral(":/img/UserRightCenter/userRefreshInformation.svg")));
    m_refresh->setIconSize(QSize(20, 20));
    nameRow->addWidget(m_name);
    nameRow->addWidget(m_refresh);
    column->addLayout(nameRow);
    column->addSpacerItem(space(0, 2));
    auto *centerRow = new QHBoxLayout;
    centerRow->setSpacing(0);
    centerRow->setContentsMargins(0, 0, 0, 0);
    m_centerBtn = new QPushButton(m_topFrame);
    m_centerBtn->setObjectName(QStringLiteral("userCenterBtn"));
    m_centerBtn->setFixedSize(86, 22);
    m_centerBtn->setLayout(getBtnLay(
        QStringLiteral("User Center"), QSize(74, 20),
        GuiUtil::loadSvgImage(QStringLiteral(":/img/UserRightCenter/userOpen.svg"), QSize(12, 12)), QSize(12, 12)));
    centerRow->addWidget(m_centerBtn);
    centerRow->addSpacerItem(space(145, 0));
    column->addLayout(centerRow);
    head->addLayout(column);
    top->addLayout(head);

    top->addSpacerItem(space(0, 18));
    auto *allowance = new QVBoxLayout;
    allowance->setSpacing(0);
    allowance->setContentsMargins(0, 0, 0, 0);
    // Builds one caption, amount and bar group, and stores the amount field and the bar through
    // the two pointers so that initData can fill them later. The caption is never changed, so it
    // is not kept. The bar's width of 280 is the frame's 320 less its two margins of 20.
    auto group = [this, allowance](const QString &caption, QLineEdit **amount, QProgressBar **bar) {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->setContentsMargins(0, 0, 0, 0);
        QLineEdit *captionField = readOnlyField(m_topFrame, QString());
        captionField->setFixedSize(100, 20);
        captionField->setText(caption);
        *amount = readOnlyField(m_topFrame, QStringLiteral("userTextPercent"));
        (*amount)->setFixedHeight(20);
        (*amount)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(captionField);
        row->addWidget(*amount);
        allowance->addLayout(row);
        allowance->addSpacerItem(space(0, 6));
        *bar = new QProgressBar(m_topFrame);
        (*bar)->setObjectName(QStringLiteral("userProgressBar"));
        (*bar)->setFixedSize(280, 8);
        (*bar)->setRange(3, 100);
        (*bar)->setTextVisible(false);
        allowance->addWidget(*bar);
    };
    group(tr("Cloud Space"), &m_cloudAmount, &m_cloudBar);
    allowance->addSpacerItem(space(0, 16));
    group(tr("AI Tokens"), &m_aiAmount, &m_aiBar);
    top->addLayout(allowance);
    panelLayout->addWidget(m_topFrame);

    m_logoutBtn = new QPushButton(visiblePanel());
    m_logoutBtn->setObjectName(QStringLiteral("userLogoutBtn"));
    m_logoutBtn->setFixedSize(320, 40);
    QHBoxLayout *logoutLayout = getBtnLay(
        QStringLiteral("Logout"), QSize(260, 20),
        GuiUtil::loadSvgImage(QStringLiteral(":/img/UserRightCenter/userLogout.svg"), QSize(20, 20)), QSize(20, 20));
    // Replaces the zero margins set by getBtnLay. Across, 18 + 260 + 20 + 18 makes 316 of the
    // button's 320.
    logoutLayout->setContentsMargins(18, 8, 18, 8);
    m_logoutBtn->setLayout(logoutLayout);
    panelLayout->addWidget(m_logoutBtn);
}

void UserCenterWidget::connectSignals()
{
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        // The request is answered later, so initData here repaints only what is already held; the
        // answer repaints through useDataChange.
        center()->userDataRenewal(1);
        initData(center()->userContext()->userInfo.category);
        sendGa(QStringLiteral("UserCenter"), QStringLiteral("FlaseAuthorization"),
               QStringLiteral("refreshInformation"));
    });
    connect(m_centerBtn, &QPushButton::clicked, this, [] {
        Singleton<Cbs>::instance()->linkToUrl(Cbs::LinkAccountCenter);
        sendGa(QStringLiteral("UserCenter"), QStringLiteral("JumpUserCenter"), QStringLiteral("JumpUserCenter"));
    });
    connect(m_logoutBtn, &QPushButton::clicked, this, [this] {
        // The centre may ask first and the user may refuse; the pop-up is hidden in both cases.
        center()->userTryLogout();
        hide();
        sendGa(QStringLiteral("UserCenter"), QStringLiteral("LogOut"), QStringLiteral("userLogout"));
    });
    // Shortens long addresses: 22 characters stay whole, while from 23 on the first 21 are kept
    // and two dots added. The result has 23 characters and so meets the test again, but the second
    // cut yields the same text, for which textChanged is not emitted, and the recursion ends
    // there.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.size() >= 23)
            m_name->setText(text.left(21) + QStringLiteral(".."));
    });
    connect(center(), &UserRightsCenter::useDataChange, this,
            [this] { initData(center()->userContext()->userInfo.category); });
}

void UserCenterWidget::unActiveAction()
{
    close();
}

QString UserCenterWidget::cloudAmountText(qint64 used, qint64 total)
{
    const qint64 unit = used < kMiB ? kKiB : used < kGiB ? kMiB : kGiB;
    const QString suffix = used < kMiB   ? QStringLiteral(" KB")
                           : used < kGiB ? QStringLiteral(" MB")
                                         : QStringLiteral(" GB");
    // Cut, not rounded, so the text never shows more than was used: 1572864 bytes give 1 whole MiB
    // and 524288 * 100 / 1048576 = 50, so "1.50 MB", and one byte under 1 GiB gives "1023.99 MB".
    // The remainder is below 2^30, so the product fits in 64 bits.
    const qint64 hundredths = (used % unit) * 100 / unit;
    return QStringLiteral("%1.%2").arg(used / unit).arg(hundredths, 2, 10, QLatin1Char('0')) + suffix +
           QStringLiteral("  /  ") + QString::number(total / kGiB) + QStringLiteral(" GB");
}

void UserCenterWidget::initData(int category)
{
    Q_UNUSED(category);
    UserRightsCenter *account = center();
    const UserContext &record = *account->userContext();
    m_name->setText(record.userInfo.email);

    const QPixmap picture = account->avatarPixmap();
    // An avatar address alone is not enough, since the picture may not have arrived yet or may
    // have failed to load. Until then the stock image is drawn with the first letter of the e-mail
    // over it.
    if (!record.userInfo.avatar.isEmpty() && picture.width() != 0 && picture.height() != 0) {
        // Clears the stock image set by the other branch. The text goes before the picture is set
        // because a QLabel holds either text or a pixmap, and setting one drops the other.
        m_avatar->setStyleSheet(QString());
        m_avatar->setText(QString());
        m_avatar->setScaledContents(true);
        m_avatar->setPixmap(UserRightsCenter::PixmapToRound(picture, 24));
    } else {
        m_avatar->setPixmap(QPixmap());
        m_avatar->setStyleSheet(QStringLiteral("QLabel { border-image: url(:/img/UserRightCenter/head.png); }"));
        m_avatar->setText(record.userInfo.email.left(1));
        m_avatar->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter | Qt::AlignTop);
    }

    // While the centre reports no user data as loaded, the amounts it took from the stored record
    // at start are shown.
    if (account->userDataLoaded()) {
        m_cloudTotal = record.cloudInfo.totalFlow;
        m_cloudUsed = record.cloudInfo.useFlow;
        m_aiTotal = record.aiInfo.totalScore;
        m_aiUsed = record.aiInfo.useScore;
    } else {
        m_cloudTotal = account->offlineTotalFlow();
        m_cloudUsed = account->offlineUseFlow();
        m_aiTotal = account->offlineTotalScore();
        m_aiUsed = account->offlineUseScore();
    }
    // The cloud bar counts in MiB: 10 GiB is 10737418240 bytes, too large for int, but only 10240
    // MiB. The use in bytes goes along for the zero test.
    fillBar(m_cloudBar, m_cloudTotal / kMiB, m_cloudUsed, m_cloudUsed / kMiB);
    m_cloudAmount->setText(cloudAmountText(m_cloudUsed, m_cloudTotal));
    fillBar(m_aiBar, m_aiTotal, m_aiUsed, m_aiUsed);
    m_aiAmount->setText(QString::number(m_aiUsed) + QStringLiteral("  /  ") + QString::number(m_aiTotal));
}
