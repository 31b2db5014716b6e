#pragma once

#include <QColor>
#include <QList>
#include <QRegularExpression>
#include <QSortFilterProxyModel>

// Between the comment model and its tree: hides rows by a text search or by the filter pop-up's authors, types
// and colours (the last one set applies), and orders groups by the grouping's key and comments by creation time.
// GUI thread only.
class CommentSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    enum FilterMode : int { FilterByChoice = 0, SearchByText = 1 };

    explicit CommentSortFilterProxyModel(QObject *parent);

    // Stored only: the rows are filtered again when the filter expression is set next.
    void setFilterMode(FilterMode mode) { m_mode = mode; }
    void setFilterColor(const QList<QColor> &colors) { m_colors = colors; }
    void setFilterAuthor(const QString &authors);
    void setFilterType(const QString &types);

    // The chosen names (as joinNames made them) matched against the whole text; empty for no choice, which
    // matches every text.
    QRegularExpression getFilterAuthorRegularExpression() const;
    QRegularExpression getFilterTypeRegularExpression() const;

    // Sets the filter expression and filters again, also when the expression did not change (the mode or the
    // choice did).
    void applyFilter(const QRegularExpression &expression);

    // The form setFilterAuthor and setFilterType take: each name escaped, so that it is matched literally (a
    // name with "|", "*" or "(" is never a pattern), then joined by "|".
    static QString joinNames(const QStringList &names);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    bool searchComment(int sourceRow, const QModelIndex &sourceParent) const;
    bool filterComment(int sourceRow, const QModelIndex &sourceParent) const;

    FilterMode m_mode = SearchByText;
    QList<QColor> m_colors;
    QString m_author;
    QString m_type;
    // Compiled once per choice, not per row.
    QRegularExpression m_authorExpression;
    QRegularExpression m_typeExpression;
};
