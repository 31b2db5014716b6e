/*
 * Builds the small window shown during a browser sign-in and tells a user's close from one made by
 * the program. Both run through closeEvent, where m_finishing decides whether cancelled is
 * emitted.
 */
#include "signinwindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tidewell {

SignInWindow::SignInWindow(const QString &productName, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("signInWindow"));
    // Closing only hides the window, so its owner can show it again or delete it later.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(productName.isEmpty() ? tr("Sign in") : tr("Sign in to %1").arg(productName));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);
    auto *text = new QLabel(tr("Continue in your web browser to sign in, create an account or reset your "
                               "password. This window closes when you are done."),
                            this);
    text->setObjectName(QStringLiteral("signInText"));
    text->setWordWrap(true);
    layout->addWidget(text);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *terms = new QPushButton(tr("Terms of Service"), this);
    terms->setObjectName(QStringLiteral("signInTerms"));
    terms->setFlat(true);
    auto *privacy = new QPushButton(tr("Privacy Policy"), this);
    privacy->setObjectName(QStringLiteral("signInPrivacy"));
    privacy->setFlat(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("signInCancel"));
    row->addWidget(terms);
    row->addWidget(privacy);
    row->addStretch();
    row->addWidget(cancel);
    // The row was made without a parent; the outer layout takes it over here.
    layout->addLayout(row);
    // With the width fixed, the wrapped text decides the height.
    setFixedWidth(420);

    connect(terms, &QPushButton::clicked, this, [this] { Q_EMIT linkRequested(1); });
    connect(privacy, &QPushButton::clicked, this, [this] { Q_EMIT linkRequested(2); });
    // Cancel takes the same route as the title bar's close button, so both report through
    // closeEvent.
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

void SignInWindow::finish()
{
    // close() delivers the close event before it returns, so the flag needs to hold only around
    // that call.
    m_finishing = true;
    close();
    m_finishing = false;
}

void SignInWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (!m_finishing)
        Q_EMIT cancelled();
}

} // namespace Tidewell
