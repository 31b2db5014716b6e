/*
 * Builds the bar under a document and keeps its page field, zoom box and buttons in step with the
 * view. User input goes to the DocumentView found by view(), or out as a signal of the
 * controller's SignalCenter for layout and fit modes. Changes come back through that same signal
 * center and refresh the controls, with the fields' signals blocked so that a refresh is not taken
 * for input. Layout and fit modes travel as plain numbers that are at once menu positions and icon
 * indexes, so the order of those lists matters.
 */
#include "mainwindow/bottomstatusbar.h"
#include "widgets/doublevaliedit.h"
#include "widgets/lazyicon.h"

#include "app/constants.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "mainwindow/doctabpage.h"
#include "widgets/macapplymenu.h"
#include "services/analytics/gadealer.h"
#include "view/documentview.h"
#include "view/menustyle.h"
#include "document/bus/signalcenter.h"
#include "widgets/vyxcomboboxcheck.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

namespace {
const QString kCategory = QStringLiteral("BottomStatus");

// Does nothing when there is no analytics instance, so the slots need not check.
void sendGa(const QString &action, const QString &label = QString())
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(kCategory, action, label, false);
}

// Whole percentages without decimals, others with two.
QString formatPercent(double value)
{
    // The fuzzy comparison absorbs rounding: 1.1 * 100 gives 110.00000000000001 and still prints
    // as "110", while 66.666 prints as "66.67".
    return qFuzzyCompare(value, double(qint64(value))) ? QString::number(value, 'g', 6)
                                                       : QString::number(value, 'f', 2);
}

// In the order of the layout menu's actions. The position is also the number sent with
// sigChangeViewType, so a change of order has to be made in all of them.
const char *const kLayoutIcons[] = {
    ":/img/ribbonbar/statusbar/SinglePage.svg", ":/img/ribbonbar/statusbar/SinglepageScrolling.svg",
    ":/img/ribbonbar/statusbar/TwoPage.svg", ":/img/ribbonbar/statusbar/TwopageScrolling.svg"};
// In the order of the fit menu's actions and of the numbers 0 to 3 in sigChangeFitViewType. Number
// 4, a freely chosen zoom, has its own icon below.
const char *const kFitIcons[] = {
    ":/img/ribbonbar/statusbar/FitHeight.svg", ":/img/ribbonbar/statusbar/FitWidth.svg",
    ":/img/ribbonbar/statusbar/ActualSize.svg", ":/img/ribbonbar/statusbar/FitWindow.svg"};
const char *const kAdjustIcon = ":/img/ribbonbar/statusbar/AdjustScale.svg";
} // namespace

BottomStatusBar::BottomStatusBar(const QSharedPointer<DocBusinessController> &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("BottomStatusBar"));
    // The widgets come first, since initConnect uses them without a null check.
    initUi();
    initConnect();
    // A plain QWidget does not fill its background by itself; with this set it paints the
    // palette's Window colour chosen below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::All, QPalette::Window, QColor(249, 250, 251));
    setPalette(palette);
}

void BottomStatusBar::initUi()
{
    auto *outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new QFrame(this);
    outer->addWidget(m_frame);
    auto *layout = new QHBoxLayout(m_frame);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(12);
    layout->setContentsMargins(16, 6, 16, 6);
    // Together with the stretch at the end this keeps the controls centred whatever the width of
    // the bar.
    layout->addStretch();

    // Appends to the layout, so the order of the calls is the order on screen from left to right.
    // The object name is also the key for button().
    auto makeButton = [this, layout](const char *name, const QString &tip, const char *icon) {
        auto *btn = new QPushButton(m_frame);
        btn->setObjectName(QLatin1String(name));
        btn->setFixedSize(20, 20);
        btn->setIconSize(QSize(20, 20));
        btn->setToolTip(tip);
        // A click leaves the keyboard focus where it was, so using these buttons does not by
        // itself end an edit in the page or zoom field.
        btn->setFocusPolicy(Qt::NoFocus);
        if (icon)
            btn->setIcon(lazyIcon(QLatin1String(icon)));
        layout->addWidget(btn);
        return btn;
    };
    auto makeLine = [this, layout](const char *name) {
        auto *line = new QFrame(m_frame);
        line->setObjectName(QLatin1String(name));
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Plain);
        line->setFixedSize(1, 12);
        layout->addWidget(line);
    };

    m_floatBtn = makeButton("bottomfloatBtu", tr("Unpin"), nullptr);
    makeLine("bottomline");
    m_homeBtn = makeButton("bottomhome", tr("First Page"), ":/firstpage_svg");
    m_prevBtn = makeButton("bottomprevious", tr("Previous Page"), ":/prepage_svg");
    m_pageEdit = new QLineEdit(m_frame);
    m_pageEdit->setObjectName(QStringLiteral("bottompageNumber"));
    m_pageEdit->setFixedSize(104, 20);
    m_pageEdit->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_pageEdit);
    m_nextBtn = makeButton("bottomnext", tr("Next Page"), ":/nextpage_svg");
    m_lastBtn = makeButton("bottomlast", tr("Last Page"), ":/lastpage_svg");
    makeLine("bottomline2");
    m_zoomOutBtn = makeButton("bottomzoomout", tr("Zoom Out"), ":/zoomout_svg");

    m_zoomBox = new VyxComboBoxCheck(m_frame);
    m_zoomBox->setObjectName(QStringLiteral("zoomComBox"));
    m_zoomBox->setFixedSize(104, 20);
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    m_zoomBox->setListWidth(128);
    m_zoomBox->setExclusive(true);
    m_zoomBox->setEditable(true);
    m_zoomEdit = new QLineEdit(m_zoomBox);
    // Replaces the field that setEditable made. The box owns the new one, and m_zoomEdit stays a
    // plain pointer to it.
    m_zoomBox->setLineEdit(m_zoomEdit);
    // Completion would pick a list item for a partly typed or empty zoom.
    m_zoomBox->setCompleter(nullptr);
    QStringList items;
    // The items keep the order of zoomValueList, so a position in that list is also an item index;
    // setScale and updateZoomEditData rely on this.
    for (double value : zoomValueList)
        items.append(QString::number(value, 'g', 6) + QLatin1Char('%'));
    m_zoomBox->addItems(items);
    // The first item became current, and its text the field's: the field stays empty until a page is shown.
    m_zoomEdit->clear();
    layout->addWidget(m_zoomBox);
    m_zoomInBtn = makeButton("bottomzoomin", tr("Zoom In"), ":/zoomin_svg");
    makeLine("bottomline3");

    m_layoutMenu = new QMenu(this);
    // Parented itself: under the style sheet style() answers the sheet's wrapper, not this style.
    auto *layoutStyle = new MenuStyle;
    layoutStyle->setParent(m_layoutMenu);
    m_layoutMenu->setStyle(layoutStyle);
    const QStringList layoutTexts = {tr("Single Page"), tr("Single Page Scrolling"), tr("Two Page"),
                                     tr("Two Page Scrolling")};
    // The action's position becomes the layout number in slotPageModeClicked.
    for (int i = 0; i < layoutTexts.size(); ++i)
        m_layoutMenu->addAction(lazyIcon(QLatin1String(kLayoutIcons[i])), layoutTexts.at(i));
    m_fitMenu = new QMenu(this);
    auto *fitStyle = new MenuStyle;
    fitStyle->setParent(m_fitMenu);
    m_fitMenu->setStyle(fitStyle);
    const QStringList fitTexts = {tr("Fit Height"), tr("Fit Width"), tr("Actual Size"), tr("Fit Window")};
    const QStringList fitKeys = {QStringLiteral("Ctrl+3"), QStringLiteral("Ctrl+2"), QStringLiteral("Ctrl+1"),
                                 QStringLiteral("Ctrl+0")};
    for (int i = 0; i < fitTexts.size(); ++i) {
        QAction *action = m_fitMenu->addAction(lazyIcon(QLatin1String(kFitIcons[i])), fitTexts.at(i));
        action->setShortcut(QKeySequence(fitKeys.at(i)));
        // Only the bar of the visible tab of the active window answers the keys.
        action->setShortcutContext(Qt::WindowShortcut);
        // The shortcut works through the widgets that hold the action. Adding it to the bar ties
        // the key to the bar's window, so it works while the menu is closed; the menu remains the
        // action's owner.
        addAction(action);
    }

    m_layoutBtn = new QToolButton(m_frame);
    m_layoutBtn->setObjectName(QStringLiteral("bottompageMode"));
    m_layoutBtn->setFixedSize(20, 20);
    m_layoutBtn->setIconSize(QSize(20, 20));
    // A click opens the menu directly, so the button needs no handler; the choice arrives through
    // the menu's triggered signal. The same holds for the fit button.
    m_layoutBtn->setPopupMode(QToolButton::InstantPopup);
    m_layoutBtn->setMenu(m_layoutMenu);
    // Starts as single page scrolling, position 1, until a signal or a choice in the menu says
    // otherwise.
    m_layoutBtn->setIcon(lazyIcon(QLatin1String(kLayoutIcons[1])));
    m_layoutBtn->setToolTip(layoutTexts.at(1));
    layout->addWidget(m_layoutBtn);
    m_fitBtn = new QToolButton(m_frame);
    m_fitBtn->setObjectName(QStringLiteral("bottomreadMode"));
    m_fitBtn->setFixedSize(20, 20);
    m_fitBtn->setIconSize(QSize(20, 20));
    m_fitBtn->setPopupMode(QToolButton::InstantPopup);
    m_fitBtn->setMenu(m_fitMenu);
    m_fitBtn->setFocusPolicy(Qt::ClickFocus);
    m_fitBtn->setIcon(lazyIcon(QLatin1String(kAdjustIcon)));
    layout->addWidget(m_fitBtn);
    layout->addStretch();
}

void BottomStatusBar::initConnect()
{
    connect(m_floatBtn, &QPushButton::clicked, this, &BottomStatusBar::signalBottomFloatBtnClicked);
    connect(m_homeBtn, &QPushButton::clicked, this, &BottomStatusBar::slotHomeClicked);
    connect(m_prevBtn, &QPushButton::clicked, this, &BottomStatusBar::slotPreviousClicked);
    connect(m_nextBtn, &QPushButton::clicked, this, &BottomStatusBar::slotNextClicked);
    connect(m_lastBtn, &QPushButton::clicked, this, &BottomStatusBar::slotLastClicked);
    connect(m_zoomOutBtn, &QPushButton::clicked, this, &BottomStatusBar::slotZoomOutClicked);
    connect(m_zoomInBtn, &QPushButton::clicked, this, &BottomStatusBar::slotZoomInClicked);

    // The shortcut is a child of the bar and goes with it. Several keys may lead to the same slot,
    // which is why the slot is a parameter.
    auto shortcut = [this](const QKeySequence &key, void (BottomStatusBar::*slot)()) {
        auto *sc = new QShortcut(key, this);
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::Key_Home), &BottomStatusBar::slotHomeClicked);
    shortcut(QKeySequence(QStringLiteral("Ctrl+Home")), &BottomStatusBar::slotHomeClicked);
    shortcut(QKeySequence(QKeySequence::MoveToPreviousPage), &BottomStatusBar::slotPreviousClicked);
    shortcut(QKeySequence(QStringLiteral("Ctrl+Left")), &BottomStatusBar::slotPreviousClicked);
    shortcut(QKeySequence(QKeySequence::MoveToNextPage), &BottomStatusBar::slotNextClicked);
    shortcut(QKeySequence(QStringLiteral("Ctrl+Right")), &BottomStatusBar::slotNextClicked);
    shortcut(QKeySequence(Qt::Key_End), &BottomStatusBar::slotLastClicked);
    shortcut(QKeySequence(QStringLiteral("Ctrl+End")), &BottomStatusBar::slotLastClicked);

    // The relay is one object shared by all bars. Each bar hears its signals, so each asks
    // menuCommandReachesMe first; otherwise one menu command would turn pages in other tabs too.
    macApplyMenu *relay = Singleton<macApplyMenu>::instance().get();
    connect(relay, &macApplyMenu::macFirstSig, this, [this] {
        if (menuCommandReachesMe())
            slotHomeClicked();
    });
    connect(relay, &macApplyMenu::macPreviousSig, this, [this] {
        if (menuCommandReachesMe())
            slotPreviousClicked();
    });
    connect(relay, &macApplyMenu::macNextSig, this, [this] {
        if (menuCommandReachesMe())
            slotNextClicked();
    });
    connect(relay, &macApplyMenu::macLastSig, this, [this] {
        if (menuCommandReachesMe())
            slotLastClicked();
    });

    connect(m_layoutMenu, &QMenu::triggered, this, &BottomStatusBar::slotPageModeClicked);
    // Decided at each opening, as the page count can change. Positions 2 and 3 are the two-page
    // layouts, which make no sense for a single page.
    connect(m_layoutMenu, &QMenu::aboutToShow, this, [this] {
        const bool onePage = m_controller && controller()->docInfo().pageCount == 1;
        m_layoutMenu->actions().at(2)->setEnabled(!onePage);
        m_layoutMenu->actions().at(3)->setEnabled(!onePage);
    });
    connect(m_fitMenu, &QMenu::triggered, this, &BottomStatusBar::slotReadModeClicked);
    connect(m_pageEdit, &QLineEdit::editingFinished, this, &BottomStatusBar::slotBottompageNumberPressed);
    // Emitted on Enter and also when the field loses the focus, so merely leaving the field passes
    // through setScale; its checks make an unchanged text harmless.
    connect(m_zoomEdit, &QLineEdit::editingFinished, this, [this] { setScale(m_zoomEdit->text()); });
    auto applyZoomItem = [this](int index) {
        // The box reports -1 when no item is current; there is no text to apply then.
        if (index < 0)
            return;
        // Stops an editingFinished of the field during the change from entering setScale a second
        // time with the field's text.
        const QSignalBlocker blocker(m_zoomEdit);
        setScale(m_zoomBox->itemText(index));
    };
    // Picking a different item raises this signal as well as the one below. The later call finds
    // the text equal to the zoom already shown and returns early in setScale.
    connect(m_zoomBox, &QComboBox::currentIndexChanged, this, applyZoomItem);
    // A typed zoom leaves the current item as it was, so picking that item changes no index.
    connect(m_zoomBox, &QComboBox::activated, this, applyZoomItem);

    // Without a controller there is no signal center, and the bar stays unconnected to any
    // document.
    if (m_controller) {
        SignalCenter *center = controller()->signalCenter().data();
        connect(center, &SignalCenter::currentPageChanged, this, &BottomStatusBar::slotCurrentPageChanged);
        connect(center, &SignalCenter::pageCountChanged, this, &BottomStatusBar::slotTotalPageChanged);
        connect(center, &SignalCenter::scaleChanged, this, &BottomStatusBar::updateZoomEditData);
        // Also hears the numbers that this bar sends itself, so a choice made here and one made
        // elsewhere update the icon in the same way.
        connect(center, &SignalCenter::sigChangeViewType, this, [this](int n) { updateSingleOrFitData(n, true); });
        connect(center, &SignalCenter::sigChangeFitViewType, this,
                [this](int n) { updateSingleOrFitData(n, false); });
    }
    m_pageEdit->installEventFilter(this);
    m_zoomEdit->installEventFilter(this);
    // The box holds the focus for its field and hands it the keys.
    m_zoomBox->installEventFilter(this);
    m_fitBtn->installEventFilter(this);
}

bool BottomStatusBar::menuCommandReachesMe() const
{
    return Singleton<macApplyMenu>::instance()->reaches(this);
}

// Looks the view up anew at each call instead of keeping it, so the bar holds no view alive. The
// result is null without a controller, or while neither the controller nor the tab has a view;
// callers have to check.
QSharedPointer<DocumentView> BottomStatusBar::view() const
{
    if (!m_controller)
        return {};
    if (QSharedPointer<DocumentView> view = controller()->getDocView())
        return view;
    // The tab that holds the bar owns the view too.
    if (auto *tab = qobject_cast<DocTabPage *>(parentWidget()))
        return tab->getDocView();
    return {};
}

// Finds the push buttons by the names given in initUi, and null for an unknown name. The layout
// and fit buttons are tool buttons and are not found this way.
QPushButton *BottomStatusBar::button(const QString &objectName) const
{
    return m_frame->findChild<QPushButton *>(objectName);
}

// Turns the view's zero-based page into the number shown, kept between 1 and the count. With 10
// pages, current 3 gives 4, current -1 gives 1 and current 10 gives 10.
int BottomStatusBar::shownPageNumber() const
{
    const QSharedPointer<DocumentView> v = view();
    const int count = v ? v->pageCount() : 0;
    const int current = v ? v->currentPage() : 0;
    // A document without pages shows "0/0", not a first page it does not have.
    if (count <= 0)
        return 0;
    if (qMin(count, current + 1) < 2)
        return 1;
    return current < count ? current + 1 : count;
}

void BottomStatusBar::updatePageEditData()
{
    // Giving up the focus below makes the field emit editingFinished, which would lead through
    // slotBottompageNumberPressed back into this method.
    const QSignalBlocker blocker(m_pageEdit);
    const QSharedPointer<DocumentView> v = view();
    const int count = v ? v->pageCount() : 0;
    // Shows for example "4/10". The text always comes from the view, so whatever was being typed
    // is replaced.
    m_pageEdit->setText(QStringLiteral("%1/%2").arg(shownPageNumber()).arg(count));
    m_pageEdit->setAlignment(Qt::AlignCenter);
    m_pageEdit->clearFocus();
}

void BottomStatusBar::updateZoomEditData()
{
    const QSharedPointer<DocumentView> v = view();
    if (!v)
        return;
    // The view keeps a factor, the list and the field use percent: 1.5 becomes 150.
    const double percent = v->getScale() * 100.0;
    const int index = zoomValueList.indexOf(percent);
    if (index >= 0) {
        const QSignalBlocker blocker(m_zoomBox);
        m_zoomBox->setCheckedItem(index);
    }
    {
        // Set after the check, which puts the item's own text into the field.
        const QSignalBlocker blocker(m_zoomEdit);
        m_zoomEdit->setText(formatPercent(percent) + QLatin1Char('%'));
    }
    // Zooming out ends at the first value of the list and zooming in at the last, so the button is
    // switched off there.
    m_zoomOutBtn->setEnabled(!qFuzzyCompare(percent, zoomValueList.first()));
    m_zoomInBtn->setEnabled(!qFuzzyCompare(percent, zoomValueList.last()));
}

// Takes both ends from the view instead of comparing page numbers here. Without a view the buttons
// keep their state.
void BottomStatusBar::turnPageActEnable()
{
    const QSharedPointer<DocumentView> v = view();
    if (!v)
        return;
    const bool top = v->isTopPage();
    const bool bottom = v->isBottomPage();
    m_homeBtn->setEnabled(!top);
    m_prevBtn->setEnabled(!top);
    m_nextBtn->setEnabled(!bottom);
    m_lastBtn->setEnabled(!bottom);
}

// Refreshes page field, zoom and buttons together; used for the first display, while later changes
// arrive one by one as signals.
void BottomStatusBar::updateRibbonBarUi()
{
    if (!view())
        return;
    updatePageEditData();
    updateZoomEditData();
    turnPageActEnable();
}

// Numbers outside the ranges are ignored, which also protects the icon arrays of four entries. For
// the fit button 4 stands for a free zoom, as setScale sends it.
void BottomStatusBar::updateSingleOrFitData(int index, bool isLayout)
{
    if (isLayout) {
        if (index >= 0 && index <= 3)
            m_layoutBtn->setIcon(lazyIcon(QLatin1String(kLayoutIcons[index])));
        return;
    }
    if (index == 4)
        m_fitBtn->setIcon(lazyIcon(QLatin1String(kAdjustIcon)));
    else if (index >= 0 && index <= 3)
        m_fitBtn->setIcon(lazyIcon(QLatin1String(kFitIcons[index])));
}

// Applies a zoom given as text, typed or from the list: "150 %" is cut at the percent sign,
// trimmed to "150" and becomes the factor 1.5. Unusable text puts the current zoom back into the
// field. A factor of 0.66666 is shown as "66.67%"; confirming that text returns early, since it
// would otherwise set 0.6667.
void BottomStatusBar::setScale(const QString &text)
{
    const QSharedPointer<DocumentView> v = view();
    QString number = text;
    const int cut = number.indexOf(QLatin1Char('%'));
    if (cut >= 0)
        number.truncate(cut);
    number = number.trimmed();
    bool ok = false;
    const double value = readTypedNumber(number, &ok);
    // Checked when editing ends, not per key, so that a decimal zoom can be typed; an empty or wrong entry
    // changes nothing.
    if (!v || number.isEmpty() || !ok || !qIsFinite(value)) {
        updateZoomEditData();
        return;
    }
    // The field shows the zoom rounded to two decimals; confirming it unchanged must not move the view.
    if (text.trimmed() == formatPercent(v->getScale() * 100.0) + QLatin1Char('%'))
        return;
    const int index = zoomValueList.indexOf(value);
    // Changing the index raises currentIndexChanged, which calls setScale again with the item's
    // text. That inner call does the work, and the test for an equal index keeps it from going any
    // deeper.
    if (index >= 0 && m_zoomBox->currentIndex() != index)
        m_zoomBox->setCurrentIndex(index);
    double factor = value / 100.0;
    // Reached with an equal factor after such an inner call, or when the same zoom was typed in
    // another form, such as "150" for "150%". Only the text is put into its usual form.
    if (qFuzzyCompare(factor, v->getScale())) {
        updateZoomEditData();
        return;
    }
    // Limits the zoom to 1% through 6400%: typing 10000 gives 100 and is cut to 64, while -5 gives
    // -0.05 and is raised to 0.01.
    factor = qBound(0.01, factor, 64.0);
    // The limit can land on the zoom already in use: at 6400% a typed 9999 changes nothing, and
    // the field has to go back to "6400%".
    if (qFuzzyCompare(factor, v->getScale())) {
        updateZoomEditData();
        return;
    }
    qDebug() << "BottomStatusBar::setScale" << factor;
    v->setScale(factor, false);
    // Tells listeners that no fit mode applies any more. This bar listens too and shows the adjust
    // icon on its fit button.
    if (m_controller)
        Q_EMIT controller()->signalCenter()->sigChangeFitViewType(4);
    updateZoomEditData();
}

void BottomStatusBar::slotHomeClicked()
{
    const QSharedPointer<DocumentView> v = view();
    // Without pages there is no page 0 to go to.
    if (!v || v->pageCount() <= 0)
        return;
    v->setCurrentPage(0, false);
    turnPageActEnable();
    sendGa(QStringLiteral("FirstPage"));
}

void BottomStatusBar::slotPreviousClicked()
{
    const QSharedPointer<DocumentView> v = view();
    if (!v)
        return;
    v->previewPage();
    // Brings the buttons up to date right after the step, so Previous is disabled as soon as the
    // first page is reached.
    turnPageActEnable();
    sendGa(QStringLiteral("PreviousPage"));
}

void BottomStatusBar::slotNextClicked()
{
    const QSharedPointer<DocumentView> v = view();
    if (!v)
        return;
    v->nextPage();
    turnPageActEnable();
    sendGa(QStringLiteral("NextPage"));
}

void BottomStatusBar::slotLastClicked()
{
    const QSharedPointer<DocumentView> v = view();
    if (!v || v->pageCount() <= 0)
        return;
    // Pages count from zero: the last of 10 is 9.
    v->setCurrentPage(v->pageCount() - 1, false);
    turnPageActEnable();
    sendGa(QStringLiteral("LastPage"));
}

void BottomStatusBar::slotZoomOutClicked()
{
    if (const QSharedPointer<DocumentView> v = view()) {
        // The field is not touched here; it follows through scaleChanged, which leads to
        // updateZoomEditData.
        v->zoomOut();
        sendGa(QStringLiteral("ZoomOut"));
    }
}

void BottomStatusBar::slotZoomInClicked()
{
    if (const QSharedPointer<DocumentView> v = view()) {
        v->zoomIn();
        sendGa(QStringLiteral("ZoomIn"));
    }
}

void BottomStatusBar::slotPageModeClicked(QAction *action)
{
    // The position in the menu is the layout number. No action, or one from elsewhere, gives -1
    // and is ignored, so the label lookup below stays within its four entries.
    const int index = action ? int(m_layoutMenu->actions().indexOf(action)) : -1;
    if (index < 0)
        return;
    m_layoutBtn->setIcon(action->icon());
    m_layoutBtn->setToolTip(action->text());
    // The bar only announces the layout; applying it is left to the listeners of the signal.
    if (m_controller)
        Q_EMIT controller()->signalCenter()->sigChangeViewType(index);
    static const char *const labels[] = {"SinglePage", "SinglePageScrolling", "TwoPage", "TwoPageScrolling"};
    sendGa(QStringLiteral("BottomPageMode"), QLatin1String(labels[index]));
}

void BottomStatusBar::slotReadModeClicked(QAction *action)
{
    // Works like the layout choice: the menu position is the fit number, 0 to 3, and picks the
    // analytics label as well.
    const int index = action ? int(m_fitMenu->actions().indexOf(action)) : -1;
    if (index < 0)
        return;
    m_fitBtn->setIcon(action->icon());
    m_fitBtn->setToolTip(action->text());
    if (m_controller)
        Q_EMIT controller()->signalCenter()->sigChangeFitViewType(index);
    static const char *const labels[] = {"FitHeight", "FitWidth", "ActualSize", "FitWindow"};
    sendGa(QStringLiteral("BottomScaleMode"), QLatin1String(labels[index]));
}

void BottomStatusBar::slotBottompageNumberPressed()
{
    const QSharedPointer<DocumentView> v = view();
    if (v) {
        bool ok = false;
        const int value = readTypedInteger(m_pageEdit->text(), &ok);
        // The typed number counts from 1, the view from 0, so 4 goes to page 3. With 10 pages, 0,
        // 11 or text that is no number moves nothing.
        if (ok && value >= 1 && value <= v->pageCount())
            v->setCurrentPage(value - 1, false);
    }
    turnPageActEnable();
    // Runs whether or not the entry was usable, so a rejected one is replaced by the current page,
    // for example "4/10".
    updatePageEditData();
}

// The number in the signal is not used; the page is read from the view, so field and buttons agree
// on one source.
void BottomStatusBar::slotCurrentPageChanged(int)
{
    updatePageEditData();
    turnPageActEnable();
}

void BottomStatusBar::slotTotalPageChanged()
{
    updatePageEditData();
    // Added or deleted pages can make the current page the last one, or stop it from being so.
    turnPageActEnable();
}

bool BottomStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    // Escape drops what was typed: the field shows the view's value again and gives up the focus, so that
    // leaving it afterwards carries nothing out. No window shortcut gets the key first.
    if ((watched == m_pageEdit || watched == m_zoomEdit || watched == m_zoomBox)
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        event->accept();
        // Accepting the override keeps the key from the window's shortcuts, and Qt then sends it
        // as a key press. The restoring is left to that second event.
        if (event->type() == QEvent::ShortcutOverride)
            return true;
        if (watched == m_pageEdit) {
            updatePageEditData();
        } else {
            updateZoomEditData();
            // The blocker inside updateZoomEditData ended with that call. Without a new one,
            // losing the focus would emit editingFinished and run setScale.
            const QSignalBlocker blocker(m_zoomEdit);
            m_zoomBox->clearFocus();
            m_zoomEdit->clearFocus();
        }
        return true;
    }
    if (watched == m_pageEdit && event->type() == QEvent::MouseButtonPress) {
        // Swaps "4/10" for a bare "4" and selects it, so that typing replaces the number.
        m_pageEdit->setText(QString::number(shownPageNumber()));
        m_pageEdit->setFocus(Qt::MouseFocusReason);
        m_pageEdit->selectAll();
        // The field must not see the press, or it would place the cursor and lose the selection
        // just made.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BottomStatusBar::mousePressEvent(QMouseEvent *event)
{
    // Remembers the grabbed point in the bar's own coordinates for the drag in mouseMoveEvent.
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void BottomStatusBar::mouseMoveEvent(QMouseEvent *event)
{
    // Keeps the grabbed point under the pointer. Pressed at (10, 5) with the bar at (100, 200), a
    // pointer at (30, 8) inside the bar is (130, 208) in the parent, so the bar moves to (120,
    // 203). A null press position means that no drag is under way.
    if (m_floating && (event->buttons() & Qt::LeftButton) && !m_pressPos.isNull())
        move(mapToParent(event->position().toPoint()) - m_pressPos);
    QWidget::mouseMoveEvent(event);
}

void BottomStatusBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Ends the drag, so a later move does not start from an old point.
    m_pressPos = QPoint();
    QWidget::mouseReleaseEvent(event);
}

void BottomStatusBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first fill waits for a document: a show without one leaves the flag unset, and a later
    // show tries again. Once done, the signals keep the bar current.
    if (!m_initialised && m_controller && controller()->doc()) {
        m_initialised = true;
        updateRibbonBarUi();
    }
}
