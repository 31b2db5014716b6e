/*
 * Constructors that only hand the parent on to the Qt base.
 */
#include "widgets/basewidget.h"

BaseWidget::BaseWidget(QWidget *parent) : QWidget(parent) {}

BaseModelDelegate::BaseModelDelegate(QObject *parent) : QObject(parent) {}
