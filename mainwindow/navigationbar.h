#pragma once

#include <QFrame>
#include <QMap>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// The column of navigation buttons at the left edge of a document tab. A press on a button opens its page of the
// navigation pane, a press on the checked button closes the pane. Pages are PdfCommon::NaviPage values:
// 0 none, 1 bookmarks, 2 thumbnails, 3 and 5 empty placeholders, 4 comments.
class NavigationBar : public QFrame
{
    Q_OBJECT
public:
    explicit NavigationBar(QWidget *parent = nullptr);

    // Runs the press handling for the page's button (null for 0), then checks that button.
    void switchButton(int page);
    QAbstractButton *button(int page) const { return m_buttons.value(page); }
    QButtonGroup *buttonGroup() const { return m_group; }

Q_SIGNALS:
    void toSwitchNaviView(int eNaviView);

public Q_SLOTS:
    // Runs before the pressed button toggles its own check state.
    void slotButtonGroupClicked(QAbstractButton *btn);
    void slotHideNavi();

private:
    void setupUi();

    QHBoxLayout *m_horizontalLayout = nullptr;
    QWidget *m_widget = nullptr;
    QVBoxLayout *m_verticalLayout = nullptr;
    QButtonGroup *m_group = nullptr;
    QPushButton *m_thumbnailBtn = nullptr;
    QPushButton *m_bookmarkBtn = nullptr;
    QPushButton *m_annexBtn = nullptr;
    QPushButton *m_annotBtn = nullptr;
    QPushButton *m_layoutBtn = nullptr;
    QMap<int, QAbstractButton *> m_buttons;
};
