/*
 * Decides which rows the tree shows and how siblings are ordered. Both filter modes test a group
 * through its comments first, so a group stays visible as long as one of them passes, while each
 * comment is tested on its own. Mode, colours, authors and types are only stored when set;
 * applyFilter then makes the rows be tested again. Sorting reads the source model's grouping to
 * choose the key for groups.
 */
#include "panels/comments/commentsortfilterproxymodel.h"

#include "panels/comments/commentmodel.h"

#include "app/pdfcommon.h"

#include <QDebug>

namespace {

// Anchored so that a choice has to equal the whole text: "Ann|Bob" accepts "Ann" but not
// "Annabel".
QRegularExpression wholeTextOf(const QString &alternatives)
{
    if (alternatives.isEmpty())
        return QRegularExpression();
    return QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("(?:%1)").arg(alternatives)));
}

// The form in which a comment's date is searched, so typed text finds a date only when written
// this way.
const QString kDateFormat = QStringLiteral("yyyy/MM/dd HH:mm");

} // namespace

CommentSortFilterProxyModel::CommentSortFilterProxyModel(QObject *parent) : QSortFilterProxyModel(parent) {}

// The names "a|b" and "c" become "a\|b|c": the first bar is literal, the second separates the
// alternatives.
QString CommentSortFilterProxyModel::joinNames(const QStringList &names)
{
    QStringList escaped;
    escaped.reserve(names.size());
    for (const QString &name : names)
        escaped.append(QRegularExpression::escape(name));
    return escaped.join(QLatin1Char('|'));
}

// When filtering by choice the expression itself is not consulted; applying it only serves to have
// the rows tested again.
void CommentSortFilterProxyModel::applyFilter(const QRegularExpression &expression)
{
    if (filterRegularExpression() == expression)
        invalidateFilter();
    else
        setFilterRegularExpression(expression);
}

void CommentSortFilterProxyModel::setFilterAuthor(const QString &authors)
{
    m_author = authors;
    m_authorExpression = wholeTextOf(authors);
}

void CommentSortFilterProxyModel::setFilterType(const QString &types)
{
    m_type = types;
    m_typeExpression = wholeTextOf(types);
}

QRegularExpression CommentSortFilterProxyModel::getFilterAuthorRegularExpression() const
{
    return m_authorExpression;
}

QRegularExpression CommentSortFilterProxyModel::getFilterTypeRegularExpression() const
{
    return m_typeExpression;
}

bool CommentSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    switch (m_mode) {
    case FilterByChoice:
        return filterComment(sourceRow, sourceParent);
    case SearchByText:
        return searchComment(sourceRow, sourceParent);
    }
    return false;
}

bool CommentSortFilterProxyModel::searchComment(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    if (!index.isValid())
        return false;
    // Ends at comments, whose child count is zero. A group that matches only by its own title is
    // shown, but that does not bring in its comments.
    for (int i = 0; i < index.data(CommentModel::ChildCountRole).toInt(); ++i) {
        if (searchComment(i, index))
            return true;
    }
    const QRegularExpression expression = filterRegularExpression();
    // An incomplete pattern such as "(" matches nothing, so every row is hidden until it is valid.
    if (!expression.isValid())
        return false;
    return index.data(Qt::DisplayRole).toString().contains(expression) ||
           index.data(CommentModel::AuthorRole).toString().contains(expression) ||
           index.data(CommentModel::ModifyDateRole).toDateTime().toString(kDateFormat).contains(expression);
}

bool CommentSortFilterProxyModel::filterComment(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    if (!index.isValid())
        return false;
    // One passing comment is enough to keep the group, whatever the group's own record holds.
    for (int i = 0; i < sourceModel()->rowCount(index); ++i) {
        if (filterComment(i, index))
            return true;
    }
    const QString typeName = index.data(CommentModel::TypeStringRole).toString();
    const QColor color = index.data(CommentModel::ColorRole).value<QColor>();
    if (typeName != QLatin1String("Sticker") && !color.isValid())
        return false;
    if (!index.data(CommentModel::AuthorRole).toString().contains(m_authorExpression) ||
        !typeName.contains(m_typeExpression))
        return false;
    // No chosen colour means no restriction by colour; otherwise one similar colour is enough.
    if (m_colors.isEmpty())
        return true;
    for (const QColor &chosen : m_colors) {
        if (PdfCommon::areColorsSimilar(color, chosen, 3))
            return true;
    }
    return false;
}

// Siblings are compared by larger key first, so the sort direction reads reversed: page index 5
// counts as less than 2, and Qt::DescendingOrder is what puts 2 before 5. Equal keys fall back to
// the source row in the same sense, which keeps the model's order under that direction.
bool CommentSortFilterProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const int leftLevel = left.data(CommentModel::ItemIndexRole).toInt();
    const int rightLevel = right.data(CommentModel::ItemIndexRole).toInt();
    if (leftLevel == 0 && rightLevel == 0) {
        auto *model = qobject_cast<const CommentModel *>(sourceModel());
        switch (model ? model->getDisplayFlag() : -1) {
        case CommentModel::ByPage:
            return left.data(CommentModel::PageNumberRole).toInt() > right.data(CommentModel::PageNumberRole).toInt();
        case CommentModel::ByDate:
            return left.data(CommentModel::ModifyDateRole).toDateTime() >
                   right.data(CommentModel::ModifyDateRole).toDateTime();
        case CommentModel::ByAuthor: {
            // Compared without regard to case, but group keys do distinguish it: "Ann" and "ann"
            // are two groups with equal names here, and the row decides between them.
            const QString leftAuthor = left.data(CommentModel::AuthorRole).toString().toUpper();
            const QString rightAuthor = right.data(CommentModel::AuthorRole).toString().toUpper();
            return leftAuthor != rightAuthor ? leftAuthor > rightAuthor : left.row() > right.row();
        }
        case CommentModel::ByType: {
            // Counted in the source, so filtering does not reorder the groups: one with 7 comments
            // and 1 visible still ranks as 7.
            const int leftCount = sourceModel()->rowCount(left);
            const int rightCount = sourceModel()->rowCount(right);
            return leftCount != rightCount ? leftCount > rightCount : left.row() > right.row();
        }
        default:
            return false;
        }
    }
    if (leftLevel == 1 && rightLevel == 1) {
        // Ordered by creation, not modification, so a new modification time alone does not move a
        // comment.
        const QDateTime leftDate = left.data(CommentModel::CreateDateRole).toDateTime();
        const QDateTime rightDate = right.data(CommentModel::CreateDateRole).toDateTime();
        // Comments made in the same second keep the file's order: rows a filter lets back in are placed by this
        // comparison alone, and without the tie broken they would land wherever the search put them.
        if (leftDate != rightDate)
            return leftDate > rightDate;
        return left.row() > right.row();
    }
    return false;
}
