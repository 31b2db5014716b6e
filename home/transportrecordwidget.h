#pragma once

#include "cloud/clouddialogs.h"
#include "cloud/osstransferparam.h"
#include "home/listmodeldata.h"
#include "home/listviewt.h"
#include "widgets/basemodaldialog.h"

#include <QPixmap>
#include <QStyledItemDelegate>

class QPushButton;
class QStackedWidget;

class TransportShowModel : public ListModelData<CloudFilePropInfo>
{
public:
    using ListModelData::ListModelData;
};

// Paints a transfer row (progress bar while it runs, the status mark, the option button) and turns presses on the
// option button, or a right press, into optionItem.
class TransportShowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TransportShowDelegate(QObject *parent = nullptr);
    void setView(QListView *view) { m_view = view; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void refreshItem(int row);
    void optionItem(const CloudFilePropInfo &record, const QPoint &pos, const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QListView *m_view = nullptr;
    QPixmap m_fileIcon;
    QPixmap m_doneMark;
    QPixmap m_failedMark;
    QPixmap m_option;
    QPixmap m_optionHover;
    QPixmap m_optionPressed;
    bool m_hover = false;
    bool m_pressed = false;
};

class TransportShowView : public ListViewT<CloudFilePropInfo, TransportShowModel, TransportShowDelegate>
{
    Q_OBJECT
public:
    explicit TransportShowView(QWidget *parent = nullptr);

Q_SIGNALS:
    void optionItem(const CloudFilePropInfo &record, const QPoint &pos, const QModelIndex &index);
};

// The "Transfer Records" dialog: the waiting uploads and the recorded ones (running, paused or failed) with their
// progress. Remove drops a record (stopping or unqueueing its upload), Retry checks a failed upload anew, Clear
// removes them all. Made once by the cloud manager; it follows the uploads while hidden. GUI thread only.
class TransportRecordWidget : public BaseModalDialog, public CloudRecordsDialog
{
    Q_OBJECT
public:
    enum TransportViewType { EmptyView = 0, ListView = 1 };

    explicit TransportRecordWidget(QWidget *parent = nullptr);

    void loadTranslateRecord() override;
    int exec() override { return BaseModalDialog::exec(); }
    // The row of record's local path; a record not listed is added at the top.
    int getItemIndex(const CloudFilePropInfo &record);
    void removeTask(const CloudFilePropInfo &record);
    void retryTask(const CloudFilePropInfo &record);
    bool viewEmpty();
    void showStackWidget(TransportViewType type);

    TransportShowView *listView() const { return m_listView; }
    QPushButton *clearButton() const { return m_clearBtn; }
    int currentView() const;

public Q_SLOTS:
    void onClearClick();
    void onOptionItem(const CloudFilePropInfo &record, const QPoint &pos, const QModelIndex &index);
    void onUploadProgress(const OssUploadParam &param);
    void onDownloadProgress(const OssDownloadParam &param);
    void onUpdateFileShowName(const CloudFilePropInfo &record);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void followRows();

    QStackedWidget *m_stackedWidget = nullptr;
    QPushButton *m_clearBtn = nullptr;
    TransportShowView *m_listView = nullptr;
    QString m_removing; // the local path of an upload being removed
};
