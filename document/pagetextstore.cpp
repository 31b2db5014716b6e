#include "document/pagetextstore.h"

#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>

#include <utility>

PageTextStore::~PageTextStore()
{
    clear();
}

IPageText *PageTextStore::make(IPage *page)
{
    if (!page || m_closed)
        return nullptr;
    IPageText *text = page->getPageText();
    if (!text)
        return nullptr;
    ++m_made;
    // A page that cannot be read keeps an empty text, so that it is not tried again on every pointer move.
    if (!text->isParsed())
        text->parse();
    return text;
}

void PageTextStore::release(IPageText *text)
{
    if (!text)
        return;
    text->release();
    ++m_released;
}

IPageText *PageTextStore::text(int index, IPage *page)
{
    if (!page || m_closed)
        return nullptr;
    const auto it = m_entries.constFind(index);
    // An entry of another page: the page list changed since it was made.
    if (it != m_entries.constEnd() && it->page == page)
        return it->text;
    return renew(index, page);
}

IPageText *PageTextStore::renew(int index, IPage *page)
{
    IPageText *text = make(page);
    if (!text)
        return nullptr;
    remove(index);
    m_entries.insert(index, Entry{page, text});
    return text;
}

IPageText *PageTextStore::find(int index) const
{
    return m_entries.value(index).text;
}

void PageTextStore::remove(int index)
{
    const auto it = m_entries.find(index);
    if (it == m_entries.end())
        return;
    IPageText *text = it->text;
    // Out of the map first: the text is gone for every later caller before it is released.
    m_entries.erase(it);
    release(text);
}

void PageTextStore::clear()
{
    const QMap<int, Entry> entries = std::exchange(m_entries, {});
    for (const Entry &entry : entries)
        release(entry.text);
}

void PageTextStore::close()
{
    m_closed = true;
    clear();
}

QMap<int, IPageText *> PageTextStore::map() const
{
    QMap<int, IPageText *> out;
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it)
        out.insert(it.key(), it->text);
    return out;
}
