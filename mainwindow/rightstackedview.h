#pragma once

#include <QMap>
#include <QSharedPointer>
#include <QWidget>

class DocBusinessController;
class QStackedWidget;

// The panels of the right-hand side of a document tab.
enum RightViewType { RightViewNone = -1, RightViewSearch = 3 };

// The right-hand panel stack of a document tab: one side panel at a time, each made the first time it is asked
// for. Holds the find panel; hidden while no panel is shown.
class RightStackedView : public QWidget
{
    Q_OBJECT
public:
    RightStackedView(const QSharedPointer<DocBusinessController> &controller, QWidget *parent = nullptr);
    ~RightStackedView() override;

    // The panel of a type; the first panel made when that one is not; null when there is none.
    QWidget *getWidget(RightViewType type) const;
    int currentType() const { return m_currentType; }

public Q_SLOTS:
    void onSwitchView(int type);

private:
    QWidget *lateCreateView(RightViewType type);
    void forceShowView(RightViewType type);

    QWeakPointer<DocBusinessController> m_controller;
    QStackedWidget *m_stack = nullptr;
    int m_currentType = -2;
    QMap<int, int> m_indexes;
};
