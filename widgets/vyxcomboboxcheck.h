#pragma once

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QStringList>

class QCheckBox;
class QListView;
class QStandardItem;
class QStandardItemModel;

// Paints the items of VyxComboBoxCheck: a check mark beside the checked item (exclusive mode) or a check box per
// item (multiple choice).
class VyxComboBoxCheckDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    explicit VyxComboBoxCheckDelegate(QObject *parent = nullptr);
    ~VyxComboBoxCheckDelegate() override;

    bool getExclusive() const { return m_exclusive; }
    void setExclusive(bool exclusive) { m_exclusive = exclusive; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool m_exclusive = false;
    QCheckBox *m_checkBox = nullptr; // style source only, never shown
};

// A combo box whose items carry a check state (a bool under Qt::UserRole). Multiple choice (the default) shows the
// checked texts joined by "," in the order they were checked and refuses to uncheck the last one; exclusive mode
// keeps exactly one item checked and current.
class VyxComboBoxCheck : public QComboBox
{
    Q_OBJECT
public:
    explicit VyxComboBoxCheck(QWidget *parent = nullptr);

    void addItems(const QStringList &texts);
    void setExclusive(bool exclusive);
    void setCheckedItem(int row);
    void clearState();
    // Rows of the checked items, in row order, as decimal texts.
    QStringList getCheckedItem() const;
    // The checked texts in the order shown.
    QStringList getCheckedStringList() const;

    // The drop-down list. It is made at the first popup (or here): building it with the box costs a start-up
    // that shows the box but not its list.
    QListView *listView();
    // A fixed width for the list, kept for when it is made.
    void setListWidth(int width);
    void showPopup() override;
    QStandardItemModel *itemModel() const { return m_model; }
    bool isItemChecked(int row) const;

Q_SIGNALS:
    void checkOneLanguages();

public Q_SLOTS:
    void slotCurrentIndexPressed(const QModelIndex &index);
    void slotCurrentTextChanged(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setLineText(QStandardItem *item, bool checked);

    QListView *m_view = nullptr;
    // A font change that came before any list or size hint existed: QComboBox would make its own list only to give
    // it the font, so the list made later is given it instead.
    bool m_listFontPending = false;
    mutable bool m_hintAsked = false;
    QStandardItemModel *m_model = nullptr;
    VyxComboBoxCheckDelegate *m_delegate = nullptr;
    QString m_shownText;
    int m_listWidth = 0;
};

// A plain combo box with the same operations doing nothing.
class OcrConvertComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit OcrConvertComboBox(QWidget *parent = nullptr);

    void clearState() {}
    void setCheckedItem(int) {}
    QStringList getCheckedItem() const { return {}; }

Q_SIGNALS:
    void checkOneLanguages();
};
