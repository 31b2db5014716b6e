// The account and help side of a main window's title row: the sign-in and avatar buttons, the help menu and the
// about page.
#include "mainwindow/mainwindow.h"

#include "app/singleton.h"
#include "mainwindow/windowbutton.h"
#include "services/account/cbs.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"
#include "services/network/requestresource.h"
#include "widgets/aboutwidget.h"
#include "widgets/dialogmgr.h"

#include <QAction>
#include <QDebug>
#include <QLabel>
#include <QPainter>

namespace {

// Sends an event with an empty label. When there is no analytics instance the event is dropped, so
// the menu handlers can call this first without a check of their own.
void sendGa(const QString &category, const QString &action)
{
    if (const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
        ga->sendGaData(category, action, QString(), false);
}

// Without an account service there is no account to sign in to.
bool accountServiceSet()
{
    // A missing resource object and an empty address give the same answer, false, and
    // onLoginStateChange then keeps the sign-in button hidden.
    const std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance();
    return resource && !resource->midBackendApiUrl().isEmpty();
}

} // namespace

// Needs the buttons and actions to exist already, and is meant to run once per window: Qt does not
// merge repeated connections, so a second call would make one click open two pages.
void MainWindow::initAccountSide()
{
    connect(m_loginBtn, &QAbstractButton::clicked, this, &MainWindow::onLoginBtnClicked);
    connect(m_contactAct, &QAction::triggered, this, &MainWindow::onContact);
    connect(m_guideAct, &QAction::triggered, this, &MainWindow::onGuide);
    connect(m_aboutAct, &QAction::triggered, this, &MainWindow::onAbout);
    m_menuBtn->show();
    // The account centre is made at start-up; a window made without it (tests) shows the signed-out state.
    if (Singleton<UserRightsCenter>::exists()) {
        const std::shared_ptr<UserRightsCenter> account = UserRightsCenter::instance();
        connect(account.get(), &UserRightsCenter::loginStateChange, this, &MainWindow::onLoginStateChange);
        // The signal reports later changes only, so the present state is applied by hand to give
        // the row its right buttons and width from the start.
        onLoginStateChange(account->isLogin());
    } else {
        onLoginStateChange(false);
    }
}

// Shows at most one of the two account buttons, then fits the row to what is left. signedIn counts
// only while the account centre exists; without it the window falls back to the signed-out look.
void MainWindow::onLoginStateChange(bool signedIn)
{
    const std::shared_ptr<UserRightsCenter> account =
        Singleton<UserRightsCenter>::exists() ? UserRightsCenter::instance() : nullptr;
    if (signedIn && account) {
        m_loginBtn->hide();
        const QPixmap picture = account->avatarPixmap();
        // Both tests are needed: an account may have an avatar address while its picture is still
        // 0 pixels wide or high, and it then gets the drawn letter instead.
        if (!account->userContext()->userInfo.avatar.isEmpty() && picture.width() != 0 && picture.height() != 0)
            m_avatarBtn->setIcon(QIcon(UserRightsCenter::PixmapToRound(picture, 10)));
        else
            avatarGeneration();
        m_avatarBtn->show();
    } else {
        m_loginBtn->setVisible(accountServiceSet());
        m_avatarBtn->hide();
    }
    // The area has a fixed width, so it must be summed again after each show or hide. With four
    // buttons of 40 and a visible avatar button of 50 it becomes 210. isHidden() is used because
    // isVisible() is false for every child until the window itself is shown.
    int width = m_menuBtn->width() + m_minBtn->width() + m_maxBtn->width() + m_closeBtn->width();
    for (QWidget *button : {static_cast<QWidget *>(m_loginBtn), static_cast<QWidget *>(m_avatarBtn)})
        if (!button->isHidden())
            width += button->width();
    m_rightArea->setFixedWidth(width);
}

// Draws the first letter of the account's email over a stock head picture. With no account or an
// empty email the letter is empty and the picture stays bare.
void MainWindow::avatarGeneration()
{
    const std::shared_ptr<UserRightsCenter> account =
        Singleton<UserRightsCenter>::exists() ? UserRightsCenter::instance() : nullptr;
    const QString letter = account ? account->userContext()->userInfo.email.left(1) : QString();
    // Drawn at twice the icon size, so an icon size of 24 by 24 gives up to 48 by 48 pixels. The
    // 20 pixel font below is measured in this larger picture and looks about half as big on the
    // button.
    const QSize size = m_avatarBtn->iconSize() * 2;
    QPixmap picture = QPixmap(QStringLiteral(":/img/UserRightCenter/smallHead.png"))
                          .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A resource that fails to load stays null after scaling, and a painter cannot draw on a null
    // pixmap, so a grey square takes its place.
    if (picture.isNull()) {
        picture = QPixmap(size);
        picture.fill(Qt::gray);
    }
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    QFont font;
    font.setPixelSize(20);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, letter);
    // The painter has to let go of the pixmap before the icon takes its copy.
    painter.end();
    m_avatarBtn->setIcon(QIcon(picture));
}

void MainWindow::onLoginBtnClicked()
{
    // Sent directly and not through sendGa, because this event carries a label.
    if (const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("LoginPage"), QStringLiteral("PageSource"), QStringLiteral("FromTopBar"), false);
    UserRightsCenter::instance()->getLoginPop(QPoint(0, 0));
}

void MainWindow::OnUserBtnClicked()
{
    // The last pixel inside the button's lower right corner, in screen coordinates: a button of 32
    // by 32 gives the local point (31, 31).
    UserRightsCenter::instance()->getLoginPop(
        m_avatarBtn->mapToGlobal(QPoint(m_avatarBtn->width() - 1, m_avatarBtn->height() - 1)));
}

void MainWindow::onContact()
{
    sendGa(QStringLiteral("PublicMode"), QStringLiteral("ContactUs"));
    qDebug() << "contact us";
    Singleton<Cbs>::instance()->linkToUrl(Cbs::LinkCustomerCenter);
}

void MainWindow::onFeedback()
{
    // Counted under the same event as onContact, and leads to the same link.
    sendGa(QStringLiteral("PublicMode"), QStringLiteral("ContactUs"));
    Singleton<Cbs>::instance()->linkToUrl(Cbs::LinkCustomerCenter);
}

void MainWindow::onGuide()
{
    sendGa(QStringLiteral("PublicMode"), QStringLiteral("UserGuide"));
    Singleton<Cbs>::instance()->linkToUrl(Cbs::LinkSupport);
}

void MainWindow::onAbout()
{
    sendGa(QStringLiteral("PublicMode"), QStringLiteral("About"));
    // The page is built at the first call and then kept, so its link is connected once. Connecting
    // on each call would open the site several times per click.
    if (!m_aboutWidget) {
        m_aboutWidget = QSharedPointer<AboutWidget>::create();
        const std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance();
        // Read once, when the page is built; without a resource object the text is the one for a
        // normal environment.
        m_aboutWidget->versionLabel()->setText(AboutWidget::versionText(resource && resource->isTestEnvironment()));
        // The page's link goes through the link service, not to the address shown.
        connect(m_aboutWidget->linkLabel(), &QLabel::linkActivated, this,
                [] { Singleton<Cbs>::instance()->linkToUrl(Cbs::LinkSiteHome); });
    }
    DialogMgr::DialogExec(m_aboutWidget, 0x100);
}
