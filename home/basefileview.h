#pragma once

#include "cloud/cloudfilepropinfo.h"

#include <QListView>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The frame around one file list: a header row with the column captions, then the list. It switches the list
// between list and icon mode, hides the time and size columns when narrow, and runs a row's item menu, whose
// choices leave as signals for the page that owns the list.
class BaseFileView : public QWidget
{
    Q_OBJECT
public:
    enum Kind { Recent = 0, Starred = 1, Cloud = 2 };

    explicit BaseFileView(int kind, QWidget *parent = nullptr);

    void setOpenTimeText(const QString &text);
    void setHeaderVisible(bool visible);
    // The list, appended after the header row; the frame does not make it.
    void addFileView(QListView *view);
    void setViewMode(QListView::ViewMode mode);

Q_SIGNALS:
    void openFile(const CloudFilePropInfo &record);
    void starFile(const CloudFilePropInfo &record);
    void inTopFile(const CloudFilePropInfo &record);
    void removeRecentRecord(const CloudFilePropInfo &record);
    void deleteFile(const CloudFilePropInfo &record);

public Q_SLOTS:
    // The item menu of a row at point (the list's viewport coordinates).
    void onOptionItem(const CloudFilePropInfo &record, const QPoint &point, const QModelIndex &index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initView();
    QWidget *createHeaderView();

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_header = nullptr;
    QListView *m_view = nullptr;
    QLabel *m_timeLabel = nullptr;
    QLabel *m_sizeLabel = nullptr;
    const int m_kind;
};
