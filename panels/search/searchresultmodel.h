#pragma once

#include "panels/search/pdfsearcher.h"

#include <QAbstractItemModel>
#include <QMap>

// One row of the result list: a hit's record (none for the root).
class SearchResultItem
{
public:
    explicit SearchResultItem(SearchResultItem *parent = nullptr);
    ~SearchResultItem();
    SearchResultItem(const SearchResultItem &) = delete;
    SearchResultItem &operator=(const SearchResultItem &) = delete;

    SearchResultItem *child(int row) const;
    int childCount() const { return int(m_children.size()); }
    int childNumber() const;
    void setData(QSharedPointer<SearchResultData> data)
    {
        m_data = std::move(data);
        m_heightWidth = -1;
    }
    QSharedPointer<SearchResultData> data() const { return m_data; }
    void setParent(SearchResultItem *parent) { m_parent = parent; }
    SearchResultItem *parent() const { return m_parent; }
    // Does not set the item's parent.
    bool insertChildren(int position, SearchResultItem *item);
    void removeChildren(SearchResultItem *item);
    // The row's height as its text was laid out at width, -1 when it was not laid out at that width.
    int height(int width) const { return width == m_heightWidth ? m_height : -1; }
    void setHeight(int width, int height)
    {
        m_heightWidth = width;
        m_height = height;
    }

private:
    QList<SearchResultItem *> m_children;
    QSharedPointer<SearchResultData> m_data;
    SearchResultItem *m_parent = nullptr;
    int m_height = -1;
    int m_heightWidth = -1;
};

// The find panel's hits, one top-level row each in the order they arrive. GUI thread only.
class SearchResultModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        PageRole = 257,
        KeywordRole = 258,
        DocNameRole = 259,
        ContextRole = 260,
        RectsRole = 261,
        FlagsRole = 262,
    };

    explicit SearchResultModel(QObject *parent = nullptr);
    ~SearchResultModel() override;

    // parentRow -1 appends at the top level; a row not below the top-level row count, or a null record, adds nothing.
    void appendSearchResultItem(int parentRow, QSharedPointer<SearchResultData> data);
    // Appends top-level rows in one insertion; null records are skipped.
    void appendSearchResultItems(const QList<QSharedPointer<SearchResultData>> &data);
    void clearSearchResult();
    SearchResultItem *getItem(const QModelIndex &index) const;
    QModelIndex getParentIndex(SearchResultItem *item) const;
    bool insertRows(int row, SearchResultItem *item, const QModelIndex &parent);
    int addTheSearchDocumentName(const QString &name);
    int GetDocumentNameIndex(const QString &name) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

private:
    QMap<int, QString> m_documentNames;
    SearchResultItem *m_root;
};
