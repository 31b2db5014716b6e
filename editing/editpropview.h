#pragma once

#include "annotrecord/textproperty.h"

#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AdjustCombo;
class ColorSettingButton;
class DocBusinessController;
class QAction;
class QButtonGroup;
class QLabel;
class QMenu;
class PopupColorMenu;
class QPushButton;
class QTimer;
class SignalCenter;

// The "Properties" page of a tab's right-hand panel in edit mode: the character and paragraph format at the caret of
// the edited paragraph, and the object menus that align and distribute paragraphs selected as objects. It never
// touches a paragraph: it hears the caret's format and enable notices on the document's SignalCenter and sends one
// signal per user change there, all through direct connections.
class EditPropView : public QWidget
{
    Q_OBJECT
public:
    EditPropView(const QSharedPointer<DocBusinessController> &controller, QWidget *parent = nullptr);
    ~EditPropView() override;

    QSharedPointer<SignalCenter> signalCenter() const;

    // A new menu of the nine alignments (or the two distributions) for count objects selected as objects.
    QSharedPointer<QMenu> createAlignMenu(int count);
    QSharedPointer<QMenu> createDistributeMenu(int count);
    // The list size one step up or down from the size shown; the shown size when there is no step.
    double getZoomFontSize(bool up) const;
    // Whether a typed size was handled by some panel within the last 20 ms (then another is ignored).
    static bool sizeEditGuarded();

Q_SIGNALS:
    void closeView();

public Q_SLOTS:
    void onEditPropEnable(bool enable);
    void onTextPropertyFromItem(const TextProperty &property);
    void onGetProperty(TextProperty *property);
    void onColorBtn();
    void onFontZoomInBtn();
    void onFontZoomOutBtn();
    void onCreateAlignMenu(QSharedPointer<QMenu> *menu);
    void onCreateDistributeMenu(QSharedPointer<QMenu> *menu);

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    void initView();
    void initData();
    void connectSignals();

    void fillFontList();
    void showFontName(const QString &fullName);
    void onFontTextChanged(const QString &text);
    void onSizeIndexChanged(int index);
    void onSizeEditingFinished();
    void selectSizeText(const QString &text);
    void zoomSize(bool up);
    // Runs send, which emits one change; the commands it makes form one undo step.
    void sendAsOneStep(const std::function<void()> &send);
    void onDistributeEnable(bool enable);
    // Runs an object menu below (or above) its box; afterwards the box shows the chosen entry's icon.
    void runObjectMenu(AdjustCombo *box, bool align);
    int objectCount();
    static void setFieldAction(AdjustCombo *box, const QSharedPointer<QAction> &action);

    QSharedPointer<DocBusinessController> m_controller;
    QWidget *m_fontSection = nullptr;
    QWidget *m_objectSection = nullptr;
    QPushButton *m_closeBtn = nullptr;
    AdjustCombo *m_fontBox = nullptr;
    QLabel *m_substituteNote = nullptr; // says which face stands in for the document's font at the caret
    QLabel *m_overlapNote = nullptr;    // says that the edited text now lies over other text of the page
    AdjustCombo *m_sizeBox = nullptr;
    QPushButton *m_zoomInBtn = nullptr;
    QPushButton *m_zoomOutBtn = nullptr;
    ColorSettingButton *m_colorBtn = nullptr;
    QPushButton *m_boldBtn = nullptr;
    QPushButton *m_italicBtn = nullptr;
    QPushButton *m_underlineBtn = nullptr;
    QPushButton *m_strikeoutBtn = nullptr;
    QPushButton *m_superScriptBtn = nullptr;
    QPushButton *m_subScriptBtn = nullptr;
    QButtonGroup *m_alignGroup = nullptr;
    AdjustCombo *m_objAlignBox = nullptr;
    AdjustCombo *m_objDistributeBox = nullptr;
    QSharedPointer<QAction> m_alignIconAction;
    QSharedPointer<QAction> m_alignDisabledIconAction;
    QSharedPointer<QAction> m_distributeIconAction;
    QSharedPointer<QAction> m_distributeDisabledIconAction;
    bool m_sizeIndexChanging = false;
    QTimer *m_sizeIndexTimer = nullptr;
    // The full name of the font the field shows (the field may show it shortened).
    QString m_fontName;
    QPointer<PopupColorMenu> m_colorMenu;
    // While one change goes to several paragraphs: the format they report waits here.
    bool m_holdShown = false;
    std::optional<TextProperty> m_heldShown;
};
