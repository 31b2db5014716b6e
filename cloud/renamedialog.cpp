/*
 * Builds a small modal form whose edit corrects itself while the user types. setText splits a name
 * at its last dot, keeps the whole in m_name and shows the stem. Changes to the edit go through
 * filterName, and OK joins the edited stem with the extension cut from m_name. setText has to run
 * before OK, or the new name gets no extension.
 */
#include "cloud/renamedialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The extension from the last ".", dot included; empty without one.
QString extensionOf(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.mid(dot) : QString();
}

void showTip(QLineEdit *edit, const QString &text)
{
    // A visible tip stays, so of nested filterName calls the innermost wins: a lone ":" is removed
    // and the tip says the name is empty.
    if (QToolTip::isVisible())
        return;
    QToolTip::showText(edit->mapToGlobal(QPoint(-5, 20)), text, edit, QRect(), 3000);
}

} // namespace

RenameDialog::RenameDialog(QWidget *parent) : BaseModalDialog(parent)
{
    setTitle(tr("Rename"));
    auto *layout = new QVBoxLayout(contentWidget());
    layout->setSpacing(0);
    layout->setContentsMargins(24, 0, 24, 24);
    auto *label = new QLabel(tr("The file already exists, you need to rename it."), contentWidget());
    label->setFixedHeight(32);
    layout->addWidget(label);
    m_nameEdit = new QLineEdit(contentWidget());
    m_nameEdit->setFixedHeight(32);
    connect(m_nameEdit, &QLineEdit::textChanged, this, [this] { filterName(m_nameEdit); });
    layout->addWidget(m_nameEdit);
    auto *row = new QHBoxLayout;
    row->addStretch();
    m_confirmBtn = new QPushButton(tr("OK"), contentWidget());
    m_confirmBtn->setObjectName(QStringLiteral("fillBtn"));
    m_confirmBtn->setFixedSize(88, 32);
    connect(m_confirmBtn, &QPushButton::clicked, this, &RenameDialog::onConfirmClicked);
    row->addWidget(m_confirmBtn);
    layout->addLayout(row);
    setFixedSize(480 + 2 * m_shadowMargin, 204 + 2 * m_shadowMargin);
}

void RenameDialog::filterName(QLineEdit *edit)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*\"|?<>]"));
    const QString text = edit->text();
    if (text.isEmpty()) {
        showTip(edit, tr("Name can not be empty"));
        return;
    }
    const QRegularExpressionMatch match = forbidden.match(text);
    if (!match.hasMatch())
        return;
    const int at = int(match.capturedStart());
    QString cleaned = text;
    cleaned.remove(match.captured());
    // Setting the text runs the filter again for the next kind of character.
    edit->setText(cleaned);
    // The outermost call places the cursor last: for "a:b?c" the inner call for "?" sets 2, then
    // this one for ":" sets 1.
    edit->setCursorPosition(qMin(at, int(edit->text().size())));
    showTip(edit, tr("Filename can not contain characters:/ \\ : * ? \" < > |"));
}

void RenameDialog::setText(const QString &name)
{
    m_name = name;
    // Only the last dot counts: "archive.tar.gz" shows "archive.tar" and gets ".gz" back on OK.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    m_nameEdit->setText(dot >= 0 ? name.left(dot) : name);
}

void RenameDialog::onConfirmClicked()
{
    Q_EMIT getRename(m_nameEdit->text().trimmed() + extensionOf(m_name));
    Q_EMIT closeDialog(1);
}
