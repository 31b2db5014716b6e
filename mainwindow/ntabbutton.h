#pragma once

#include <QPushButton>
#include <QString>

class nTabBar;

namespace NTAB {
// State bits of a document tab. 0x10 is unused.
enum EN_TabTag {
    EN_TAG_NONE = 0x00,
    EN_TAG_MODIFIED = 0x01,         // changes on the undo stack
    EN_TAG_OCR = 0x02,              // unsaved OCR result
    EN_TAG_EXTRACTED = 0x04,        // unsaved extracted pages
    EN_TAG_AUTOSAVE = 0x08,         // auto-saved copy reopened at start
    EN_TAG_CLOUD = 0x20,            // file of the cloud store
    EN_TAG_NOUNDO_MODIFIED = 0x40,  // changes outside the undo stack
};
// Any unsaved change: the tab shows " *".
constexpr int TagUnsavedMask = 0x47;
} // namespace NTAB

// One tab of the document strip. It paints nothing itself (the style sheet does, by object name and checked
// state); it turns mouse input into three requests that its bar carries out: select, close and drag out.
// Press, move and release events travel on to the bar unhandled so that the bar can move the tab.
class nTabButton : public QPushButton
{
    Q_OBJECT
public:
    nTabButton(QWidget *parent, nTabBar *bar);

    void SetPageIndex(int pageIndex) { m_pageIndex = pageIndex; }
    int GetPageIndex() const { return m_pageIndex; }
    void SetContents(const QString &title, const QString &tip);
    // Shows the title elided to the room left by the close button, with the tag's mark appended.
    void SetText(const QString &title);
    void SetClosable(bool closable);
    void SetChecked(bool checked);
    void SetTabTag(NTAB::EN_TabTag tag);
    NTAB::EN_TabTag GetTabTag() const { return NTAB::EN_TabTag(m_tag); }
    QString GetTitleStr() const { return m_title; }
    // The title with the tag's mark, not elided: the tab's name where it is shown elsewhere.
    QString markedTitle() const { return m_title + mark(); }
    QString GetTipStr() const { return m_tip; }
    QPushButton *closeButton() const { return m_closeBtn; }

Q_SIGNALS:
    void ToClicked(int pageIndex);
    void ToCloseMe(nTabButton *item);
    void ToDragOut();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onContextMenu(const QPoint &pos);
    QString mark() const;
    void placeCloseButton();

    nTabBar *m_bar = nullptr;
    int m_pressY = 0;
    int m_pageIndex = -1;
    int m_tag = 0;
    QPushButton *m_closeBtn = nullptr;
    QString m_title;
    QString m_tip;
};

Q_DECLARE_METATYPE(nTabButton *)
