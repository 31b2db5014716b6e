#pragma once

#include "annotation/annotbase.h"
#include "annotrecord/annotdata.h"

#include <QGraphicsObject>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSize>

class DocumentView;

// The frame over the characters of one text markup (highlight, underline, strikethrough, squiggly): a dashed
// rectangle around each character box. The markup itself is in the page image. The selected markup's item takes
// the focus so that Delete removes the annotation, and hides when the user clicks outside its characters; the read
// mode shows a hover item (hover true) over the markup under the pointer, which never deletes. GUI thread only.
class AnnotCharsItem : public QGraphicsObject, public AnnotBase
{
    Q_OBJECT

public:
    AnnotCharsItem(PageItem *page, bool hover);
    ~AnnotCharsItem() override;

    QSharedPointer<vyx::AnnotData> getAnnotData() override { return m_record; }
    // A record without an engine handle is created first; then the record's rectangle grows by 6 on each side and
    // the item stands over it.
    void setAnnotData(QSharedPointer<vyx::AnnotData> data) override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    bool isHover() const { return m_hover; }
    bool frameVisible() const { return m_frameVisible; }
    // The frame's pen width at a view scale: whole units, 0 (one pixel) from scale 1 up.
    static int framePenWidth(double viewScale);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_hover = false;
    QSharedPointer<vyx::AnnotChars> m_record;
    QList<QRectF> m_rects;
    QPointer<DocumentView> m_view;
    QSize m_size;
    bool m_frameVisible = true;
};
