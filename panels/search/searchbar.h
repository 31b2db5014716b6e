#pragma once

#include "panels/search/pdfsearcher.h"
#include "widgets/absdialogwidget.h"

#include <QElapsedTimer>
#include <QModelIndex>
#include <QSharedPointer>
#include <QWidget>

class DocBusinessController;
class QCheckBox;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class SearchModeManager;
class SearchResultModel;
class SearchTreeDelegate;
class SearchTreeView;

// Asks whether to search again after the document changed; "Hide this message" sits in the frame's bottom row.
class ReSearchRemind : public AbsDialogWidget
{
    Q_OBJECT
public:
    explicit ReSearchRemind(QWidget *parent = nullptr);
    ~ReSearchRemind() override;

    QWidget *DefBottomWidget() override;
    bool isShowAgain() const;
    QCheckBox *hideCheck() const { return m_hide; }

private:
    QCheckBox *m_hide = nullptr;
};

// The find panel of one document tab: searches the whole document as the user types, lists the hits as they
// come, marks them on the pages through the search mode and steps through them. Each search has a generation:
// a new one stops the old one, whose late reports are dropped. GUI thread only.
class SearchBar : public QWidget
{
    Q_OBJECT
public:
    SearchBar(QSharedPointer<DocBusinessController> controller, QWidget *parent);
    ~SearchBar() override;

    QLineEdit *lineEdit() const { return m_lineEdit; }
    QCheckBox *matchWordBox() const { return m_matchWord; }
    QCheckBox *caseSensitiveBox() const { return m_caseSensitive; }
    QLabel *resultLabel() const { return m_resultLabel; }
    QStackedWidget *resultPages() const { return m_resultPages; }
    QWidget *stepRow() const { return m_btnWidget; }
    SearchResultModel *resultModel() const { return m_model; }
    QItemSelectionModel *selectionModel() const { return m_selection; }
    SearchTreeView *treeView() const { return m_tree; }
    QSharedPointer<PdfSearcher> searcher() const { return m_searcher; }
    QSharedPointer<ReSearchRemind> reminder() const { return m_reminder; }
    // The search whose reports the panel takes; 0 before the first.
    quint64 currentGeneration() const { return m_generation; }
    // A slice is queued or running; a controller that released its tasks (the tab closing) ends the search even
    // when the cancelled slice never reports.
    bool searching() const;
    qint64 hitCount() const { return m_hitCount; }

    // Stops the search, takes its marks off the pages and empties the list; the keyword stays.
    void endSearch();

public Q_SLOTS:
    // Ends the search and asks the tab to hide the panel.
    void onClose();
    // Puts the cursor in the keyword box with its text selected, so that what the user types next replaces it.
    void focusKeyword();
    void ontextChanged(const QString &text);
    void onSearchResult(QSharedPointer<SearchResultData> data);
    void onSearchResultItemClicked(const QModelIndex &index);
    void onDocSearchFinish(quint64 generation, QString docName);
    void onPageSearchFinis(quint64 generation, int pageIndex, QList<QRectF> rects);
    void onSearchNext();
    void onSearchPrev();

Q_SIGNALS:
    // A search has ended with its hits listed (tests and benchmarks watch it).
    void searchFinished(quint64 generation);

private:
    void setupUi();
    void init();
    // Empties the hit list and its count, and shows resultPage of the result pages.
    void clearResults(int resultPage);
    void upDatePageView();
    void startSearch(const QString &keyword, int flags);
    void queueSlice(int firstPage);
    void onSliceFinished(const DocSearchRspParam &rsp);
    // A search running while the pages change starts again on the changed pages.
    void onPagesChanged();
    // Selects and opens the hit step rows away from the current one.
    void stepResult(int step);
    // Stops the search running or queued now.
    void stopSearch();
    void jumpSearchResultPage(const QModelIndex &index);
    void onTextEdited(const QString &text);
    void onShow();
    // Lists the hits received so far when the list is due to take them.
    void scheduleFlush();
    void flushHits();
    int flags() const;
    bool changedSinceSearch() const { return m_changes != m_changesAtSearch; }
    QSharedPointer<SearchModeManager> searchMode() const;

    QWeakPointer<DocBusinessController> m_controller;
    SearchResultModel *m_model = nullptr;
    QItemSelectionModel *m_selection = nullptr;
    QSharedPointer<PdfSearcher> m_searcher;
    QSharedPointer<ReSearchRemind> m_reminder;
    qint64 m_hitCount = 0;
    int m_returnPage = 0;
    bool m_jumped = false;
    // Counts the document's changes: each move of its history (a change, undo, redo, or the clearing a save does)
    // and each change made outside it. Whether undo is possible says nothing: a save or undoing to the start ends
    // it while the pages differ from those searched.
    quint64 m_changes = 0;
    quint64 m_changesAtSearch = 0;
    bool m_remind = true;
    bool m_searchAgain = false;
    // A search stopped by a page change waits to start again.
    bool m_restartQueued = false;

    // The running search: its generation, the slice task queued now (-1 for none) and what every slice repeats.
    quint64 m_generation = 0;
    int m_taskId = -1;
    QString m_keyword;
    int m_flags = 0;
    QString m_docName;
    QList<QRectF> m_itemRects;
    // Hits received and not listed yet. The list asks every row's height again after each insertion, so a search's
    // first hits are listed at once and the rest in one insertion each time they add a kFlushGrowth-th to the rows
    // listed, at most every kFlushGapMs: a long list is laid out a few dozen times, not once per batch. Hits that
    // come slowly wait kFlushMaxGapMs at most.
    QList<QSharedPointer<SearchResultData>> m_pendingHits;
    QTimer *m_flushTimer = nullptr;
    QElapsedTimer m_lastFlush;
    static constexpr int kFlushGapMs = 100;
    static constexpr int kFlushMaxGapMs = 1000;
    static constexpr int kFlushGrowth = 4;

    QLineEdit *m_lineEdit = nullptr;
    QCheckBox *m_matchWord = nullptr;
    QCheckBox *m_caseSensitive = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QWidget *m_btnWidget = nullptr;
    QLabel *m_resultLabel = nullptr;
    QStackedWidget *m_resultPages = nullptr;
    SearchTreeView *m_tree = nullptr;
    SearchTreeDelegate *m_delegate = nullptr;
};
