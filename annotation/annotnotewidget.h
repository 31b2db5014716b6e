#pragma once

#include "annotation/annotbase.h"
#include "widgets/windowwidthshadow.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class PageItem;
class PopupColorMenu;
class QLabel;
class QTextEdit;
class QToolButton;

// The round preset colour button of the note window.
class AnnotNoteBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit AnnotNoteBtn(QWidget *parent = nullptr);

    void setSecondColor(const QColor &color) { m_secondColor = color; }
    QColor getSecondColor() const { return m_secondColor; }
    void setIsCurrentBtn(bool current) { m_current = current; }
    bool isCurrentBtn() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_shadeColor = QColor(0, 0, 0, 25);
    QColor m_secondColor = QColor(QStringLiteral("#6F6F6F"));
    QPixmap m_mark;
    bool m_current = true;
};

// The window in which the user reads and writes an annotation's note: author, date, the text (saved as an undo
// step on every change), three preset colours and more, clear and close. It lives in a frameless host window that
// is a child of the document view; closing the host deletes both. While the pointer is over it, a line joins it to
// its annotation. GUI thread only.
class AnnotNoteWidget : public QWidget, public AnnotBase
{
    Q_OBJECT
public:
    AnnotNoteWidget(PageItem *page, QWidget *hostParent);
    ~AnnotNoteWidget() override;

    QSharedPointer<vyx::AnnotData> getAnnotData() override;
    void setAnnotData(QSharedPointer<vyx::AnnotData> data) override;

    void showNotaSubline(bool show);
    // Forgets the note's own place and puts it beside its page again.
    void reset();
    WindowWidthShadow *hostWindow() const { return m_host; }
    QTextEdit *textEdit() const { return m_text; }

public Q_SLOTS:
    void OnScrollBarValueChanged();
    void OnClose();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void init(QWidget *hostParent);
    void setControlsEnabled(bool enabled);
    // The author and date labels and the text from the record.
    void showRecord();
    // A change of the annotation made anywhere (an undo, the comment list, the properties): the window follows it.
    void onCommentChanged(QSharedPointer<vyx::AnnotData> annot);
    bool commentAllowed(bool prompt) const;
    void applyColor(const QColor &color);
    QPoint hostViewPos() const;

    QSharedPointer<vyx::AnnotData> m_record;
    QPointer<WindowWidthShadow> m_host;
    QPointer<PageItem> m_page;
    QLabel *m_name = nullptr;
    QLabel *m_date = nullptr;
    QTextEdit *m_text = nullptr;
    QToolButton *m_close = nullptr;
    QToolButton *m_clean = nullptr;
    AnnotNoteBtn *m_colors[3] = {nullptr, nullptr, nullptr};
    QPushButton *m_more = nullptr;
    PopupColorMenu *m_colorMenu = nullptr;
};
