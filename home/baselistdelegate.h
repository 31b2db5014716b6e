#pragma once

#include "cloud/cloudfilepropinfo.h"

#include <QPixmap>
#include <QStyledItemDelegate>

class QListView;

// Paints the rows of the Recent, Starred and cloud file lists (a 64-pixel row in list mode, a 196 x 220 tile in icon
// mode), turns clicks on a row's marks into signals, shows tooltips for texts that do not fit and runs the inline
// rename editor. It changes no data: the page that owns the list acts on its signals.
class BaseListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // cloud: the time shown is the created time (the cloud list), else the last-open time.
    explicit BaseListDelegate(bool cloud, QObject *parent = nullptr);

    // Before the first paint.
    void setView(QListView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    // A cancelled rename gives the view its mouse tracking back too (the marks follow the pointer again).
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;

    // The text shown in the location column.
    static QString locationText(const CloudFilePropInfo &record);
    // The name the rename editor starts with: the file name without its extension.
    static QString baseName(const QString &fileName);

Q_SIGNALS:
    void refreshItem(int row);
    void renameItem(const RenameCloudFileStruct &rename) const;
    void intoSubDir(const CloudFilePropInfo &record);
    void openFile(const CloudFilePropInfo &record);
    void topItem(const CloudFilePropInfo &record);
    void starItem(const CloudFilePropInfo &record);
    void optionItem(const CloudFilePropInfo &record, const QPoint &pos, const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    struct Marks
    {
        QPixmap normal, hover, pressed;
    };
    // The rectangles of one cell; hitTest gives the icon-mode texts' hit rectangles.
    struct Geometry
    {
        QRect icon, thumb, name, pin, star, locationMark, location, time, size, option, picture;
        int nameWidth = 0;
    };
    Geometry geometry(const QRect &cell, bool iconMode, bool hitTest) const;
    int hiddenColumns() const;
    bool iconMode() const;

    void paintList(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                   const CloudFilePropInfo &record) const;
    void paintIcon(QPainter *painter, const QStyleOptionViewItem &option, const CloudFilePropInfo &record) const;
    void paintBackground(QPainter *painter, const QStyleOptionViewItem &option, int radius, bool iconMode) const;
    void paintFileMarks(QPainter *painter, const QStyleOptionViewItem &option, const CloudFilePropInfo &record,
                        const Geometry &g) const;
    void paintPicture(QPainter *painter, const CloudFilePropInfo &record, const QRect &iconRect,
                      const QRect &thumbRect) const;
    // A folder's picture and option mark, or a file's marks and picture; true for a folder.
    bool paintEntry(QPainter *painter, const QStyleOptionViewItem &option, const CloudFilePropInfo &record,
                    const Geometry &g, const QRect &iconRect, const QRect &thumbRect) const;
    const QPixmap &markImage(const Marks &marks, bool hoverFlag, bool pressedFlag, bool cellHovered) const;
    QDateTime shownTime(const CloudFilePropInfo &record) const;
    void showTips(const QStyleOptionViewItem &option, const QPoint &pos, const CloudFilePropInfo &record,
                  const Geometry &g) const;
    void onEditorTextChanged(QWidget *editor, const QString &text) const;

    QListView *m_view = nullptr;
    Marks m_starTrue, m_starFalse, m_pin, m_option;
    bool m_starHover = false;
    bool m_starPressed = false;
    bool m_pinHover = false;
    bool m_pinPressed = false;
    bool m_optionHover = false;
    bool m_optionPressed = false;
    const bool m_cloud;
};
