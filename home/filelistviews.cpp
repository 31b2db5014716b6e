/*
 * Both list views first settle which shared model they show, then point their search filter at it
 * and forward the delegate's signals.
 */
#include "home/filelistviews.h"

RecentListView::RecentListView(QWidget *parent) : ListViewT(parent)
{
    m_model = filelistviews::shareModel<RecentListModel>(this, m_model);
    m_filter.setModel(m_model);
    filelistviews::wireDelegate(this);
}

StarredListView::StarredListView(QWidget *parent) : ListViewT(parent)
{
    m_model = filelistviews::shareModel<StarredListModel>(this, m_model);
    m_filter.setModel(m_model);
    filelistviews::wireDelegate(this);
}
