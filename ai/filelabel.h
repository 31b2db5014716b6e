#pragma once

#include <QFileInfo>
#include <QFrame>

class QLabel;
class QPushButton;

// The card of the current document on the AI panel's start page: PDF icon, name elided in the middle, size and
// page count, and a close button the panel keeps hidden.
class FileLabel : public QFrame
{
    Q_OBJECT
public:
    explicit FileLabel(QWidget *parent = nullptr);

    void setFileName(const QString &path);
    // Call after setFileName: the size is that file's.
    void setPageNumber(int pages);
    void setFileCloseButtonHidden(bool hidden);

    QLabel *nameLabel() const { return m_name; }
    QLabel *sizePageLabel() const { return m_sizePage; }
    QPushButton *closeButton() const { return m_close; }

private:
    QLabel *m_icon = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_sizePage = nullptr;
    QPushButton *m_close = nullptr;
    QFileInfo m_info;
};
