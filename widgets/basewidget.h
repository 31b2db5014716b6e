#pragma once

#include <QObject>
#include <QWidget>

// Empty bases with a type of their own.
class BaseWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BaseWidget(QWidget *parent = nullptr);
};

class BaseModelDelegate : public QObject
{
    Q_OBJECT
public:
    explicit BaseModelDelegate(QObject *parent = nullptr);
};
