#pragma once

#include <QDesktopServices>
#include <QDir>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Stands for the desktop's file manager while it lives: records the folders the program asks it to open.
class FolderOpens : public QObject
{
    Q_OBJECT
public:
    FolderOpens() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FolderOpens() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList folders;

public Q_SLOTS:
    void open(const QUrl &url) { folders.append(QDir::cleanPath(url.toLocalFile())); }
};
