#pragma once

#include <QMenu>
#include <QWidgetAction>

class QListWidget;
class QListWidgetItem;
class MoreTabMenu;

// The one action of a MoreTabMenu: a list of titles that sizes itself, and its menu, to the titles each time the
// menu opens, eliding those wider than the maximum text width in the middle. A row's tooltip keeps the full title.
class ListWidgetAction : public QWidgetAction
{
    Q_OBJECT
public:
    explicit ListWidgetAction(MoreTabMenu *menu);

    // Null, and a warning, for a negative index; an index past the end appends.
    QListWidgetItem *nInsertAction(int index, const QString &title);
    QListWidgetItem *nAddAction(const QString &title);
    // Deletes the row; the others keep their order.
    void nRemoveAction(void *row);
    void setMenuGeometry(int widthBase, int maxListHeight, int minTextWidth, int maxTextWidth);
    void UpdateList();
    QListWidget *listWidget() const { return m_list; }

public Q_SLOTS:
    void OnListClicked();

private:
    QListWidget *m_list = nullptr;
    MoreTabMenu *m_menu = nullptr;
    int m_widthBase = 298;
    int m_maxListHeight = 500;
    int m_minTextWidth = 92;
    int m_maxTextWidth = 264;
};

// A drop-down menu that shows one list of file titles instead of menu items: the tab strip's list of all tabs and
// the ribbon's recent files. ToTriggered carries the chosen row (a QListWidgetItem*), which callers keep as the
// row's identity.
class MoreTabMenu : public QMenu
{
    Q_OBJECT
public:
    explicit MoreTabMenu(QWidget *parent = nullptr);

    QListWidgetItem *nInsertAction(int index, const QString &title);
    QListWidgetItem *nAddAction(const QString &title);
    void nRemoveAction(void *row);
    void setMenuGeometry(int widthBase, int maxListHeight, int minTextWidth, int maxTextWidth);
    ListWidgetAction *listAction() const { return m_action; }

Q_SIGNALS:
    void ToTriggered(void *row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    ListWidgetAction *m_action = nullptr;
};
