#pragma once

#include <QMap>
#include <QtGlobal>

#include <atomic>

class IPage;
class IPageText;

// The engine page texts of one document by page index, shared by its controller and its selection tasks. A page's
// text is made once and kept until its page changes, it is renewed, or the store is cleared or closed; each text is
// released exactly once, by the store. Every call except the counters runs under the global engine lock, which the
// store never takes itself; a text it hands out is valid only while that lock is held.
class PageTextStore
{
public:
    PageTextStore() = default;
    // Releases what is still kept (a store its owner never closed), so that nothing leaks.
    ~PageTextStore();
    Q_DISABLE_COPY(PageTextStore)

    // The parsed text of page `index`, made from `page`: the kept one when it was made from that page, otherwise a
    // new one, which replaces (and releases) a kept text of another page that stood at that index. Null for a null
    // page and once the store is closed.
    IPageText *text(int index, IPage *page);
    // A new parsed text of the page, replacing (and releasing) any kept one. Null as text().
    IPageText *renew(int index, IPage *page);
    // The kept text, or null; never makes one.
    IPageText *find(int index) const;
    bool contains(int index) const { return m_entries.contains(index); }
    // Releases the kept text of the page, if any.
    void remove(int index);
    void clear();
    // Clears and makes no more texts: the document is going. Before the document is released.
    void close();
    bool isClosed() const { return m_closed; }
    // Page index to kept text.
    QMap<int, IPageText *> map() const;
    int size() const { return int(m_entries.size()); }

    // Texts made and released over the store's life. Any thread.
    int textsMade() const { return m_made.load(); }
    int textsReleased() const { return m_released.load(); }

private:
    struct Entry
    {
        IPage *page = nullptr;
        IPageText *text = nullptr;
    };

    IPageText *make(IPage *page);
    void release(IPageText *text);

    QMap<int, Entry> m_entries;
    bool m_closed = false;
    std::atomic_int m_made{0};
    std::atomic_int m_released{0};
};
