#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

class QListWidget;
class QStandardItemModel;
class QTableView;

// The sticker picker's content: the sticker groups on the left, a grid of the groups' images on the right, read
// from the unpacked sticker folder's "stickers.json". A click on an image reports its file path. GUI thread only.
class StickerMenuWidget : public QWidget
{
    Q_OBJECT
public:
    // stickerDir is the unpacked folder holding "stickers.json" and one folder per group.
    explicit StickerMenuWidget(const QString &stickerDir, QWidget *parent = nullptr);
    ~StickerMenuWidget() override;

    QListWidget *groupList() const { return m_groupList; }
    QTableView *stickerView() const { return m_view; }
    QStandardItemModel *model() const { return m_model; }

    // A name from "stickers.json" that could leave the sticker folder (a separator, "." or "..", an absolute
    // form) or names nothing; such groups and files are skipped.
    static bool isSafeName(const QString &name);

Q_SIGNALS:
    // The clicked cell's file path; empty for a group's header cell.
    void ToStickerSelected(const QString &path);

private:
    void loadConfig();
    void loadStickers(const QList<QVariant> &groups);
    void loadGroup(const QList<QString> &files, const QString &group, int firstRow);

    QString m_stickerDir;
    QListWidget *m_groupList = nullptr;
    QTableView *m_view = nullptr;
    QStandardItemModel *m_model = nullptr;
};
