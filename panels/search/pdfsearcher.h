#pragma once

#include "document/docsearchtask.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QSharedPointer>
#include <QString>

#include <atomic>

class DocBusinessController;
class IPageText;

// Bit 0 of the search flags: match case; bit 1: whole words.
enum SearchFlag { SearchMatchCase = 1, SearchWholeWord = 2 };

// One search hit; shared, and never changed once reported.
struct SearchResultData
{
    int pageIndex = 0;
    QString keyword;
    QString docName;
    QString context;     // the text around the hit, line breaks removed
    QList<QRectF> rects; // in the page item's coordinates
    int flags = 0;
    quint64 generation = 0; // the search that found it
};

Q_DECLARE_METATYPE(QSharedPointer<SearchResultData>)

// Finds a keyword in the document's page texts, a slice of pages per search task, and reports each hit, each
// searched page and the end of a search, each tagged with the search's generation. Made with deleteLater as its
// deleter (the last reference may go on the task thread); searches run on the task thread under the engine lock,
// reports come from the task thread and reach GUI-thread receivers queued.
class PdfSearcher : public QObject, public IDocSearcher
{
    Q_OBJECT
public:
    PdfSearcher(QSharedPointer<DocBusinessController> controller, QObject *parent);
    ~PdfSearcher() override;

    static QSharedPointer<PdfSearcher> create(QSharedPointer<DocBusinessController> controller);

    void setDocBC(QSharedPointer<DocBusinessController> controller);
    // Starts a new search generation: whatever runs for an older one stops at its next page or hit.
    quint64 beginSearch();
    quint64 generation() const { return m_generation.load(); }
    // Stops the running search at its next page or hit.
    void cancel();

    bool searchPages(const DocSearchReqParam &req, DocSearchRspParam &rsp) override;
    void reportPages(const DocSearchReqParam &req, const DocSearchRspParam &rsp) override;

    // How long one slice keeps the engine lock at most, beyond its last page.
    static constexpr int kSliceMs = 40;
    // Pages one slice asks the engine for at most.
    static constexpr int kPagesPerRun = 256;

Q_SIGNALS:
    void searchResult(QSharedPointer<SearchResultData> data);
    void docSearchFinish(quint64 generation, QString docName);
    void pageSearchFinish(quint64 generation, int pageIndex, QList<QRectF> rects);

private:
    struct PageFound;
    // One page's text (parsed); false when the page could not be searched.
    bool searchPage(const DocSearchReqParam &req, int pageIndex, IPageText *text, PageFound &found);
    bool stale(const DocSearchReqParam &req) const;

    QWeakPointer<DocBusinessController> m_controller;
    std::atomic<quint64> m_generation{0};
    // The search whose slices last read page texts, until it ends (task thread only).
    quint64 m_reading = 0;
};
