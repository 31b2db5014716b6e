/*
 * Joins the shared cloud model to this list's own search filter, to which every change of the
 * whole folder is passed on.
 */
#include "home/cloudlistview.h"

#include "home/filelistviews.h"

CloudListView::CloudListView(QWidget *parent) : ListViewT(parent)
{
    m_model = filelistviews::shareModel<CloudListModel>(this, m_model);
    // After the model swap, so that the filter works on the shared model.
    m_filter.setModel(m_model);
    filelistviews::wireDelegate(this);
}

void CloudListView::setSearchContent(const QString &text)
{
    m_filter.setSearchContent(text);
}

void CloudListView::addToOriginList(const CloudFilePropInfo &record)
{
    m_filter.addToOriginList(record);
}

void CloudListView::resetOriginList()
{
    m_filter.resetOriginList();
}

void CloudListView::removeFromOriginList(const CloudFilePropInfo &record)
{
    m_filter.removeFromOriginList(record);
}
