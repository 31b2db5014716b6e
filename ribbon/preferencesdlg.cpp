/*
 * Builds the settings dialog and carries values between its controls and the stored preferences.
 * The constructor creates the pages and their wiring; InitPreferences then fills the controls and
 * keeps a snapshot of them in m_loaded. SavePreferences takes a second snapshot, compares the two
 * and writes only the changed fields over a freshly read record, so InitPreferences has to run
 * first for the comparison to mean anything. Apply closes the dialog only if saving returns true,
 * while Cancel stores nothing. Development builds get one more page, which signs the account out
 * before it switches the service environment.
 */
#include "ribbon/preferencesdlg.h"

#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/pdfbase.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"
#include "services/network/requestresource.h"
#include "widgets/dialogdef.h"
#include "widgets/dialogmgr.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Stored as the check interval when updates are off; it corresponds to the first item of the
// update combo, which is a word and not a number.
constexpr int kNeverCheck = PreferencesParam::UpdateParam::kNeverCheck;
constexpr int kRowHeight = 28;

// The page layout takes ownership of the new row. Callers add their own stretch where the controls
// should stay at the left.
QHBoxLayout *row(QVBoxLayout *page, const QString &name)
{
    auto *layout = new QHBoxLayout;
    layout->setObjectName(name);
    page->addLayout(layout);
    return layout;
}

// Created without a parent; it gets one when its layout belongs to a widget. Headings override the
// fixed height with 22 after the call.
QLabel *label(const QString &name, const QString &text)
{
    auto *widget = new QLabel(text);
    widget->setObjectName(name);
    widget->setFixedHeight(kRowHeight);
    return widget;
}

// Signs a signed-in account out, at the services in use: called before the environment changes, so that the
// account's token never goes to the other environment's services.
void signOutBeforeSwitching()
{
    // Asking exists() first means instance() is reached only when a center is already there, so
    // switching environments does not bring one into being just to find nobody signed in.
    if (!Singleton<UserRightsCenter>::exists())
        return;
    const std::shared_ptr<UserRightsCenter> center = Singleton<UserRightsCenter>::instance();
    if (center && center->isLogin())
        center->userLogoutRenewal();
}

} // namespace

// SavePreferences stops early when two snapshots are equal, so a field added to ControlState has
// to be compared here as well, or a change to it alone would never be stored.
bool PreferencesDlg::ControlState::operator==(const ControlState &o) const
{
    return recent == o.recent && restore == o.restore && autoSave == o.autoSave && saveInterval == o.saveInterval
           && navigation == o.navigation && pageLay == o.pageLay && zoomIndex == o.zoomIndex && selMode == o.selMode
           && checkDayIndex == o.checkDayIndex && analytics == o.analytics;
}

// The build type decides about the development page here; the other constructor takes the decision
// as an argument.
PreferencesDlg::PreferencesDlg(QWidget *parent) : PreferencesDlg(parent, isDevelopmentBuild()) {}

PreferencesDlg::PreferencesDlg(QWidget *parent, bool developmentPages) : AbsDialogWidget(parent)
{
    buildForm();
    if (!developmentPages)
        return;
    m_environmentPage = createTestWidget();
    // buildForm has filled positions 0 to 4, so this page lands at 5, the index onTestFunClicked
    // works out.
    m_stack->insertWidget(5, m_environmentPage);
    m_testFunBtn = new QPushButton;
    m_testFunBtn->setObjectName(QStringLiteral("TestFunBtn"));
    m_testFunBtn->setStyleSheet(QStringLiteral("background:transparent"));
    m_testFunBtn->setFixedSize(150, 36);
    // Goes below the stretch and stays out of m_pageGroup, so a click on it leaves the current
    // page button checked, and clicking that button again leads back to its page.
    m_pageListLayout->addWidget(m_testFunBtn);
    connect(m_testFunBtn, &QPushButton::clicked, this, &PreferencesDlg::onTestFunClicked);
}

bool PreferencesDlg::isDevelopmentBuild()
{
#ifdef CORVANDELL_DEVELOPMENT_BUILD
    return true;
#else
    return false;
#endif
}

// Id 0 stands for the test environment and 1 for the production one; onEnvironmentClicked and
// onTestFunClicked rely on these numbers. Neither box is checked here, because the current state
// is read when the page is opened.
QWidget *PreferencesDlg::createTestWidget()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TestPage"));
    auto *box = new QVBoxLayout(page);
    box->setSpacing(8);
    box->setContentsMargins(24, 24, 24, 24);
    auto *line = new QHBoxLayout;
    auto *produce = new QCheckBox(tr("Produce Environment"));
    produce->setObjectName(QStringLiteral("ProduceEnvCBox"));
    auto *test = new QCheckBox(tr("Test Environment"));
    test->setObjectName(QStringLiteral("TestEnvCBox"));
    line->addWidget(produce);
    line->addWidget(test);
    line->addStretch();
    box->addLayout(line);
    box->addStretch();
    m_environmentGroup = new QButtonGroup(page);
    m_environmentGroup->setExclusive(true);
    m_environmentGroup->addButton(test, 0);
    m_environmentGroup->addButton(produce, 1);
    connect(m_environmentGroup, &QButtonGroup::idClicked, this, &PreferencesDlg::onEnvironmentClicked);
    return page;
}

// The order matters: the logout has to be issued while the old environment is still set.
void PreferencesDlg::onEnvironmentClicked(int id)
{
    const std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance();
    if (!resource)
        return;
    signOutBeforeSwitching();
    resource->setIsTestEnvironment(id == 0);
}

// Does nothing without the development page or the resource object. The environment is read after
// generateTestFile, so the checked box shows the state that call leaves behind.
void PreferencesDlg::onTestFunClicked()
{
    const std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance();
    if (!m_environmentPage || !resource)
        return;
    // The first visit switches to the test services.
    if (!QFile::exists(RequestResource::networkIniPath()))
        signOutBeforeSwitching();
    resource->generateTestFile();
    // setChecked does not emit idClicked, so showing the current environment neither signs anyone
    // out nor switches anything.
    m_environmentGroup->button(resource->isTestEnvironment() ? 0 : 1)->setChecked(true);
    // Five page buttons, the spacer and this button: the page behind the five.
    m_stack->setCurrentIndex(m_pageListLayout->count() - 2);
}

// Returns a page without a parent, which the stack adopts in addWidget, and hands its layout back
// through the last argument so that the caller can go on filling it.
QWidget *PreferencesDlg::makePage(const QString &name, const QString &layoutName, const QString &title,
                                  const QString &titleName, QVBoxLayout **layout)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *box = new QVBoxLayout(page);
    box->setObjectName(layoutName);
    box->setSpacing(8);
    box->setContentsMargins(24, 24, 24, 24);
    QLabel *heading = label(titleName, title);
    heading->setFixedHeight(22);
    box->addWidget(heading);
    *layout = box;
    return page;
}

// Pages must be added to the stack in the order of the button ids (general 0, view 1, comment 2,
// update 3, plugin 4), because the clicked id is used directly as the stack index.
void PreferencesDlg::buildForm()
{
    setObjectName(QStringLiteral("PreferencesDlg"));
    setWindowTitle(tr("Preference"));
    setFixedSize(720, 564);
    auto *main = new QHBoxLayout(this);
    main->setObjectName(QStringLiteral("horizontalLayout"));
    main->setSpacing(0);
    main->setContentsMargins(0, 0, 0, 0);

    auto *list = new QFrame;
    list->setObjectName(QStringLiteral("PreferencesBtnFrame"));
    list->setFixedWidth(184);
    list->setFrameShape(QFrame::StyledPanel);
    list->setFrameShadow(QFrame::Raised);
    auto *listBox = new QVBoxLayout(list);
    listBox->setObjectName(QStringLiteral("verticalLayout_2"));
    listBox->setSpacing(4);
    listBox->setContentsMargins(16, 16, 16, 16);
    // Kept so that the constructor can append its extra button and onTestFunClicked can count the
    // items.
    m_pageListLayout = listBox;
    m_pageGroup = new QButtonGroup(this);
    m_pageGroup->setExclusive(true);
    const QList<QPair<QString, QString>> buttons = {{"GeneralBtn", tr("General")},
                                                    {"ViewBtn", tr("View")},
                                                    {"CommentBtn", tr("Comment")},
                                                    {"UpdateBtn", tr("Update")},
                                                    {"PluginBtn", tr("Plugin")}};
    for (int i = 0; i < buttons.size(); ++i) {
        auto *button = new QPushButton(buttons.at(i).second);
        button->setObjectName(buttons.at(i).first);
        button->setCheckable(true);
        button->setFixedHeight(36);
        listBox->addWidget(button);
        m_pageGroup->addButton(button, i);
    }
    m_pageGroup->button(0)->setChecked(true);
    listBox->addStretch();
    main->addWidget(list);

    auto *right = new QVBoxLayout;
    right->setObjectName(QStringLiteral("verticalLayout"));
    right->setSpacing(0);
    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    right->addWidget(m_stack);
    auto *bottom = new QFrame;
    bottom->setObjectName(QStringLiteral("BottomBtnFrame"));
    bottom->setFixedHeight(64);
    bottom->setFrameShape(QFrame::StyledPanel);
    bottom->setFrameShadow(QFrame::Raised);
    auto *bottomBox = new QHBoxLayout(bottom);
    bottomBox->setObjectName(QStringLiteral("horizontalLayout_2"));
    bottomBox->addStretch();
    auto *cancel = new QPushButton(tr("Cancel"));
    cancel->setObjectName(QStringLiteral("PreferCancelBtn"));
    cancel->setFixedSize(88, 32);
    auto *apply = new QPushButton(tr("Apply"));
    apply->setObjectName(QStringLiteral("PreferApplyBtn"));
    apply->setFixedSize(88, 32);
    bottomBox->addWidget(cancel);
    bottomBox->addWidget(apply);
    right->addWidget(bottom);
    main->addLayout(right);

    // General.
    QVBoxLayout *box = nullptr;
    QWidget *general = makePage("GeneralPage", "verticalLayout_3", tr("Open Settings"), "GeneralOpenTitle", &box);
    QHBoxLayout *line = row(box, "horizontalLayout_3");
    line->addWidget(label("recently_label", tr("Documents in Recent Files List")));
    m_recentSpin = new QSpinBox;
    m_recentSpin->setObjectName(QStringLiteral("RecentlySpin"));
    // A stored number outside the range is shown clamped: 500 appears as 200. InitPreferences
    // takes its snapshot after that, so an untouched box does not overwrite the stored 500.
    m_recentSpin->setRange(1, 200);
    m_recentSpin->setFixedSize(80, 28);
    line->addWidget(m_recentSpin);
    line->addStretch();
    m_restoreBox = new QCheckBox(tr("Restore the last view settings when reopening documents"));
    m_restoreBox->setObjectName(QStringLiteral("RestoreCBox"));
    box->addWidget(m_restoreBox);
    m_lastSessionBox = new QCheckBox(tr("Open the documents from the last session when Corvandell restarts"));
    m_lastSessionBox->setObjectName(QStringLiteral("lastSessionCBox"));
    box->addWidget(m_lastSessionBox);
    QLabel *saveTitle = label("GeneralSaveTitle", tr("Save Setting"));
    saveTitle->setFixedHeight(22);
    box->addWidget(saveTitle);
    line = row(box, "horizontalLayout_4");
    m_autoSaveBox = new QCheckBox(tr("Save files automatically every"));
    m_autoSaveBox->setObjectName(QStringLiteral("AutoSaveCBox"));
    m_autoSaveSpin = new QSpinBox;
    m_autoSaveSpin->setObjectName(QStringLiteral("AutoSaveSpin"));
    m_autoSaveSpin->setRange(1, 99);
    m_autoSaveSpin->setValue(5);
    m_autoSaveSpin->setFixedSize(80, 28);
    // Leaving the box (a click on Apply) with a number below the range takes the minimum, not the last value.
    m_autoSaveSpin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    m_recentSpin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    line->addWidget(m_autoSaveBox);
    line->addWidget(m_autoSaveSpin);
    line->addWidget(label("minutes_lab", tr("minutes")));
    line->addStretch();
    line = row(box, "horizontalLayout_5");
    m_autoUploadBox = new QCheckBox(tr("Auto-upload your local open file to Cloud"));
    m_autoUploadBox->setObjectName(QStringLiteral("AutoUploadCBox"));
    m_uploadTipBtn = new QToolButton;
    m_uploadTipBtn->setObjectName(QStringLiteral("UploadTipBtn"));
    m_uploadTipBtn->setFixedSize(16, 16);
    m_uploadTipBtn->setToolTip(
        tr("<html><head/><body><p>Synchronously upload local files (less than {xx}MB) to the cloud, and you can "
           "process files on different devices and platforms (such as Web, macOS, etc.). This action requires "
           "logging in.</p></body></html>"));
    line->addWidget(m_autoUploadBox);
    line->addWidget(m_uploadTipBtn);
    line->addStretch();
    m_analyticsBox = new QCheckBox(tr("Send usage data to help improve Corvandell PDF"));
    m_analyticsBox->setObjectName(QStringLiteral("AnalyticsConsentCBox"));
    box->addWidget(m_analyticsBox);
    box->addStretch();
    m_stack->addWidget(general);

    // View.
    QWidget *view = makePage("ViewPage", "verticalLayout_4", tr("View Setting"), "ViewTitle", &box);
    // Captures box by reference because makePage points it at a new layout for each page; every
    // call then adds its row to the page being built at that moment.
    auto comboRow = [&box](const char *rowName, const char *labelName, const QString &text, const char *comboName) {
        QHBoxLayout *r = row(box, rowName);
        r->addWidget(label(labelName, text));
        auto *combo = new QComboBox;
        combo->setObjectName(QString::fromLatin1(comboName));
        combo->setFixedSize(200, 28);
        r->addWidget(combo);
        r->addStretch();
        return combo;
    };
    m_naviCombo = comboRow("horizontalLayout_9", "NaviLab", tr("Navigation Tab"), "NaviComBox");
    m_pageLayCombo = comboRow("horizontalLayout_8", "PageLayLab", tr("Default Page Layout"), "PageLayComBox");
    m_zoomCombo = comboRow("horizontalLayout_7", "PerfZoomLab", tr("Default Zoom"), "ZoomComBox");
    m_selModeCombo = comboRow("horizontalLayout_6", "SelModLab", tr("Default Selection Mode"), "SelModeComBox");
    box->addStretch();
    m_stack->addWidget(view);

    // Comment: kept in the stack, reached by no button.
    QWidget *comment = makePage("CommentPage", "verticalLayout_5", tr("Viewing Comments"), "CommentTitle", &box);
    m_fontCombo = comboRow("horizontalLayout_12", "PreFontLab", tr("Font"), "fontComBox");
    line = row(box, "horizontalLayout_11");
    line->addWidget(label("PreFontSzLab", tr("Font Size")));
    m_fontSizeSpin = new QSpinBox;
    m_fontSizeSpin->setObjectName(QStringLiteral("FontSizeSpin"));
    m_fontSizeSpin->setRange(5, 72);
    m_fontSizeSpin->setValue(16);
    line->addWidget(m_fontSizeSpin);
    line = row(box, "horizontalLayout_10");
    line->addWidget(label("PreAuthorLab", tr("Author")));
    m_authorEdit = new QLineEdit;
    m_authorEdit->setObjectName(QStringLiteral("AuthorLEdit"));
    m_authorEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(m_authorEdit);
    box->addStretch();
    m_stack->addWidget(comment);

    // Update.
    QWidget *update = makePage("UpdatePage", "verticalLayout_6", tr("Check for Updates"), "UpdateTitle", &box);
    m_updateCombo = comboRow("horizontalLayout_13", "UpdateLab", tr("Updates Detection Frequency"), "UpDetecCombo");
    // The item text doubles as the stored number of days: loading looks it up with findText and
    // saving converts it with toInt. Only the first item is a translated word, and both directions
    // treat index 0 separately.
    m_updateCombo->addItems({tr("Close"), "1", "7", "14", "30", "90"});
    m_autoInstallBox = new QCheckBox(tr("Automatically install updates"));
    m_autoInstallBox->setObjectName(QStringLiteral("UtomaticallyCBox"));
    box->addWidget(m_autoInstallBox);
    auto *note = new QLabel(tr("The update will be automatically downloaded and installed in the background (if the "
                               "update is available)"));
    note->setObjectName(QStringLiteral("UpdateNote"));
    note->setWordWrap(true);
    box->addWidget(note);
    box->addStretch();
    m_stack->addWidget(update);

    auto *plugin = new QWidget;
    plugin->setObjectName(QStringLiteral("PluginPage"));
    m_stack->addWidget(plugin);

    // Wiring and the items.
    m_pageGroup->button(2)->hide();
    connect(m_pageGroup, &QButtonGroup::idClicked, m_stack, &QStackedWidget::setCurrentIndex);
    // clicked fires for the user's clicks but not for setChecked, which is why InitPreferences
    // enables or disables the spin box itself.
    connect(m_autoSaveBox, &QCheckBox::clicked, m_autoSaveSpin, &QSpinBox::setEnabled);
    connect(cancel, &QPushButton::clicked, this, [this] { Q_EMIT SigDialogBtn(DialogDef::DIALOG_BTN_CANCEL); });
    // Stored before the dialog closes, so that a file that cannot be written leaves it open with the user's edits.
    connect(apply, &QPushButton::clicked, this, [this] {
        if (SavePreferences())
            Q_EMIT SigDialogBtn(DialogDef::DIALOG_BTN_APPLY);
    });

    // The second argument is the value that gets stored, so the visible order of the items can
    // change without touching saved preferences.
    m_naviCombo->addItem(tr("Page Only"), 0);
    m_naviCombo->addItem(tr("Bookmarks and Page"), 1);
    m_naviCombo->addItem(tr("Thumbnail and Page"), 2);
    m_pageLayCombo->addItem(tr("Single Page"), 0);
    m_pageLayCombo->addItem(tr("Single Page Scrolling"), 1);
    m_pageLayCombo->addItem(tr("Two Pages"), 2);
    m_pageLayCombo->addItem(tr("Two Pages Scrolling"), 3);
    m_selModeCombo->addItem(tr("Selection"), 0);
    m_selModeCombo->addItem(tr("Hand"), 1);
    // The items are not listed by value: 2, 3, 1, 0. These numbers follow the order of the fit
    // table on the View tab, where 0 is fit height and 3 is fit window.
    m_zoomCombo->addItem(tr("Actual Size"), 2);
    m_zoomCombo->addItem(tr("Fit Window"), 3);
    m_zoomCombo->addItem(tr("Fit Width"), 1);
    m_zoomCombo->addItem(tr("Fit Height"), 0);
    // All percentages share the data value 4, so findData(4) would always stop at "10%". Loading
    // and saving therefore go by the item text.
    for (const char *scale : {"10%", "25%", "50%", "75%", "100%", "200%", "400%", "800%", "1000%", "1200%", "1600%",
                              "2400%", "3600%", "4800%", "6400%"})
        m_zoomCombo->addItem(QString::fromLatin1(scale), 4);
    // Without a PDFBase the font list stays empty, and the lookup in InitPreferences then finds
    // nothing and leaves it alone.
    if (auto base = Singleton<PDFBase>::instance())
        m_fontCombo->addItems(base->getSystemFont());

    // The dialog opens with the focus on the first setting, not on the frame where no one sees it.
    setFocusProxy(m_recentSpin);

    m_pageGroup->button(4)->hide();
    // The controls hidden from here on are not part of ControlState, so saving leaves their stored
    // values as they are.
    m_lastSessionBox->hide();
    m_autoUploadBox->hide();
    m_uploadTipBtn->hide();
    note->hide();
    m_autoInstallBox->hide();
}

// A value with no matching item leaves the selection as it was. Since the snapshot is taken
// afterwards, saving does not replace the unknown stored value unless the user picks something.
void PreferencesDlg::selectByData(QComboBox *combo, int value)
{
    const int index = combo->findData(value);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// Combos are recorded by index, not by data. Going from "50%" (index 6) to "100%" (index 8) keeps
// the data at 4, so a comparison of data would miss the change.
PreferencesDlg::ControlState PreferencesDlg::controlState() const
{
    ControlState state;
    state.recent = m_recentSpin->value();
    state.restore = m_restoreBox->isChecked();
    state.autoSave = m_autoSaveBox->isChecked();
    state.saveInterval = m_autoSaveSpin->value();
    state.navigation = m_naviCombo->currentIndex();
    state.pageLay = m_pageLayCombo->currentIndex();
    state.zoomIndex = m_zoomCombo->currentIndex();
    state.selMode = m_selModeCombo->currentIndex();
    state.checkDayIndex = m_updateCombo->currentIndex();
    state.analytics = m_analyticsBox->isChecked();
    return state;
}

// Puts the dialog back on its first page and loads everything anew, so it can run before each
// showing. Without a config object the controls show the defaults of PreferencesParam.
void PreferencesDlg::InitPreferences()
{
    // The stack and the button are set separately, because checking a button from code does not
    // emit idClicked.
    m_stack->setCurrentIndex(0);
    m_pageGroup->button(0)->setChecked(true);
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    m_param = config ? config->getPreferences() : PreferencesParam();

    const PreferencesParam::GeneralParam &general = m_param.general;
    m_recentSpin->setValue(general.recent);
    m_restoreBox->setChecked(general.restore);
    m_lastSessionBox->setChecked(general.lastSession);
    m_autoSaveBox->setChecked(general.autoSave);
    m_autoSaveSpin->setEnabled(general.autoSave);
    m_autoSaveSpin->setValue(general.saveInterval);
    m_autoUploadBox->setChecked(general.autoUpload);
    // The consent comes from GaDealer rather than from m_param, and SavePreferences writes it back
    // there.
    m_analyticsBox->setChecked(GaDealer::consented());

    selectByData(m_naviCombo, m_param.view.navigation);
    selectByData(m_pageLayCombo, m_param.view.pageLay);
    selectByData(m_selModeCombo, m_param.view.selMode);
    // Mode 4 is a fixed percentage: adjScale 75 looks for "75%". A scale that is not in the list,
    // such as 33, leaves the selection alone, and the stored scale survives as long as the user
    // picks no other zoom.
    if (m_param.view.zoomMod == 4) {
        const int index = m_zoomCombo->findText(QString::number(m_param.view.adjScale) + QLatin1Char('%'));
        if (index >= 0)
            m_zoomCombo->setCurrentIndex(index);
    } else {
        selectByData(m_zoomCombo, m_param.view.zoomMod);
    }

    const int font = m_fontCombo->findText(m_param.comment.commFont);
    if (font >= 0)
        m_fontCombo->setCurrentIndex(font);
    m_fontSizeSpin->setValue(m_param.comment.commFontSz);
    m_authorEdit->setText(m_param.comment.author);

    // An interval of 14 days selects the item "14". An interval that is not listed leaves the
    // combo unchanged.
    if (m_param.update.checkDay == kNeverCheck) {
        m_updateCombo->setCurrentIndex(0);
    } else {
        const int index = m_updateCombo->findText(QString::number(m_param.update.checkDay));
        if (index >= 0)
            m_updateCombo->setCurrentIndex(index);
    }
    // Has to come last: the snapshot must hold what the controls really show after clamping and
    // failed lookups, so that only the user's later edits count as changes.
    m_loaded = controlState();
}

// Returns false only when the record could not be written. No config object and no changes both
// count as success, so Apply closes the dialog.
bool PreferencesDlg::SavePreferences()
{
    // A number below a box's range stays shown as typed until the box loses focus, while the box's value is still
    // the last valid one: take what is shown, brought into the range, so that what is stored is what was seen.
    for (QSpinBox *spin : {m_recentSpin, m_autoSaveSpin}) {
        // With a range of 1 to 200, a typed 0 becomes 1. Text that does not read as a number in
        // the box's locale falls back to the last valid value. This has to happen before
        // controlState() reads the boxes.
        bool ok = false;
        const int typed = spin->locale().toInt(spin->cleanText(), &ok);
        spin->setValue(ok ? std::clamp(typed, spin->minimum(), spin->maximum()) : spin->value());
    }
    const ControlState now = controlState();
    // The consent lives with the analytics settings, not in the preferences record.
    if (now.analytics != m_loaded.analytics) {
        GaDealer::setConsented(now.analytics);
        // Updated at once, so that a failed write of the record followed by another Apply does not
        // set the consent again, and the comparison below looks only at the record's fields.
        m_loaded.analytics = now.analytics;
    }
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    if (!config)
        return true;
    if (now == m_loaded)
        return true;
    // Start from what is stored now, so that values written elsewhere meanwhile survive, and take from the controls
    // only what the user changed: a control that merely shows a stored value it cannot hold changes nothing.
    PreferencesParam param = config->getPreferences();
    if (now.recent != m_loaded.recent)
        param.general.recent = now.recent;
    if (now.restore != m_loaded.restore)
        param.general.restore = now.restore;
    if (now.autoSave != m_loaded.autoSave)
        param.general.autoSave = now.autoSave;
    // The interval is also written when auto save is switched on. A stored 0 is shown as 1, so
    // both snapshots hold 1 and no change is seen; without the second condition auto save would
    // start with the stored 0 although the user saw 1.
    if (now.saveInterval != m_loaded.saveInterval || (now.autoSave && now.autoSave != m_loaded.autoSave))
        param.general.saveInterval = now.saveInterval;
    if (now.navigation != m_loaded.navigation)
        param.view.navigation = m_naviCombo->currentData().toInt();
    if (now.pageLay != m_loaded.pageLay)
        param.view.pageLay = m_pageLayCombo->currentData().toInt();
    if (now.selMode != m_loaded.selMode)
        param.view.selMode = m_selModeCombo->currentData().toInt();
    // Picking "75%" stores mode 4 and scale 75. Picking "Fit Width" stores mode 1 and leaves the
    // old scale in the record.
    if (now.zoomIndex != m_loaded.zoomIndex) {
        param.view.zoomMod = m_zoomCombo->currentData().toInt();
        if (param.view.zoomMod == 4) {
            bool ok = false;
            const int scale = m_zoomCombo->currentText().remove(QLatin1Char('%')).toInt(&ok);
            param.view.adjScale = ok ? scale : 0;
        }
    }
    // Index 0 is the word for off and has no number to convert; the item "30" is stored as 30.
    if (now.checkDayIndex != m_loaded.checkDayIndex)
        param.update.checkDay = m_updateCombo->currentIndex() == 0 ? kNeverCheck : m_updateCombo->currentText().toInt();
    m_param = param;
    if (!config->setPreferences(param)) {
        DialogMgr::InforExec(tr("Tips"),
                             tr("The preferences cannot be saved: \"%1\" cannot be written. Make it writable and "
                                "apply again, or they are lost when the program ends.")
                                 .arg(QDir::toNativeSeparators(config->filePath())),
                             TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CLOSE);
        return false;
    }
    // Reached only after a successful write. After a failure m_loaded keeps the old snapshot, so
    // the same edits still count as changes and the next Apply tries them again.
    m_loaded = now;
    return true;
}
