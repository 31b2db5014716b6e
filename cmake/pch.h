// The Qt headers most of the program and its tests include, parsed once per library instead of once per file.
// Only Qt goes here: a file still includes what it uses, and a build without precompiled headers must compile.
#pragma once
#ifdef __cplusplus
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QImage>
#include <QPainter>
#include <QApplication>
#include <QWidget>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QMenu>
#include <QLineEdit>
#include <QFrame>
#include <QMouseEvent>
#endif
