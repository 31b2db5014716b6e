#pragma once

#include <QMap>
#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

class DocBusinessController;
class QStackedWidget;
class RightNavigationBar;

// The panels of the right-hand side of a document tab (1 names none).
class RightViewDefine
{
};
enum RightViewType { RightViewNone = -1, RightViewEditProp = 0, RightViewAi = 2, RightViewSearch = 3 };

// The right-hand panel stack of a document tab: one side panel at a time (edit properties, AI assistant, find),
// each made the first time it is asked for and kept until the stack goes. Hidden while no panel is shown.
class RightStackedView : public QWidget
{
    Q_OBJECT
public:
    RightStackedView(const QSharedPointer<DocBusinessController> &controller,
                     const QSharedPointer<RightNavigationBar> &bar, QWidget *parent = nullptr);
    ~RightStackedView() override;

    // The panel of a type; null when that panel does not exist.
    QWidget *getWidget(RightViewType type) const;
    int currentType() const { return m_currentType; }

    // Shows the panel of the current type again (the tab leaving full screen); hidden for -1.
    void forceShowView(RightViewType type);
    // For other components: checks the bar's matching button and switches to type through it.
    void showRightView(RightViewType type);

public Q_SLOTS:
    void onSwitchView(int type);

private:
    QWidget *lateCreateView(RightViewType type);
    // Every change of the current type goes through here. Leaving the find panel, by its close or any other way
    // (a mode that closes the stack, another panel), ends its search, so that no marks stay on the pages.
    void setCurrentType(int type);

    QWeakPointer<DocBusinessController> m_controller;
    // The tab owns the bar; the stack only reaches it.
    QPointer<RightNavigationBar> m_bar;
    QStackedWidget *m_stack = nullptr;
    int m_currentType = -2;
    QMap<int, int> m_indexes;
};
