#pragma once

#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QStyledItemDelegate>

#include <limits>
#include <memory>

class QListView;
class QPushButton;

// Draws the AI conversation's rows as chat bubbles (questions right on green, answers and status rows left on
// grey), sizes them from their wrapped text, and opens a read-only selection editor over a finished bubble under
// the mouse. The copy icon's press is reported through signalCopyClicked.
//
// Each row's wrapped text is kept laid out until its text, kind or the view's width changes, so a relayout of a
// long conversation measures only the row that changed; a row whose text only grew at its end (a streamed answer)
// lays out just the new end.
class AiDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    AiDelegate(QListView *view, QObject *parent = nullptr);
    ~AiDelegate() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    virtual void drawTextBackground(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const;
    virtual void drawText(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    virtual void drawDate(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    virtual void drawCopy(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    virtual void drawTip(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    virtual void drawRetry(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    virtual QRect doTextBackgroundRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    virtual QRect doTextRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    virtual QRect doDateRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    virtual QRect doCopyRect(const QRect &itemRect, const QModelIndex &index) const;
    virtual QRect doTipRect(const QStyleOptionViewItem &option) const;
    virtual QRect doRetryRect(const QRect &itemRect) const;

    // The bubble text's font (the application font at 13 px, kerning off) and the date's (12 px).
    static QFont textFont();
    // The width of text on one line in font, rounded up to whole pixels; a text whose advance reaches enough is
    // measured by its advance alone.
    static int lineWidth(const QString &text, const QFont &font, int enough = std::numeric_limits<int>::max());
    static QFont dateFont();
    int mouseState() const { return m_mouseState; }
    static int spinAngle() { return s_spinAngle; }

Q_SIGNALS:
    void signalCopyClicked(const QModelIndex &index);
    void signalRetryClicked(const QModelIndex &index);

private:
    struct RowLayout;
    // The row's text laid out for its bubble, made or brought up to date now. Valid until the next call.
    RowLayout &rowLayout(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // Keeps the kept layouts in step with the rows of model.
    void watchModel(const QAbstractItemModel *model) const;

    void paintTip(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintQuestions(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintAnswer(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    int dateWidth() const;

    QPoint m_mousePos;
    QListView *m_view = nullptr;
    int m_mouseState = 0; // 0 idle, 1 moving, 2 pressed
    QPushButton *m_copyButton = nullptr;
    QPushButton *m_retryButton = nullptr;
    QString m_selectedText;
    QPersistentModelIndex m_editIndex;
    mutable QList<std::shared_ptr<RowLayout>> m_layouts; // by row; null where none is kept
    mutable QPointer<const QAbstractItemModel> m_layoutModel;
    static int s_spinAngle;
};
