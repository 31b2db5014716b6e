#include "home/cloudstackedview.h"

#include "app/singleton.h"
#include "cloud/cloudmanager.h"
#include "home/homepage.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

CloudStackedView::CloudStackedView(HomePage *homePage, QWidget *parent) : QWidget(parent), m_home(homePage)
{
    m_stack = new QStackedWidget(this);
    auto page = [this](const QString &text) {
        auto *label = new QLabel(text, m_stack);
        label->setObjectName(QStringLiteral("tipsNormalLabel"));
        label->setAlignment(Qt::AlignCenter);
        m_stack->addWidget(label);
    };
    page(tr("Sign in to see your cloud files"));
    page(tr("This folder is empty"));
    m_stack->addWidget(new QWidget(m_stack));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    connect(m_home, &HomePage::refreshCloudDir, this, [this] { m_home->setCloudPath(QStringLiteral("/")); });
}

void CloudStackedView::clearCloudItem()
{
    showStackWidget(SignedOutView);
}

void CloudStackedView::filterSearchContent()
{
    showStackWidget(EmptyFolderView);
}

void CloudStackedView::showStackWidget(CloudViewType type)
{
    m_stack->setCurrentIndex(type);
}

CloudStackedView::CloudViewType CloudStackedView::currentView() const
{
    return CloudViewType(m_stack->currentIndex());
}

void CloudStackedView::createNewFolder()
{
    Singleton<CloudManager>::instance()->createDirectory(QStringLiteral("/"), tr("New Folder"), QString());
}
