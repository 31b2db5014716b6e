/*
 * Builds a dialog content of one label above one input line and hands the typed text back on
 * request. The constructor stacks both children without margins or gaps. They belong to the widget
 * as their Qt parent, so the destructor has nothing to delete and only logs.
 */
#include "widgets/lineeditdialogwidget.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

LineEditDialogWidget::LineEditDialogWidget(const QString &title, const QString &labelText, QWidget *parent)
    : AbsDialogWidget(parent)
{
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(labelText, this);
    m_label->setObjectName(QStringLiteral("DialogInputLabel"));
    m_label->setWordWrap(true);
    // Plain text shows angle brackets in a caller's label as they are, instead of reading them as
    // markup.
    m_label->setTextFormat(Qt::PlainText);
    m_lineEdit = new QLineEdit(this);
    // The frame hands its focus to the line: the user types at once.
    setFocusProxy(m_lineEdit);
    m_lineEdit->setObjectName(QStringLiteral("DialogInputLineEdit"));
    m_lineEdit->setClearButtonEnabled(true);
    layout->addWidget(m_label);
    layout->addWidget(m_lineEdit);
}

LineEditDialogWidget::~LineEditDialogWidget()
{
    qDebug() << "LineEditDialogWidget::~LineEditDialogWidget()";
}

QString LineEditDialogWidget::GetLineEditText() const
{
    // The text comes back untrimmed, and empty when nothing was entered.
    return m_lineEdit->text();
}
