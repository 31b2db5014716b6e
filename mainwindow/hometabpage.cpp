#include "mainwindow/hometabpage.h"
#include "widgets/lazyicon.h"

#include "app/singleton.h"
#include "widgets/macapplymenu.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

HomeTabPage::HomeTabPage(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("HomeTabPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("HomeStartContent"));
    auto *inner = new QVBoxLayout(content);
    inner->setSpacing(24);
    inner->addStretch(1);
    auto *name = new QLabel(content);
    name->setObjectName(QStringLiteral("HomeAppName"));
    name->setTextFormat(Qt::PlainText);
    name->setText(QApplication::applicationDisplayName());
    name->setAlignment(Qt::AlignCenter);
    inner->addWidget(name);
    m_openBtn = new QPushButton(tr("Open"), content);
    m_openBtn->setObjectName(QStringLiteral("HomeOpenBtn"));
    m_openBtn->setIcon(lazyIcon(QStringLiteral(":/img/title/open.svg")));
    m_openBtn->setIconSize(QSize(20, 20));
    m_openBtn->setFixedSize(160, 40);
    m_openBtn->setCursor(Qt::PointingHandCursor);
    inner->addWidget(m_openBtn, 0, Qt::AlignHCenter);
    inner->addStretch(2);
    layout->addWidget(content);

    connect(m_openBtn, &QPushButton::clicked, this, &HomeTabPage::ToOpenFiles);
    macApplyMenu *relay = Singleton<macApplyMenu>::instance().get();
    connect(relay, &macApplyMenu::macOpenSig, this, [this, relay] {
        if (relay->reaches(this))
            Q_EMIT ToOpenFiles();
    });
}
